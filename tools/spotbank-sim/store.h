#pragma once
// The service's data: accounts, the catalogue, overlay files, images and the uploads received,
// in one SQLite database (in memory unless a file is given). Safe to use from the server's
// worker threads.

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace spotbank {

enum class AccountState { kActive, kUnconfirmed, kDisabled };

struct Account {
    std::string email;
    std::string code;
    AccountState state = AccountState::kActive;
};

struct Country {
    long id = 0;
    std::string name;
};

struct Category {
    long id = 0;
    std::string name;
    long parentId = 0;
};

// The flags are kept as given so that a seed can send values other than 0 and 1.
struct OverlayType {
    long id = 0;
    std::string name;
    long categoryId = 0;
    long redLightCamera = 0;
    long speedCamera = 0;
    long sectionCamera = 0;
    long speedLimit = 0;
    long described = 0;
};

struct UploadedPoi {
    long batch = 0;  // 1 for the first batch received, counting up
    std::string email;
    long countryId = 0;
    long index = 0;  // the number in the batch's parameter names
    long action = 0;
    long typeId = 0;
    long longitude = 0;
    long latitude = 0;
};

class Store {
  public:
    // ":memory:" or a file; false (with reason) when it cannot be opened.
    bool Open(const std::string& path, std::string& reason);
    ~Store();

    void Reset();
    void PutAccount(const Account& a);
    void PutCountry(const Country& c);
    void PutCategory(const Category& c);
    void PutType(const OverlayType& t);
    void PutOverlay(long countryId, long typeId, const std::string& bytes);
    void RemoveOverlay(long countryId, long typeId);
    // Image names are kept in lower case, the form in which the program asks for them; the
    // lookup is exact, so a name asked for in another form is not found.
    void PutImage(const std::string& name, const std::string& bytes);

    std::optional<Account> FindAccount(const std::string& email);
    std::vector<Country> Countries();
    std::vector<Category> Categories();
    std::vector<OverlayType> Types();
    bool HasCountry(long id);
    bool HasType(long id);
    bool HasOverlay(long countryId, long typeId);
    std::optional<std::string> Overlay(long countryId, long typeId);
    std::optional<std::string> Image(const std::string& name);

    // Stores one batch at once; its batch number.
    long AddUploads(const std::string& email, long countryId, std::vector<UploadedPoi> pois);
    std::vector<UploadedPoi> Uploads();

  private:
    bool Exec(const char* sql);
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace spotbank

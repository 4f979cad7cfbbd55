#pragma once
// spotbank-sim as a peer of the tests: started on a free loopback port, over HTTP or HTTPS
// (with a certificate made for the run by openssl), stopped when the object goes. While it runs
// the test can load seeds, switch faults on and off, and read the uploads and requests the
// service received.
//
//   ks::test::SpotbankPeer service;
//   std::string reason;
//   ASSERT_TRUE(service.Start(reason, {.seedFiles = {ks::test::SpotbankPeer::ExampleSeed()}}))
//       << reason;
//   settings.ServiceAddress = service.Url();            // "http://127.0.0.1:PORT"
//   service.SetFault({.kind = "error", .path = "/types", .text = "OffLine", .times = 1});
//   ... run the program's work ...
//   EXPECT_EQ(service.Uploads().size(), 7u);
//
// The service's paths, relative to Url(): /logon, /logoff, /countries, /categories, /types,
// /overlay, /upload, the overlay files under Files/ and the images under Overlays/. Doubled
// slashes in a path are taken as one. Every request but /logon and the files needs the cookie
// "SpotbankSession" that a successful /logon sets; without it the reply is "ERROR" "NoLogin".

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ks::test {

struct SpotbankOptions {
    bool https = false;
    std::vector<std::string> seedFiles{};  // loaded at start, in order
    std::string seedText{};                // loaded after them (files relative to the working dir)
};

// A fault switch; kinds and fields as in `spotbank-sim --help`:
//   "error" (text = error name), "error-info", "success-info" (text = information text),
//   "raw" (text = the whole reply), "html" (a page that is no service reply), "empty",
//   "not-found" (404 page), "proxy-auth" (407), "status" (HTTP status, text as body),
//   "slow" (the usual reply after ms), "stall" (half the reply, ms of silence, the rest),
//   "endless" ("SUCCESS" then bytes for up to two minutes), "lower-case" (status word and
//   error name in lower case).
// It applies to requests whose path starts with path ("" for all, "/upload", "/Overlays/"),
// lets skip of them through first, and then applies times times (-1: until cleared).
struct SpotbankFault {
    std::string kind{};
    std::string path{};
    std::string text{};
    int ms = 0;
    int status = 0;
    int skip = 0;
    int times = -1;
};

// One recorded POI as the service received it in an upload.
struct SpotbankUpload {
    long batch = 0;  // 1 for the first accepted upload request, then 2, ...
    std::string email;
    long country = 0;
    long index = 0;  // the N in STAn, TIDn, LONn, LATn
    long action = 0;
    long type = 0;
    long lon = 0;
    long lat = 0;
};

// One request as the service received it (control requests not included).
struct SpotbankRequest {
    std::string method;
    std::string path;    // decoded, doubled slashes taken as one
    std::string target;  // as sent: path and query, still percent-encoded
    std::vector<std::pair<std::string, std::string>> params;   // the decoded query
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent

    // The decoded value of a query field ("" when missing); whether it was sent.
    std::string Param(const std::string& name) const;
    bool HasParam(const std::string& name) const;
    // Header names compared without regard to case.
    bool HasHeader(const std::string& name) const;
    std::string Header(const std::string& name) const;
};

class SpotbankPeer {
  public:
    SpotbankPeer() = default;
    ~SpotbankPeer();
    SpotbankPeer(const SpotbankPeer&) = delete;
    SpotbankPeer& operator=(const SpotbankPeer&) = delete;

    // Starts the service and waits until it answers; false with reason when it does not.
    bool Start(std::string& reason, const SpotbankOptions& options = {});
    // Ends it (SIGTERM, SIGKILL after three seconds); also done by the destructor.
    void Stop();
    bool Running();

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no slash at the end.
    std::string Url() const;
    // HTTPS: the PEM certificate of the made-up authority that signed the service's
    // certificate (for 127.0.0.1 and localhost); trust it to check the service. Empty for HTTP.
    const std::string& CaCertificate() const { return caFile_; }
    // A folder of the run, removed with the peer; free for the test's own files.
    const std::string& Folder() const { return folder_; }

    // Adds the seed's records (replacing those with the same keys); false with the reason.
    bool LoadSeed(const std::string& text, std::string* error = nullptr);
    bool LoadSeedFile(const std::string& path, std::string* error = nullptr);
    // Empties all data, the faults and the request log.
    bool Reset();
    bool SetFault(const SpotbankFault& fault);
    bool ClearFaults();
    std::vector<SpotbankUpload> Uploads();
    std::vector<SpotbankRequest> Requests();
    bool ClearRequests();

    // The seeds kept beside the program: a fuller example and the README's demo.
    static std::string ExampleSeed();
    static std::string DemoSeed();
    static std::string ProgramPath();

  private:
    bool MakeCertificate(std::string& reason);
    bool Post(const std::string& pathAndQuery, const std::string& body, std::string* reply);
    bool Get(const std::string& path, std::string& reply);

    pid_t pid_ = -1;
    int port_ = 0;
    bool https_ = false;
    std::string folder_;
    std::string caFile_;
    std::string certFile_;
    std::string keyFile_;
};

}  // namespace ks::test

// One validation, refresh or synchronisation as a whole: what it stores must be stored, it
// may take only so long, and a connection that fails says why.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/registry_values.h"
#include "data/scoped_reg_key.h"
#include "data/settings.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "sync/service_protocol.h"
#include "sync/sync_work.h"
#include "sync/validate_account.h"
#include "sync_test_fixture.h"

namespace ks {
namespace {

using test::Ok;

class NullProgress final : public SyncProgress {
  public:
    void SetRange(int, int) override {}
    void SetPosition(int p) override { position_ = p; }
    int Position() const override { return position_; }
    void SetStatusText(std::u16string_view) override {}

  private:
    int position_ = 0;
};

constexpr char16_t kNotStored[] =
    u"Kerbsentry could not store the new data on the device; it may be full. Nothing was "
    u"changed.";
constexpr char16_t kCannotConnect[] = u"Kerbsentry could not connect to the Spotbank website";

class SyncSessionTest : public test::SyncTest {
  protected:
    SyncSessionTest() {
        CopyCut(settings.EMailAddress, u"me@x.org");
        CopyCut(settings.SecurityCode, u"code");
        CopyCut(settings.MapFolder, u"\\Maps\\Benelux\\");
        ItemListAppend(settings.Countries, Country{31, u"Old country"});
        Serve({{"logon", Ok("SUCCESS")},
               {"logoff", Ok("SUCCESS")},
               {"countries", Ok("SUCCESS\r1\r32\rBelgium")},
               {"categories", Ok("SUCCESS\r1\r1\rCameras\r0")},
               {"types", Ok("SUCCESS\r3\rFixed\r3\r1\r0\r1\r0\r0\r0\rRed\r4\r1\r1\r0\r0\r0\r0"
                            "\rSection\r5\r1\r0\r0\r1\r0\r0")},
               {"Overlays/", Ok("BM")}});
    }
    ~SyncSessionTest() override { SetCurrentClock(nullptr); }
    // Every later write to the registry fails, as on a full device.
    void BreakTheRegistry() { SetRegistryDatabase(root.HostRoot() + "/gone/registry.db"); }
    void MendTheRegistry() { SetRegistryDatabase(""); }
    std::u16string OnlyMessage() {
        auto shown = boxes.Take();
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? std::u16string() : shown.front().text;
    }
    int StoredTypeCount() {
        ScopedRegKey types(kHkeyCurrentUser, std::u16string(kSettingsKeyPath) + u"\\Types");
        return ReadDwordValue(types.Key(), u"Count", 0);
    }
    NullProgress progress;
};

// A refresh whose catalogue cannot be stored is a failure with its message, and the one in
// use stays the stored one; with room again the same refresh stores it.
TEST_F(SyncSessionTest, ARefreshThatCannotBeStoredFailsAndChangesNothing) {
    BreakTheRegistry();
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), kServiceUnexpectedReply);
    MendTheRegistry();
    EXPECT_EQ(OnlyMessage(), kNotStored);
    ASSERT_EQ(ItemListCount(settings.Countries), 1);
    EXPECT_EQ(FieldView(ItemListAt(settings.Countries, 0)->Name), u"Old country");
    EXPECT_EQ(ItemListCount(settings.Types), 0);
    EXPECT_EQ(StoredTypeCount(), 0);

    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), kServiceOk);
    EXPECT_EQ(ItemListCount(settings.Types), 3);
    EXPECT_EQ(StoredTypeCount(), 3) << "a refresh stores what it took";
}

// An account the service accepts but the device cannot keep is not validated.
TEST_F(SyncSessionTest, AValidationThatCannotBeStoredKeepsTheOldAccount) {
    ASSERT_EQ(SaveCredentials(u"old@x.org", u"old"), kRegOk);
    BreakTheRegistry();
    boxes.Expect(1);
    int serviceResult = 0;
    EXPECT_EQ(ValidateAccount(settings, 0, u"new@x.org", u"new", u"1", &serviceResult),
              kValidateRefused);
    MendTheRegistry();
    EXPECT_EQ(serviceResult, kServiceUnexpectedReply);
    EXPECT_EQ(OnlyMessage(), kNotStored);
    EXPECT_EQ(FieldView(settings.EMailAddress), u"me@x.org") << "the one in use stays";
    char16_t address[kEMailAddressChars];
    char16_t code[kSecurityCodeChars];
    LoadCredentials(address, code);
    EXPECT_EQ(FieldView(address), u"old@x.org");
    EXPECT_EQ(FieldView(code), u"old");
    EXPECT_FALSE(InternetSessionIsOpen());
}

// Each image takes 6 minutes: the third is given only the job's 3 minutes left and cut there,
// and the refresh then ends as a failure that says why, with the catalogue as it was.
TEST_F(SyncSessionTest, ASlowServiceIsStoppedAtTheJobsTimeLimit) {
    FakeClock clock(1000);
    SetCurrentClock(&clock);
    constexpr std::uint32_t kSixMinutes = 6 * 60 * 1000;
    std::vector<long> limitsOfImages;
    auto service = replies_;
    net.SetHandler([&](const FakeRequestSeen& seen) {
        const std::string path = seen.url.substr(std::string(test::kTestBase).size() + 1);
        if (path.rfind("Overlays/", 0) == 0) {
            // The transport cuts a request at the time it was given.
            const long limit = net.timeLimits.empty() ? 0 : net.timeLimits.back();
            limitsOfImages.push_back(limit);
            if (limit < static_cast<long>(kSixMinutes)) {
                clock.Advance(static_cast<std::uint32_t>(limit));
                return FakeReply{0, "", true};
            }
            clock.Advance(kSixMinutes);
            return Ok("BM");
        }
        for (const auto& [key, reply] : service)
            if (path.rfind(key, 0) == 0)
                return reply;
        return FakeReply{404, "", false};
    });
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), kServiceNoConnection);
    EXPECT_EQ(OnlyMessage(), std::u16string(kCannotConnect) +
                                 u"\n\nThe Spotbank website answered too slowly: the work was "
                                 u"stopped after 900 seconds.");
    const std::vector<long> expected = {15 * 60 * 1000, 9 * 60 * 1000, 3 * 60 * 1000};
    EXPECT_EQ(limitsOfImages, expected);
    EXPECT_EQ(ItemListCount(settings.Types), 0) << "the catalogue stays as it was";
    EXPECT_EQ(ItemListCount(settings.Countries), 1);

    // A shorter limit from the settings; the next job has its own time again.
    {
        ScopedRegKey key;
        ASSERT_EQ(key.Create(kHkeyCurrentUser, kSettingsKeyPath), kRegOk);
        ASSERT_EQ(WriteDwordValue(key.Key(), kSyncTimeLimitValue, 400), kRegOk);
    }
    limitsOfImages.clear();
    std::filesystem::remove_all(root.HostRoot() + "/My Documents/Kerbsentry Files");
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), kServiceNoConnection);
    EXPECT_NE(OnlyMessage().find(u"after 400 seconds"), std::u16string::npos);
    EXPECT_EQ(limitsOfImages, (std::vector<long>{400000, 40000}));
}

// A connection refused by the transport keeps the usual message and adds the reason.
TEST_F(SyncSessionTest, AFailedConnectionSaysWhy) {
    replies_["logon"] = FakeReply{0, "", true};
    net.failure = "the website's certificate has expired (certificate has expired)";
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), kServiceNoConnection);
    EXPECT_EQ(OnlyMessage(),
              std::u16string(kCannotConnect) +
                  u"\n\nthe website's certificate has expired (certificate has expired)");

    net.failure.clear();
    boxes.Expect(1);
    int serviceResult = 0;
    EXPECT_EQ(ValidateAccount(settings, 0, u"a@b.c", u"x", u"1", &serviceResult), kValidateRefused);
    EXPECT_EQ(serviceResult, kServiceNoConnection);
    EXPECT_EQ(OnlyMessage(), kCannotConnect) << "no reason known, none added";
}

}  // namespace
}  // namespace ks

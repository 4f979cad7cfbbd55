// Validate on the Synchronization settings page against spotbank-sim: the account is stored
// only when the service accepts it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/menus.h"
#include "app/settings_dialogs.h"
#include "app/sync_settings_dialog.h"
#include "data/language_module.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "spotbank_peer.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"
#include "sync/http_client.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"

namespace ks {
namespace {

// Works the settings page through its own widgets while a local service answers, then checks the
// end code, the message box and the stored account against each other. SetUp starts the service
// and fills the process-wide settings before the page's dialogs are registered. Each test
// announces its message box before calling Validate(), because the box comes up during the click,
// and reads the registry back through StoredEMail().
class ValidateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(service_.Start(reason, {.seedFiles = {test::SpotbankPeer::ExampleSeed()}}))
            << reason;
        SetServiceAddressOverride(Utf8ToUtf16(service_.Url()));
        AppSettings() = Settings{};
        LoadSettings(AppSettings());
        // Set after LoadSettings(), which could otherwise replace it with a stored connection
        // type.
        AppSettings().InternetConnection = kConnectionDirect;
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
        RegisterSettingsDialogs();
    }
    void TearDown() override {
        UnregisterSettingsDialogs();
        SetServiceAddressOverride(u"");
        // TearDown runs before the fixture's members are destroyed, so the registry is closed
        // while root_ still exists.
        CloseRegistry();
        AppSettings() = Settings{};
    }
    // Types the account into the page and presses Validate; the page's end code.
    int Validate(const QString& eMail, const QString& code) {
        // The runner is not passed to LanguageDialog(), so it has to be in scope during that call;
        // the script's references to eMail and code stay valid for the same reason.
        ScriptedDialogRunner runner;
        runner.Then([&](QDialog& d) {
            // Widgets are found by object name, the control's id in decimal; findChild gives null
            // when no name matches.
            d.findChild<QLineEdit*>(QString::number(kEMailAddressEdit))->setText(eMail);
            d.findChild<QLineEdit*>(QString::number(kSecurityCodeEdit))->setText(code);
            d.findChild<QPushButton*>(QString::number(kValidateButton))->click();
        });
        return LanguageDialog(kSynchronizationSettingsDialog, nullptr);
    }
    static std::u16string StoredEMail() {
        char16_t eMail[kEMailAddressChars];
        char16_t code[kSecurityCodeChars];
        LoadCredentials(eMail, code);
        return std::u16string(FieldView(eMail)) + u"/" + std::u16string(FieldView(code));
    }

    test::TempDeviceRoot root_;
    test::SpotbankPeer service_;
    test::RecordingMessageBoxes boxes_;
};

TEST_F(ValidateTest, AcceptedAccountIsStored) {
    boxes_.Expect();
    EXPECT_EQ(Validate("driver@example.org", "4711-0815"), kIdOkCommand);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, u"Your e-mail address and security code were validated!");
    EXPECT_EQ(StoredEMail(), u"driver@example.org/4711-0815");
    EXPECT_EQ(std::u16string(FieldView(AppSettings().EMailAddress)), u"driver@example.org");
    bool loggedOff = false;
    for (const test::SpotbankRequest& r : service_.Requests()) {
        loggedOff = loggedOff || r.path == "/logoff";
    }
    EXPECT_TRUE(loggedOff);
}

TEST_F(ValidateTest, RefusedAccountLeavesTheOldOne) {
    // An earlier account shows that a refusal neither overwrites nor clears what was stored.
    static_cast<void>(SaveCredentials(u"old@example.org", u"9999"));
    boxes_.Expect();
    EXPECT_EQ(Validate("driver@example.org", "wrong"), ScriptedDialogRunner::kUnfinished);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, u"The e-mail address and/or security code were invalid");
    EXPECT_EQ(StoredEMail(), u"old@example.org/9999");
}

// Accepted by the service but not kept by the device (full): not validated, the old one stays.
TEST_F(ValidateTest, AnAccountTheDeviceCannotKeepIsNotValidated) {
    static_cast<void>(SaveCredentials(u"old@example.org", u"9999"));
    // The service still accepts this account, so only the save into the redirected database can
    // fail.
    SetRegistryDatabase(root_.HostRoot() + "/gone/registry.db");
    boxes_.Expect();
    EXPECT_EQ(Validate("driver@example.org", "4711-0815"), ScriptedDialogRunner::kUnfinished);
    // Switched back before StoredEMail(), which has to read the database where the old account was
    // saved.
    SetRegistryDatabase("");
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text,
              u"Kerbsentry could not store the new data on the device; it may be full. Nothing "
              u"was changed.");
    EXPECT_EQ(StoredEMail(), u"old@example.org/9999");
    EXPECT_EQ(std::u16string(FieldView(AppSettings().EMailAddress)), u"");
}

}  // namespace
}  // namespace ks

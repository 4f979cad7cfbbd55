// The proxy's demand answered through the dialog: what the user types goes to the proxy, a
// cancel refuses, and the password is never shown as typed.

#include "sync/ui/proxy_auth_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/settings.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "support/temp_device_root.h"
#include "sync/fake_internet_session.h"
#include "sync/http_client.h"

namespace ks {
namespace {

// The fake proxy answers 200 only when the request headers hold the encoded pair bob:pw. The
// fixture supplies the name bob but no password, so a fetch gets through only after a test types
// pw into the dialog.
class ProxyAuthDialogTest : public ::testing::Test {
  protected:
    ProxyAuthDialogTest() {
        SetServiceAddressOverride(u"http://127.0.0.1:9");
        settings.InternetConnection = kConnectionProxy;
        CopyCut(settings.ProxyServer, u"127.0.0.1");
        CopyCut(settings.ProxyPort, u"3128");
        CopyCut(settings.ProxyUsername, u"bob");
        // The test is a plain text search over all the headers, so it does not depend on which
        // header name carries the credentials.
        net.SetHandler([](const FakeRequestSeen& seen) {
            bool right = seen.headers.find("Basic Ym9iOnB3") != std::string::npos;  // "bob:pw"
            return right ? FakeReply{200, "SUCCESS", false} : FakeReply{407, "", false};
        });
        InstallProxyAuthDialog();
        static_cast<void>(OpenInternetSession(settings));
    }
    ~ProxyAuthDialogTest() override {
        // The destructor body runs before the members are destroyed, so the session closes while
        // net and settings still exist. The prompt and the address override outlive the fixture
        // unless they are reset here, and would carry over into the next test.
        CloseInternetSession();
        ReleaseReply();
        SetProxyAuthPrompt(nullptr);
        SetServiceAddressOverride(u"");
        CloseRegistry();
    }
    test::TempDeviceRoot root;
    ScriptedDialogRunner runner;
    FakeInternet net;
    Settings settings{};
};

TEST_F(ProxyAuthDialogTest, TypedCredentialsAreSentToTheProxy) {
    // The step is queued before the fetch because the dialog opens and is answered inside that
    // call.
    runner.Then([](QDialog& d) {
        auto* user = d.findChild<QLineEdit*>(QString::number(kProxyUserField));
        auto* password = d.findChild<QLineEdit*>(QString::number(kProxyPasswordField));
        ASSERT_NE(user, nullptr);
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(user->text(), "bob");  // what the session sends now
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        password->setText("pw");
        d.accept();
    });
    // A result of 0 shows that the demand was answered and the request repeated: the 200 reply is
    // given only to a request with the typed password.
    EXPECT_EQ(FetchServicePath(0, u"logon"), 0);
    EXPECT_EQ(runner.Shown(), std::vector<QString>{"ProxyAuthentication"});
}

TEST_F(ProxyAuthDialogTest, CancelRefusesTheDemand) {
    runner.Then([](QDialog& d) { d.reject(); });
    EXPECT_EQ(FetchServicePath(0, u"logon"), kFetchProxyAuthFailed);
    // One request means that the refusal ends the fetch without a second try.
    EXPECT_EQ(net.requests.size(), 1u);
}

TEST(ProxyAuthDialogLook, ScaledToTheScreenWithItsCaptionInAStrip) {
    for (int factor : {1, 2}) {
        SCOPED_TRACE(factor);
        ScreenScaleScope scale(factor);
        ProxyAuthDialog dialog(nullptr, u"bob");
        // Nearly the width of the base screen's picture at this scale, not a small box.
        EXPECT_GE(dialog.width(), (240 - 12) * factor);
        auto* caption = dialog.findChild<QLabel*>("caption");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), "Proxy server");
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(w) != nullptr ||
                qobject_cast<QPushButton*>(w) != nullptr) {
                EXPECT_GE(w->minimumSizeHint().expandedTo(w->minimumSize()).height(), 20 * factor)
                    << w->objectName().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace ks

/*
 * Connects the settings pages to the rest of the program. Registration fills the shared account
 * service and the overlay settings environment with callbacks, then enters a dialog factory for
 * each template id. Unregistration removes those factories and puts both shared objects back to
 * their default state, so the two calls form a pair around the time the dialogs can be opened.
 */
#include "app/settings_dialogs.h"

#include "app/about_dialog.h"
#include "app/driver_aids_settings_dialog.h"
#include "app/file_chooser.h"
#include "app/general_settings_dialog.h"
#include "app/international_settings_dialog.h"
#include "app/internet_settings_dialog.h"
#include "app/menus.h"
#include "app/sync_settings_dialog.h"
#include "data/ui/overlay_settings_dialog.h"
#include "data/ui/overlay_settings_state.h"
#include "detect/poi_set.h"
#include "sync/http_client.h"
#include "sync/service_protocol.h"
#include "sync/service_requests.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"

namespace ks {
namespace {

// Nothing is constructed until the factory is called; the caller then owns the dialog through the
// unique_ptr.
template <typename Dialog>
DialogFactory Make() {
    return [](QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<Dialog>(parent);
    };
}

// Must hold the same ids that RegisterSettingsDialogs enters: unregistering walks this list, so an
// id left out would keep its factory.
constexpr int kTemplates[] = {kAboutTemplate,
                              kGeneralSettingsTemplate,
                              kInternationalSettingsTemplate,
                              kInternetSettingsTemplate,
                              kSyncSettingsTemplate,
                              kOverlaySettingsTemplate,
                              kDriverAidsTemplate};

}  // namespace

unsigned SettingsPageShellFlags() {
    return ReopenedMenuFlag() ? kShidifDoneButton | kShidifSipDown | kShidifFullScreenNoMenuBar
                              : kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;
}

void RegisterSettingsDialogs() {
    // The pages hand over a QWidget, and these callbacks turn it into the window handle that the
    // service calls take. An owner must not be null, since winId() is called on it.
    AccountService& accounts = CurrentAccountService();
    accounts.openSession = [](const Settings& settings) { return OpenInternetSession(settings); };
    accounts.closeSession = [] { CloseInternetSession(); };
    accounts.logOn = [](QWidget* owner, std::u16string_view eMailAddress,
                        std::u16string_view securityCode, std::u16string_view version,
                        int language) {
        return LogOn(static_cast<WindowHandle>(owner->winId()), eMailAddress, securityCode, version,
                     language);
    };
    accounts.logOff = [] { return LogOff(); };
    accounts.showMessage = [](QWidget* owner, int result, std::u16string_view caption) {
        ShowServiceMessage(result, static_cast<WindowHandle>(owner->winId()), caption);
    };
    OverlaySettingsEnvironment& overlays = OverlaySettingsEnv();
    // The address of the shared settings, not a copy, so the overlay page works on the same object
    // as the rest of the program.
    overlays.settings = &AppSettings();
    overlays.chooseFile = [](QWidget* owner, const char16_t* filter, char16_t* file) {
        return SelectFile(OwnProgramInstance(), owner, filter, file);
    };
    overlays.rebuildPoiSet = [] { RebuildPoiSet(); };
    overlays.reopenedMenu = [] { return ReopenedMenuFlag(); };
    RegisterDialogFactory(kOverlaySettingsTemplate, Make<OverlaySettingsDialog>());
    RegisterDialogFactory(kAboutTemplate, Make<AboutDialog>());
    RegisterDialogFactory(kGeneralSettingsTemplate, Make<GeneralSettingsDialog>());
    RegisterDialogFactory(kInternationalSettingsTemplate, Make<InternationalSettingsDialog>());
    RegisterDialogFactory(kInternetSettingsTemplate, Make<InternetSettingsDialog>());
    RegisterDialogFactory(kSyncSettingsTemplate, Make<SyncSettingsDialog>());
    RegisterDialogFactory(kDriverAidsTemplate, Make<DriverAidsSettingsDialog>());
}

void UnregisterSettingsDialogs() {
    for (int id : kTemplates) {
        UnregisterDialogFactory(id);
    }
    // Assigning fresh objects also drops the settings pointer and the callbacks.
    OverlaySettingsEnv() = OverlaySettingsEnvironment{};
    CurrentAccountService() = AccountService{};
}

}  // namespace ks

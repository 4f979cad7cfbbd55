#pragma once
// The two full-screen button menus: the main menu, which start-up shows first and which the
// tray icon and a second start of the program call up again, and the settings menu.

#include <QImage>
#include <cstdint>
#include <span>

#include "platform/ui/device_dialog.h"

namespace ks {

inline constexpr int kMainMenuTemplate = 202;
inline constexpr int kSettingsMenuTemplate = 120;
inline constexpr int kHeaderBitmap = 205;
// Private message to a dialog: fill it, reload its texts or start its work.
inline constexpr std::uint32_t kReloadMessage = 2026;
// Parameters of the main menu: how it was called up.
inline constexpr std::intptr_t kMenuFromStartUp = 0;
inline constexpr std::intptr_t kMenuFromTray = 101;
inline constexpr std::intptr_t kMenuFromSecondCopy = 9999;

// Main menu buttons.
inline constexpr int kNavigateButton = 1087;
inline constexpr int kRecordedPoisButton = 1088;
inline constexpr int kSynchronizeButton = 1065;
inline constexpr int kSettingsButton = 1089;
inline constexpr int kAboutButton = 1090;
inline constexpr int kExitButton = 1091;
// Settings menu buttons.
inline constexpr int kGeneralSettingsButton = 1092;
inline constexpr int kInternationalSettingsButton = 1093;
inline constexpr int kOverlaySettingsButton = 1094;
inline constexpr int kInternetSettingsButton = 1095;
inline constexpr int kSynchronizationSettingsButton = 1096;
inline constexpr int kSettingsBackButton = 1046;
inline constexpr int kDriverAidsButton = 1097;

// The dialogs the menus open.
inline constexpr int kRecordedPoisDialog = 119;
inline constexpr int kSynchronizeDialog = 179;
inline constexpr int kAboutDialog = 103;
inline constexpr int kGeneralSettingsDialog = 122;
inline constexpr int kInternationalSettingsDialog = 145;
inline constexpr int kOverlaySettingsDialog = 121;
inline constexpr int kInternetSettingsDialog = 197;
inline constexpr int kSynchronizationSettingsDialog = 176;
inline constexpr int kDriverAidsDialog = 230;

// Whether the desktop shows a system tray, where the running program's menu can be called up
// again. Without one the menu of a second start offers Exit instead of Back, since nothing else
// can end the program. Tests put their own answer in place (nullptr restores the desktop's).
using TrayAvailableQuery = bool (*)();
void SetTrayAvailableQuery(TrayAvailableQuery query);

class ButtonMenu : public DeviceDialog {
    Q_OBJECT
  public:
    // False when the template could not be built (the button class is not registered).
    bool Built() const { return built_; }

  protected:
    struct ButtonSpec {
        int id;
        int icon;
        int text;
    };
    ButtonMenu(QWidget* parent, int templateId, int heightDlu);
    // Makes the buttons of the template in the order given: the first six in two columns of
    // three, any further ones in rows below them, left to right.
    void MakeButtons(std::span<const ButtonSpec> buttons);
    void SetUpButton(int id, int icon, int text);
    void SetText(int id, int text);
    void PaintClient(QPainter& painter) override;

  private:
    bool built_ = true;
};

class MainMenu final : public ButtonMenu {
    Q_OBJECT
  public:
    explicit MainMenu(std::intptr_t parameter);
    ~MainMenu() override;

  protected:
    void OnCommand(int id, int code) override;
    void OnMessage(const PrivateMessageEvent& message) override;

  private:
    void Reload();
    bool exitOffered_ = true;  // the last button is Exit, not Back
};

class SettingsMenu final : public ButtonMenu {
    Q_OBJECT
  public:
    explicit SettingsMenu(QWidget* parent);

  protected:
    void OnCommand(int id, int code) override;
    void OnMessage(const PrivateMessageEvent& message) override;

  private:
    void Reload();
    void RunPage(int templateId, bool reloadAfter);
};

// Runs the main menu modally; 1 to go on running, 0 to end the program, -1 when it could not
// be shown.
int RunMainMenu(std::intptr_t parameter);

// The header bitmap the main menu holds while it is open (null otherwise).
const QImage& MenuHeaderBitmap();

}  // namespace ks

/*
 * Builds the main menu and the settings menu from one button grid and turns button clicks into
 * dialogs or a menu result. Each constructor makes its buttons and then sends itself
 * kReloadMessage, whose handler sets the texts again and decides which buttons are enabled. The
 * main menu owns the header bitmap and sets the reopened flag, and the settings menu opened from
 * it relies on both. After pages that may change texts or enabled states, the settings menu sends
 * the reload message to itself and to its parent.
 */
#include "app/menus.h"

#include <QPainter>
#include <QSystemTrayIcon>
#include <algorithm>

#include "data/language_module.h"
#include "data/text_ids.h"
#include "detect/drive_events.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/system_colours.h"
#include "sync/ui/synchronize_dialog.h"
#include "ui/app_resources.h"
#include "ui/app_state.h"
#include "ui/app_trace.h"
#include "ui/language_dialog.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

TrayAvailableQuery g_trayAvailable = nullptr;

bool TrayAvailable() {
    return g_trayAvailable != nullptr ? g_trayAvailable()
                                      : QSystemTrayIcon::isSystemTrayAvailable();
}
// Filled by MainMenu's constructor and emptied by its destructor. ButtonMenu::PaintClient draws it
// for both menus, which works for the settings menu because it runs while the main menu is still
// open.
QImage g_header;

constexpr int kMenuWidthDlu = 180;
constexpr int kMainMenuHeightDlu = 118;
// One row more than the main menu's three: the driver aids sit below the device's pages.
constexpr int kSettingsMenuHeightDlu = 152;
constexpr int kButtonWidthDlu = 88;
constexpr int kButtonHeightDlu = 20;
constexpr int kColumnsDlu[2] = {2, 90};
constexpr int kRowCount = 4;
// With buttons 20 high, the third row ends at 106, inside the main menu's 118. The fourth ends at
// 136 and fits only the settings menu's 152.
constexpr int kRowsDlu[kRowCount] = {26, 56, 86, 116};
constexpr int kColumnRows = 3;  // of the first six buttons
constexpr int kButtonCorner = 10;
// QRect built from two points includes both corners, so the width is 199 - 138 + 1 = 62 and the
// height 16.
const QRect kVersionTextRect(QPoint(138, 9), QPoint(199, 24));  // (138, 9) to (200, 25)
constexpr int kVersionTextPixels = 11;

constexpr int kMenuFlagsReopened = kShidifDoneButton | kShidifSipDown | kShidifFullScreenNoMenuBar;
constexpr int kMenuFlags = kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;

constexpr int kIconNavigate = 212;
constexpr int kIconRecordedPois = 213;
constexpr int kIconSynchronize = 211;
constexpr int kIconSettings = 216;
constexpr int kIconAbout = 101;
constexpr int kIconExit = 214;
constexpr int kIconBack = 172;
constexpr int kIconDriverAids = 223;

std::u16string CaptionOfProgram() {
    return std::u16string(LoadShortText(kTextProgramName));
}

std::u16string TextOfButton(QWidget* dialog, int id) {
    auto* button = dialog->findChild<PicButton*>(QString::number(id));
    return button != nullptr ? button->Text() : std::u16string();
}

// The menus use this in opposite ways: the main menu needs an address before it enables
// Synchronize, while the settings menu enables the synchronization page only as long as there is
// none.
bool EMailAddressEmpty() {
    return AppSettings().EMailAddress[0] == 0;
}

void SetEnabled(QWidget* dialog, int id, bool enabled) {
    if (auto* button = dialog->findChild<PicButton*>(QString::number(id))) {
        button->setEnabled(enabled);
    }
}

}  // namespace

void SetTrayAvailableQuery(TrayAvailableQuery query) {
    g_trayAvailable = query;
}

const QImage& MenuHeaderBitmap() {
    return g_header;
}

ButtonMenu::ButtonMenu(QWidget* parent, int templateId, int heightDlu)
    : DeviceDialog(parent, templateId, CaptionOfProgram(), kMenuWidthDlu, heightDlu) {}

// The grid holds 6 + 2 * (4 - 3) = 8 buttons, and any beyond that are dropped. The first six fill
// the columns downwards: index 4 gives column 1, row 1, at (90, 56). Later ones fill rows from the
// left: index 6 has extra 0 and lands in column 0, row 3, at (2, 116), and index 7 goes beside it.
void ButtonMenu::MakeButtons(std::span<const ButtonSpec> buttons) {
    constexpr int kColumnButtons = 2 * kColumnRows;
    const int count =
        std::min(static_cast<int>(buttons.size()), kColumnButtons + 2 * (kRowCount - kColumnRows));
    for (int i = 0; i < count; ++i) {
        const int extra = i - kColumnButtons;
        const int column = extra < 0 ? i / kColumnRows : extra % 2;
        const int row = extra < 0 ? i % kColumnRows : kColumnRows + extra / 2;
        const QRect place = DialogUnitsToPixels(kColumnsDlu[column], kRowsDlu[row], kButtonWidthDlu,
                                                kButtonHeightDlu);
        PicButton* button = PicButton::Create(Client(), buttons[i].id, place);
        if (button == nullptr) {
            // Stops at the first button that cannot be made. Callers must check Built() after
            // construction and not run the dialog when it is false.
            built_ = false;
            return;
        }
        connect(button, &PicButton::Clicked, this, [this](int id) { SendCommand(id); });
    }
    // Icons and texts are set only after every button exists, since they are looked up by id from
    // the dialog.
    for (const ButtonSpec& b : buttons.first(static_cast<std::size_t>(count))) {
        SetUpButton(b.id, b.icon, b.text);
    }
}

void ButtonMenu::SetUpButton(int id, int icon, int text) {
    const std::u16string label(LoadText(text));
    SetPicButton(this, id, PicImage::Resource(icon), kPicIcon, kPicFromResource, label.c_str(),
                 kPicLayoutBeside, kButtonCorner, SysColour(kColorWindow), kNoTopLine);
}

void ButtonMenu::SetText(int id, int text) {
    // An id without a button is skipped, so reloading a partly built menu does no harm.
    if (auto* button = findChild<PicButton*>(QString::number(id))) {
        button->SetText(LoadText(text));
    }
}

void ButtonMenu::PaintClient(QPainter& painter) {
    // The bitmap goes first because the version text is drawn over it with a transparent
    // background. With no bitmap loaded, just the text is painted.
    if (!g_header.isNull()) {
        painter.drawImage(QPoint(0, 0), g_header);
    }
    QFont font = painter.font();
    font.setPixelSize(Px(kVersionTextPixels));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QRect place(Px(kVersionTextRect.left()), Px(kVersionTextRect.top()),
                      Px(kVersionTextRect.width()), Px(kVersionTextRect.height()));
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral(KERBSENTRY_VERSION_TEXT));
}

MainMenu::MainMenu(std::intptr_t parameter)
    : ButtonMenu(nullptr, kMainMenuTemplate, kMainMenuHeightDlu) {
    // The flag must be set before the lines below read it; Reload() and the settings menu use it
    // later too.
    SetReopenedMenuFlag(parameter == kMenuFromSecondCopy);
    // A call from start-up or from the tray gives Exit. A call from a second copy (9999) gives
    // Back when a tray is available and Exit when it is not.
    exitOffered_ = !ReopenedMenuFlag() || !TrayAvailable();
    ShInitDialog(ReopenedMenuFlag() ? kMenuFlagsReopened : kMenuFlags);
    // Leaving the main menu is Navigate's, Exit's or Back's: a Done beside them would only
    // guess which.
    HideDoneButton();
    g_header = LoadBitmapResource(kHeaderBitmap);
    const ButtonSpec buttons[6] = {
        {kNavigateButton, kIconNavigate, kTextNavigate},
        {kRecordedPoisButton, kIconRecordedPois, kTextRecordedPois},
        {kSynchronizeButton, kIconSynchronize, kTextSynchronize},
        {kSettingsButton, kIconSettings, kTextSettings},
        {kAboutButton, kIconAbout, kTextAbout},
        {kExitButton, exitOffered_ ? kIconExit : kIconBack, exitOffered_ ? kTextExit : kTextBack},
    };
    MakeButtons(buttons);
    // The texts are already in place from MakeButtons; what the reload adds is the enabled state
    // of Synchronize.
    SendPrivateMessage(this, kReloadMessage);
    TraceEvent("main menu", ",\"parameter\":" + std::to_string(parameter) +
                                ",\"last\":" + JsonString(TextOfButton(this, kExitButton)));
}

MainMenu::~MainMenu() {
    g_header = QImage();
}

// Also runs when a settings page has closed, through the message RunPage sends to the parent. The
// last button must follow exitOffered_ here as it did in the constructor, or its text would no
// longer match what a click does.
void MainMenu::Reload() {
    SetText(kNavigateButton, kTextNavigate);
    SetText(kRecordedPoisButton, kTextRecordedPois);
    SetText(kSynchronizeButton, kTextSynchronize);
    SetText(kSettingsButton, kTextSettings);
    SetText(kAboutButton, kTextAbout);
    SetText(kExitButton, exitOffered_ ? kTextExit : kTextBack);
    SetEnabled(this, kSynchronizeButton, !EMailAddressEmpty() && !ReopenedMenuFlag());
}

void MainMenu::OnMessage(const PrivateMessageEvent& message) {
    if (message.message == kReloadMessage) {
        Reload();
    }
}

void MainMenu::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    switch (id) {
        case kNavigateButton:
            // 1 tells the caller of RunMainMenu to go on running.
            EndDialog(1);
            break;
        case kRecordedPoisButton:
            LanguageDialog(kRecordedPoisDialog, this);
            break;
        case kSynchronizeButton:
            // Synchronizing needs a map folder; with none set, a message box appears in place of
            // the dialog.
            if (AppSettings().MapFolder[0] == 0) {
                const std::u16string text(LoadText(kTextMapUnknown));
                ShowMessageBox(static_cast<WindowHandle>(winId()), text, LoadShortText(kTextError),
                               kMbOk | kMbIconWarning);
            } else {
                RunSynchronizeDialog(this, AppSettings(), ReopenedMenuFlag(), SharedVersionText());
            }
            break;
        case kSettingsButton: {
            // This menu is passed as the parent because RunPage sends its reload message to
            // parentWidget().
            SettingsMenu settings(this);
            if (settings.Built()) {
                RunModalDialog(settings);
            }
            break;
        }
        case kAboutButton:
            LanguageDialog(kAboutDialog, this);
            break;
        case kExitButton:
            // The same button id serves both meanings: as Exit it returns 0 and ends the program,
            // as Back it returns 1, just as Navigate does.
            EndDialog(exitOffered_ ? 0 : 1);
            break;
        default:
            break;
    }
}

SettingsMenu::SettingsMenu(QWidget* parent)
    : ButtonMenu(parent, kSettingsMenuTemplate, kSettingsMenuHeightDlu) {
    // The flag is read, not set: it still holds what the main menu stored when it was called up.
    ShInitDialog(ReopenedMenuFlag() ? kMenuFlagsReopened : kMenuFlags);
    // Back keeps its place of the device's menu; the driver aids come in the row below.
    const ButtonSpec buttons[] = {
        {kGeneralSettingsButton, 219, kTextGeneralSettings},
        {kInternationalSettingsButton, 220, kTextInternationalSettings},
        {kOverlaySettingsButton, 221, kTextOverlaySettings},
        {kInternetSettingsButton, 222, kTextInternetSettings},
        {kSynchronizationSettingsButton, 218, kTextSynchronizationSettings},
        {kSettingsBackButton, kIconBack, kTextBack},
        {kDriverAidsButton, kIconDriverAids, kTextDriverAids},
    };
    MakeButtons(buttons);
    SendPrivateMessage(this, kReloadMessage);
}

void SettingsMenu::Reload() {
    SetText(kGeneralSettingsButton, kTextGeneralSettings);
    SetText(kInternationalSettingsButton, kTextInternationalSettings);
    SetText(kOverlaySettingsButton, kTextOverlaySettings);
    SetText(kInternetSettingsButton, kTextInternetSettings);
    SetText(kSynchronizationSettingsButton, kTextSynchronizationSettings);
    SetText(kSettingsBackButton, kTextBack);
    SetText(kDriverAidsButton, kTextDriverAids);
    SetEnabled(this, kSynchronizationSettingsButton, EMailAddressEmpty());
}

void SettingsMenu::OnMessage(const PrivateMessageEvent& message) {
    if (message.message == kReloadMessage) {
        Reload();
    }
}

// LanguageDialog is expected to have finished when it returns, since the reload follows directly.
// With reloadAfter, both menus are refreshed: the main menu lies behind this one and would
// otherwise keep its old texts and Synchronize state. The international page needs this for the
// language, and the synchronization page because both menus check the e-mail address.
void SettingsMenu::RunPage(int templateId, bool reloadAfter) {
    // The pages come from the language module and have no parent window.
    LanguageDialog(templateId, nullptr);
    if (reloadAfter) {
        SendPrivateMessage(this, kReloadMessage);
        SendPrivateMessage(parentWidget(), kReloadMessage);
    }
}

void SettingsMenu::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    switch (id) {
        case kGeneralSettingsButton:
            RunPage(kGeneralSettingsDialog, false);
            break;
        case kInternationalSettingsButton:
            RunPage(kInternationalSettingsDialog, true);
            break;
        case kOverlaySettingsButton:
            RunPage(kOverlaySettingsDialog, false);
            break;
        case kInternetSettingsButton:
            RunPage(kInternetSettingsDialog, false);
            break;
        case kSynchronizationSettingsButton:
            RunPage(kSynchronizationSettingsDialog, true);
            break;
        case kDriverAidsButton:
            RunPage(kDriverAidsDialog, false);
            break;
        case kSettingsBackButton:
        case kIdOkCommand:  // the strip's Done leaves the settings as Back does
            EndDialog(0);
            break;
        default:
            break;
    }
}

int RunMainMenu(std::intptr_t parameter) {
    MainMenu menu(parameter);
    // A menu with missing buttons is never run. The -1 is distinct from 0, so a failure to show
    // the menu is not taken for Exit.
    if (!menu.Built()) {
        return -1;
    }
    return RunModalDialog(menu);
}

}  // namespace ks

/*
 * Runs a full-screen dialog that walks folders through a listing function supplied by the caller
 * and yields one device path. The constructor builds the widgets from top to bottom and only then
 * opens the starting folder, because filling the list touches the path label, the rows and the
 * buttons. Every later move changes folder_ or filter_ and calls Fill, which rebuilds the rows
 * from those two and refreshes the buttons. Each row carries its name and a folder flag as item
 * data, and the tap and OK handlers decide by that flag. Only OK on a file row sets chosen_ and
 * accepts the dialog.
 */
#include "device_chooser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "device_paths.h"

namespace tgetfile {
namespace {

// Keys of the data stored on each row; Qt leaves the roles from UserRole upwards to the
// application.
constexpr int kRoleName = Qt::UserRole;
constexpr int kRoleFolder = Qt::UserRole + 1;

// Sizes on the handheld's 240 x 320 screen, times the whole factor of the screen shown on.
constexpr int kRowPixels = 24;
constexpr int kButtonPixels = 26;
constexpr int kButtonWidthPixels = 52;
constexpr int kTextPixels = 11;
constexpr int kMarginPixels = 2;
constexpr int kStripPixels = 26;
const QColor kStripColour(0x1c, 0x3d, 0x6e);  // the program's title strips

// The chooser speaks the language of the program that calls it: its button texts come from the
// caller as properties of the application, as the screen scale does; a caller that sets none
// gets English.
struct ButtonText {
    const char* property;
    const char* english;
};
constexpr ButtonText kUpText{"chooserUpText", "Up"};
constexpr ButtonText kOkText{"chooserOkText", "OK"};
constexpr ButtonText kCancelText{"chooserCancelText", "Cancel"};

// A property that is unset and one that is set to an empty text both give the English word.
QString TextOf(const ButtonText& text) {
    const QString given = QCoreApplication::instance() != nullptr
                              ? QCoreApplication::instance()->property(text.property).toString()
                              : QString();
    return given.isEmpty() ? QString::fromUtf8(text.english) : given;
}

int ScaleOf(const QScreen* screen) {
    // The program that calls may draw at a factor of its own choice (its --scale option).
    const int fixed = QCoreApplication::instance() != nullptr
                          ? QCoreApplication::instance()->property("screenScale").toInt()
                          : 0;
    if (fixed > 0) {
        return fixed;
    }
    if (screen == nullptr) {
        return 1;
    }
    const QSize size = screen->geometry().size();
    // Whole division keeps the factor an integer, and the tighter side decides: 480 x 640 gives
    // min(2, 2) = 2, 800 x 480 gives min(3, 1) = 1. A screen smaller than the handheld's gives 0,
    // which is raised to 1.
    return std::max(1, std::min(size.width() / 240, size.height() / 320));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int scale) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(kButtonWidthPixels * scale, kButtonPixels * scale);
    // In a dialog, Enter would otherwise press an auto-default button while the user is in the
    // list.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

DeviceChooser::DeviceChooser(QWidget* owner, ListFolder list, const QString& title,
                             std::vector<ChooserFilter> filters, int filterIndex,
                             const QString& folder, const QString& current)
    : QDialog(owner), list_(std::move(list)), filters_(std::move(filters)) {
    setObjectName(QStringLiteral("tGetFile"));
    setWindowTitle(title);
    // Without an owner the primary screen serves. If there is none either, the scale falls back to
    // 1 and the geometry is left alone.
    QScreen* screen = owner != nullptr && owner->screen() != nullptr
                          ? owner->screen()
                          : QGuiApplication::primaryScreen();
    const int scale = ScaleOf(screen);
    // Must come before the widgets are made: the title strip derives its bold font from the
    // dialog's font, set here.
    SetUpLook(scale);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(MakeTitleStrip(title, scale));
    auto* layout = new QVBoxLayout;
    const int margin = kMarginPixels * scale;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(margin);
    outer->addLayout(layout, 1);
    path_ = new QLabel(this);
    path_->setObjectName(QStringLiteral("folder"));
    // A folder name that contains markup characters is shown as written, not rendered.
    path_->setTextFormat(Qt::PlainText);
    layout->addWidget(path_);
    AddFileList(layout, scale);
    AddFilterChoice(layout, filterIndex, scale);
    AddButtons(layout, scale);
    OpenAt(folder, current);

    // The whole screen, as the handheld's dialogs are.
    if (screen != nullptr) {
        setGeometry(screen->availableGeometry());
    }
    setWindowFlag(Qt::FramelessWindowHint, true);
}

// The program's text size, white below a blue title strip, as every screen of the program.
void DeviceChooser::SetUpLook(int scale) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(kTextPixels * scale);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
}

QLabel* DeviceChooser::MakeTitleStrip(const QString& title, int scale) {
    auto* heading = new QLabel(title, this);
    QFont bold = font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setObjectName(QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAutoFillBackground(true);
    QPalette strip = heading->palette();
    strip.setColor(QPalette::Window, kStripColour);
    strip.setColor(QPalette::WindowText, Qt::white);
    heading->setPalette(strip);
    heading->setFixedHeight(kStripPixels * scale);
    heading->setContentsMargins(4 * scale, 0, 0, 0);
    return heading;
}

void DeviceChooser::AddFileList(QVBoxLayout* layout, int scale) {
    rows_ = new QListWidget(this);
    rows_->setObjectName(QStringLiteral("files"));
    // The icon takes two thirds of the row: at scale 2, 48 * 2 / 3 = 32 pixels.
    rows_->setIconSize(QSize(kRowPixels * scale * 2 / 3, kRowPixels * scale * 2 / 3));
    // Lets the view measure one row for all of them, which holds while every row has the same icon
    // size and a single line of text.
    rows_->setUniformItemSizes(true);
    rows_->setStyleSheet(
        QStringLiteral("QListWidget::item { min-height: %1px; }").arg(kRowPixels * scale));
    layout->addWidget(rows_, 1);
    // A tap raises itemClicked and the Enter key itemActivated; both end in the same handler.
    connect(rows_, &QListWidget::itemActivated, this, &DeviceChooser::OnActivated);
    connect(rows_, &QListWidget::itemClicked, this, &DeviceChooser::OnActivated);
    connect(rows_, &QListWidget::currentItemChanged, this, [this] { UpdateButtons(); });
}

// A choice of the filters when there are several, the name of the one otherwise;
// filterIndex counts from 1.
void DeviceChooser::AddFilterChoice(QVBoxLayout* layout, int filterIndex, int scale) {
    // Turns the caller's count from 1 into an index from 0. With three filters, 2 becomes 1, while
    // 0 and 4 are out of range and select the first.
    filter_ =
        filterIndex >= 1 && filterIndex <= static_cast<int>(filters_.size()) ? filterIndex - 1 : 0;
    if (filters_.size() == 1) {
        auto* name = new QLabel(filters_.front().name, this);
        name->setObjectName(QStringLiteral("filter"));
        layout->addWidget(name);
        return;
    }
    if (filters_.empty()) {
        return;
    }
    filterBox_ = new QComboBox(this);
    filterBox_->setObjectName(QStringLiteral("filter"));
    filterBox_->setMinimumHeight(kButtonPixels * scale);
    for (const ChooserFilter& f : filters_) {
        filterBox_->addItem(f.name);
    }
    layout->addWidget(filterBox_);
    // Set before the signal is connected: a change here would otherwise run Fill while up_ and ok_
    // are still null.
    filterBox_->setCurrentIndex(filter_);
    // The box's entries stand in the order of filters_ and are not removed, so its index can be
    // used there directly.
    connect(filterBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        filter_ = index;
        Fill();
    });
}

void DeviceChooser::AddButtons(QVBoxLayout* layout, int scale) {
    auto* buttons = new QHBoxLayout;
    up_ = MakeButton(this, "up", TextOf(kUpText), scale);
    ok_ = MakeButton(this, "ok", TextOf(kOkText), scale);
    auto* cancel = MakeButton(this, "cancel", TextOf(kCancelText), scale);
    buttons->addWidget(up_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(up_, &QPushButton::clicked, this, &DeviceChooser::Up);
    connect(ok_, &QPushButton::clicked, this, &DeviceChooser::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Lists the folder (the device's root when it cannot be listed), the current file selected
// when it lies there.
void DeviceChooser::OpenAt(const QString& folder, const QString& current) {
    folder_ = NormalDeviceFolder(folder);
    // Only the answer of this call matters; the entries are thrown away and Fill lists the folder
    // again.
    std::vector<DeviceEntry> probe;
    if (!list_(folder_, probe)) {
        folder_ = kDeviceRoot;
    }
    Fill();
    // Keeps what follows the last backslash: "\Music\a.wav" gives "a.wav", and a bare name stays
    // as it is.
    const QString currentName = current.section(QLatin1Char('\\'), -1);
    if (!currentName.isEmpty()) {
        // MatchFixedString ignores case, so several rows can match, a folder among them; the first
        // file is taken. A file hidden by the filter has no row and is not found.
        const auto found = rows_->findItems(currentName, Qt::MatchFixedString);
        for (QListWidgetItem* item : found) {
            if (!item->data(kRoleFolder).toBool()) {
                rows_->setCurrentItem(item);
                break;
            }
        }
    }
    UpdateButtons();
}

void DeviceChooser::Fill() {
    // Deletes the items, so no item pointer obtained earlier may be used after Fill.
    rows_->clear();
    path_->setText(folder_);
    std::vector<DeviceEntry> entries;
    list_(folder_, entries);
    // Folders come first, then names without regard to case: b.wav, Music, A.wav become Music,
    // A.wav, b.wav. Names that differ only in case keep the order of the listing.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DeviceEntry& a, const DeviceEntry& b) {
                         if (a.folder != b.folder) {
                             return a.folder;
                         }
                         return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                     });
    // filter_ is 0 even when there are no filters, so the empty case must be caught before
    // indexing.
    const QString patterns = filters_.empty() ? QString() : filters_[filter_].patterns;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const DeviceEntry& e : entries) {
        // Folders bypass the filter, or the user could not walk through them to matching files.
        if (!e.folder && !MatchesFilter(e.name, patterns)) {
            continue;
        }
        // Giving rows_ as the parent appends the item to the list, which then owns it.
        auto* item = new QListWidgetItem(e.folder ? folderIcon : fileIcon, e.name, rows_);
        item->setData(kRoleName, e.name);
        item->setData(kRoleFolder, e.folder);
    }
    UpdateButtons();
}

void DeviceChooser::UpdateButtons() {
    up_->setEnabled(folder_ != kDeviceRoot);
    // A selected folder enables OK too, since OK opens it.
    ok_->setEnabled(rows_->currentItem() != nullptr);
}

void DeviceChooser::Open(const QString& name) {
    folder_ = JoinDevicePath(folder_, name);
    Fill();
}

void DeviceChooser::Up() {
    // Up is public, so the disabled button alone does not keep a call at the root away.
    if (folder_ == kDeviceRoot) {
        return;  // the device has nothing above its root
    }
    folder_ = ParentFolder(folder_);
    Fill();
}

void DeviceChooser::OnActivated(QListWidgetItem* item) {
    // A folder opens at a tap; a file is only selected, OK confirms it.
    if (item != nullptr && item->data(kRoleFolder).toBool()) {
        Open(item->data(kRoleName).toString());
    }
}

// On a folder OK walks into it and the dialog stays open. On a file it joins folder and name, so
// "\Music" and "a.wav" give "\Music\a.wav", and stores that before accept, because the caller
// reads Chosen once exec returns.
void DeviceChooser::OnOk() {
    QListWidgetItem* item = rows_->currentItem();
    if (item == nullptr) {
        return;
    }
    if (item->data(kRoleFolder).toBool()) {
        Open(item->data(kRoleName).toString());
        return;
    }
    chosen_ = JoinDevicePath(folder_, item->data(kRoleName).toString());
    accept();
}

}  // namespace tgetfile

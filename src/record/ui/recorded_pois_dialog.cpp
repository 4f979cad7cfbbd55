#include "record/ui/recorded_pois_dialog.h"

#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QTime>

#include "app/app_state.h"
#include "app/language_dialog.h"
#include "app/menus.h"
#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"
#include "record/recorded_poi_edits.h"
#include "record/ui/dialog_texts.h"
#include "record/ui/poi_properties_dialog.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 160;
constexpr int kEntryRole = Qt::UserRole + 1;

constexpr unsigned kShellFlags = kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;
constexpr unsigned kShellFlagsReopened =
    kShidifDoneButton | kShidifSipDown | kShidifFullScreenNoMenuBar;

struct Column {
    int text;
    int width;  // pixels of the base screen
};
constexpr Column kColumns[] = {{kTextDateTime, 50},
                               {kTextAction, 75},
                               {kTextOverlayFile, 125},
                               {kTextLongitude, 75},
                               {kTextLatitude, 75}};

QString Text(int id) {
    return QString::fromUtf16(LoadText(id));
}

// The user's short date and the time in 24-hour form without seconds.
QString FormatEntryTime(const SystemTime& t) {
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute);
    const QLocale locale;
    return locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm"));
}

QString ActionText(std::int32_t action) {
    switch (action) {
        case kRecordedPoiAdded:
            return Text(kTextAdded);
        case kRecordedPoiRemoved:
            return Text(kTextRemoved);
        default:
            return {};
    }
}

}  // namespace

RecordedPoisDialog::RecordedPoisDialog(QWidget* parent, Settings& settings, bool reopenedMenu)
    : DeviceDialog(parent, kRecordedPoisTemplate,
                   OwnDialogText(kRecordedPoisTemplate, kDialogCaption), kWidthDlu, kHeightDlu),
      settings_(settings) {
    ShInitDialog(reopenedMenu ? kShellFlagsReopened : kShellFlags);
    QWidget* client = Client();
    list_ = new QTreeWidget(client);
    list_->setObjectName(QString::number(kRecordedPoiList));
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    list_->setColumnCount(static_cast<int>(std::size(kColumns)));
    QStringList headers;
    for (const Column& column : kColumns) {
        headers << Text(column.text);
    }
    list_->setHeaderLabels(headers);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        list_->setColumnWidth(i, Px(kColumns[i].width));
    }
    list_->setGeometry(DialogUnitsToPixels(2, 2, kWidthDlu - 4, kHeightDlu - 24));

    remove_ = MakeCommandButton(this, kRecordedPoiRemoveButton,
                                DialogUnitsToPixels(2, kHeightDlu - 18, 86, 14));
    properties_ = MakeCommandButton(this, kRecordedPoiPropertiesButton,
                                    DialogUnitsToPixels(92, kHeightDlu - 18, 86, 14));
    properties_->setDefault(true);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this] { SendCommand(kRecordedPoiPropertiesButton); });
    Fill();
}

RecordedPoisDialog::~RecordedPoisDialog() {
    ItemListDestroy(log_);
    ItemListDestroy(asRead_);
}

void RecordedPoisDialog::Fill() {
    log_ = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    static_cast<void>(ReadRecordedPois(FieldView(settings_.MapFolder), kRecordedPoiLogName, log_));
    asRead_ = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    for (int i = 0; i < ItemListCount(log_); ++i) {
        if (ItemListAppend(asRead_, *ItemListAt(log_, i)) != 1) {
            ItemListDestroy(asRead_);
            asRead_ = nullptr;
            break;
        }
    }
    ResolveTypeIndices(log_, settings_.Types);
    for (int i = 0; i < ItemListCount(log_); ++i) {
        auto* row = new QTreeWidgetItem(list_);
        row->setData(0, kEntryRole, i);
        ShowEntry(row, *ItemListAt(log_, i));
    }
    UpdateButtons();
}

void RecordedPoisDialog::ShowEntry(QTreeWidgetItem* row, const RecordedPoi& entry) {
    const OverlayType* type = ItemListAt(settings_.Types, entry.typeIndex);
    row->setText(0, FormatEntryTime(entry.time));
    row->setText(1, ActionText(entry.action));
    row->setText(2, type != nullptr
                        ? QString::fromStdU16String(std::u16string(FieldView(type->Name)))
                        : QString());
    row->setText(3, QString::fromStdU16String(FormatLogCoordinate(entry.longitude)));
    row->setText(4, QString::fromStdU16String(FormatLogCoordinate(entry.latitude)));
}

RecordedPoi* RecordedPoisDialog::EntryOf(QTreeWidgetItem* row) {
    if (row == nullptr) {
        return nullptr;
    }
    bool ok = false;
    const int index = row->data(0, kEntryRole).toInt(&ok);
    return ok ? ItemListAt(log_, index) : nullptr;
}

void RecordedPoisDialog::UpdateButtons() {
    const bool selected = !list_->selectedItems().isEmpty();
    const RecordedPoi* entry = EntryOf(list_->currentItem());
    remove_->setEnabled(selected && entry != nullptr);
    properties_->setEnabled(selected && entry != nullptr && entry->action != kRecordedPoiRemoved);
}

void RecordedPoisDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    switch (id) {
        case kIdOkCommand:
            // Without the lists (no memory) nothing was read, and nothing may replace the log.
            // What others appended or uploaded since the read is kept; a log that cannot be
            // read is kept aside first, as a recording would. A rewrite that fails leaves the
            // log as it was before the edits.
            if (log_ != nullptr && asRead_ != nullptr) {
                static_cast<void>(WriteEditedRecordedPois(FieldView(settings_.MapFolder),
                                                          kRecordedPoiLogName, asRead_, log_));
            }
            EndDialog(kIdOkCommand);
            return;
        case kRecordedPoiRemoveButton:
            if (remove_->isEnabled()) {
                Remove();
            }
            break;
        case kRecordedPoiPropertiesButton:
            if (properties_->isEnabled()) {
                Properties();
            }
            break;
        default:
            break;
    }
    UpdateButtons();
}

void RecordedPoisDialog::Remove() {
    QTreeWidgetItem* row = list_->currentItem();
    const RecordedPoi* entry = EntryOf(row);
    if (entry == nullptr) {
        return;
    }
    const int index = row->data(0, kEntryRole).toInt();
    UndoRecordedPoi(*entry, settings_.Types, FieldView(settings_.MapFolder));
    delete row;
    ItemListRemoveAt(log_, index);
    // The later entries moved down by one: so must the rows that name them.
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* other = list_->topLevelItem(r);
        const int at = other->data(0, kEntryRole).toInt();
        if (at > index) {
            other->setData(0, kEntryRole, at - 1);
        }
    }
}

void RecordedPoisDialog::Properties() {
    QTreeWidgetItem* row = list_->currentItem();
    RecordedPoi* entry = EntryOf(row);
    if (entry == nullptr) {
        return;
    }
    EditedEntry() = *entry;
    if (RunPoiPropertiesDialog(this, settings_) != 1 || !EntryEdited(*entry, EditedEntry())) {
        return;
    }
    ApplyRecordedPoiEdit(*entry, EditedEntry(), settings_.Types, FieldView(settings_.MapFolder));
    ShowEntry(row, *entry);
}

std::unique_ptr<QDialog> MakeRecordedPoisDialog(QWidget* parent) {
    return std::make_unique<RecordedPoisDialog>(parent, AppSettings(), ReopenedMenuFlag());
}

int ShowRecordedPois(QWidget* owner) {
    return LanguageDialog(kRecordedPoisTemplate, owner, &MakeRecordedPoisDialog);
}

void RegisterRecordedPoisDialog() {
    RegisterDialogFactory(kRecordedPoisTemplate, &MakeRecordedPoisDialog);
}

}  // namespace ks

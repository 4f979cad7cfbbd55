#include "record/ui/recorded_pois_dialog.h"

#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStyle>
#include <QTime>
#include <algorithm>

#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "platform/text.h"
#include "platform/ui/screen_scale.h"
#include "record/recorded_poi_edits.h"
#include "record/ui/dialog_texts.h"
#include "record/ui/poi_properties_dialog.h"
#include "ui/app_state.h"
#include "ui/language_dialog.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 160;
// Holds the index of the row's entry in log_, not a pointer, so a removal has to renumber the rows
// of later entries.
constexpr int kEntryRole = Qt::UserRole + 1;

constexpr unsigned kShellFlags = kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;
constexpr unsigned kShellFlagsReopened =
    kShidifDoneButton | kShidifSipDown | kShidifFullScreenNoMenuBar;

// Two columns of two lines each, so that the whole row fits the screen without scrolling
// sideways in every language: the date over the time, and the action and overlay over the
// longitude and latitude. Five columns side by side need twice the screen's width.
enum ListColumn : int { kWhenColumn, kWhatColumn, kColumnCount };
constexpr int kCellMargin = 8;  // base pixels: the item's padding on both sides

QString Text(int id) {
    return QString::fromUtf16(LoadText(id));
}

// "first, second"
QString Pair(const QString& first, const QString& second) {
    return first + QStringLiteral(", ") + second;
}

// Numbers only, the same in every language: no month name to translate, nothing cut, and two
// recordings a few seconds apart stay apart.
QString FormatEntryTime(const SystemTime& t) {
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second);
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\n') +
           time.toString(QStringLiteral("HH:mm:ss"));
}

// The width of the widest line or word of texts in the list's font, with the cell's margins.
int WidestOf(const QTreeWidget* list, const QStringList& texts) {
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const QString& text : texts) {
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")))) {
            widest = std::max(widest, metrics.horizontalAdvance(word));
        }
    }
    return widest + Px(kCellMargin);
}

QString ActionText(std::int32_t action) {
    switch (action) {
        case kRecordedPoiAdded:
            return Text(kTextAdded);
        case kRecordedPoiRemoved:
            return Text(kTextRemoved);
        // An unknown action leaves the cell empty; the entry is still listed and can be removed.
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
    list_->setWordWrap(true);
    list_->setUniformRowHeights(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setColumnCount(kColumnCount);
    list_->setHeaderLabels(
        {Text(kTextDateTime), Pair(Text(kTextAction), Text(kTextOverlayFile)) + QLatin1Char('\n') +
                                  Pair(Text(kTextLongitude), Text(kTextLatitude))});
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->header()->setStretchLastSection(false);
    list_->setGeometry(DialogUnitsToPixels(2, 2, kWidthDlu - 4, kHeightDlu - 24));
    // The date as wide as its longest line; the rest for the overlay and the position.
    const int when = WidestOf(list_, {list_->headerItem()->text(kWhenColumn),
                                      FormatEntryTime(SystemTime{9999, 12, 0, 28, 23, 59, 59, 0})});
    const int room = list_->width() - 2 * list_->frameWidth() -
                     list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    list_->setColumnWidth(kWhenColumn, when);
    list_->setColumnWidth(kWhatColumn, std::max(room - when, Px(kCellMargin)));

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
    row->setText(kWhenColumn, FormatEntryTime(entry.time));
    const QString overlay = type != nullptr
                                ? QString::fromStdU16String(std::u16string(FieldView(type->Name)))
                                : QString();
    // The overlay on a line of its own when it does not fit beside the action: a line that the
    // list wraps itself is not given the height it needs.
    QString what = Pair(ActionText(entry.action), overlay);
    if (QFontMetrics(list_->font()).horizontalAdvance(what) + Px(kCellMargin) >
        list_->columnWidth(kWhatColumn)) {
        what = ActionText(entry.action) + QStringLiteral(",\n") + overlay;
    }
    row->setText(kWhatColumn,
                 what + QLatin1Char('\n') +
                     Pair(QString::fromStdU16String(FormatLogCoordinate(entry.longitude)),
                          QString::fromStdU16String(FormatLogCoordinate(entry.latitude))));
}

RecordedPoi* RecordedPoisDialog::EntryOf(QTreeWidgetItem* row) {
    if (row == nullptr) {
        return nullptr;
    }
    bool ok = false;
    // A row without a stored index makes ok false, which keeps it from being taken for entry 0.
    const int index = row->data(0, kEntryRole).toInt(&ok);
    return ok ? ItemListAt(log_, index) : nullptr;
}

void RecordedPoisDialog::UpdateButtons() {
    const bool selected = !list_->selectedItems().isEmpty();
    const RecordedPoi* entry = EntryOf(list_->currentItem());
    // A current row need not be selected, so both are asked for.
    remove_->setEnabled(selected && entry != nullptr);
    // An entry that records a removal can be taken back but not edited.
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
    // Read before the row is deleted; the index is still needed for log_ and for the renumbering.
    const int index = row->data(0, kEntryRole).toInt();
    // Has to run while the entry is still in log_, as it is passed by reference.
    UndoRecordedPoi(*entry, settings_.Types, FieldView(settings_.MapFolder));
    // Deleting the row can make another one current, which runs UpdateButtons() at once. The row
    // goes before its entry so that the old indices still fit log_ at that moment.
    delete row;
    ItemListRemoveAt(log_, index);
    // The later entries moved down by one: so must the rows that name them.
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* other = list_->topLevelItem(r);
        const int at = other->data(0, kEntryRole).toInt();
        // With entries 0 to 4, removing 1 turns 2, 3 and 4 into 1, 2 and 3, while row 0 keeps its
        // index.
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
    // Has to be set before the dialog is made, whose constructor takes it as the starting
    // position. It is a copy, so cancelling leaves the log entry untouched.
    EditedEntry() = *entry;
    // Ok without a real change also stops here, so the overlays are not touched for nothing.
    if (RunPoiPropertiesDialog(this, settings_) != 1 || !EntryEdited(*entry, EditedEntry())) {
        return;
    }
    ApplyRecordedPoiEdit(*entry, EditedEntry(), settings_.Types, FieldView(settings_.MapFolder));
    // Drawn from the log entry, not from EditedEntry(), so the row shows what Done will write. The
    // index stays the same.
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

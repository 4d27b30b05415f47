/*
 * Shows the speed-dial entries in a table and lets the user edit, clear, swap and dial them. A
 * row's number is also the index of its stored entry, so rows must not be sorted, inserted or
 * removed. Changes go to the store first and reach the table only when the write succeeded, which
 * keeps the list equal to what is stored. The window's position and column widths are read by
 * Placement at the start and written by done at the end.
 */
#include "speeddial/speed_dial_dlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include "contacts/phone_book_settings.h"
#include "registry/registry.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "speeddial/product_keys.h"
#include "speeddial/speed_dial_props_dlg.h"
#include "speeddial/speed_dial_store.h"
#include "widgets/dialog_texts.h"
#include "widgets/images.h"
#include "widgets/message_box.h"
#include "widgets/stooltip_control.h"

using platform::reg::Hive;
using platform::reg::Key;

namespace {

// Widths of the key, number and comment columns. kWidthNames lists the registry values in the same
// order, so the two arrays must change together.
constexpr int kDefaultWidths[3] = {40, 128, 127};
constexpr const char* kWidthNames[3] = {"C0", "C1", "C2"};
constexpr int kNumberColumn = 1;
constexpr int kCommentColumn = 2;
constexpr int kMaxNumberChars = 99;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString Text(int control, const char* english) { return pbook::DialogLabel(pbook::dialog::kSpeedDial, control, english); }

}  // namespace

CSpeedDial::CSpeedDial(uint32_t backgroundColour, uint32_t listColour, PhoneBookActions actions, QWidget* parent)
    : CColDialog(backgroundColour, parent),
      listColour_(listColour),
      actions_(std::move(actions)),
      list_(new QTableWidget(0, 3, this)),
      up_(new QPushButton(this)),
      edit_(new QPushButton(Text(2001, "Edit"), this)),
      remove_(new QPushButton(Text(2002, "Remove"), this)),
      dial_(new QPushButton(Text(2005, "Dial..."), this)),
      down_(new QPushButton(this)),
      close_(new QPushButton(Text(pbook::dialog::kCancel, "Close"), this)) {
    setObjectName("speedDialManager");
    setWindowTitle(Q(pbook::DialogCaption(pbook::dialog::kSpeedDial, "Speed Dial Management")));
    // The object names carry the same control numbers that button() accepts.
    up_->setObjectName("button2000");
    edit_->setObjectName("button2001");
    remove_->setObjectName("button2002");
    dial_->setObjectName("button2005");
    down_->setObjectName("button2004");
    close_->setObjectName("button2");
    up_->setIcon(pbook::Icon(pbook::kIconArrowUp));
    down_->setIcon(pbook::Icon(pbook::kIconArrowDown));
    up_->setIconSize({24, 24});
    down_->setIconSize({24, 24});
    // Buttons in a QDialog are auto-default otherwise, and Enter pressed in the list could then
    // click one of them.
    for (QPushButton* b : {up_, edit_, remove_, dial_, down_, close_}) b->setAutoDefault(false);

    auto* note = new QLabel(Text(pbook::dialog::kSpeedDialNote,
                                 "To call a speed dial number hold down the corresponding key  on the Internet "
                                 "Telephone until the number is displayed on the screen."),
                            this);
    note->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    // The list spans the five buttons and an empty sixth row. That row takes the spare height,
    // which keeps the buttons together at the top.
    grid->addWidget(list_, 0, 0, 6, 1);
    grid->addWidget(up_, 0, 1);
    grid->addWidget(edit_, 1, 1);
    grid->addWidget(remove_, 2, 1);
    grid->addWidget(dial_, 3, 1);
    grid->addWidget(down_, 4, 1);
    grid->setRowStretch(5, 1);
    grid->addWidget(note, 6, 0);
    grid->addWidget(close_, 6, 1, Qt::AlignBottom);

    list_->setObjectName("speedDialList");
    list_->verticalHeader()->hide();
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->horizontalHeader()->setSectionsClickable(false);
    // Dragging a header changes only the visual order. Items and widths are addressed by logical
    // column, so kNumberColumn still finds the numbers afterwards.
    list_->horizontalHeader()->setSectionsMovable(true);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->setHorizontalHeaderLabels({Q(pbook::LoadString(2200)), Q(pbook::LoadString(2201)), Q(pbook::LoadString(2203))});
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, pbook::FromColorRef(listColour_));
    // The text colour is fixed along with the background, so a desktop palette with light text
    // cannot change it.
    palette.setColor(QPalette::Text, Qt::black);
    list_->setPalette(palette);

    CSToolTipControl tips(this);
    tips.AddTool(up_, pbook::LoadString(2000));
    tips.AddTool(edit_, pbook::LoadString(2001));
    tips.AddTool(remove_, pbook::LoadString(2002));
    tips.AddTool(dial_, pbook::LoadString(1103));
    tips.AddTool(down_, pbook::LoadString(2004));

    int rowHeight = list_->fontMetrics().height() + 6;
    list_->verticalHeader()->setDefaultSectionSize(rowHeight);
    list_->verticalHeader()->setMinimumSectionSize(rowHeight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Must come before Fill: Placement creates the registry key when it is missing, and Fill
    // leaves the list without rows when it cannot open that key.
    Placement();
    Fill();
    // Room for the twelve keys and the default columns without scrolling.
    list_->setMinimumSize(kDefaultWidths[0] + kDefaultWidths[1] + kDefaultWidths[2] + 2 * list_->frameWidth() + 2,
                          speed_dial::kEntryCount * rowHeight + list_->horizontalHeader()->sizeHint().height() +
                              2 * list_->frameWidth() + 2);

    connect(up_, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { Move(+1); });
    connect(edit_, &QPushButton::clicked, this, &CSpeedDial::Edit);
    connect(remove_, &QPushButton::clicked, this, &CSpeedDial::Remove);
    connect(dial_, &QPushButton::clicked, this, &CSpeedDial::Dial);
    connect(close_, &QPushButton::clicked, this, &CSpeedDial::reject);
    connect(list_, &QTableWidget::cellClicked, this, [this](int row, int) { UpdateButtons(row); });
    // Edit works on the current row, which the first click of the double click has already set.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        UpdateButtons(row);
        Edit();
    });
}

QPushButton* CSpeedDial::button(int id) const {
    switch (id) {
    case 2000: return up_;
    case 2001: return edit_;
    case 2002: return remove_;
    case 2005: return dial_;
    case 2004: return down_;
    case 2: return close_;
    default: return nullptr;
    }
}

// Restores what done saved. Each missing width falls back to its own default, and without the key
// all three defaults apply.
void CSpeedDial::Placement() {
    std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kSpeedDial);
    int widths[3] = {kDefaultWidths[0], kDefaultWidths[1], kDefaultWidths[2]};
    if (key) {
        for (int i = 0; i < 3; ++i) widths[i] = int(key->GetDword(kWidthNames[i]).value_or(uint32_t(widths[i])));
        std::optional<uint32_t> x = key->GetDword("X"), y = key->GetDword("Y"), cx = key->GetDword("CX"),
                                cy = key->GetDword("CY");
        // A position is used only when all four values exist; otherwise the window system places
        // the window. Width and height serve the clamping alone, as the window is moved but not
        // resized. The casts to int32_t bring back negative coordinates: -8 is stored as
        // 4294967288 and read as -8.
        if (x && y && cx && cy) {
            // The type below needs its leading colons, because inside this class the plain name
            // means the method.
            QRect screen = QGuiApplication::primaryScreen()->geometry();
            ::Placement p = phone_book_settings::ClampToScreen({int32_t(*x), int32_t(*y), int32_t(*cx), int32_t(*cy)},
                                                               screen.width(), screen.height());
            move(p.x, p.y);
        }
    }
    for (int i = 0; i < 3; ++i) list_->setColumnWidth(i, widths[i]);
}

// With no rows there is no current row, and the button handlers then return without doing
// anything.
void CSpeedDial::Fill() {
    if (!Key::Open(Hive::CurrentUser, product_keys::kSpeedDial)) return;
    list_->setRowCount(speed_dial::kEntryCount);
    for (int index = 0; index < speed_dial::kEntryCount; ++index) {
        list_->setItem(index, 0, new QTableWidgetItem(Q(speed_dial::KeyLabel(index))));
        // Declared inside the loop, so a key with nothing stored shows empty cells and not the
        // previous key's entry.
        speed_dial::Entry entry;
        if (std::optional<std::string> value = speed_dial::ReadEntry(index)) entry = speed_dial::Split(*value);
        SetRow(index, entry.number, entry.comment);
    }
    // Also makes row 0 the current row, so the buttons have an entry to act on from the start.
    list_->selectRow(0);
    list_->setFocus();
}

// Creates the number and comment items on first use and rewrites them later; the table owns them
// once they are set. The key label in column 0 keeps its text and only gets its colour here, so
// Fill adds it first.
void CSpeedDial::SetRow(int row, const std::string& number, const std::string& comment) {
    for (auto [column, text] : {std::pair{kNumberColumn, &number}, std::pair{kCommentColumn, &comment}}) {
        QTableWidgetItem* item = list_->item(row, column);
        if (!item) list_->setItem(row, column, item = new QTableWidgetItem);
        item->setText(Q(*text));
    }
    for (int c = 0; c < 3; ++c)
        if (QTableWidgetItem* item = list_->item(row, c)) item->setForeground(Qt::black);
}

// A cell without an item reads as empty, which spares the callers a null check.
std::string CSpeedDial::Cell(int row, int column) const {
    QTableWidgetItem* item = list_->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

// The first row cannot go up nor the last one down. Removing and dialling need a number, while
// editing stays possible because that is how an empty key gets one.
void CSpeedDial::UpdateButtons(int row) {
    up_->setEnabled(row != 0);
    down_->setEnabled(row != speed_dial::kEntryCount - 1);
    bool hasNumber = !QString::fromStdString(Cell(row, kNumberColumn)).left(kMaxNumberChars).isEmpty();
    remove_->setEnabled(hasNumber);
    dial_->setEnabled(hasNumber);
    edit_->setEnabled(true);
}

void CSpeedDial::Edit() {
    int row = list_->currentRow();
    if (row < 0) return;
    CSpeedDialProps props(Cell(row, kNumberColumn), Cell(row, kCommentColumn), backgroundColour(), this);
    // A cancelled edit changes nothing: no write, no notice to the phone. The list shows only what was stored.
    if (props.exec() == QDialog::Accepted && speed_dial::SaveEntry(row, props.number(), props.comment()))
        SetRow(row, props.number(), props.comment());
    UpdateButtons(row);
}

// Clears the entry but keeps the row, since the row stands for a key of the phone. The following
// UpdateButtons then turns Remove and Dial off.
void CSpeedDial::Remove() {
    int row = list_->currentRow();
    if (row < 0) return;
    if (!pbook::AskYesNo(this, pbook::LoadString(128), pbook::LoadString(129), QMessageBox::NoIcon)) return;
    if (speed_dial::SaveEntry(row, "", "")) SetRow(row, "", "");
    UpdateButtons(row);
}

// Swaps the entry with its neighbour: row 3 with offset -1 trades contents with row 2, while the
// key labels stay where they are.
void CSpeedDial::Move(int offset) {
    int row = list_->currentRow();
    int other = row + offset;
    // The current row needs its own test: with none selected it is -1, and an offset of +1 would
    // give 0, which passes the other two checks.
    if (row < 0 || other < 0 || other >= list_->rowCount()) return;
    // Both entries are copied before anything is written; the copies also supply the old contents
    // if the first write has to be undone.
    std::string number = Cell(row, kNumberColumn), comment = Cell(row, kCommentColumn);
    std::string otherNumber = Cell(other, kNumberColumn), otherComment = Cell(other, kCommentColumn);
    // Two writes: when the second fails the first is undone, so no entry is lost to a half swap.
    if (!speed_dial::SaveEntry(row, otherNumber, otherComment)) return;
    if (!speed_dial::SaveEntry(other, number, comment)) {
        speed_dial::SaveEntry(row, number, comment);
        return;
    }
    SetRow(row, otherNumber, otherComment);
    SetRow(other, number, comment);
    // The selection follows the moved entry, so pressing Up repeatedly carries the same number on,
    // from row 5 to 4 to 3.
    list_->selectRow(other);
    list_->setFocus();
    UpdateButtons(other);
}

void CSpeedDial::Dial() {
    int row = list_->currentRow();
    // The dial action is optional, and calling an empty std::function would throw.
    if (row >= 0 && actions_.dial) actions_.dial(Cell(row, kNumberColumn));
}

// QDialog's accept and reject both end here, so the Close button and Escape save the layout too.
// The flag is set before the attempt, so a repeated call neither writes twice nor tries again; a
// key that cannot be opened does not keep the dialog from closing.
void CSpeedDial::done(int result) {
    if (!saved_) {
        saved_ = true;
        if (std::optional<Key> key = Key::Create(Hive::CurrentUser, product_keys::kSpeedDial)) {
            // The frame's corner is stored because move() also places the frame. With the inner
            // geometry the window would creep by the title bar's height at each opening.
            QRect frame = frameGeometry();
            key->SetDword("X", uint32_t(frame.x()));
            key->SetDword("Y", uint32_t(frame.y()));
            key->SetDword("CX", uint32_t(frame.width()));
            key->SetDword("CY", uint32_t(frame.height()));
            // Read by logical column, so a dragged column's width still goes under its own name.
            for (int i = 0; i < 3; ++i) key->SetDword(kWidthNames[i], uint32_t(list_->columnWidth(i)));
        }
    }
    CColDialog::done(result);
}

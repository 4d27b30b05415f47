/*
 * Shows ten rows of numbers and lets the user choose one by digit, arrow or mouse. Digits arrive
 * either through the event filter on the list or through the dialog's own keyPressEvent, and both
 * end in SelectByKey. Select, Cancel, Escape and a double click only post a message to the main
 * window: nothing here closes the dialog, and the chosen row is read with SelectedRow.
 */
#include "window/call_list_picker.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/window_messages.h"
#include "resources/string_table.h"
#include "window/window_message.h"

namespace {

constexpr uint32_t kDialogId = 315;
constexpr int kKeyColumnWidth = 20;
constexpr int kNumberColumnWidth = 150;
constexpr uint64_t kCancel = 1, kSelect = 2;

QString Text(int control, const char* english)
{
    return QString::fromStdString(DialogText(kDialogId, static_cast<uint32_t>(control), english));
}

// A digit key's row, -1 for any other key.
int RowOfDigit(int key)
{
    // Key '7' gives row 6; '0' stands after '9' and gives row 9.
    if (key >= '1' && key <= '9') return key - '1';
    if (key == '0') return 9;
    return -1;
}

}  // namespace

CCallListPicker::CCallListPicker(QWidget* mainWindow, const std::array<std::string, kRows>& numbers, int count)
    : QDialog(mainWindow), count_(std::clamp(count, 0, kRows))
{
    setWindowTitle(QString::fromStdString(DialogCaption(kDialogId, "Call List")));

    list_ = new QTableWidget(kRows, 2, this);
    list_->setObjectName(QStringLiteral("1015"));
    list_->setHorizontalHeaderLabels({Text(kIdKeyHeading, "Key"), Text(kIdNumberHeading, "Phone Number")});
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->verticalHeader()->hide();
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    // Tab then leaves the list for the buttons instead of walking through the cells.
    list_->setTabKeyNavigation(false);
    for (int row = 0; row < kRows; ++row) {
        list_->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        // Rows past the count still get an item, with an empty number, so the list has ten rows
        // whatever the count.
        list_->setItem(row, 1, new QTableWidgetItem(row < count_ ? QString::fromStdString(numbers[row]) : QString()));
    }
    // The columns' widths, widened where a language's heading would not fit.
    const QFontMetrics fm(list_->horizontalHeader()->font());
    // Room around the heading text: with an average character 7 wide, a heading of 30 needs 30 +
    // 14 + 8 = 52 and so widens the 20 pixel column to 52.
    const int padding = 2 * fm.averageCharWidth() + 8;
    list_->setColumnWidth(0, std::max(kKeyColumnWidth, fm.horizontalAdvance(Text(kIdKeyHeading, "Key")) + padding));
    list_->setColumnWidth(
        1, std::max(kNumberColumnWidth, fm.horizontalAdvance(Text(kIdNumberHeading, "Phone Number")) + padding));
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setMinimumWidth(list_->columnWidth(0) + list_->columnWidth(1) + 2 * list_->frameWidth());
    // Tall enough for the heading and all ten rows, so that no vertical scrolling is needed.
    list_->setMinimumHeight(list_->horizontalHeader()->sizeHint().height() + kRows * list_->rowHeight(0) +
                            2 * list_->frameWidth());
    list_->installEventFilter(this);
    // With no numbers nothing is selected, and SelectedRow returns -1.
    if (count_ != 0) SelectRow(0);

    selectButton_ = new QPushButton(Text(1, "Select"), this);
    selectButton_->setDefault(true);
    cancelButton_ = new QPushButton(Text(2, "Cancel"), this);
    cancelButton_->setAutoDefault(false);
    connect(selectButton_, &QPushButton::clicked, this, [this] { Report(kSelect); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { Report(kCancel); });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { Report(kSelect); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(selectButton_);
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int CCallListPicker::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = list_->selectedRanges();
    // Single selection by rows leaves at most one range, so its top row is the selected row.
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void CCallListPicker::SelectRow(int row)
{
    // The current cell is where the arrow keys continue from; selectRow then marks the whole row.
    list_->setCurrentCell(row, 0);
    list_->selectRow(row);
}

void CCallListPicker::SelectByKey(char digit)
{
    const int row = RowOfDigit(digit);
    // With 5 numbers, key '7' gives row 6 and is ignored, leaving the selection as it was.
    if (row >= 0 && row < count_) SelectRow(row);
}

void CCallListPicker::MoveSelection(int delta)
{
    // With no selection, down gives -1 + 1 = 0, and up gives -2, which is clamped to 0. At row 9,
    // down stays at 9.
    const int row = std::clamp(SelectedRow() + delta, 0, kRows - 1);
    SelectRow(row);
}

bool CCallListPicker::eventFilter(QObject* watched, QEvent* e)
{
    // The list would search its rows for a typed digit; digits choose rows by their key instead.
    if (watched == list_ && e->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(e)->text();
        if (text.size() == 1 && RowOfDigit(text[0].unicode()) >= 0) {
            SelectByKey(static_cast<char>(text[0].unicode()));
            // The digit is used up even when its row has no number, so the list never starts a
            // search with it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Takes digits typed while a button has the focus, since buttons pass on keys they do not use.
void CCallListPicker::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    if (text.size() == 1 && RowOfDigit(text[0].unicode()) >= 0) {
        SelectByKey(static_cast<char>(text[0].unicode()));
        return;
    }
    QDialog::keyPressEvent(e);
}

// QDialog calls this for Escape and for the title bar's close button. Without the override the
// dialog would hide itself and the main window would not be told.
void CCallListPicker::reject() { Report(kCancel); }

void CCallListPicker::Report(int wParam)
{
    if (parentWidget()) PostWindowMessage(parentWidget()->window(), WM_PHONE_CALL_LIST_PICKER, wParam);
}

/*
 * Lists a contact's non-empty numbers in a frameless popup and turns a click, Enter or a menu
 * command into a dialled call or a new speed-dial entry. The constructor reads the contact once
 * and fits the popup to its rows; ShowBelowSelection then places and shows it. A row click follows
 * mode_, which the menu commands overwrite before they act. DialSelected and AddFromContact both
 * work on the list's current row and close the popup before they hand over to a callback or show a
 * message.
 */
#include "contacts/phone_number_popup.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "contacts/contact_store.h"
#include "resources/menus.h"
#include "resources/strings.h"
#include "speeddial/speed_dial_store.h"
#include "widgets/elist_ctrl.h"
#include "widgets/images.h"
#include "widgets/menu_ex.h"
#include "widgets/message_box.h"

namespace {

constexpr int kFirstColumnWidth = 70;
constexpr int kPopupWidth = 210;
constexpr int kFirstLabelString = 1300;  // 1300 + k labels number index 4 + k
// Longer numbers are cut to this length before they are dialled or saved.
constexpr size_t kMaxNumberChars = 99;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CPhoneNumber::CPhoneNumber(ContactStore& store, Mode mode, uint32_t backgroundColour, uint32_t listColour,
                           PhoneBookActions actions, QWidget* owner)
    : CColDialog(backgroundColour, owner, Qt::Popup | Qt::FramelessWindowHint),
      store_(store),
      mode_(mode),
      listColour_(listColour),
      actions_(std::move(actions)),
      list_(new CEListCtrl(this)),
      menu_(new CMenuEx(pbook::kNumberPopupMenu, this)) {
    setObjectName("numberPopup");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);

    list_->setObjectName("numberList");
    list_->SetEmptyText(Q(pbook::LoadString(1314)));
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::Box);
    list_->setLineWidth(1);
    // With no minimum size and an ignored size hint, the layout lets the popup shrink to the
    // height computed from its rows.
    list_->setMinimumSize(0, 0);
    list_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    list_->setAllColumnsShowFocus(true);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, pbook::FromColorRef(listColour_));
    palette.setColor(QPalette::Text, Qt::black);
    list_->setPalette(palette);
    resize(kPopupWidth, 120);
    list_->setColumnWidth(0, kFirstColumnWidth);
    list_->header()->setStretchLastSection(true);

    ContactDetails details;
    store_.ReadDetails(details);  // a contact that cannot be read shows no rows
    // One of the two names is enough to use them, and the blank between them stays even if the
    // other is empty. The display name serves only when both are empty.
    contactName_ = !details[kFirstName].empty() || !details[kLastName].empty()
                       ? details[kFirstName] + " " + details[kLastName]
                       : details[kDisplayName];
    // Relies on the six number fields following each other from kBusiness in the same order as the
    // label strings: k = 2 pairs string 1302 with details[kBusiness + 2]. Skipping an empty number
    // still advances k, so the labels stay matched.
    for (size_t k = 0; k < 6; ++k) {
        const std::string& number = details[kBusiness + k];
        if (number.empty()) continue;
        // Passing the list as parent appends the row and makes the list its owner.
        auto* row = new QTreeWidgetItem(list_, {Q(pbook::LoadString(uint32_t(kFirstLabelString + k))), Q(number)});
        row->setForeground(0, Qt::black);
        row->setForeground(1, Qt::black);
    }
    list_->sortItems(0, Qt::AscendingOrder);
    if (int rows = list_->topLevelItemCount(); rows > 0) {
        // Starts with no current row, so a menu command used before a row is chosen closes the
        // popup without dialling or saving.
        list_->setCurrentItem(nullptr);
        int rowHeight = list_->sizeHintForRow(0);
        // Three rows of 20 pixels with a frame width of 1 give 60 + 5 + 2 = 67 pixels. The rows
        // must exist by now, because their height is taken from the first one.
        resize(kPopupWidth, rows * rowHeight + 5 + 2 * list_->frameWidth());
    } else {
        // Leaves room for the list's empty text, as there is no row to measure.
        resize(kPopupWidth, 30);
    }

    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnRowClicked(item); });
    // Enter on a row does what a click does in this mode (in speed-dial mode it dialled); a style
    // that activates on a click as well finds the popup closed already.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (isVisible()) OnRowClicked(item);
    });
    connect(list_, &CEListCtrl::pressedOutside, this, &CPhoneNumber::reject);
    connect(menu_, &CMenuEx::commandTriggered, this, &CPhoneNumber::OnMenuCommand);
}

void CPhoneNumber::ShowBelowSelection(QTreeView* tree) {
    QRect line = tree->visualRect(tree->currentIndex());
    // Starts at the viewport's left edge, so the popup's horizontal position does not depend on
    // how far the item is indented.
    line.setLeft(0);
    line.setRight(tree->viewport()->width());
    // The popup is a window of its own and moves in screen coordinates, while visualRect answers
    // in those of the viewport.
    QPoint corner = tree->viewport()->mapToGlobal(line.bottomLeft());
    move(corner + QPoint(10, 3 + 1));
    show();
    raise();
    // Gives the list the keyboard, so that Enter and the arrow keys reach its rows.
    list_->setFocus();
}

// The item is not needed: the actions read the list's current row, which the click has set.
void CPhoneNumber::OnRowClicked(QTreeWidgetItem*) {
    if (mode_ == Mode::Call) DialSelected();
    else AddFromContact();
}

void CPhoneNumber::DialSelected() {
    QTreeWidgetItem* row = list_->currentItem();
    std::string number = row ? row->text(1).left(int(kMaxNumberChars)).toStdString() : std::string();
    close();
    // The callback may be unset, and it runs after close() with the copied number.
    if (row && actions_.dial) actions_.dial(number);
}

// Stores the number in the first free speed-dial entry under "contact name - row label" and
// reports the outcome. Without a current row or a free entry it ends without a message;
// OnMenuCommand tests for a free entry itself so that it can ask the user first.
void CPhoneNumber::AddFromContact() {
    QTreeWidgetItem* row = list_->currentItem();
    close();
    if (!row) return;
    std::string number = row->text(1).left(int(kMaxNumberChars)).toStdString();
    int index = speed_dial::FirstFreeEntry();
    if (index < 0) return;
    if (!speed_dial::SaveEntry(index, number, contactName_ + " - " + row->text(0).toStdString())) {
        pbook::ShowMessage(parentWidget(), pbook::LoadString(128), pbook::LoadString(2100), QMessageBox::Warning);
        return;
    }
    std::string text = pbook::ReplaceFirst(pbook::LoadString(2104), "%name%", contactName_);
    // The message shows the entry's key label, not its index.
    text = pbook::ReplaceFirst(text, "%no%", speed_dial::KeyLabel(index));
    pbook::ShowMessage(parentWidget(), pbook::LoadString(2102), text);
}

void CPhoneNumber::contextMenuEvent(QContextMenuEvent* event) {
    // Both menu commands need a number, so an empty list gets no menu.
    if (list_->topLevelItemCount() == 0) return;
    menu_->SubMenu(0)->exec(event->globalPos());
}

void CPhoneNumber::OnMenuCommand(int command) {
    if (command == pbook::command::kCallContact) {
        mode_ = Mode::Call;
        DialSelected();
    } else if (command == pbook::command::kAddSpeedDial) {
        mode_ = Mode::SpeedDial;
        // With all entries taken, the popup closes and the user may open the speed-dial manager
        // instead. The return skips AddFromContact, which would find no entry either.
        if (speed_dial::FirstFreeEntry() == -1) {
            close();
            if (pbook::AskYesNo(parentWidget(), pbook::LoadString(2100), pbook::LoadString(2101), QMessageBox::Critical) &&
                actions_.openSpeedDialManager)
                actions_.openSpeedDialManager();
            return;
        }
        AddFromContact();
    }
}

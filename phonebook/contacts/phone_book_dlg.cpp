/*
 * Runs the phone book window: it builds the tree, search box, letter tabs and menus, and turns
 * user input into calls on the contact store. The folder is read on a worker, and the tree is
 * filled once both the reading and the first paint are done. Search, tabs, clicks and keys select
 * through tree_.Select, whose notice comes back through the model to OnTreeSelection, which brings
 * the view, the store's current contact and the menu commands into line. Menu choices meet in
 * OnCommand. Imports also use a worker and end in OnImportFinished.
 */
#include "contacts/phone_book_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "contacts/about_dlg.h"
#include "contacts/contact_dlg.h"
#include "contacts/contact_tree_model.h"
#include "contacts/tree_navigation.h"
#include "contacts/vcard_import.h"
#include "contacts/vcard_transfer.h"
#include "resources/dialogs.h"
#include "resources/menus.h"
#include "resources/strings.h"
#include "speeddial/phone_link.h"
#include "speeddial/speed_dial_dlg.h"
#include "speeddial/speed_dial_store.h"
#include "widgets/dialog_texts.h"
#include "widgets/images.h"
#include "widgets/menu_ex.h"
#include "widgets/message_box.h"
#include "widgets/stooltip_control.h"

using namespace pbook::command;

namespace {

constexpr int kClientWidth = 230;
constexpr int kClientHeight = 380;
constexpr int kTreeTop = 70;
constexpr int kMargin = 11;
// The commands that need a contact; UpdateContactCommands switches them off while a company or
// nothing is selected.
constexpr int kContactCommands[] = {kCallContact, kEditContact, kDeleteContact, kAddSpeedDial};

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CPhoneBookDlg::CPhoneBookDlg(ContactFolder folder, std::string languageCode, QWidget* parent)
    : CColDialog(0, parent), languageCode_(std::move(languageCode)), store_(std::move(folder)) {
    setObjectName("phoneBook");
    colours_ = phone_book_settings::ReadColours();
    SetBackgroundColour(colours_.background);
    setWindowTitle(Q(pbook::DialogCaption(pbook::dialog::kPhoneBook, pbook::LoadString(128))));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(pbook::Icon(pbook::kIconPhoneBook));
    tabFont_ = QFont("Arial");
    tabFont_.setStyleHint(QFont::SansSerif);
    // The size is in pixels because the tab rectangles are too; a point size would grow with the
    // screen's DPI and could outgrow them.
    tabFont_.setPixelSize(12);
    tabFont_.setWeight(QFont::Normal);
    // The order matters from here on: LoadPhoneBookOptions ticks entries of the menus made in
    // BuildWindow, and StartListing passes on the name order that LoadPhoneBookOptions has read.
    BuildWindow();
    LoadPhoneBookOptions();
    QPalette treePalette = view_->palette();
    treePalette.setColor(QPalette::Base, pbook::FromColorRef(colours_.highlight));
    // The text colour is fixed together with the background; otherwise a dark system theme could
    // put light text on the highlight colour.
    treePalette.setColor(QPalette::Text, Qt::black);
    view_->setPalette(treePalette);
    UpdateContactCommands(nullptr);
    StartListing();
}

void CPhoneBookDlg::StartListing() {
    listing_ = new QFutureWatcher<std::vector<ContactEntry>>(this);
    connect(listing_, &QFutureWatcherBase::finished, this, &CPhoneBookDlg::ListWhenReadAndPainted);
    // QtConcurrent::run copies its arguments, so the worker reads with its own folder and name
    // order and does not touch the dialog or the tree.
    listing_->setFuture(QtConcurrent::run(&ContactStore::ReadEntries, store_.folder(), options_.lastNameFirst));
}

// Runs when the reading ends and after the first paint; the later of the two fills the tree.
void CPhoneBookDlg::ListWhenReadAndPainted() {
    // Both the watcher's finished signal and the first paint lead here. The earlier call returns
    // at this check, and a call after the filling finds listing_ null and returns too.
    if (!painted_ || !listing_ || !listing_->isFinished()) return;
    // takeResult moves the entries out and leaves the future without a result, so it can be called
    // just once; listing_ is cleared below for that reason as well.
    std::vector<ContactEntry> entries = listing_->future().takeResult();
    listing_->deleteLater();
    listing_ = nullptr;
    if (tree_.empty()) {
        store_.ListEntries(tree_, options_.lastNameFirst, options_.byCompany, std::move(entries));
        if (!tree_.empty()) tree_.Select(tree_.FirstRoot());
    } else {
        ReloadTree();  // the user added a contact meanwhile; the folder may have changed since it was read
    }
    listed_ = true;
    // A search typed while the tree was still empty found nothing, so it is run again now that
    // there are contacts.
    if (!search_->text().isEmpty()) OnSearchChanged(search_->text());
    emit contactsListedChanged();
}

CPhoneBookDlg::~CPhoneBookDlg() {
    delete import_;  // stops the worker and waits for it
    DestroyNumberPopup();
    tree_.SetObserver(nullptr);
}

void CPhoneBookDlg::BuildWindow() {
    mainMenu_ = new CMenuEx(pbook::kMainMenu, this);
    contextMenu_ = new CMenuEx(pbook::kTreeContextMenu, this);
    for (CMenuEx* menu : {mainMenu_, contextMenu_}) {
        // The two name orders form a radio choice. Later code ticks the new order and never
        // unticks the old one, so it relies on this marking.
        menu->SetRadio(kFirstLast);
        menu->SetRadio(kLastFirst);
        connect(menu, &CMenuEx::commandTriggered, this, &CPhoneBookDlg::OnCommand);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mainMenu_->CreateMenuBar(this));
    client_ = new QWidget(this);
    client_->setObjectName("client");
    client_->setFixedSize(kClientWidth, kClientHeight);
    // eventFilter draws the letter tabs on this widget and takes its mouse clicks.
    client_->installEventFilter(this);
    layout->addWidget(client_);
    // The window takes its size from the layout: the fixed client area plus the menu bar. The user
    // can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* prompt = new QLabel(pbook::DialogLabel(pbook::dialog::kPhoneBook, pbook::dialog::kSearchPrompt, "Type name or select from list:"), client_);
    prompt->setGeometry(kMargin, 6, kClientWidth - 2 * kMargin, 16);
    search_ = new QLineEdit(client_);
    search_->setObjectName("edit1104");
    search_->setGeometry(kMargin, 23, kClientWidth - 2 * kMargin, 23);

    view_ = new QTreeView(client_);
    view_->setObjectName("tree1016");
    // The tree fills the client area below the tabs up to the margins: 230 - 22 = 208 wide and 380
    // - 70 - 11 = 299 high.
    view_->setGeometry(kMargin, kTreeTop, kClientWidth - 2 * kMargin, kClientHeight - kTreeTop - kMargin);
    view_->setHeaderHidden(true);
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setDragEnabled(false);
    view_->setAllColumnsShowFocus(true);
    view_->setContextMenuPolicy(Qt::DefaultContextMenu);
    model_ = new ContactTreeModel(tree_, this);
    view_->setModel(model_);

    // A thin bar in the margin below the tree while an import runs.
    importProgress_ = new QProgressBar(client_);
    importProgress_->setObjectName("importProgress");
    // The bar starts at 380 - 11 + 2 = 371 and is 7 high, so it stays clear of the tree, which
    // ends at 369, and of the lower edge.
    importProgress_->setGeometry(kMargin, kClientHeight - kMargin + 2, kClientWidth - 2 * kMargin, kMargin - 4);
    importProgress_->setTextVisible(false);
    importProgress_->hide();

    newButton_ = new QPushButton(pbook::DialogLabel(pbook::dialog::kPhoneBook, kNewContact, "New"), client_);
    editButton_ = new QPushButton(pbook::DialogLabel(pbook::dialog::kPhoneBook, kEditContact, "Edit"), client_);
    deleteButton_ = new QPushButton(pbook::DialogLabel(pbook::dialog::kPhoneBook, kDeleteContact, "Delete"), client_);
    for (QPushButton* b : {newButton_, editButton_, deleteButton_}) {
        b->setAutoDefault(false);
        b->hide();
    }
    connect(newButton_, &QPushButton::clicked, this, [this] { OnCommand(kNewContact); });
    connect(editButton_, &QPushButton::clicked, this, [this] { OnCommand(kEditContact); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { OnCommand(kDeleteContact); });

    CSToolTipControl tips(this);
    tips.AddTool(search_, pbook::LoadString(1104));
    tips.AddTool(newButton_, pbook::LoadString(1100));
    tips.AddTool(editButton_, pbook::LoadString(1101));
    tips.AddTool(deleteButton_, pbook::LoadString(1102));

    connect(model_, &ContactTreeModel::treeSelectionChanged, this, &CPhoneBookDlg::OnTreeSelection);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Passes a selection made in the view, for example with the arrow keys, on to the tree.
        // While OnTreeSelection is itself setting the view, the flag stops the change from being
        // sent back to the tree.
        if (!syncingSelection_) tree_.Select(ContactTreeModel::ItemAt(current));
    });
    connect(view_, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { OnTreeClicked(ContactTreeModel::ItemAt(index)); });
    connect(search_, &QLineEdit::textChanged, this, &CPhoneBookDlg::OnSearchChanged);
}

void CPhoneBookDlg::LoadPhoneBookOptions() {
    options_ = phone_book_settings::Load();
    bool placed = false;
    // The saved position counts only if the settings key could be used and held one. It is clamped
    // to the primary screen, so a window saved on a larger screen or a second monitor still comes
    // up within reach.
    if (options_.keyAvailable && options_.placement) {
        QRect screen = QGuiApplication::primaryScreen()->geometry();
        Placement p = phone_book_settings::ClampToScreen(*options_.placement, screen.width(), screen.height());
        move(p.x, p.y);
        placed = true;
    }
    for (CMenuEx* menu : {mainMenu_, contextMenu_}) {
        menu->SetChecked(options_.lastNameFirst ? kLastFirst : kFirstLast, true);
        menu->SetChecked(kViewByCompany, options_.byCompany);
    }
    if (!placed) {
        adjustSize();
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Half the size hint is taken off the centre of the area left free by the taskbar: with a
        // hint 230 wide, the left edge lies 115 pixels left of the centre.
        move(screen.center() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
    }
}

void CPhoneBookDlg::SavePhoneBookOptions() {
    // The frame geometry includes the title bar and borders. move() also places the frame, so the
    // saved x and y restore the same spot; client coordinates would shift the window at each
    // start.
    QRect frame = frameGeometry();
    phone_book_settings::Save(options_, {frame.x(), frame.y(), frame.width(), frame.height()});
}

void CPhoneBookDlg::done(int result) {
    // done() may be called more than once; the flag lets the popup be removed and the options be
    // written the first time only.
    if (!closed_) {
        closed_ = true;
        DestroyNumberPopup();
        SavePhoneBookOptions();
    }
    CColDialog::done(result);
    store_.ClearEntries(tree_);
}

void CPhoneBookDlg::keyPressEvent(QKeyEvent* event) {
    // QDialog would answer Return by pressing a default button. The key is dropped here, so Return
    // in the search box neither closes the window nor starts a command.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;  // no default action
    CColDialog::keyPressEvent(event);
}

// The store calls this during NewContact and EditContact, which get the dialog as their
// ContactPrompts. exec() blocks until the contact dialog closes, and anything but Accepted counts
// as cancelled.
bool CPhoneBookDlg::RunContactDialog(ContactDetails& details, bool newContact, uint32_t colour) {
    CContactDlg dialog(details, newContact, colour, this);
    return dialog.exec() == QDialog::Accepted;
}

bool CPhoneBookDlg::ConfirmReplace() {
    return pbook::AskYesNo(nullptr, pbook::LoadString(132), pbook::LoadString(133), QMessageBox::Warning);
}

PhoneBookActions CPhoneBookDlg::Actions() {
    // Both functions capture this window, so they may be called only while it lives. The popup and
    // the speed dial manager that receive them are created as its children.
    return {[this](const std::string& number) { DialNumber(number); }, [this] { RunSpeedDialManager(); }};
}

// A number that could not be handed over is reported at once, one that is waiting is settled later
// by the timer, and the other outcomes need no message. The timer is tied to this window and does
// not fire once the window is gone.
void CPhoneBookDlg::DialNumber(const std::string& number) {
    switch (phone_link::DialNumber(number)) {
    case phone_link::Dial::NotHandedOver: TellNotHandedOver(this, {number}); break;
    case phone_link::Dial::Waiting:
        // Another program holds the settings: the phone gets the number once it is written, or
        // the user learns at the deadline that it did not.
        QTimer::singleShot(phone_link::kHandOverWait, Qt::PreciseTimer, this,
                           [this] { TellNotHandedOver(this, phone_link::SettleHandOvers()); });
        break;
    default: break;
    }
}

void TellNotHandedOver(QWidget* owner, const std::vector<std::string>& numbers) {
    // An empty list shows nothing, which is the normal end of a wait that succeeded. The number
    // takes the place of %no% in the text.
    for (const std::string& number : numbers)
        pbook::ShowMessage(owner, pbook::LoadString(128), pbook::ReplaceFirst(pbook::LoadString(1110), "%no%", number),
                           QMessageBox::Warning);
}

void CPhoneBookDlg::UpdateContactCommands(ContactTree::Item item) {
    // A company row has an item but no entry, so it disables the contact commands just as a null
    // item does.
    bool contact = item && item->entry;
    for (int command : kContactCommands) {
        mainMenu_->SetEnabled(command, contact);
        contextMenu_->SetEnabled(command, contact);
    }
}

void CPhoneBookDlg::OnTreeSelection(ContactTree::Item item) {
    // Setting or clearing the view's current index fires currentChanged at once. The flag must be
    // up before that and down after it, or the handler would call tree_.Select again from within
    // this notice.
    syncingSelection_ = true;
    QModelIndex index = model_->IndexOf(item);
    if (index.isValid()) view_->setCurrentIndex(index);
    else view_->selectionModel()->clear();
    syncingSelection_ = false;
    // The store keeps its own current contact, which the popup and the call command use, so it has
    // to follow the tree's selection here.
    store_.SelectCurrent(tree_);
    UpdateContactCommands(item);
}

void CPhoneBookDlg::OnTreeClicked(ContactTree::Item item) {
    // A click on a company changes the commands but opens no popup.
    if (!item || !item->entry) {
        UpdateContactCommands(item);
        return;
    }
    tree_.Select(item);
    store_.SelectCurrent(tree_);
    // The popup is opened from the click and not from the selection change: a second click on the
    // selected contact changes no selection but should still show its numbers, and moving with the
    // arrow keys should not open it.
    OpenNumberPopup(CPhoneNumber::Mode::Call);
}

void CPhoneBookDlg::OnSearchChanged(const QString& text) {
    // Clearing the box keeps the last selection, and so does a text that no contact starts with.
    if (text.isEmpty()) return;
    if (ContactTree::Item item = FindByPrefix(tree_, text.toStdString())) {
        tree_.Select(item);
        view_->scrollTo(model_->IndexOf(item), QAbstractItemView::EnsureVisible);
    }
}

void CPhoneBookDlg::SelectAndShowAtTop(ContactTree::Item item) {
    view_->scrollTo(model_->IndexOf(item), QAbstractItemView::PositionAtTop);
    tree_.Select(item);
    UpdateContactCommands(item);
}

void CPhoneBookDlg::OnLetterTabs(QPoint point) {
    // The point may belong to more than one tab. They are tried in the order given, and the last
    // one that yields an item keeps the selection.
    for (int tab : LetterTabs::TabsAt(point.x(), point.y()))
        if (ContactTree::Item item = LetterTabs::Click(tree_, tab)) SelectAndShowAtTop(item);
    // Focus goes to the tree, so the arrow keys carry on from the selected contact.
    view_->setFocus();
}

bool CPhoneBookDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_) {
        if (event->type() == QEvent::Paint) {
            PaintTabs();
            if (!painted_) {
                painted_ = true;
                // The call is queued so that the tree is filled after this paint event has ended;
                // a direct call would change widgets in the middle of painting and hold up the
                // first picture of the window.
                QMetaObject::invokeMethod(this, &CPhoneBookDlg::ListWhenReadAndPainted, Qt::QueuedConnection);
            }
            return true;
        }
        // Qt reports the second press of a quick pair as a double click. Without it, every other
        // click in a fast series on a tab would be lost.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                OnLetterTabs(mouse->position().toPoint());
                return true;
            }
        }
    }
    return CColDialog::eventFilter(watched, event);
}

void CPhoneBookDlg::PaintTabs() {
    QPainter painter(client_);
    painter.setFont(tabFont_);
    QColor highlight = pbook::FromColorRef(colours_.highlight);
    for (int tab = 0; tab < LetterTabs::kCount; ++tab) {
        const LetterTabs::Rect& r = LetterTabs::TabRect(tab);
        // drawRect with a one pixel pen covers one pixel more than the rectangle's width and
        // height, hence the - 1: a tab from 10 to 30 gets a box 19 wide, and its outline covers
        // pixels 10 to 29.
        QRect box(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
        painter.setPen(Qt::black);
        painter.setBrush(highlight);
        painter.drawRect(box);
        // The label is drawn after the box, which would otherwise cover it. Tabs are painted in
        // index order, so where two overlap, the higher index lies on top.
        painter.drawText(QRect(r.left, LetterTabs::kLabelTop, r.right - r.left, r.bottom - LetterTabs::kLabelTop - 2),
                         Qt::AlignHCenter | Qt::AlignTop, LetterTabs::Label(tab));
    }
}

void CPhoneBookDlg::contextMenuEvent(QContextMenuEvent* event) {
    DestroyNumberPopup();
    // indexAt expects viewport coordinates, while the event is delivered to the dialog, so the
    // position is taken through the screen.
    QPoint inTree = view_->viewport()->mapFromGlobal(event->globalPos());
    QModelIndex index = view_->indexAt(inTree);
    // A right click on a row selects it first, so the menu's commands act on the row under the
    // mouse. Elsewhere the selection stays and the menu opens for it.
    if (view_->viewport()->rect().contains(inTree) && index.isValid()) {
        ContactTree::Item item = ContactTreeModel::ItemAt(index);
        UpdateContactCommands(item);
        tree_.Select(item);
        store_.SelectCurrent(tree_);
    }
    contextMenu_->SubMenu(0)->exec(event->globalPos());
}

void CPhoneBookDlg::DestroyNumberPopup() {
    // numberPopup_ is a QPointer and turns null when the popup is deleted, here or elsewhere, so
    // calling this again does nothing.
    if (numberPopup_) delete numberPopup_.data();
}

void CPhoneBookDlg::OpenNumberPopup(CPhoneNumber::Mode mode) {
    // The old popup goes first, so there is one at a time, whichever mode it was opened in.
    DestroyNumberPopup();
    numberPopup_ = new CPhoneNumber(store_, mode, colours_.background, colours_.highlight, Actions(), this);
    numberPopup_->ShowBelowSelection(view_);
}

void CPhoneBookDlg::ReloadTree() { store_.ReloadTree(tree_, options_.lastNameFirst, options_.byCompany); }

void CPhoneBookDlg::SetNameOrder(bool lastNameFirst) {
    options_.lastNameFirst = lastNameFirst;
    for (CMenuEx* menu : {mainMenu_, contextMenu_}) menu->SetChecked(lastNameFirst ? kLastFirst : kFirstLast, true);
    // The order affects both the names shown and their sorting, so the tree is built anew.
    ReloadTree();
}

// Both menus and the buttons send their command numbers here. An unknown number is ignored.
void CPhoneBookDlg::OnCommand(int command) {
    switch (command) {
    case kCallContact:
        if (store_.current()) OpenNumberPopup(CPhoneNumber::Mode::Call);
        break;
    case kFirstLast: SetNameOrder(false); break;
    case kLastFirst: SetNameOrder(true); break;
    case kViewByCompany:
        options_.byCompany = !options_.byCompany;
        for (CMenuEx* menu : {mainMenu_, contextMenu_}) menu->SetChecked(kViewByCompany, options_.byCompany);
        ReloadTree();
        break;
    case kNewContact:
        // The last argument hands over this window as the ContactPrompts, through which the store
        // opens the contact dialog and asks before replacing.
        store_.NewContact(tree_, options_.byCompany, colours_.background, *this);
        store_.SelectCurrent(tree_);
        break;
    case kEditContact:
        if (tree_.empty()) {
            pbook::ShowMessage(this, pbook::LoadString(128), pbook::LoadString(130), QMessageBox::Information);
        } else if (!store_.EditContact(tree_, options_.byCompany, colours_.background, *this)) {
            ReloadTree();
        }
        break;
    case kDeleteContact: DeleteSelected(); break;
    case kExit: close(); break;
    case kAddSpeedDial: AddSpeedDialEntry(); break;
    case kSpeedDialManagement: RunSpeedDialManager(); break;
    case kOnlineHelp: OpenOnlineHelp(); break;
    case kImportVCards: ImportVCards(); break;
    case kExportVCards: ExportVCards(); break;
    case kAbout: {
        CAboutDlg about(colours_.background, this);
        about.exec();
        break;
    }
    default: break;
    }
}

void CPhoneBookDlg::DeleteSelected() {
    if (tree_.empty()) {
        pbook::ShowMessage(this, pbook::LoadString(128), pbook::LoadString(130), QMessageBox::Information);
        return;
    }
    if (!pbook::AskYesNo(this, pbook::LoadString(128), pbook::LoadString(129), QMessageBox::Warning)) return;
    store_.DeleteSelectedItem(tree_, options_.byCompany);
    // The deletion may leave another item selected or none, so the commands are set for whatever
    // is selected now.
    UpdateContactCommands(tree_.Selected());
}

void CPhoneBookDlg::AddSpeedDialEntry() {
    // -1 means that no speed dial entry is free. The user is then offered the manager to make
    // room, and has to choose the command again afterwards, as no popup follows.
    if (speed_dial::FirstFreeEntry() == -1) {
        if (pbook::AskYesNo(this, pbook::LoadString(2100), pbook::LoadString(2101), QMessageBox::Critical))
            RunSpeedDialManager();
        return;
    }
    if (store_.current()) OpenNumberPopup(CPhoneNumber::Mode::SpeedDial);
}

void CPhoneBookDlg::RunSpeedDialManager() {
    CSpeedDial manager(colours_.background, colours_.highlight, Actions(), this);
    manager.exec();
}

void CPhoneBookDlg::OpenOnlineHelp() {
    std::string address = phone_book_settings::OnlineHelpAddress(options_.webSite, languageCode_);
    QDesktopServices::openUrl(QUrl(Q(address)));
}

void CPhoneBookDlg::ImportVCards() {
    // Checked before the file dialog, so the user doesn't pick files for nothing; StartImport
    // checks again for its other callers.
    if (import_) return;
    QStringList chosen = QFileDialog::getOpenFileNames(this, Q(pbook::LoadString(3000)), QDir::homePath(),
                                                       Q(pbook::LoadString(3002)));
    std::vector<std::filesystem::path> files;
    for (const QString& file : chosen) files.emplace_back(file.toStdString());
    // Cancelling the file dialog gives an empty list, which StartImport turns down.
    StartImport(std::move(files));
}

bool CPhoneBookDlg::StartImport(std::vector<std::filesystem::path> files) {
    if (import_ || files.empty()) return false;
    import_ = new VCardImport(store_.folder(), options_.lastNameFirst, std::move(files));
    connect(import_, &VCardImport::progress, this, [this](int done, int total) {
        // The first report replaces the busy range 0 to 0 with the real total, and the bar begins
        // to show progress.
        importProgress_->setRange(0, total);
        importProgress_->setValue(done);
    });
    connect(import_, &VCardImport::finished, this, &CPhoneBookDlg::OnImportFinished);
    mainMenu_->SetEnabled(kImportVCards, false);
    setCursor(Qt::BusyCursor);
    importProgress_->setRange(0, 0);  // busy until the first card is written
    importProgress_->show();
    return true;
}

void CPhoneBookDlg::OnImportFinished(const VCardImportResult& total) {
    // This slot runs on a signal of the import object, so the object can't be deleted on the spot.
    // Clearing import_ at once lets a new import start.
    import_->deleteLater();
    import_ = nullptr;
    importProgress_->hide();
    unsetCursor();
    mainMenu_->SetEnabled(kImportVCards, true);
    // Reloaded before any message is shown, so the new contacts can be seen behind it.
    ReloadTree();
    if (total.cards == 0) {
        pbook::ShowMessage(this, pbook::LoadString(128), pbook::LoadString(3006), QMessageBox::Information);
        return;
    }
    std::string text = pbook::CountText(3003, 3009, total.imported);
    // Zero counts are left out: 5 imported, 2 existing and 0 failed give two paragraphs and the
    // information icon, while a single failure adds a third and turns the icon into a warning.
    if (total.existing > 0) text += "\n\n" + pbook::CountText(3007, 3011, total.existing);
    if (total.failed > 0) text += "\n\n" + pbook::CountText(3008, 3012, total.failed);
    pbook::ShowMessage(this, pbook::LoadString(128), text,
                       total.failed > 0 ? QMessageBox::Warning : QMessageBox::Information);
}

void CPhoneBookDlg::ExportVCards() {
    // The selected contact, the contacts of the selected company, or everybody.
    std::vector<const ContactEntry*> entries;
    ContactTree::Item selected = tree_.Selected();
    // Takes the item's own entry and those of its direct children. A contact thus gives itself, a
    // company its contacts, and a run over the root items reaches both levels of the tree.
    auto collect = [&entries](ContactTree::Item item) {
        if (item->entry) entries.push_back(item->entry.get());
        for (const auto& child : item->children)
            if (child->entry) entries.push_back(child->entry.get());
    };
    if (selected) collect(selected);
    else
        for (const auto& item : tree_.RootItems()) collect(item.get());
    if (entries.empty()) {
        pbook::ShowMessage(this, pbook::LoadString(128), pbook::LoadString(130), QMessageBox::Information);
        return;
    }
    // A single contact lends its name to the file, made fit for a file name first; several share a
    // general name.
    std::string suggested = entries.size() == 1 ? ContactFolder::SafeFileName(entries[0]->displayName) : "Contacts";
    QString file = QFileDialog::getSaveFileName(this, Q(pbook::LoadString(3001)),
                                                QDir::home().filePath(Q(suggested + ".vcf")), Q(pbook::LoadString(3002)));
    if (file.isEmpty()) return;
    // The ending is added unless one of the two is there in any case: "Team" becomes "Team.vcf",
    // "Team.VCARD" stays.
    if (!file.endsWith(".vcf", Qt::CaseInsensitive) && !file.endsWith(".vcard", Qt::CaseInsensitive)) file += ".vcf";
    if (!ExportVCardFile(store_, entries, file.toStdString())) {
        pbook::ShowMessage(this, pbook::LoadString(128), pbook::LoadString(3005), QMessageBox::Warning);
        return;
    }
    pbook::ShowMessage(this, pbook::LoadString(128), pbook::CountText(3004, 3010, int(entries.size())),
                       QMessageBox::Information);
}

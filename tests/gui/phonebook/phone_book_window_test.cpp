// The phone book's windows over a private Contacts folder and settings hive: letter tabs, dialling
// through a running phone or by starting it, speed-dial entries, options, a second start.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "contacts/contact_dlg.h"
#include "contacts/contact_tree_model.h"
#include "contacts/phone_book_dlg.h"
#include "contacts/tree_navigation.h"
#include "ipc/ipc.h"
#include "registry/registry.h"
#include "resources/menus.h"
#include "resources/strings.h"
#include "speeddial/phone_link.h"
#include "speeddial/product_keys.h"
#include "speeddial/speed_dial_dlg.h"
#include "speeddial/speed_dial_props_dlg.h"
#include "speeddial/speed_dial_store.h"
#include "support/private_settings.h"
#include "support/settings_lock.h"
#include "unit/phonebook/contact_files.h"
#include "widgets/elist_ctrl.h"
#include "widgets/menu_ex.h"
#include "exit/qt_threads_at_exit.h"

namespace fs = std::filesystem;
using platform::reg::Hive;
using platform::reg::Key;

namespace {

// A stand-in for the softphone's window: records what arrives and what FA held at that moment.
class FakePhone {
public:
    // One message as it arrived. `fa` is empty when the key or the value was missing, which
    // differs from a value that is there but holds an empty string.
    struct Received {
        uint32_t message;
        uint64_t wParam;
        std::optional<std::string> fa;
    };
    // The handler captures `this`, so the object has to stay where it was built. FA is read inside
    // the handler because the sender may change it afterwards: a dial shows the number there, a
    // speed-dial change an empty string.
    FakePhone()
        : endpoint_(phone_link::kPhoneWindowClass, [this](const platform::ipc::Message& m) {
              auto key = Key::Open(Hive::CurrentUser, product_keys::kCallList);
              received.push_back({m.message, m.wParam, key ? key->GetString("FA") : std::nullopt});
              return int64_t(0);
          }) {}
    bool listening() const { return endpoint_.isListening(); }
    // Hands out copies, so a result taken earlier stays valid when more messages arrive or a test
    // clears `received`.
    std::vector<Received> Of(uint32_t message) const {
        std::vector<Received> out;
        for (const Received& r : received)
            if (r.message == message) out.push_back(r);
        return out;
    }
    std::vector<Received> received;

private:
    // Declared after `received`, so it is built last and destroyed first: the handler has a live
    // vector to write to for as long as the endpoint exists.
    platform::ipc::WindowEndpoint endpoint_;
};

// Answers the next message box with `button` and keeps its text.
void AnswerNextMessageBox(QMessageBox::StandardButton button, std::string* text = nullptr) {
    // Call this before whatever opens the box if that call blocks until the box is closed. The
    // timer looks every 20 ms and ignores other modal dialogs. It ends only by answering, so
    // without a box it keeps running and would answer a later one; `text` has to live that long.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (text) *text = box->text().toStdString();
        timer->stop();
        // Deleted later rather than at once, because this code runs inside the timer's own signal
        // and still uses what the lambda captured.
        timer->deleteLater();
        box->done(button);
    });
    timer->start(20);
}

// Runs `answer` on the next modal dialog of type T once it is shown.
template <typename T>
void AnswerNextDialog(std::function<void(T&)> answer) {
    // Works like the message box helper, but leaves closing the dialog to `answer`. The timer is
    // stopped first, so an answer that runs an event loop of its own does not set it off a second
    // time.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        answer(*dialog);
    });
    timer->start(20);
}

// Each test gets a private home, writes its contact files and settings there, and then calls Open.
// The click helpers work on the open window and its popup. Their ASSERT and FAIL lines end only
// the helper, not the test that called it.
class PhoneBookWindowTest : public ::testing::Test {
protected:
    // The letter tabs are reached through static calls and all tests share one process, so a
    // position left by one test would otherwise shift the cycling in the next.
    PhoneBookWindowTest() { LetterTabs::Reset(); }
    // The window is closed while the private home still exists, so what it stores on closing goes
    // there.
    ~PhoneBookWindowTest() override { window_.reset(); }
    fs::path Folder() const { return home.root() / "Contacts"; }
    // `file` names only the file on disk; the text in the list comes from the spec. Add("a",
    // {.given = "Amy"}) writes a.contact and shows as Amy.
    void Add(const std::string& file, const ContactSpec& spec) {
        WriteText(Folder() / (file + ".contact"), ContactXml(spec));
    }
    // Shows the window and waits until its list is filled, as a user sees it a moment after start.
    CPhoneBookDlg& Open() {
        window_ = std::make_unique<CPhoneBookDlg>(ContactFolder(Folder()), "EN");
        window_->show();
        // An EXPECT because the ASSERT macros return without a value, which a function returning a
        // reference cannot do. After a timeout the test goes on with an unfilled list.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window_->contactsListed(); }, 5000));
        return *window_;
    }
    // Gives "(none)" when nothing is selected, so a comparison fails with a readable text instead
    // of a null access.
    std::string Selected() const {
        ContactTree::Item item = window_->tree().Selected();
        return item ? item->text : "(none)";
    }
    // Clicks halfway between the tab's left and right edges, at the fixed height 60, in
    // coordinates of the client area.
    void ClickTab(int tab) {
        const LetterTabs::Rect& r = LetterTabs::TabRect(tab);
        QTest::mouseClick(window_->clientArea(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, 60));
    }
    // Looks at root items only and needs the exact text shown, so the name order matters: "Smith,
    // John" with the last name first, "John Smith" otherwise. The rectangle is in viewport
    // coordinates, which is why the viewport gets the click.
    void ClickItem(const std::string& text) {
        QTreeView* view = window_->treeView();
        for (const auto& item : window_->tree().RootItems()) {
            if (item->text != text) continue;
            auto* model = static_cast<ContactTreeModel*>(view->model());
            QRect rect = view->visualRect(model->IndexOf(item.get()));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
        FAIL() << "no item " << text;
    }
    // Needs the popup already opened by a click on a contact or by a command. Rows are found by
    // the label in column 0, such as "Mobile", not by the number.
    void ClickPopupRow(const std::string& label) {
        CPhoneNumber* popup = window_->numberPopup();
        ASSERT_TRUE(popup);
        CEListCtrl* list = popup->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0).toStdString() != label) continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(i)).center());
            return;
        }
        FAIL() << "no row " << label;
    }
    // Stores "number;name" under Nu0, Nu1 and so on, past the window and the manager, so neither
    // the phone nor an open list is told. Call it before creating what should show the entry.
    void SetEntry(int index, const std::string& value) {
        Key::Create(Hive::CurrentUser, product_keys::kSpeedDial)->SetString("Nu" + std::to_string(index), value);
    }

    // Declared before `window_`, so the home is built first and goes last.
    PrivateSettings home;
    std::unique_ptr<CPhoneBookDlg> window_;
};

// Tab 1 steps through Carl, Dora and Eve and then starts again at Carl; Adam and Fay lie outside
// its letters. Tab 8 finds no name of its own and falls to the last item, Walt.
TEST_F(PhoneBookWindowTest, LetterTabsCycleThroughTheirLetters) {
    for (const char* name : {"Adam", "Carl", "Dora", "Eve", "Fay", "Walt"}) Add(name, {.given = name});
    Open();
    EXPECT_EQ(Selected(), "Adam");
    for (const char* expected : {"Carl", "Dora", "Eve", "Carl"}) {
        ClickTab(1);
        EXPECT_EQ(Selected(), expected);
    }
    ClickTab(8);
    EXPECT_EQ(Selected(), "Walt") << "no X, Y or Z: the last item";
    ClickTab(0);
    EXPECT_EQ(Selected(), "Adam");
    // The focus is demanded only of an active window, since the platform may leave the window
    // inactive.
    EXPECT_TRUE(window_->treeView()->hasFocus() || !window_->isActiveWindow());

    QTest::keyClicks(window_->searchBox(), "d");
    EXPECT_EQ(Selected(), "Dora");
    // The box already holds "d", so this makes the search "dq", which no name starts with.
    QTest::keyClicks(window_->searchBox(), "q");
    EXPECT_EQ(Selected(), "Dora") << "no match keeps the selection";
}

// The files are c0 to c299 and z, 301 contacts in all. Only Zoe starts with "zo", so her selection
// at the end can come only from the text typed while the list was empty.
TEST_F(PhoneBookWindowTest, TheListIsFilledAfterTheWindowShowsAndANameTypedMeanwhileStillSelects) {
    for (int i = 0; i < 300; ++i) Add("c" + std::to_string(i), {.given = "Name" + std::to_string(i)});
    Add("z", {.given = "Zoe"});
    // Built by hand, because Open would wait until the list is filled and so pass over the state
    // tested here.
    window_ = std::make_unique<CPhoneBookDlg>(ContactFolder(Folder()), "EN");
    window_->show();
    EXPECT_FALSE(window_->contactsListed()) << "the list is filled only after the first paint";
    EXPECT_TRUE(window_->tree().empty());
    QTest::keyClicks(window_->searchBox(), "zo");  // typed before the list is there
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->contactsListed(); }, 5000));
    EXPECT_EQ(window_->tree().RootItems().size(), 301u);
    EXPECT_EQ(Selected(), "Zoe");
}

TEST_F(PhoneBookWindowTest, ContactCommandsFollowTheSelection) {
    Add("a", {.given = "Amy", .company = "Acme"});
    // Has to be stored before Open, which is when the window takes up its options. 0x101 has 1 as
    // its lowest byte, and the company view comes up switched on.
    Key::Create(Hive::CurrentUser, product_keys::kPhoneBook)->SetDword("S1", 0x101);
    Open();
    EXPECT_EQ(Selected(), "Acme");
    EXPECT_FALSE(window_->mainMenu()->IsEnabled(pbook::command::kCallContact));
    EXPECT_TRUE(window_->mainMenu()->IsChecked(pbook::command::kViewByCompany));
    // A company is a root item and its contacts are children. The group Acme cannot be called; Amy
    // below it can be edited and deleted. Once the company view is switched off, Amy herself is a
    // root item.
    window_->tree().Select(window_->tree().FirstRoot()->children[0].get());
    EXPECT_TRUE(window_->mainMenu()->IsEnabled(pbook::command::kDeleteContact));
    EXPECT_TRUE(window_->contextMenu()->IsEnabled(pbook::command::kEditContact));
    window_->OnCommand(pbook::command::kViewByCompany);
    EXPECT_EQ(Selected(), "Amy");
    EXPECT_FALSE(window_->contextMenu()->IsChecked(pbook::command::kViewByCompany));
}

TEST_F(PhoneBookWindowTest, DialFromThePopupReachesTheRunningPhone) {
    Add("a", {.given = "John", .family = "Smith", .numbers = {{{"Voice", "Personal"}, "+44 20 7946 0000", ""},
                                                              {{"Cellular"}, "07700 900123", ""}}});
    // Has to listen before the dial: when no phone runs, dialling starts the phone program
    // instead.
    FakePhone phone;
    ASSERT_TRUE(phone.listening());
    Open();
    ClickItem("Smith, John");
    ASSERT_TRUE(window_->numberPopup());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->numberPopup()));
    CEListCtrl* list = window_->numberPopup()->list();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Home");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Mobile");
    ClickPopupRow("Mobile");
    // Read with no wait in between, so the hand-over has to be complete by the time the click
    // returns. The types in the file become the labels shown: Voice with Personal reads Home,
    // Cellular reads Mobile.
    auto handovers = phone.Of(phone_link::kWmPhoneDialHandover);
    ASSERT_EQ(handovers.size(), 1u);
    EXPECT_EQ(handovers[0].wParam, 1u);
    EXPECT_EQ(handovers[0].fa, "07700 900123");
    EXPECT_FALSE(window_->numberPopup()->isVisible());
}

// Another program holds the settings longer than a hand-over may wait: the window goes on
// answering, the phone is never told of a number it could not read, and the user hears of it.
TEST_F(PhoneBookWindowTest, ANumberTheLockedSettingsHoldBackTooLongIsNotHandedOverAndTheUserIsTold) {
    Add("a", {.given = "John", .family = "Smith", .numbers = {{{"Cellular"}, "07700 900123", ""}}});
    FakePhone phone;
    ASSERT_TRUE(phone.listening());
    Open();
    platform::reg::DeferWritesWhenLocked();
    // Taken only after the window has opened, so the start does not meet the lock and the dial
    // does.
    SettingsLock other;
    ASSERT_TRUE(other.holding());
    ClickItem("Smith, John");
    // One clock checks two limits: the click has to return within a second, while the message may
    // not come before the full hand-over wait has passed.
    QElapsedTimer dial;
    dial.start();
    ClickPopupRow("Mobile");
    EXPECT_LT(dial.elapsed(), 1000) << "the dial request waited for the lock";
    std::string message;
    // Can be set up after the click here, because the click returns at once and the box appears
    // later from the event loop. The wait below allows the hand-over time plus three seconds.
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !message.empty(); }, int(phone_link::kHandOverWait.count()) * 1000 + 3000));
    EXPECT_GE(dial.elapsed(), std::chrono::milliseconds(phone_link::kHandOverWait).count());
    EXPECT_EQ(message, "The number 07700 900123 could not be handed to the Internet Telephone. Please try again in a moment.");
    EXPECT_TRUE(phone.Of(phone_link::kWmPhoneDialHandover).empty());

    ASSERT_TRUE(other.Release());
    ASSERT_TRUE(platform::reg::FlushDeferredWrites(std::chrono::seconds(10)));
    // With the lock gone and the deferred writes stored, a hand-over still pending could now go
    // through; 200 ms give such a late message time to arrive.
    QTest::qWait(200);
    EXPECT_TRUE(phone.Of(phone_link::kWmPhoneDialHandover).empty()) << "a hand-over given up stays given up";
    EXPECT_TRUE(phone_link::AwaitHandOvers().empty()) << "told once";
}

// The number is passed without its blanks and its tab: " 0044 20\t7946 0486 " becomes
// 00442079460486, given as -N with the number attached, followed by -A.
TEST_F(PhoneBookWindowTest, DialStartsThePhoneWhenNoneRuns) {
    Add("a", {.given = "Eve", .numbers = {{{"Voice", "Business"}, " 0044 20\t7946 0486 ", ""}}});
    fs::path fake = home.root() / "fake-phone";
    fs::path record = home.root() / "arguments";
    // The script writes one argument per line to a .tmp file and then renames it. The test waits
    // for the final name, so it cannot read a half-written record.
    WriteText(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.string() + ".tmp\"\nmv \"" + record.string() +
                        ".tmp\" \"" + record.string() + "\"\n");
    fs::permissions(fake, fs::perms::owner_all);
    Key::Create(Hive::CurrentUser, product_keys::kConfiguration)->SetString("Path", fake.string());
    Open();
    ClickItem("Eve");
    ClickPopupRow("Business");
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record); }, 10000));
    EXPECT_EQ(ReadText(record), "-N00442079460486\n-A\n");
}

// Entries 0 and 1 are taken, so the number goes to index 2, which the message calls the "2" key.
// The stored text is the number, a semicolon, and the contact's name with the label of the number.
TEST_F(PhoneBookWindowTest, PopupAddsANumberToTheFirstFreeSpeedDialEntry) {
    Add("a", {.given = "John", .family = "Smith", .numbers = {{{"Cellular"}, "07700 900123", ""}}});
    Add("b", {.given = "Nobody"});
    SetEntry(0, "111;One");
    SetEntry(1, "222;Two");
    FakePhone phone;
    // S0 at 0 puts the first name first, and this order also ends up in the stored entry as "John
    // Smith - Mobile".
    Key::Create(Hive::CurrentUser, product_keys::kPhoneBook)->SetDword("S0", 0);
    Open();
    window_->tree().Select(window_->tree().RootItems()[0].get());
    EXPECT_EQ(Selected(), "John Smith");
    window_->OnCommand(pbook::command::kAddSpeedDial);
    ASSERT_EQ(window_->numberPopup()->mode(), CPhoneNumber::Mode::SpeedDial);
    std::string message;
    // Set up before the click, which returns only once the box is answered; the entry and the
    // message can therefore be checked right after it.
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    ClickPopupRow("Mobile");
    EXPECT_EQ(speed_dial::ReadEntry(2), "07700 900123;John Smith - Mobile");
    EXPECT_NE(message.find("John Smith"), std::string::npos);
    EXPECT_NE(message.find("\"2\" key"), std::string::npos);
    auto changes = phone.Of(phone_link::kWmPhoneSpeedDialChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wParam, 2u);
    EXPECT_EQ(changes[0].fa, "");

    // The second contact has no numbers. The popup still opens, with no rows, and the short wait
    // lets it take its final height.
    window_->tree().Select(window_->tree().RootItems()[1].get());
    window_->OnCommand(pbook::command::kCallContact);
    ASSERT_TRUE(window_->numberPopup());
    EXPECT_EQ(window_->numberPopup()->list()->topLevelItemCount(), 0);
    QTest::qWait(50);
    EXPECT_EQ(window_->numberPopup()->height(), 30) << "an empty popup is 30 pixels high";
}

TEST_F(PhoneBookWindowTest, ASpeedDialEntryThatCannotBeStoredIsReportedAsNotAdded) {
    Add("a", {.given = "John", .family = "Smith", .numbers = {{{"Cellular"}, "07700 900123", ""}}});
    Open();
    window_->tree().Select(window_->tree().RootItems()[0].get());
    // /dev/null is a device and not a folder, so nothing below it can be opened or created.
    // Changed only after Open, so the window itself starts with working settings.
    home.Set("XDG_CONFIG_HOME", "/dev/null/settings");  // the hive cannot be opened any more
    window_->OnCommand(pbook::command::kAddSpeedDial);
    ASSERT_TRUE(window_->numberPopup());
    std::string message;
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    ClickPopupRow("Mobile");
    EXPECT_EQ(message, pbook::LoadString(2100));
}

// The twelve rows stand for the telephone keys, with * at row 10 and # at row 11. Button 2004
// moves an entry down, 2000 up, 2002 removes it and 2005 dials it. A move swaps two neighbours, so
// the phone is told of both indexes, and the selection goes along with the entry.
TEST_F(PhoneBookWindowTest, SpeedDialManagerMovesAndRemovesEntries) {
    SetEntry(0, "111;One");
    SetEntry(1, "222;Two");
    SetEntry(10, "999;Star");
    FakePhone phone;
    std::vector<std::string> dialled;
    CSpeedDial manager(0xC8A500, 0xFFD4AA, {[&](const std::string& n) { dialled.push_back(n); }, nullptr});
    manager.show();
    QTableWidget* list = manager.list();
    ASSERT_EQ(list->rowCount(), 12);
    EXPECT_EQ(list->item(11, 0)->text(), "#");
    EXPECT_EQ(list->item(0, 2)->text(), "One");
    list->selectRow(0);
    QTest::mouseClick(manager.button(2004), Qt::LeftButton);
    EXPECT_EQ(speed_dial::ReadEntry(0), "222;Two");
    EXPECT_EQ(speed_dial::ReadEntry(1), "111;One");
    EXPECT_EQ(list->currentRow(), 1);
    auto changes = phone.Of(phone_link::kWmPhoneSpeedDialChanged);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].wParam, 0u);
    EXPECT_EQ(changes[1].wParam, 1u);
    QTest::mouseClick(manager.button(2000), Qt::LeftButton);
    EXPECT_EQ(speed_dial::ReadEntry(0), "111;One");
    EXPECT_FALSE(manager.button(2000)->isEnabled()) << "up is disabled on row 0";

    list->selectRow(11);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(11, 0)).center());
    EXPECT_FALSE(manager.button(2004)->isEnabled()) << "down is disabled on row #";
    EXPECT_FALSE(manager.button(2002)->isEnabled()) << "nothing to remove";

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(10, 0)).center());
    QTest::mouseClick(manager.button(2005), Qt::LeftButton);
    // The callback gets the part before the semicolon only: "999;Star" dials 999.
    EXPECT_EQ(dialled, std::vector<std::string>{"999"});
    // Drops the messages of the two moves, so that the one counted below belongs to the removal.
    phone.received.clear();
    AnswerNextMessageBox(QMessageBox::Yes);
    QTest::mouseClick(manager.button(2002), Qt::LeftButton);
    // A removed entry stays stored as a lone semicolon, with number and name empty. An entry never
    // written reads as nullopt instead.
    EXPECT_EQ(speed_dial::ReadEntry(10), ";");
    ASSERT_EQ(phone.Of(phone_link::kWmPhoneSpeedDialChanged).size(), 1u);
    EXPECT_EQ(phone.Of(phone_link::kWmPhoneSpeedDialChanged)[0].wParam, 10u);
    EXPECT_FALSE(manager.button(2005)->isEnabled());

    // Closing stores the column width and the window size, so the key is read only after this
    // call.
    manager.done(QDialog::Rejected);
    auto key = Key::Open(Hive::CurrentUser, product_keys::kSpeedDial);
    EXPECT_EQ(key->GetDword("C1"), 128u);
    EXPECT_TRUE(key->GetDword("CX"));
}

TEST_F(PhoneBookWindowTest, ACancelledSpeedDialEditChangesNothingAndTellsThePhoneNothing) {
    SetEntry(0, "111;One");
    FakePhone phone;
    CSpeedDial manager(0xC8A500, 0xFFD4AA, {nullptr, nullptr});
    manager.show();
    QTableWidget* list = manager.list();
    // The answer is set up before the click, because the edit dialog is modal and the click
    // returns only when it has closed. Both fields are filled even when the dialog is then
    // rejected, so a cancelled edit has typed text to lose.
    auto editRow = [&](int row, QDialog::DialogCode result) {
        list->selectRow(row);
        AnswerNextDialog<CSpeedDialProps>([result](CSpeedDialProps& props) {
            props.findChild<QLineEdit*>("edit1001")->setText("555");
            props.findChild<QLineEdit*>("edit1002")->setText("Typed");
            if (result == QDialog::Accepted) props.accept();
            else props.reject();
        });
        QTest::mouseClick(manager.button(2001), Qt::LeftButton);
    };

    // Row 0 holds an entry and row 5 none, so cancelling is tried on both kinds.
    editRow(0, QDialog::Rejected);
    editRow(5, QDialog::Rejected);
    EXPECT_EQ(speed_dial::ReadEntry(0), "111;One");
    EXPECT_EQ(speed_dial::ReadEntry(5), std::nullopt) << "an unused entry stays unwritten";
    EXPECT_EQ(list->item(0, 1)->text(), "111");
    EXPECT_EQ(list->item(5, 2)->text(), "");
    EXPECT_TRUE(phone.received.empty());

    editRow(0, QDialog::Accepted);
    EXPECT_EQ(speed_dial::ReadEntry(0), "555;Typed");
    EXPECT_EQ(list->item(0, 2)->text(), "Typed");
    auto changes = phone.Of(phone_link::kWmPhoneSpeedDialChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wParam, 0u);
    manager.done(QDialog::Rejected);
}

TEST_F(PhoneBookWindowTest, SpeedDialManagerShowsOnlyWhatWasStored) {
    SetEntry(0, "111;One");
    SetEntry(1, "222;Two");
    CSpeedDial manager(0xC8A500, 0xFFD4AA, {nullptr, nullptr});
    manager.show();
    QTableWidget* list = manager.list();
    list->selectRow(0);
    // Cut off after the manager has read its entries. The move and the removal that follow cannot
    // be stored, and the table has to keep showing One and Two in their places.
    home.Set("XDG_CONFIG_HOME", "/dev/null/settings");  // the hive cannot be opened any more
    QTest::mouseClick(manager.button(2004), Qt::LeftButton);
    EXPECT_EQ(list->item(0, 2)->text(), "One");
    EXPECT_EQ(list->item(1, 2)->text(), "Two");
    AnswerNextMessageBox(QMessageBox::Yes);
    QTest::mouseClick(manager.button(2002), Qt::LeftButton);
    EXPECT_EQ(list->item(0, 2)->text(), "One");
    manager.done(QDialog::Rejected);
}

TEST_F(PhoneBookWindowTest, SpeedDialManagerWithoutEntriesShowsOnlyTheKeys) {
    CSpeedDial manager(0xC8A500, 0xFFD4AA, {});
    ASSERT_EQ(manager.list()->rowCount(), 12);
    for (int row = 0; row < 12; ++row) EXPECT_EQ(manager.list()->item(row, 1)->text(), "") << row;
    EXPECT_EQ(manager.list()->item(10, 0)->text(), "*");
}

TEST_F(PhoneBookWindowTest, OptionsComeBackAndTheWindowStaysOnScreen) {
    Add("a", {.given = "John", .family = "Smith"});
    auto key = Key::Create(Hive::CurrentUser, product_keys::kPhoneBook);
    // 257 is 256 + 1, so its lowest byte is 1. Closing later writes back the plain value of the
    // option, here 0 after the switch to first name first.
    key->SetDword("S0", 257);
    key->SetDword("X", 100000);
    // Stored unsigned as 4294967246 but meant as -50, which the window brings to 0. X at 100000
    // becomes the screen width minus the window's 240, so the right edge stays visible.
    key->SetDword("Y", uint32_t(-50));
    key->SetDword("CX", 240);
    key->SetDword("CY", 300);
    // A value the window has to leave alone: it must still be there unchanged after closing has
    // written the options.
    key->SetString("File", "legacy.wab");
    Open();
    EXPECT_EQ(Selected(), "Smith, John") << "the lowest byte of 257 says last name first";
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window_->pos(), QPoint(screen.width() - 240, 0));
    window_->OnCommand(pbook::command::kFirstLast);
    EXPECT_EQ(Selected(), "John Smith");
    EXPECT_TRUE(window_->contextMenu()->IsChecked(pbook::command::kFirstLast));
    window_->done(QDialog::Rejected);
    EXPECT_EQ(key->GetDword("S0"), 0u);
    EXPECT_EQ(key->GetDword("S1"), 0u);
    EXPECT_EQ(key->GetDword("Contacts"), 1u);
    EXPECT_EQ(key->GetString("File"), "legacy.wab");
    EXPECT_TRUE(window_->tree().empty());
}

// A display name alone does not count as a name, so the first dialog refuses and keeps result 0.
// In the second, the home number loses its outer blanks but keeps the inner one, while the first
// name keeps its leading blank. The display name is first name, blank, last name: " John" and an
// empty last name give " John ".
TEST_F(PhoneBookWindowTest, ContactDialogRequiresANameAndTrimsOnlyNumbers) {
    ContactDetails details{};
    details[kDisplayName] = "Front Desk";
    CContactDlg edit(details, false, 0xC8A500);
    EXPECT_EQ(edit.windowTitle(), "Front Desk - Contact Details");
    std::string refused;
    AnswerNextMessageBox(QMessageBox::Ok, &refused);
    edit.accept();
    EXPECT_EQ(refused, "Please enter a name for this contact.");
    EXPECT_EQ(edit.result(), 0);

    ContactDetails fresh{};
    CContactDlg created(fresh, true, 0xC8A500);
    EXPECT_EQ(created.windowTitle(), "New Contact Details");
    created.Edit(kFirstName)->setText(" John");
    created.Edit(kHome)->setText("  0123 456  ");
    created.accept();
    EXPECT_EQ(created.result(), QDialog::Accepted);
    EXPECT_EQ(fresh[kFirstName], " John");
    EXPECT_EQ(fresh[kDisplayName], " John ");
    EXPECT_EQ(fresh[kHome], "0123 456");
}

// Bob is the only contact of Beta, so deleting him removes the group too and the selection moves
// to Acme. The row count of the view's model is checked as well, because it has to follow the
// tree.
TEST_F(PhoneBookWindowTest, DeletingInCompanyViewSelectsThePreviousGroup) {
    Add("a", {.given = "Amy", .company = "Acme"});
    Add("b", {.given = "Bob", .company = "Beta"});
    Key::Create(Hive::CurrentUser, product_keys::kPhoneBook)->SetDword("S1", 1);
    Open();
    window_->tree().Select(window_->tree().RootItems()[1]->children[0].get());
    AnswerNextMessageBox(QMessageBox::Yes);
    window_->OnCommand(pbook::command::kDeleteContact);
    EXPECT_EQ(Selected(), "Acme");
    EXPECT_EQ(window_->tree().RootItems().size(), 1u);
    EXPECT_FALSE(fs::exists(Folder() / "b.contact"));
    EXPECT_EQ(window_->treeView()->model()->rowCount(), 1);
}

// Card 0 is the contact already in the folder, so of 3000 cards 2999 are new and one is left
// unchanged, and the list ends with 3000 items.
TEST_F(PhoneBookWindowTest, ALargeImportRunsBesideTheWindowAndReloadsTheTree) {
    Add("Person0, Card", {.given = "Card", .family = "Person0"});
    std::string cards;
    constexpr int kCards = 3000;
    for (int i = 0; i < kCards; ++i)
        cards += "BEGIN:VCARD\nN:Person" + std::to_string(i) + ";Card\nTEL;TYPE=cell:0170 " + std::to_string(i) +
                 "\nEND:VCARD\n";
    fs::path file = home.root() / "many.vcf";
    WriteText(file, cards);
    Open();

    // Ticks of a window timer while the import runs: a window thread blocked by the import has none.
    int ticksDuringImport = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (window_->importRunning()) ++ticksDuringImport;
    });
    // An interval of 0 fires on every pass of the event loop, so ticks are counted only while the
    // window's thread is free.
    ticker.start(0);
    ASSERT_TRUE(window_->StartImport({file}));
    EXPECT_FALSE(window_->StartImport({file})) << "a second import waits for the first";
    EXPECT_FALSE(window_->mainMenu()->IsEnabled(pbook::command::kImportVCards));
    std::string message;
    // StartImport returns while the worker still runs, and the closing message comes through the
    // event loop, so setting up the answer here is early enough.
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->importRunning() && !message.empty(); }, 120000));
    ticker.stop();

    EXPECT_GT(ticksDuringImport, 1);
    EXPECT_EQ(message, "2999 contacts were imported.\n\n"
                       "1 contact was already in the Phone Book and was left unchanged.");
    EXPECT_EQ(window_->tree().RootItems().size(), size_t(kCards));
    EXPECT_TRUE(window_->mainMenu()->IsEnabled(pbook::command::kImportVCards));
    EXPECT_FALSE(window_->findChild<QWidget*>("importProgress")->isVisible());
}

TEST_F(PhoneBookWindowTest, ClosingTheWindowDuringAnImportStopsIt) {
    std::string cards;
    for (int i = 0; i < 3000; ++i) cards += "BEGIN:VCARD\nN:Person" + std::to_string(i) + ";Card\nEND:VCARD\n";
    fs::path file = home.root() / "many.vcf";
    WriteText(file, cards);
    Open();
    ASSERT_TRUE(window_->StartImport({file}));
    window_.reset();  // stops the worker at its next card and waits for it

    // What was written before the stop are whole contacts.
    size_t written = 0;
    std::error_code ec;
    // With `ec` a folder that does not exist yet gives an empty range instead of an exception, so
    // a stop before the first card counts as 0. Each matching file adds 1, and each must load as
    // one contact: a torn file would make the two numbers differ.
    for (const auto& entry : fs::directory_iterator(Folder(), ec)) written += entry.path().extension() == ".contact";
    ContactStore store{ContactFolder(Folder())};
    ContactTree tree;
    store.LoadContacts(tree, true, false);
    EXPECT_EQ(tree.RootItems().size(), written);
    store.ClearEntries(tree);
}

TEST_F(PhoneBookWindowTest, TheShippedGermanPackTranslatesMenusAndDialogs) {
    // The pack is copied beside the programs, where the phone book looks for it.
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    ASSERT_TRUE(pbook::LoadLanguagePack(programFolder, "DE"));
    // The language pack applies to the whole process and later tests expect English. A destructor
    // puts it back even when an ASSERT leaves the test early.
    struct Reset {
        ~Reset() { pbook::LoadLanguagePack("", "EN"); }
    } reset;
    Add("a", {.given = "John", .family = "Smith"});
    Open();
    EXPECT_EQ(window_->windowTitle(), "Telefonbuch");
    EXPECT_EQ(window_->mainMenu()->SubMenu(0)->title(), "&Datei");
    EXPECT_EQ(window_->mainMenu()->Action(pbook::command::kExit)->text(), "&Beenden");
    EXPECT_EQ(window_->contextMenu()->SubMenu(0)->title(), "Kontakt");
    EXPECT_EQ(window_->contextMenu()->Action(pbook::command::kCallContact)->text(), "Kontakt &anrufen");
    EXPECT_TRUE(window_->clientArea()->findChild<QLabel*>()->text().startsWith("Namen eingeben"));

    CSpeedDial manager(0xC8A500, 0xFFD4AA, {});
    EXPECT_EQ(manager.windowTitle(), "Kurzwahlverwaltung");
    EXPECT_EQ(manager.button(2)->text(), "Schließen");
    EXPECT_EQ(manager.list()->horizontalHeaderItem(1)->text(), "Telefonnummer");
    CSpeedDialProps props("1", "x", 0xC8A500);
    EXPECT_EQ(props.windowTitle(), "Kurzwahleintrag bearbeiten");
    QStringList labels;
    for (QLabel* label : props.findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains("Kontakt / Kommentar")) << labels.join("|").toStdString();
    ContactDetails details{};
    CContactDlg contact(details, true, 0xC8A500);
    labels.clear();
    for (QLabel* label : contact.findChildren<QLabel*>()) labels << label->text();
    for (const char* german : {"Vorname", "Nachname", "Firma", "Geschäftlich 2", "Sonstige"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(german))) << german;
    QStringList buttons;
    for (QPushButton* button : contact.findChildren<QPushButton*>()) buttons << button->text();
    EXPECT_TRUE(buttons.contains("Abbrechen")) << buttons.join("|").toStdString();
}

TEST_F(PhoneBookWindowTest, ASecondStartShowsNothingAndEnds) {
    // Copies the environment of this process, including what the private home has set in it, so
    // both programs work on the private settings and not on the user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(OSTRILO_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted());
    // Waits until the first program has written its App value, so that the second one starts
    // against a running phone book. The connections are reset on each try so that the look is a
    // fresh one.
    ASSERT_TRUE(QTest::qWaitFor([] {
        platform::reg::ResetConnections();
        auto key = Key::Open(Hive::CurrentUser, product_keys::kPhoneBook);
        return key && key->GetString("App");
    }, 20000));
    auto key = Key::Open(Hive::CurrentUser, product_keys::kPhoneBook);
    EXPECT_EQ(key->GetString("App"), "ostrilo");
    EXPECT_EQ(key->GetString("Name"), "Phone Book");
    EXPECT_EQ(key->GetString("Path"), fs::path(OSTRILO_PROGRAM).parent_path().string());

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(OSTRILO_PROGRAM, {});
    // The second program has to end by itself, with code 0 and nothing on its error output, while
    // the first goes on running.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    // Waits for the killed program to end, so that it is gone before its QProcess and the private
    // home are destroyed.
    first.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv) {
    WaitForQtThreadsAtExit();
    // Set before QApplication is built, because that is when Qt chooses its platform. It replaces
    // a value given from outside, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The phone's commands as the user reaches them: the context menu on the right mouse button and
// the function key, as the window changed it at creation (add-ins, public terminal), grayed
// during a call, with the call list; the add-ins it starts; copy and paste with Ctrl+C and
// Ctrl+V; the web pages the keys open in the desktop's browser.
#include <signal.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "core/add_ins.h"
#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "core/window_messages.h"
#include "gui/service_client/modal_script.h"
#include "registry/registry.h"
#include "service/service_client.h"
#include "window/context_menu.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"
#include "window/skin_button.h"

namespace {

constexpr const char* kAddInsKey = "Software\\Zephlin\\Pelmora\\AddIns";

// A copy of what a menu item showed, which stays valid after the menu is rebuilt or closed.
struct Shown {
    uint32_t command;  // 0: separator, 1: sub-menu
    std::string text;
    bool enabled;
};

std::vector<Shown> ItemsOf(QMenu* menu)
{
    std::vector<Shown> items;
    for (QAction* a : menu->actions()) {
        // Separators and sub-menus are sorted out before data() is read, because 0 and 1 are
        // markers of this test and not commands of the phone.
        const uint32_t command = a->isSeparator() ? 0 : a->menu() ? 1 : a->data().toUInt();
        items.push_back({command, a->text().toStdString(), a->isEnabled()});
    }
    return items;
}

std::vector<uint32_t> CommandsOf(QMenu* menu)
{
    std::vector<uint32_t> commands;
    for (const Shown& s : ItemsOf(menu)) commands.push_back(s.command);
    return commands;
}

// Clicks the item as the user does; the menu closes and sends its command.
void Choose(QMenu* menu, int index)
{
    // The index counts separators too: with add-ins registered, the first of them is 6, after
    // Redial, Call List, a separator, Copy, Paste and a separator.
    QAction* action = menu->actions().at(index);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// A program that records its folder and arguments beside itself.
void WriteRecorder(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The output goes beside the script whatever the working directory is, while pwd records that
    // directory. The brackets show where one argument ends, so a split argument would be seen.
    f.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$(dirname \"$0\")/ran.txt\"\n");
    // Closing flushes the text and ends the write access; Linux refuses to execute a file that is
    // still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A nullopt leaves the value out of the key altogether, which is how the tests build incomplete
// registrations.
void Register(const std::string& subKey, std::optional<std::string> app, std::optional<std::string> path,
              std::optional<std::string> name)
{
    auto key = platform::reg::Key::Create(platform::reg::Hive::CurrentUser, std::string(kAddInsKey) + "\\" + subKey);
    ASSERT_TRUE(key);
    if (app) key->SetString("App", *app);
    if (path) key->SetString("Path", *path);
    if (name) key->SetString("Name", *name);
}

// The constructor prepares registry and settings but creates no window, so that a test can still
// add its registrations before Open().
class CommandsTest : public ::testing::Test {
protected:
    CommandsTest()
    {
        StartParams() = StartParameters{};
        platform::reg::DeleteKeyTree(platform::reg::Hive::CurrentUser, kAddInsKey);
        platform::reg::DeleteKeyTree(platform::reg::Hive::CurrentUser, "Software\\Zephlin\\Pelmora\\Call List");
        SettingsStore::WriteInt("Configuration", "CyberCafe", 0);
        SettingsStore::WriteInt("Settings", "PelmoraLinks", 1);
        // These dialing rules are what the paste test's expected number is built from.
        SettingsStore::WriteString("Telephony", "International Code", "00");
        SettingsStore::WriteString("Telephony", "National Code", "0");
        SettingsStore::WriteString("Telephony", "Country Code", "44");
    }
    ~CommandsTest() override
    {
        // A test that stopped at a failed assertion may leave its menu open, so the menu is closed
        // before the window goes. The window is null if Open() was not reached.
        if (window && window->OpenMenu()) window->OpenMenu()->close();
        window.reset();
        platform::reg::DeleteKeyTree(platform::reg::Hive::CurrentUser, kAddInsKey);
        SettingsStore::WriteInt("Configuration", "CyberCafe", 0);
    }
    void Open()
    {
        window = std::make_unique<CMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The menu a right click on the phone's body brings up, or null.
    QMenu* RightClick(QPoint at = QPoint(91, 190))
    {
        // The click is given to the native window, so Qt finds the child widget under the point
        // itself, as with a real mouse.
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
        QTest::qWait(20);
        // Without an open popup the cast yields null, which the tests use as "no menu".
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    std::unique_ptr<CMainWindow> window;
};

}  // namespace

// A sub-key without Name is skipped; the one complete add-in is the first item at position 6,
// command 65000, followed by a separator; then the audio tuning wizard and the options.
TEST_F(CommandsTest, RightClickShowsTheMenuWithTheRegisteredAddIn)
{
    QTemporaryDir dir;
    // Neither this key nor the one without values may use up a command number: "Tool" still gets
    // the first one, 65000.
    Register("A Broken", "broken", dir.path().toStdString(), std::nullopt);
    Register("Tool", "tool.sh", dir.path().toStdString(), "My Tool");
    Register("Speed Dial Manager", std::nullopt, std::nullopt, std::nullopt);
    Open();
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    // The 1s are the sub-menus Call List at index 1 and Web Sites at index 11. The add-in sits at
    // index 6 and its separator at 7.
    EXPECT_EQ(CommandsOf(menu), (std::vector<uint32_t>{32778, 1, 0, 32794, 32795, 0, 65000, 0, 32790, 32796, 0, 1,
                                                        120, 0, 32798}));
    const std::vector<Shown> items = ItemsOf(menu);
    EXPECT_EQ(items[3].text, "Copy\tCtrl+C");
    EXPECT_EQ(items[6].text, "My Tool");
    EXPECT_EQ(items[8].text, "Audio Tuning Wizard");
    EXPECT_EQ(items[9].text, "Options...");
    EXPECT_EQ(items[1].text, "Call List");
    // Web Sites names the service's web server instead of the home page.
    QMenu* webSites = menu->actions()[11]->menu();
    ASSERT_TRUE(webSites);
    EXPECT_EQ(menu->actions()[11]->text(), "Web Sites");
    ASSERT_EQ(ItemsOf(webSites).size(), 1u);
    EXPECT_EQ(ItemsOf(webSites)[0].command, 32771u);
    EXPECT_EQ(ItemsOf(webSites)[0].text, "Pelmora");
    // Nothing called yet: Redial and the call list are grayed; the rest is enabled.
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_TRUE(items[3].enabled && items[4].enabled && items[8].enabled && items[14].enabled);
    menu->close();
}

TEST_F(CommandsTest, WithoutAddInsNoSeparatorIsAdded)
{
    Register("Speed Dial Manager", std::nullopt, std::nullopt, std::nullopt);
    Open();
    // On a key as on the body.
    QMenu* menu = RightClick(window->Key(5)->geometry().center());
    ASSERT_TRUE(menu);
    // The right button on a digit key must not type the digit.
    EXPECT_EQ(window->displayNumber, "");
    EXPECT_EQ(CommandsOf(menu), (std::vector<uint32_t>{32778, 1, 0, 32794, 32795, 0, 32790, 32796, 0, 1, 120, 0, 32798}));
    menu->close();
}

TEST_F(CommandsTest, PublicTerminalMenuHasNoSettingsAndNoneAtAllWithoutServiceLinks)
{
    SettingsStore::WriteInt("Configuration", "CyberCafe", 1);
    Open();
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    // Compared with the ordinary menu, 32790 (Audio Tuning Wizard), 32796 (Options...) and the
    // separator after them are gone.
    EXPECT_EQ(CommandsOf(menu), (std::vector<uint32_t>{32778, 1, 0, 32794, 32795, 0, 1, 120, 0, 32798}));
    menu->close();
    // The old window is destroyed first, since the assignment in Open() would build the new one
    // while the old one still existed.
    window.reset();

    SettingsStore::WriteInt("Settings", "PelmoraLinks", 0);
    Open();
    EXPECT_EQ(RightClick(), nullptr);
    // The command is also sent directly, so the refusal does not depend on how the mouse click is
    // handled.
    window->SendMessage(WM_COMMAND, MakeWParam(kCommandContextMenu, BN_CLICKED));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(CommandsTest, NoMenuWhileAModalDialogOfThePhoneIsOpen)
{
    Open();
    window->Service()->state.modalDialogOpen = true;
    EXPECT_EQ(RightClick(), nullptr);
    window->Service()->state.modalDialogOpen = false;
    // The same click works once the flag is cleared, which shows that the flag and not a missed
    // click kept the menu away.
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    menu->close();
}

TEST_F(CommandsTest, FunctionKeyShowsTheMenuAtTheMousePosition)
{
    Open();
    // The click below is synthetic and carries its own position. The menu must open at the
    // pointer, so the pointer is placed first.
    QCursor::setPos(window->mapToGlobal(QPoint(40, 260)));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->Key(20)->geometry().center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->pos(), QCursor::pos());
    menu->close();
}

// The call list's items: mnemonics 1 to 9 and 0 for the tenth, the time after a tab; an entry's
// command puts its number into the display, Redial the newest.
TEST_F(CommandsTest, CallListSubMenuIsRebuiltAtEveryOpening)
{
    Open();
    // Eleven calls meet ten places: 020 7946 0010, the oldest, drops out, 0020 becomes item 0 and
    // 0011 item 9.
    for (int i = 0; i < 11; ++i) PushCallListEntry(window->callList, "020 7946 00" + std::to_string(10 + i));
    SetNewestCallTime(window->callList, "00:01:05");
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    QMenu* calls = menu->actions()[1]->menu();
    ASSERT_TRUE(calls);
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    const std::vector<Shown> items = ItemsOf(calls);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].command, 32780u);
    EXPECT_EQ(items[0].text, " &1  020 7946 0020     \t00:01:05");
    EXPECT_EQ(items[8].text, " &9  020 7946 0012     \t00:00:00");
    // The ampersand stands before the 0, so the item reads 10 and the key 0 chooses it. Its
    // command is 32780 + 9 = 32789.
    EXPECT_EQ(items[9].text, "1&0  020 7946 0011     \t00:00:00");
    EXPECT_EQ(items[9].command, 32789u);
    // Keyboard: down to the call list, right into it, "0" for the tenth entry.
    QTest::keyClick(menu, Qt::Key_Down);
    // The first Down stops at Redial, which is enabled now that there are calls; the second
    // reaches the call list.
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), menu->actions()[1]);
    QTest::keyClick(menu, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls->isVisible(); }, 2000));
    QTest::keyClick(calls, Qt::Key_0);
    EXPECT_EQ(window->displayNumber, "020 7946 0011");
    EXPECT_FALSE(menu->isVisible());

    PushCallListEntry(window->callList, "0201");
    menu = RightClick();
    ASSERT_TRUE(menu);
    // The new call takes the first place with a time of its own, not the 00:01:05 set for the
    // previous newest.
    EXPECT_EQ(ItemsOf(menu->actions()[1]->menu())[0].text, " &1  0201     \t00:00:00");
    Choose(menu, 0);  // Redial
    EXPECT_EQ(window->displayNumber, "0201");
}

TEST_F(CommandsTest, DuringACallSettingsCallListAndLogOffAreGrayedButCopyPasteAboutStay)
{
    CContextMenu menu(false, {AddIn{"Tool", "/bin", "true"}});
    CallList list;
    // With one call in the list, Redial and Call List are not grayed for being empty, so any
    // graying found comes from the call state.
    PushCallListEntry(list, "0201");
    // The same menu is prepared twice, so the second pass also checks that the graying of the
    // first is taken back.
    for (bool inCall : {true, false}) {
        menu.Prepare(inCall, list);
        for (const MenuItem& item : menu.Items()) {
            // Sub-menus are matched by their text, because Web Sites is one too and must stay
            // enabled during a call.
            const bool callForbids = item.command == 32778 || item.command == 32790 || item.command == 32796 ||
                                     item.command == 32798 || (item.kind == MenuItem::Kind::Popup && item.text == "Call List");
            if (item.kind != MenuItem::Kind::Separator) {
                EXPECT_EQ(item.grayed, inCall && callForbids) << item.text << " in call " << inCall;
            }
        }
    }
}

// Only what the registration names runs, with "Pelmora" as its one argument, in its folder.
TEST_F(CommandsTest, ChosenAddInStartsInItsFolderWithPelmora)
{
    QTemporaryDir dir;
    // A shell would split or expand this name. The recorded folder must match it character for
    // character.
    const QString folder = dir.path() + "/with space 'and' \"quotes\" $HOME;";
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteRecorder(folder + "/tool.sh");
    Register("Tool", "tool.sh", folder.toStdString(), "My Tool");
    Open();
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    Choose(menu, 6);
    QFile ran(folder + "/ran.txt");
    // The shell creates ran.txt before the script writes into it, so the wait asks for content and
    // not just for the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.exists() && ran.size() > 0; }, 10000));
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(ran.readAll()), folder + "\n[Pelmora]\n");
}

TEST_F(CommandsTest, OddRegistrationsStartNothing)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // A working script lies in the folder, so the first cases cannot fail merely because there is
    // no program to run.
    WriteRecorder(dir.path() + "/tool.sh");
    QFile plain(dir.path() + "/plain.sh");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran.txt\"\n");
    // No execute permission is set on this file, unlike the one from WriteRecorder().
    plain.close();
    const struct {
        const char* what;
        // The fields are name, folder and program in this order, whereas Register() takes program,
        // folder and name. In the second case "/" plus the rest of the path would lead to the real
        // tool.sh, so it is the folder inside App that is refused.
        AddIn addIn;
    } cases[] = {
        {"shell characters", {"x", folder, "tool.sh; touch ran.txt"}},
        {"a folder in App", {"x", "/", folder.substr(1) + "/tool.sh"}},
        {"a relative folder", {"x", "relative", "tool.sh"}},
        {"a missing folder", {"x", folder + "/missing", "tool.sh"}},
        {"not executable", {"x", folder, "plain.sh"}},
        {"a missing program", {"x", folder, "nothing.sh"}},
    };
    for (const auto& c : cases) EXPECT_FALSE(StartAddIn(c.addIn)) << c.what;
    // Gives a program that was started after all the time to leave its ran.txt.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(dir.path() + "/ran.txt"));
    // The counter-check: the same script with plain values does start, so the refusals above come
    // from the values.
    EXPECT_TRUE(StartAddIn({"x", folder, "tool.sh"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.path() + "/ran.txt"); }, 10000));
}

TEST_F(CommandsTest, ValuesOverTheReadLimitsSkipTheAddIn)
{
    // The keys stand just past each limit: 128 characters of App, Name or sub-key name are too
    // many and 127 fit; for Path 255 are too many and 254 fit.
    Register("Long App", std::string(128, 'a'), "/bin", "One");
    Register("Long Path", "true", "/" + std::string(254, 'p'), "Two");
    Register("Long Name", "true", "/bin", std::string(128, 'n'));
    Register(std::string(128, 'k'), "true", "/bin", "Three");
    Register("Fits", std::string(127, 'a'), "/" + std::string(253, 'p'), std::string(127, 'n'));
    const std::vector<AddIn> addIns = ReadAddIns();
    ASSERT_EQ(addIns.size(), 1u);
    EXPECT_EQ(addIns[0].name, std::string(127, 'n'));
}

// More than 21 add-ins: all are listed, the first 21 can be started.
TEST_F(CommandsTest, OnlyTheFirstTwentyOneAddInsCanBeStarted)
{
    QTemporaryDir dir;
    for (int i = 0; i < 23; ++i) {
        // Padding to two digits makes the names sort like the numbers, so "02" comes before "10".
        const QString folder = dir.path() + QString("/%1").arg(i, 2, 10, QChar('0'));
        QDir().mkpath(folder);
        WriteRecorder(folder + "/tool.sh");
        Register(QString("Tool %1").arg(i, 2, 10, QChar('0')).toStdString(), "tool.sh", folder.toStdString(), "Tool");
    }
    Open();
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    // Add-ins begin at index 6, so 6 + 22 is the 23rd, with command 65000 + 22.
    EXPECT_EQ(CommandsOf(menu)[6 + 22], 65022u);
    Choose(menu, 6 + 22);
    menu = RightClick();
    ASSERT_TRUE(menu);
    // Index 6 + 20 is the 21st add-in, the last that may start. It is chosen after the 23rd, so
    // once its file appears the earlier choice has had at least as long to act.
    Choose(menu, 6 + 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.path() + "/20/ran.txt"); }, 10000));
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(dir.path() + "/22/ran.txt"));
}

// The 638th add-in's item would be command 101 (Exit) cut to 16 bits: it does nothing.
TEST_F(CommandsTest, AddInItemsPastTheCommandRangeDoNothing)
{
    for (int i = 0; i < 638; ++i) Register(QString("Tool %1").arg(i, 3, 10, QChar('0')).toStdString(), "true", "/bin", "Tool");
    Open();
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    QAction* last = menu->actions()[6 + 637];
    // 65000 + 637 = 65637 = 65536 + 101, so cutting it to 16 bits would leave 101.
    ASSERT_EQ(last->data().toUInt(), 65536u + 101);
    bool logOnDialogShown = false;
    // A modal dialog that came up would be noted and closed here, so it could not hold up the
    // test.
    ModalScript script({[&](QWidget* modal) {
        logOnDialogShown = true;
        modal->close();
    }}, std::chrono::seconds(2));
    // The item is made active and chosen with Return, so its place in such a long menu does not
    // matter.
    menu->setActiveAction(last);
    QTest::keyClick(menu, Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_FALSE(logOnDialogShown);
}

TEST_F(CommandsTest, CtrlVPastesTheNormalisedNumberAndCtrlCCopiesTheDisplay)
{
    Open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("+44 (0)20 7946 0000");
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    // The plus became the international code 00, the bracketed national 0 was dropped and the
    // spaces went: 00 + 44 + 2079460000.
    EXPECT_EQ(window->displayNumber, "00442079460000");
    QTest::keyClicks(window.get(), "12");
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toStdString(), "0044207946000012");

    const struct {
        const char* what;
        QString text;
        std::string shown;
    } cases[] = {
        {"nothing", QString(), ""},
        {"letters only", "call me", ""},
        {"megabytes of digits", QString(3 * 1024 * 1024, '7'), std::string(42, '7')},
        {"megabytes of quotes", QString(2 * 1024 * 1024, '"') + "0201", "0201"},
    };
    // The display still holds the pasted and typed number when the first case runs, so pasting
    // nothing must empty it. The long cases show that the display keeps 42 digits and that dropped
    // characters do not count towards them.
    for (const auto& c : cases) {
        clipboard->setText(c.text);
        window->SendMessage(WM_COMMAND, MakeWParam(kCommandPaste, 0));
        EXPECT_EQ(window->displayNumber, c.shown) << c.what;
    }
    auto* binary = new QMimeData;
    // The length is given because the first byte is zero and would end a C string. The literal is
    // split so that "\x02" does not take the digits after it as part of the escape.
    binary->setData("application/octet-stream", QByteArray("\x00\x01\x02" "0201", 7));
    clipboard->setMimeData(binary);
    window->SendMessage(WM_COMMAND, MakeWParam(kCommandPaste, 0));
    EXPECT_EQ(window->displayNumber, "");
}


TEST_F(CommandsTest, LogOffItemLogsOffIntoTheLogOnDialog)
{
    Open();
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    bool logOnDialogShown = false;
    // The script is set up before the item is chosen, because the log-on dialog is modal and runs
    // while Choose() is still at work.
    ModalScript script({[&](QWidget* modal) {
        auto* dialog = qobject_cast<CLogOnDialog*>(modal);
        logOnDialogShown = dialog != nullptr;
        // Its Close ends the phone.
        if (dialog) QTimer::singleShot(0, dialog->CloseButton(), &QPushButton::click);
    }});
    // Log off is the last item, whatever number of items the menu has.
    Choose(menu, static_cast<int>(menu->actions().size()) - 1);
    EXPECT_TRUE(logOnDialogShown);
    EXPECT_TRUE(window->loggedOff);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
}

#ifdef OSTRILO_PROGRAM
namespace {

// The phone book program running with "Pelmora" as its argument; 0 when none runs.
pid_t RunningPhoneBook()
{
    // /proc shows the resolved path of a program, so links in the configured path are resolved
    // before comparing.
    const std::filesystem::path program = std::filesystem::canonical(OSTRILO_PROGRAM);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code ignored;
        // For entries that are not processes, or may not be read, read_symlink returns an empty
        // path, which does not match the program.
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored) != program) continue;
        QFile cmdline(QString::fromStdString((entry.path() / "cmdline").string()));
        // Arguments in cmdline are separated by zero bytes. Comparing whole arguments keeps a path
        // that merely contains "Pelmora" from matching.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains("Pelmora"))
            return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
    return 0;
}

}  // namespace

// The phone book registers itself when it runs; the phone lists it and starts it from there.
TEST_F(CommandsTest, ThePhoneBooksOwnRegistrationStartsThePhoneBook)
{
    QProcess phoneBook;
    phoneBook.start(OSTRILO_PROGRAM, {});
    ASSERT_TRUE(QTest::qWaitFor([] { return !ReadAddIns().empty(); }, 10000));
    // The first copy was needed only for its registration. It is ended so that the one found later
    // is the one the phone started.
    phoneBook.terminate();
    ASSERT_TRUE(phoneBook.waitForFinished(10000));
    const std::vector<AddIn> addIns = ReadAddIns();
    ASSERT_EQ(addIns.size(), 1u);
    EXPECT_EQ(addIns[0].name, "Phone Book");

    Open();
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions()[6]->text(), "Phone Book");
    Choose(menu, 6);
    pid_t started = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (started = RunningPhoneBook()) != 0; }, 10000));
    // This return must come before kill(): a process id of 0 would send the signal to the test's
    // own process group.
    if (started == 0) return;
    std::error_code ec;
    // The cwd link names the process's working directory, which must be the folder from the
    // registration.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(started) + "/cwd", ec).string(), addIns[0].path);
    kill(started, SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RunningPhoneBook() == 0; }, 10000));
}
#endif

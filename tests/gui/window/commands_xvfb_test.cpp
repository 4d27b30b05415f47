// The phone's commands on a real X display against the local calling service, logged on: the
// right mouse button shows the menu with a registered add-in (an incomplete registration is
// skipped) and choosing it starts the add-in; the help key and the account key open their pages
// in the desktop's browser (a stand-in on PATH records them); Ctrl+V of a number as people write
// it, then the call key, places the call; during the call the menu grays what a call forbids
// and the call-list picker does not open.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "gui/service_client/modal_script.h"
#include "local_service.h"
#include "log_on_with_demo_card.h"
#include "registry/registry.h"
#include "service/service_client.h"
#include "settings_ui/dial_rules_page.h"
#include "settings_ui/options_sheet.h"
#include "window/main_window.h"
#include "window/skin_button.h"

namespace {

QString ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteScript(const QString& file, const QByteArray& body)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void Register(const std::string& subKey, const std::vector<std::pair<const char*, std::string>>& values)
{
    auto key = platform::reg::Key::Create(platform::reg::Hive::CurrentUser,
                                          "Software\\Zephlin\\Pelmora\\AddIns\\" + subKey);
    ASSERT_TRUE(key);
    for (const auto& [name, value] : values) key->SetString(name, value);
}

// The fake browser's folder lives as long as the process: Qt looks xdg-open up once and keeps
// its path.
const QString& BrowserFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        WriteScript(folder.path() + "/xdg-open", "echo \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n");
        qputenv("PATH", (folder.path() + ":").toUtf8() + qgetenv("PATH"));
        return folder.path();
    }();
    return path;
}

class CommandsOnXTest : public LocalServiceSuite<CommandsOnXTest> {
protected:
    void SetUp() override
    {
        LocalServiceSuite::SetUp();
        if (IsSkipped()) return;
        setenv("SSL_CERT_FILE", (service_->stateDir() + "/tls/ca.pem").c_str(), 1);
        StartParams() = StartParameters{};
        SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
        // The service's pop-ups would take the keyboard at moments of their own.
        SettingsStore::WriteInt("Settings", "DisplayPopups", 0);
        SettingsStore::WriteString("Network", "Hosts File", service_->stateDir() + "/hosts");
        SettingsStore::WriteString("Telephony", "International Code", "00");
        SettingsStore::WriteString("Telephony", "National Code", "0");
        SettingsStore::WriteString("Telephony", "Country Code", "44");
        QFile::remove(BrowserFolder() + "/opened.txt");
        addInFolder = dir.path() + "/My Add-in";
        ASSERT_TRUE(QDir().mkpath(addInFolder));
        WriteScript(addInFolder + "/tool.sh", "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > ran.txt\n");
        Register("Incomplete", {{"App", "tool.sh"}, {"Path", addInFolder.toStdString()}});
        Register("Tool", {{"App", "tool.sh"}, {"Path", addInFolder.toStdString()}, {"Name", "My Tool"}});

        window = std::make_unique<CMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(LogOnWithDemoCard(*window));
    }
    void TearDown() override { window.reset(); }

    // A real click of the X server's pointer on the phone's body.
    QMenu* RightClick()
    {
        const QPoint at = window->mapToGlobal(QPoint(91, 190));
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000)) return nullptr;
        QTest::qWait(200);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    void Click(int entry)
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->Key(entry)->geometry().center());
    }
    QStringList Opened() const { return ReadAll(BrowserFolder() + "/opened.txt").split('\n', Qt::SkipEmptyParts); }

    QTemporaryDir dir;
    QString addInFolder;
    std::unique_ptr<CMainWindow> window;
};

TEST_F(CommandsOnXTest, MenuAddInWebPagesPasteAndCall)
{
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts.count("My Tool"), 1);
    ASSERT_EQ(menu->actions()[6]->text(), "My Tool");
    EXPECT_EQ(menu->actions()[6]->data().toUInt(), 65000u);
    EXPECT_TRUE(menu->actions()[7]->isSeparator());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[6]).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ReadAll(addInFolder + "/ran.txt").isEmpty(); }, 10000));
    EXPECT_EQ(ReadAll(addInFolder + "/ran.txt"), addInFolder + "\n[Pelmora]\n");

    // Help page without the token, account page with it.
    Click(14);
    Click(15);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Opened().size() == 2; }, 10000));
    const std::string token = window->Service()->state.accountToken.Get();
    ASSERT_FALSE(token.empty());
    const QString server = "http://127.0.0.1:" + QString::number(service_->webPort());
    const QString version = QString::fromStdString(window->versionString);
    EXPECT_EQ(Opened()[0], server + "/Phone.asp?task=OH&ver=" + version);
    EXPECT_EQ(Opened()[1], server + "/Phone.asp?task=UA&key=" + QString::fromStdString(token) + "&ver=" + version);

    QGuiApplication::clipboard()->setText("+44 (0)20 7946 0000");
    QProcess::execute("xdotool", {"key", "ctrl+v"});
    // The X server hands the key to the phone some time after xdotool returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->displayNumber == "00442079460000"; }, 10000))
        << window->displayNumber;
    Click(12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->callTimerRunning; }, 30000));
    EXPECT_EQ(window->dialedNumber, "+442079460000");

    // During the call: Redial, the call list, the settings and Log off are grayed.
    menu = RightClick();
    ASSERT_TRUE(menu);
    for (int position : {0, 1, 8, 9, 14}) EXPECT_FALSE(menu->actions()[position]->isEnabled()) << position;
    for (int position : {3, 4, 6, 12}) EXPECT_TRUE(menu->actions()[position]->isEnabled()) << position;
    // No call-list picker during a call.
    window->OpenCallListPicker();
    EXPECT_EQ(window->CallListPicker(), nullptr);
    // Pasting during the call changes the display only.
    QGuiApplication::clipboard()->setText("020 7946 0001");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[4]).center());
    EXPECT_EQ(window->displayNumber, "02079460001");
    EXPECT_TRUE(window->inCall);
    Click(13);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->inCall; }, 10000));
}

// "Options..." of a logged-on phone's menu opens the sheet; an emptied dialing rule is refused with
// its message and nothing of it is written or taken; Help opens the help page.
TEST_F(CommandsOnXTest, OptionsRefuseAnEmptiedDialingRule)
{
    QMenu* menu = RightClick();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions()[9]->text(), "Options...");
    std::string sheetTitle, caption, text;
    bool stayedOpen = false;
    ModalScript script({
        [&](QWidget* modal) {
            auto* sheet = qobject_cast<COptions*>(modal);
            ASSERT_TRUE(sheet);
            sheetTitle = sheet->windowTitle().toStdString();
            sheet->DialRules()->InternationalEdit()->clear();
            QTimer::singleShot(0, sheet->OkButton(), &QPushButton::click);
        },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            caption = box->windowTitle().toStdString();
            text = box->text().toStdString();
            box->close();
        },
        [&](QWidget* modal) {
            auto* sheet = qobject_cast<COptions*>(modal);
            ASSERT_TRUE(sheet);
            stayedOpen = true;
            sheet->HelpButton()->click();
            QTimer::singleShot(0, sheet->CancelButton(), &QPushButton::click);
        },
    });
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[9]).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done() && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(sheetTitle, "Internet Telephone Options");
    EXPECT_EQ(caption, "Internet Telephone");
    EXPECT_EQ(text, "You must enter your international dialing prefix.");
    EXPECT_TRUE(stayedOpen);
    // The sheet's Help button opens the service's help page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Opened().size() == 1; }, 10000));
    EXPECT_EQ(Opened()[0], "http://127.0.0.1:" + QString::number(service_->webPort()) +
                               "/Phone.asp?task=OH&ver=" + QString::fromStdString(window->versionString));
    EXPECT_EQ(SettingsStore::GetString("Telephony", "International Code", ""), "00");
    EXPECT_EQ(window->settings.internationalPrefix, "00");
    EXPECT_FALSE(window->Service()->state.modalDialogOpen);
}

}  // namespace

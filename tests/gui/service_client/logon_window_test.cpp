// The phone window logging on against the local calling service (pelmora-service up), as a user
// does it through the log-on dialog: a wrong PIN brings message 6603 and the dialog back, a
// correct card gets the phone registered with the balance shown, the Exit key logs it off into the
// dialog again, and with the service stopped the phone says it could not be found (6604).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "support/call_log_events.h"
#include "core/start_parameters.h"
#include "local_service.h"
#include "logon_steps.h"
#include "resources/string_table.h"
#include "service/service_client.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"
#include "window/popups_window.h"
#include "window/skin_button.h"
#include "exit/qt_threads_at_exit.h"

namespace {

LocalServiceProcess* service = nullptr;

class LogOnWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service);
        StartParams() = StartParameters{};
        SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
        SettingsStore::WriteString("Network", "Hosts File", service->stateDir() + "/hosts");
        window = std::make_unique<CMainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }
    std::unique_ptr<CMainWindow> window;
};

TEST_F(LogOnWindowTest, WrongPinThenTheCorrectOneRegistersAndShowsTheBalance)
{
    std::string refused;
    ModalScript script({LogOnWith("123456789012", "9999"), Close(&refused), LogOnWith("123456789012", "4321")});
    window->RunLogOn(0);  // returns once the dialog was accepted
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 30000));
    EXPECT_EQ(refused, ReplaceFirstPercent(LoadString(6603), "Pelmora"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->registrationState == 2; }, 30000));
    EXPECT_FALSE(window->loggedOff);
    EXPECT_EQ(window->Service()->state.sipProxies.Get().size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->BalanceText().empty(); }, 10000));
    EXPECT_EQ(window->StatusText(), LoadString(3000 + window->statusIndex));
}

// Exit on a registered phone ends the registration and brings the log-on dialog back; its Close
// then ends the phone.
TEST_F(LogOnWindowTest, ExitKeyEndsTheRegistrationAndShowsTheLogOnDialogAgain)
{
    ModalScript logOn({LogOnWith("123456789012", "4321")});
    window->RunLogOn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->registrationState == 2; }, 30000));

    bool dialogBack = false;
    bool registrationEnded = false;
    ModalScript exitScript({[&](QWidget* d) {
        auto* dialog = qobject_cast<CLogOnDialog*>(d);
        dialogBack = dialog != nullptr;
        // The engine reports the end of the registration while the dialog is open.
        registrationEnded = QTest::qWaitFor([&] { return window->registrationState == 0; }, 10000);
        if (dialog) QTimer::singleShot(0, dialog->CloseButton(), &QPushButton::click);
    }});
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->Key(16)->geometry().center());
    EXPECT_TRUE(exitScript.Done());
    EXPECT_TRUE(dialogBack);
    EXPECT_TRUE(registrationEnded);
    EXPECT_TRUE(window->loggedOff);
    EXPECT_TRUE(window->Service()->state.sipProxies.Get().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
}

// Calls from the keyboard of a logged-on phone: the call-rate session shows the minutes the
// balance allows and logs the tariff; each call's record is fetched under its own number, also a
// three-digit call (which starts no rate session) right after an ordinary one.
TEST_F(LogOnWindowTest, CallsShowTheMinutesAndAreRecordedUnderTheirOwnNumbers)
{
    namespace fs = std::filesystem;
    // Call logs are written in administrator mode, below the current folder.
    const fs::path folder = fs::path(service->stateDir()) / "window-calls";
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 1);
    SettingsStore::WriteInt("Settings", "UserLogging", 1);
    window = std::make_unique<CMainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto logEvents = [&] { return CallLogEvents(folder); };
    auto count = [&](const char* prefix) {
        const std::vector<std::string> events = logEvents();
        return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    };
    auto callAndHangUp = [&](const char* number) {
        QTest::keyClicks(window.get(), number);
        QTest::keyClick(window.get(), Qt::Key_Return);
        // Connected for a second at least: a call of no time is not charged and has no record.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->callTimerRunning && window->callDuration.count() >= 1; }, 20000)) << number;
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->inCall; }, 20000)) << number;
    };

    ModalScript logOn({LogOnWith("123456789012", "4321")});
    window->RunLogOn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->registrationState == 2; }, 30000));

    QTest::keyClicks(window.get(), "+442079460000");
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(window->inCall);
    // The number area shows the minutes remaining, as many as the balance pays for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->minutesShown; }, 10000));
    EXPECT_TRUE(std::regex_match(window->minutesText, std::regex("[1-9][0-9]*"))) << window->minutesText;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->callTimerRunning && window->callDuration.count() >= 1; }, 20000));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->inCall; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("BAL") == 1; }, 10000));

    callAndHangUp("123");
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("BAL") == 2; }, 10000)) << ::testing::PrintToString(logEvents());

    const std::vector<std::string> events = logEvents();
    const std::string bal = R"(BAL,\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,)";
    const std::vector<std::string> expected{
        "LGI", R"(DLG,442079460000,USD,0\.02,GBP,0\.016)", R"(STR,\+442079460000)", R"(END,\+442079460000)",
        bal + R"(442079460000,\d+,USD,0\.02,0\.0\d,\d+\.\d\d)", R"(LCL,442079460000,GBP,0\.016,0\.0\d+)",
        R"(STR,\+123)", R"(END,\+123)", bal + R"(123,\d+,USD,0\.01,0\.\d\d,\d+\.\d\d)"};
    ASSERT_EQ(events.size(), expected.size()) << ::testing::PrintToString(events);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_TRUE(std::regex_match(events[i], std::regex(expected[i]))) << events[i];

    window.reset();
    SettingsStore::WriteInt("Configuration", "CyberAdmin", 0);
    fs::current_path(previous);
}

// A pop-up page of 20,000 nested tables (it crashed the phone's rich-text view, 300 froze it for
// minutes) shows as a page that failed to load; the phone goes on answering.
TEST_F(LogOnWindowTest, DeeplyNestedPopupShowsAsAnErrorPageAndThePhoneAnswers)
{
    const std::string page = service->stateDir() + "/nested.htm";
    {
        std::ofstream out(page);
        out << "<html><body>";
        for (int i = 0; i < 20000; ++i) out << "<table><tr><td>";
        out << "x";
        for (int i = 0; i < 20000; ++i) out << "</td></tr></table>";
        out << "</body></html>";
    }
    const std::string admin = std::string("'") + PELMORA_SERVICE_PROGRAM + "' admin --state '" + service->stateDir() + "' ";
    ASSERT_EQ(std::system((admin + "popup remove welcome.htm >/dev/null 2>&1; " + admin +
                           "popup set nested.htm 2037-12-31 1 -1 300 300 '" + page + "'").c_str()),
              0);

    ModalScript logOn({LogOnWith("123456789012", "4321")});
    window->RunLogOn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->registrationState == 2; }, 30000));
    CPopups* popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<CPopups*>(w); p && p->isVisible()) popup = p;
        return popup && popup->Browser()->toPlainText().contains("cannot be displayed");
    }, 20000));
    EXPECT_FALSE(popup->PageLoaded());
    // The window thread is free: a queued call runs, the window draws and answers.
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    EXPECT_FALSE(window->grab().isNull());
    EXPECT_EQ(window->StatusText(), LoadString(3000));
    popup->close();
}

// Last: it stops the suite's service.
TEST_F(LogOnWindowTest, StoppedServiceIsReportedAsNotFound)
{
    ASSERT_EQ(service->Stop(), 0);
    std::string notFound;
    ModalScript script({LogOnWith("123456789012", "4321"), Close(&notFound), CloseDialog()});
    window->RunLogOn(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 30000));
    EXPECT_EQ(notFound, ReplaceFirstPercent(LoadString(6604), "Pelmora"));
    EXPECT_FALSE(script.TimedOut());
}

}  // namespace

int main(int argc, char** argv)
{
    WaitForQtThreadsAtExit();
    std::string error;
    // Its private home (settings, runtime folder) is the phone's too.
    std::unique_ptr<LocalServiceProcess> started = LocalServiceProcess::Start(&error);
    if (!started) std::fprintf(stderr, "local service: %s\n", error.c_str());
    service = started.get();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SSL_CERT_FILE", started ? (started->stateDir() + "/tls/ca.pem").c_str() : "", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

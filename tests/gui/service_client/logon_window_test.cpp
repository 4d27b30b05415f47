// The phone window logging on against the local calling service (pelmora-service up), as a user
// does it through the log-on dialog: a wrong PIN brings message 6603 and the dialog back, a
// correct card gets the phone registered with the balance shown, the Exit key logs it off into the
// dialog again, and with the service stopped the phone says it could not be found (6604).
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "local_service.h"
#include "modal_script.h"
#include "resources/string_table.h"
#include "service/service_client.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"
#include "window/skin_button.h"

namespace {

LocalServiceProcess* service = nullptr;

std::string MessageText(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->text().toStdString() : std::string("(not a message box)");
}

ModalScript::Step LogOnWith(const char* account, const char* pin)
{
    return [account, pin](QWidget* d) {
        auto* dialog = qobject_cast<CLogOnDialog*>(d);
        ASSERT_TRUE(dialog);
        dialog->AccountEdit()->setText(account);
        dialog->PinEdit()->setText(pin);
        QTimer::singleShot(0, dialog->LogOnButton(), &QPushButton::click);
    };
}

ModalScript::Step Close(std::string* text)
{
    return [text](QWidget* modal) {
        *text = MessageText(modal);
        modal->close();
    };
}

ModalScript::Step CloseDialog()
{
    return [](QWidget* d) {
        if (auto* dialog = qobject_cast<CLogOnDialog*>(d)) QTimer::singleShot(0, dialog->CloseButton(), &QPushButton::click);
    };
}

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

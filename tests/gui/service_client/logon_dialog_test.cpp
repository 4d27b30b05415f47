// The log-on dialog and the log-on flow of the main window: what Log On accepts, what each kind
// of installation shows, the messages, and what is remembered.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "logon_steps.h"
#include "resources/string_table.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"

namespace {

// A refusal of 0 means the pair is accepted; any other value is the string number of the message
// to show. The rows also fix the order of the checks: with both fields empty the account is
// reported first (6602), not the PIN (6601).
TEST(LogOnValues, WhatLogOnAccepts)
{
    struct Case {
        const char* account;
        const char* pin;
        uint32_t refusal;
        const char* cleanAccount;
        const char* cleanPin;
    } cases[] = {
        {"12345678901", "4321", 6602, "12345678901", "4321"},   // 11 digits
        {"123456789012", "4321", 0, "123456789012", "4321"},
        {"123456789012", "432", 6601, "123456789012", "432"},
        {"  123456789012 ", " ab12 ", 0, "123456789012", "AB12"},  // cleaned, upper case
        {"12345678901A", "4321", 6603, "12345678901A", "4321"},
        {"123456789012", "43-1", 6603, "123456789012", "43-1"},
        {"", "", 6602, "", ""},
    };
    for (const Case& c : cases) {
        // CheckLogOnValues cleans its arguments in place, so each case works on fresh copies and
        // compares them afterwards. In the fourth row "  123456789012 " loses its spaces and "
        // ab12 " becomes "AB12" before being accepted with 0. A refused value still comes back in
        // its cleaned form.
        std::string account = c.account, pin = c.pin;
        EXPECT_EQ(CheckLogOnValues(account, pin), c.refusal) << c.account << "/" << c.pin;
        EXPECT_EQ(account, c.cleanAccount);
        EXPECT_EQ(pin, c.cleanPin);
    }
}

// Holds the values a dialog works on. LogOnAccount passes them on so that an accepted log-on
// writes back into account and pin, so the fixture has to be declared before the dialog and
// outlive it. The tests fill it by position, which makes the member order significant.
struct DialogFixture {
    std::string account, pin;
    bool save = false;
    LogOnDialogOptions options;
};

TEST(LogOnDialog, PublicTerminalAccountIsShownButLocked)
{
    DialogFixture f{"123456789012", "4321", true, {}};
    f.options.lockAccount = true;
    f.options.showSettings = false;
    f.options.showHelp = false;
    CLogOnDialog dialog(nullptr, LogOnAccount{f.account, f.pin, f.save}, f.options);
    // A child widget reports isVisible() as false until its window is shown. Without this call the
    // checks for hidden controls below would pass whatever the options said.
    dialog.show();
    EXPECT_EQ(dialog.AccountEdit()->text(), "123456789012");
    EXPECT_FALSE(dialog.AccountEdit()->isEnabled());
    EXPECT_FALSE(dialog.PinEdit()->isEnabled());
    // The box stays hidden although save is true: the stored choice does not decide whether the
    // user may change it.
    EXPECT_FALSE(dialog.SaveAccountBox()->isVisible());
    EXPECT_FALSE(dialog.SettingsButton()->isVisible());
    EXPECT_FALSE(dialog.HelpButton()->isVisible());
    EXPECT_FALSE(dialog.TunnelBox()->isVisible());
    EXPECT_EQ(dialog.PinEdit()->echoMode(), QLineEdit::Password);
    // A 12-digit account leaves four characters for stray spaces, so an entry pasted with blanks
    // around it is not cut short before it is cleaned.
    EXPECT_EQ(dialog.AccountEdit()->maxLength(), 16);
    EXPECT_EQ(dialog.PinEdit()->maxLength(), 8);
}

TEST(LogOnDialog, LockedTunnelBoxIsCheckedAndDisabledInPlaceOfHelp)
{
    DialogFixture f;
    f.options.showSaveAccount = true;
    f.options.tunnelOffered = true;
    f.options.tunnelChecked = true;
    f.options.lockTunnel = true;
    CLogOnDialog dialog(nullptr, LogOnAccount{f.account, f.pin, f.save}, f.options);
    dialog.show();
    EXPECT_TRUE(dialog.SaveAccountBox()->isVisible());
    EXPECT_TRUE(dialog.TunnelBox()->isVisible());
    EXPECT_TRUE(dialog.TunnelBox()->isChecked());
    EXPECT_FALSE(dialog.TunnelBox()->isEnabled());
    // Nothing in the options turns help off here. The button is hidden because the offered tunnel
    // box takes its place.
    EXPECT_FALSE(dialog.HelpButton()->isVisible());
    EXPECT_TRUE(dialog.SettingsButton()->isVisible());
    EXPECT_EQ(dialog.AccountEdit()->toolTip().toStdString(), LoadString(4025));
}

// One exec() of the dialog spans three attempts: an account one digit short, one containing a
// letter, then a correct pair. Both refusals must leave the dialog running, since only the last
// attempt may end it with kLogOn.
TEST(LogOnDialog, RefusalsKeepTheDialogOpenOnTheFieldToCorrect)
{
    DialogFixture f;
    CLogOnDialog dialog(nullptr, LogOnAccount{f.account, f.pin, f.save}, f.options);
    std::vector<std::string> messages;
    QLineEdit* focusAfterShortAccount = nullptr;
    auto take = [&](QWidget* modal) {
        messages.push_back(MessageText(modal));
        modal->close();
    };
    // The script expects three modal windows: the dialog, the box for 6602 and the box for 6603.
    // Once a box closes, the dialog is the active modal window again, so the zero timers refill it
    // and click at once, ahead of the script's next 20 ms tick, which could otherwise hand the
    // dialog to a step meant for a box.
    ModalScript script({
        [&](QWidget* d) {
            static_cast<CLogOnDialog*>(d)->AccountEdit()->setText("12345678901");
            static_cast<CLogOnDialog*>(d)->PinEdit()->setText("4321");
            // Queued so that this step returns to the script's timer before the click opens a
            // message box with its own event loop.
            QTimer::singleShot(0, static_cast<CLogOnDialog*>(d)->LogOnButton(), &QPushButton::click);
        },
        [&](QWidget* box) {
            take(box);
            QTimer::singleShot(0, [&] {
                // Read before any field is touched, so it shows where the refusal itself put the
                // focus.
                focusAfterShortAccount = qobject_cast<QLineEdit*>(dialog.focusWidget());
                // Without the spaces this is 12 characters long, so it passes the length check and
                // is refused for the letter, with 6603 instead of 6602.
                dialog.AccountEdit()->setText(" 123456789O12 ");  // a letter O
                dialog.PinEdit()->setText("abcd");
                dialog.LogOnButton()->click();
            });
        },
        [&](QWidget* box) {
            take(box);
            QTimer::singleShot(0, [&] {
                dialog.AccountEdit()->setText("123456789012");
                dialog.PinEdit()->setText("ab12");
                dialog.LogOnButton()->click();
            });
        },
    });
    const int result = dialog.exec();
    EXPECT_EQ(result, CLogOnDialog::kLogOn);
    // Stops the test here on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], LoadString(6602));
    EXPECT_EQ(focusAfterShortAccount, dialog.AccountEdit());
    EXPECT_EQ(messages[1], ReplaceFirstPercent(LoadString(6603), "Pelmora"));
    EXPECT_EQ(f.account, "123456789012");
    EXPECT_EQ(f.pin, "AB12");
}

class LogOnFlowTest : public ::testing::Test {
protected:
    LogOnFlowTest()
    {
        // The start parameters are shared by the whole process, so they are reset before and after
        // each test; the unattended test would otherwise change the flow for those that follow.
        // Stored settings are not reset here, and a test that changes others has to put them back
        // itself.
        StartParams() = StartParameters{};
        // A log-on the flow starts goes nowhere but to a closed loopback port.
        SettingsStore::WriteString("Network", "Web Server", "127.0.0.1:9");
        SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
    }
    ~LogOnFlowTest() override { StartParams() = StartParameters{}; }
};

TEST_F(LogOnFlowTest, RefusedAccountMessageThenRememberedAccountAndCloseForgetsIt)
{
    SettingsStore::WriteInt("Account", "Save", 1);
    SettingsStore::WriteString("Account", "Account", "123456789012");
    CMainWindow window;
    window.show();
    std::string message;
    bool saveShown = false;
    QString accountShown;
    ModalScript script({
        [&](QWidget* box) {
            message = MessageText(box);
            box->close();
        },
        [&](QWidget* d) {
            auto* dialog = static_cast<CLogOnDialog*>(d);
            saveShown = dialog->SaveAccountBox()->isVisible() && dialog->SaveAccountBox()->isChecked();
            accountShown = dialog->AccountEdit()->text();
            // Unticking the box and then closing, without logging on, must be enough to forget the
            // account.
            dialog->SaveAccountBox()->setChecked(false);
            QTimer::singleShot(0, dialog->CloseButton(), &QPushButton::click);
        },
    });
    // Reason 1 puts message 6603 ahead of the dialog, hence the two steps. The call returns only
    // after the dialog has closed, so the steps can safely fill local variables by reference.
    window.RunLogOn(1);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(message, ReplaceFirstPercent(LoadString(6603), "Pelmora"));
    EXPECT_TRUE(saveShown);
    EXPECT_EQ(accountShown, "123456789012");
    // The fallbacks 1 and "x" differ from the expected values, so a missing entry would fail: the
    // flow must really have stored 0 and an empty account.
    EXPECT_EQ(SettingsStore::GetInt("Account", "Save", 1), 0);
    EXPECT_EQ(SettingsStore::GetString("Account", "Account", "x"), "");
    EXPECT_TRUE(window.loggedOff);
}

TEST_F(LogOnFlowTest, LogOnStoresTheChoicesAndTheServiceNotFoundMessageComesFirst)
{
    CMainWindow window;
    window.show();
    std::string message;
    ModalScript script({
        [&](QWidget* box) {
            message = MessageText(box);
            box->close();
        },
        [&](QWidget* d) {
            auto* dialog = static_cast<CLogOnDialog*>(d);
            dialog->AccountEdit()->setText("123456789012");
            dialog->PinEdit()->setText("4321");
            dialog->SaveAccountBox()->setChecked(true);
            QTimer::singleShot(0, dialog->LogOnButton(), &QPushButton::click);
        },
    });
    window.RunLogOn(7);  // any other reason counts as "not found"
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(message, ReplaceFirstPercent(LoadString(6604), "Pelmora"));
    EXPECT_FALSE(window.loggedOff);
    EXPECT_EQ(SettingsStore::GetInt("Account", "Save", 0), 1);
    EXPECT_EQ(SettingsStore::GetString("Account", "Account", ""), "123456789012");
    // The PIN is checked in the window's own settings, where the log-on takes it from the dialog.
    EXPECT_EQ(window.settings.pin, "4321");
}

TEST_F(LogOnFlowTest, PublicTerminalWithSavedAccountShowsItLocked)
{
    // These settings should produce the dialog that PublicTerminalAccountIsShownButLocked builds
    // directly from options: both fields filled but locked, with no save box, settings or help.
    SettingsStore::WriteInt("Configuration", "CyberCafe", 1);
    SettingsStore::WriteInt("Account", "CyberSave", 1);
    SettingsStore::WriteInt("Settings", "PelmoraLinks", 0);
    SettingsStore::WriteString("Account", "Account", "123456789012");
    SettingsStore::WriteProtected("Account", "Number", "4321");
    CMainWindow window;
    window.show();
    bool locked = false, saveHidden = false, settingsHidden = false, helpHidden = false;
    QString account, pin;
    // Reason 0 brings no message first, so the dialog is the only modal window and the script has
    // one step.
    ModalScript script({[&](QWidget* d) {
        auto* dialog = static_cast<CLogOnDialog*>(d);
        locked = !dialog->AccountEdit()->isEnabled() && !dialog->PinEdit()->isEnabled();
        saveHidden = !dialog->SaveAccountBox()->isVisible();
        settingsHidden = !dialog->SettingsButton()->isVisible();
        helpHidden = !dialog->HelpButton()->isVisible();
        account = dialog->AccountEdit()->text();
        pin = dialog->PinEdit()->text();
        // click() does nothing on a disabled button, so the flow moving on also shows that Log On
        // stays usable while both fields are locked.
        QTimer::singleShot(0, dialog->LogOnButton(), &QPushButton::click);
    }});
    window.RunLogOn(0);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(locked);
    EXPECT_TRUE(saveHidden);
    EXPECT_TRUE(settingsHidden);
    EXPECT_TRUE(helpHidden);
    EXPECT_EQ(account, "123456789012");
    EXPECT_EQ(pin, "4321");
    EXPECT_FALSE(window.loggedOff);
    // The saved account stays saved, the PIN remembered.
    EXPECT_EQ(SettingsStore::GetString("Account", "Account", ""), "123456789012");
    EXPECT_EQ(SettingsStore::ReadProtected("Account", "Number"), "4321");
    // Stored settings outlast the window and the fixture, so the public terminal mode is switched
    // off again for the tests that run later in this process.
    SettingsStore::WriteInt("Configuration", "CyberCafe", 0);
    SettingsStore::WriteInt("Account", "CyberSave", 0);
    SettingsStore::WriteInt("Settings", "PelmoraLinks", 1);
}

// Account and PIN both come from the start parameters, so nothing has to be asked. No ModalScript
// is running: a dialog opened here would keep RunLogOn in its exec() with nobody to close it, so
// returning at all is part of the test.
TEST_F(LogOnFlowTest, UnattendedRunWithAccountAndPinShowsNoDialog)
{
    StartParams().unattended = true;
    StartParams().startAccount = "123456789012";
    StartParams().startPin = "4321";
    CMainWindow window;
    window.RunLogOn(0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(window.loggedOff);
    EXPECT_EQ(window.settings.accountNumber, "123456789012");
}

}  // namespace

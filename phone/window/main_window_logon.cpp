// The log-on flow of the main window: where account number and PIN come from (command line,
// remembered values, a public terminal's account), the log-on dialog, what is remembered, and the
// hand-over to the service client's log-on sequence. Runs at creation, after every log-off and
// when the service refused the account or could not be found (WM_SERVICE_STATUS).
#include <QMessageBox>
#include <QMetaObject>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "core/window_placement.h"
#include "numbers/dialing_rules.h"
#include "resources/string_table.h"
#include "service/service_client.h"
#include "service/session_settings.h"
#include "window/logon_dialog.h"
#include "window/main_window.h"
#include "window/status_lamp.h"

namespace {

constexpr uint32_t kAccountRefusedText = 6603;
constexpr uint32_t kServiceNotFoundText = 6604;

std::string ApplicationTitle()
{
    const std::string& title = StartParams().applicationTitle;
    return title.empty() ? LoadApplicationTitle() : title;
}

// A remembered value that is empty (never saved, or unreadable) leaves the command line's.
std::string RememberedOr(std::string remembered, const std::string& given)
{
    return remembered.empty() ? given : remembered;
}

}  // namespace

int64_t CMainWindow::OnServiceStatus(uint64_t wParam, int64_t)
{
    RunLogOn(static_cast<int>(wParam > 2 ? 2 : wParam));
    return 0;
}

void CMainWindow::RunLogOn(int reason)
{
    // One dialog at a time: a report that arrives while it is open changes nothing; a closing
    // window asks for no log-on.
    if (logOnDialog_ || closing_) return;
    // No tunnel component is installed, so there is no tunnel to stop or offer.
    if (reason != 0) {
        const uint32_t text = reason == 1 ? kAccountRefusedText : kServiceNotFoundText;
        QMessageBox::critical(this, QString::fromStdString(ApplicationTitle()),
                              QString::fromStdString(ReplaceFirstPercent(LoadString(text), "Pelmora")));
    }
    if (!settings.pin.empty()) SaveWindowPlacement(*this, "Main");

    StartParameters& start = StartParams();
    settings.accountNumber = start.startAccount;
    settings.pin = start.startPin;
    settings.saveAccount = false;
    bool showSaveAccount = false;
    if (settings.cyberAdmin || settings.cyberCafe) {
        if (settings.cyberSave) {
            settings.accountNumber = RememberedOr(SettingsStore::GetString("Account", "Account", ""), start.startAccount);
            settings.saveAccount = true;
            settings.rememberPin = true;
            settings.pin = RememberedOr(SettingsStore::ReadProtected("Account", "Number"), start.startPin);
        } else {
            settings.saveAccount = false;
            settings.rememberPin = false;
        }
    } else {
        showSaveAccount = true;
        settings.saveAccount = SettingsStore::GetInt("Account", "Save", 0) != 0;
        if (settings.saveAccount)
            settings.accountNumber = RememberedOr(SettingsStore::GetString("Account", "Account", ""), start.startAccount);
        settings.rememberPin = SettingsStore::GetInt("Account", "PFlag", 0) != 0;
        if (settings.rememberPin)
            settings.pin = RememberedOr(SettingsStore::ReadProtected("Account", "Number"), start.startPin);
    }

    if (!start.startNumber.empty()) {
        displayNumber = start.startNumber;
        NormaliseEnteredNumber(displayNumber, settings.internationalPrefix, settings.nationalPrefix);
        start.startNumber.clear();
    } else {
        displayNumber.clear();
    }

    statusIndex = 9;
    registrationState = 0;
    searching = false;
    DrawNumberArea();
    DrawStatusLine();
    DrawBalanceLine();
    Lamp()->SetState(0, 0, 0, 0);

    LogOnDialogOptions options;
    options.showSaveAccount = showSaveAccount;
    options.lockAccount = settings.cyberCafe && settings.cyberSave && !settings.cyberAdmin;
    options.showSettings = !settings.cyberCafe || settings.cyberAdmin;
    options.showHelp = !settings.cyberCafe || settings.serviceLinks;
    options.lockTunnel = SettingsStore::GetInt("Configuration", "LockVPN", 0) != 0;
    options.tunnelChecked = options.lockTunnel || SettingsStore::GetInt("Configuration", "VPN", 1) != 0;

    if (!(start.unattended && !start.startAccount.empty() && !start.startPin.empty())) {
        logOnDialog_ = new CLogOnDialog(this, LogOnAccount{settings.accountNumber, settings.pin, settings.saveAccount},
                                        options);
        const int result = logOnDialog_->exec();
        if (!logOnDialog_) return;  // the window went while the dialog was open
        delete logOnDialog_.data();
        if (result == CLogOnDialog::kClose) {
            if (!settings.saveAccount) {
                SettingsStore::WriteInt("Account", "Save", 0);
                SettingsStore::WriteString("Account", "Account", "");
            }
            if (!settings.rememberPin) SettingsStore::WriteProtected("Account", "Number", "");
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return;
        }
        if (result != CLogOnDialog::kLogOn) return;
        // The keys go back to the phone; without a window manager nobody else would hand them on.
        activateWindow();
        setFocus();
    }

    loggedOff = false;
    SettingsStore::WriteString("Account", "Account", "");
    if (settings.saveAccount) SettingsStore::WriteString("Account", "Account", settings.accountNumber);
    SettingsStore::WriteInt("Account", "Save", settings.saveAccount);
    settings.SaveRememberedPin();
    if (settings.cyberCafe) ClearCallList(callList);
    StartLogOn();
}

void CMainWindow::StartLogOn()
{
    ServiceClient* service = Service();
    if (!service) return;
    service->state.accountNumber.Set(settings.accountNumber);
    service->state.pin.Set(settings.pin);
    service->SetSettings(SnapshotSessionSettings(settings, StartParams()));
    service->StartLogOn();
}

// The main window's service client: the callbacks its sessions report through, the log-on that
// an unattended run makes without the dialog, log-off, and the start of registration once the
// proxy table exists (timer 8).
#include <QDesktopServices>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include "call/rtc_engine.h"
#include "call/unattended_run.h"
#include "core/start_parameters.h"
#include "core/user_log.h"
#include "service/account_token.h"
#include "window/logon_dialog.h"
#include "window/proxy_credentials_prompt.h"
#include "service/service_client.h"
#include "service/service_request.h"
#include "window/main_window.h"
#include "core/window_messages.h"

namespace {

constexpr int kProxyTablePollMs = 100;
constexpr int kMinutesShownMs = 10000;
// A close begun by a signal ends within this time even when the engine's clean-up does not.
constexpr int kSignalCloseLimitMs = 2500;

}  // namespace

void CMainWindow::CreateServiceClient()
{
    ServiceHost host;
    host.postMessage = [this](uint32_t message, uint64_t wParam, int64_t lParam) {
        PostFromWorker(message, wParam, lParam);
    };
    host.runOnWindowThread = [this](std::function<void()> f) { workerCalls_.Post(std::move(f)); };
    // Only the system is asked, never the engine itself: workers call this on their own threads.
    // An engine still loading counts as there: the token is the same whenever the log-on runs.
    host.networkAddresses = [this]() -> std::optional<std::vector<std::string>> {
        if (!enginePresent_) return std::nullopt;
        return RtcEngine::GetAddresses();
    };
    host.openUrl = [this](const std::string& url) {
        workerCalls_.Post([url] { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); });
    };
    host.logOff = [this] { workerCalls_.Post([this] { LogOff(); }); };
    host.searchingChanged = [this] {
        workerCalls_.Post([this] {
            if (!service_) return;
            searching = service_->state.searching.load();
            DrawStatusLine();
        });
    };
    host.proxiesObtained = [this] {
        workerCalls_.Post([this] {
            if (!service_) return;
            serviceActive = service_->state.serviceActive.load();
            StartParams().progress.proxiesObtained = true;
            timers_.SetTimer(kTimerProxyTable, kProxyTablePollMs);
        });
    };
    host.minutesArrived = [this] {
        workerCalls_.Post([this] {
            if (!service_) return;
            minutesText = service_->state.minutesText.Get();
            minutesShown = true;
            DrawNumberArea();
            timers_.SetTimer(kTimerMinutesShown, kMinutesShownMs);
        });
    };
    host.balanceChanged = [this] {
        workerCalls_.Post([this] {
            if (!service_) return;
            balanceText = service_->state.balanceText.Get();
            DrawBalanceLine();
        });
    };
    // The account key's command opens the service's account page (task=UA).
    host.balanceBelowTrigger = [this] {
        workerCalls_.Post([this] {
            SendMessage(WM_COMMAND, MakeWParam(kIdAccount, BN_CLICKED));
            activateWindow();
        });
    };
    host.sessionEnded = [this] {
        workerCalls_.Post([this] {
            if (unattendedLogOffWaiting_) LogOff();
        });
    };
    host.writeCallLog = [](const std::string& account, const std::string& text) {
        WriteUserLog(account, "%s", text.c_str());
    };
    host.cancelPrompts = [] { CancelProxyCredentialsPrompts(); };
    service_ = std::make_unique<ServiceClient>(std::move(host));
    service_->popups.Load();
    InstallProxyCredentialsPrompt(this);
    service_->state.versionString = versionString;
    // The servers the settings name, and the web server in use until a log-on finds one.
    service_->state.webServers.Set(webServers);
    service_->state.current.Set(CurrentServer{currentServer, false, 0});
    service_->state.languageCode = StartParams().languageCode;
    InitTokenKey(service_->state);
}

void CMainWindow::LogOff()
{
    // A closing window has nothing left to log off and must not ask for a new log-on.
    if (closing_ || !service_) return;
    // An unattended run ends with the phone, which would cancel the account session that fetches
    // the call record of its call, and a call-rate session still waiting for its answer (a call
    // refused at once can end before it): the call ends first (its end report starts the account
    // session and logs off again), then the sessions are waited for, as long as a request may take.
    const bool sessionsRunning = service_->state.accountSessionBusy || service_->state.makeCallSessions > 0;
    if (StartParams().unattended && !unattendedLogOffWaited_ && (inCall || sessionsRunning)) {
        if (!unattendedLogOffWaiting_) {
            unattendedLogOffWaiting_ = true;
            if (inCall) HangUp(true);
            QTimer::singleShot(ServiceRequest::Timeouts().total, this, [this] {
                unattendedLogOffWaited_ = true;
                LogOff();
            });
        }
        return;
    }
    unattendedLogOffWaiting_ = false;
    EndServiceSession();
    if (StartParams().unattended) {
        // Posted: callers (the engine's reports) go on using the window after this returns.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    loggedOff = true;
    service_->state.sipProxies.Set({});
    // Never logged on, or already logged off: the same dialog asks for an account; when it is
    // already open it stays the only one.
    RunLogOn(0);
}

void CMainWindow::EndServiceSession()
{
    serviceActive = false;
    service_->state.serviceActive = false;
    service_->state.stopRequested = true;
    if (inCall) HangUp(true);
    timers_.KillTimer(kTimerRegistrationRetry);
    if (rtc_) rtc_->Unregister();
}

void CMainWindow::CloseOnSignal()
{
    if (closing_ || destroyed_) return;
    QTimer::singleShot(kSignalCloseLimitMs, this, [this] {
        if (!destroyed_) DestroyWindow();
    });
    // The log-on dialog closes as its Close button does, and that closes the phone.
    if (logOnDialog_) {
        logOnDialog_->done(CLogOnDialog::kClose);
        return;
    }
    if (service_) EndServiceSession();
    // Posted behind the engine's reports of the hang-up, so the call's end is logged and kept in
    // the call list before the close saves it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainWindow::OnProxyTableTimer()
{
    // A loading engine is waited for: its start runs this timer's work at once.
    if (service_->state.sipProxies.Get().empty() || rtcLoading_) return;
    timers_.KillTimer(kTimerProxyTable);
    RegisterAtProxy();
}

std::vector<SipProxy> CMainWindow::ServiceProxies() const { return service_->state.sipProxies.Get(); }

void CMainWindow::OnRegistered()
{
    ServiceState& state = service_->state;
    StartParams().progress.registered = true;
    BuildAccountToken(state, service_->host());
    service_->SetSettings(SnapshotSessionSettings(settings, StartParams()));
    service_->StartAccountSession(true, false);
    if (StartParams().unattended)
        ApplyUnattended(UnattendedOnRegistered(StartParams().unattendedStep));
    else if (StartParams().autoCall)
        timers_.SetTimer(kTimerAutoCall, 3000);
    state.registeredProxyIndex = state.proxyIndex.load();
    // The pop-up poll starts as timer 12 runs it: a fetch now, the next in two hours.
    if (state.popupsAllowed) OnPopupPollTimer();
}

// Call control in the main window: the SIP engine's start, registration with proxy rotation, the
// engine's reports, the call clock, placing and ending calls, and the unattended run.
#include <cstdio>
#include <cstdlib>

#include "call/call_session.h"
#include "call/provisioning_profile.h"
#include "call/registration.h"
#include "call/rtc_engine.h"
#include "call/rtc_engine_loader.h"
#include "call/unattended_run.h"
#include "core/audio_devices.h"
#include "settings_ui/config_wizard.h"
#include "core/service_settings.h"
#include "core/start_parameters.h"
#include "core/user_log.h"
#include "service/service_client.h"
#include "window/main_window.h"
#include "window/status_lamp.h"
#include "window/volume_slider.h"
#include "core/window_messages.h"
#include "integration/access_interface.h"

namespace {

constexpr int kRetryAfterRefusalMs = 10000;

// The engine's files live below the phone's data folder, never loose in the home folder.
std::string PhoneDataFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return std::string(data) + "/Zephlin";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/Zephlin";
}

UnattendedTimes UnattendedTimesFromStart()
{
    const StartParameters& p = StartParams();
    return {p.ringTime, p.talkTime, p.attemptTime};
}

}  // namespace

void CMainWindow::LoadRtc()
{
    StartLoadingRtcEngine([this] { PostFromWorker(WM_RTC_ENGINE_LOADED, 0, 0); });
}

int64_t CMainWindow::OnRtcEngineLoaded(uint64_t, int64_t)
{
    if (!rtcLoading_) return 0;
    if (!closing_ && !destroyed_) StartRtc();
    rtcLoading_ = false;
    enginePresent_ = rtc_ != nullptr;
    // Registration that waited for the engine goes ahead now (or, without one, ends as it would).
    if (timers_.IsRunning(kTimerProxyTable)) OnProxyTableTimer();
    return 0;
}

void CMainWindow::StartRtc()
{
    // No port-range policy restricts the engine's media ports on this platform.
    auto engine = CreateRtcEngine(
        [this](uint64_t kind, int64_t lParam) { PostFromWorker(WM_RTC_EVENT, kind, lParam); });
    // No engine: the phone stays disconnected.
    if (!engine || engine->Start(PhoneDataFolder()) < 0) return;
    rtc_ = std::move(engine);
    // The sliders set the engine's volumes as they move.
    connect(speakerSlider_, &QAbstractSlider::valueChanged, this,
            [this](int v) { if (rtc_) rtc_->SetVolume(RtcEngine::kSpeaker, v); });
    connect(microphoneSlider_, &QAbstractSlider::valueChanged, this,
            [this](int v) { if (rtc_) rtc_->SetVolume(RtcEngine::kMicrophone, v); });
    char clientName[32];
    std::snprintf(clientName, sizeof clientName, "%d.%s", 460, "500.004");
    rtc_->SetClientName(clientName);
    CountAudioDevices();
    ApplyAudioDevices();
    rtc_->SetVolume(RtcEngine::kSpeaker, speakerSlider_->value());
    rtc_->SetVolume(RtcEngine::kMicrophone, microphoneSlider_->value());
    if (openWizard_) openWizard_->TakeEngine(rtc_.get());
}

int64_t CMainWindow::OnRtcEvent(uint64_t wParam, int64_t lParam)
{
    switch (wParam) {
    case kRtcClientCleanupDone: DestroyWindow(); break;
    case kRtcRegistration: OnRegistrationReport(UnpackRtcRecord(lParam)); break;
    case kRtcSession: OnSessionReport(UnpackRtcRecord(lParam)); break;
    case kRtcClientOther:
        if (lParam == 1) OnAudioDevicesChanged();
        if (lParam == 0 || lParam == 1) ShowVolumes();
        break;
    default: break;
    }
    return 0;
}

void CMainWindow::RegisterAtProxy()
{
    if (!rtc_) return;
    const std::vector<SipProxy> proxies = ServiceProxies();
    if (proxies.empty()) return;
    const size_t index = static_cast<size_t>(service_->state.proxyIndex.load()) % proxies.size();
    const std::string uri = BuildUserUri(settings.accountNumber, settings.pin, ServiceSettings::SipDomain());
    if (rtc_->Register(uri, proxies[index].address, proxies[index].transport) != 0)
        timers_.SetTimer(kTimerRegistrationRetry, kRetryAfterRefusalMs);
}

void CMainWindow::OnRegistrationRetry()
{
    timers_.KillTimer(kTimerRegistrationRetry);
    if (rtc_) rtc_->Unregister();
    RegisterAtProxy();
}

void CMainWindow::OnRegistrationReport(RtcStateRecord report)
{
    timers_.KillTimer(kTimerRegistrationRetry);
    const RegistrationReaction r = ReactToRegistration(report.state);
    if (r.lamp) lamp_->SetState(r.lamp->row, 0, r.lamp->phase0Ms, r.lamp->phase1Ms);
    if (r.displayState) statusIndex = *r.displayState;
    if (r.loggedOff && settings.userLogging) WriteUserLog(settings.accountNumber, "LGO");
    // An unattended run ends when its registration ends by itself.
    if (r.loggedOff && StartParams().unattended && serviceActive) LogOff();
    if (r.registered) {
        OnRegistered();
        if (settings.userLogging) WriteUserLog(settings.accountNumber, "LGI");
    }
    if (r.failed) {
        // A call in progress goes on: its media never went through the registrar. An unattended
        // run logs off when that call ends.
        if (StartParams().unattended && !inCall) LogOff();
        ServiceState& state = service_->state;
        const ProxyRetry retry = NextProxyAfterFailure(static_cast<size_t>(state.proxyIndex.load()),
                                                       static_cast<size_t>(state.registeredProxyIndex.load()),
                                                       ServiceProxies().size());
        state.proxyIndex = static_cast<int>(retry.proxyIndex);
        timers_.SetTimer(kTimerRegistrationRetry, retry.delayMs);
        searching = false;
        state.searching = false;
    }
    registrationState = report.state;
    registrationStatus = report.status;
    DrawStatusLine();
    DrawBalanceLine();
}

void CMainWindow::OnSessionReport(RtcStateRecord report)
{
    const SessionReaction r = ReactToSession(report.state, SipStatusCode(report.status), callTimerRunning);
    if (r.displayState) statusIndex = *r.displayState;
    if (r.incoming) {
        if (access_) access_->CallPlaced();
        TellHandset(2, 1);
    }
    if (settings.userLogging && !r.logEvent.empty()) {
        if (r.logEvent == "RDY")
            WriteUserLog(settings.accountNumber, "RDY");
        else
            WriteUserLog(settings.accountNumber, "%s,%s", r.logEvent.c_str(), dialedNumber.c_str());
    }
    const UnattendedTimes times = UnattendedTimesFromStart();
    if (r.ringing && StartParams().unattended) ApplyUnattended(UnattendedOnRinging(StartParams().unattendedStep, times));
    if (r.connected) {
        callStart = std::chrono::system_clock::now();
        callDuration = std::chrono::seconds(0);
        callTimerRunning = true;
        ScheduleCallClock(std::chrono::system_clock::duration::zero());
        if (StartParams().unattended) ApplyUnattended(UnattendedOnConnected(StartParams().unattendedStep, times));
    }
    if (r.ended) {
        // Every call ends with a balance update; the call record is asked for only when it is logged.
        const bool record = settings.userLogging && r.normalEnd;
        EndOfCall(true, record);
        if (StartParams().unattended && serviceActive) LogOff();
    }
    DrawStatusLine();
}

void CMainWindow::OnUnattendedTimer()
{
    const UnattendedNext next = UnattendedOnTimer(StartParams().unattendedStep);
    ApplyUnattended(next);
    if (next.action != UnattendedAction::PlaceCall) return;
    PlaceCall();
    // A call that could not be placed ends the run instead of leaving it waiting for nothing.
    if (!inCall) {
        LogOff();
        return;
    }
    StartParams().progress.callPlaced = true;
    ApplyUnattended(UnattendedAfterCallPlaced(StartParams().unattendedStep, UnattendedTimesFromStart()));
}

void CMainWindow::ApplyUnattended(const UnattendedNext& next)
{
    if (next.timerMs == 0)
        timers_.KillTimer(kTimerUnattended);
    else if (next.timerMs > 0)
        timers_.SetTimer(kTimerUnattended, next.timerMs);
    if (next.action == UnattendedAction::LogOff) LogOff();
}

bool CMainWindow::StartCallSession()
{
    if (!rtc_) return false;
    const int port = settings.dynamicRtp ? 0 : settings.rtpPort;
    if (rtc_->Call(1, dialedNumber, port) < 0) return false;
    inCall = true;
    muted = false;
    if (access_) access_->CallPlaced();
    TellHandset(1, 1);
    DrawBalanceLine();
    rtc_->Mute(RtcEngine::kMicrophone, false);
    rtc_->Mute(RtcEngine::kSpeaker, false);
    return true;
}

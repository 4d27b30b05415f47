#include "call/rtc_engine_module.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cassert>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <list>
#include <random>
#include <set>
#include <thread>

#include <QTimer>

#include <linphone++/linphone.hh>
#include <linphone/core.h>
#include <mediastreamer2/mediastream.h>
#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/mssndcard.h>

#include "call/crossed_answer.h"
#include "call/device_watch.h"
#include "call/engine_log_filter.h"
#include "call/packet_ticks.h"
#include "call/pulse_streams.h"
#include "call/sound_card_graphs.h"
#include "call/wave_sound.h"
#include "call/provisioning_profile.h"
#include "sip_engine/engine_core.h"

// Exported by liblinphone 5.1 (declared in its private header): the call's media stream.
extern "C" MediaStream* linphone_call_get_stream(LinphoneCall* call, LinphoneStreamType type);
// liblinphone's switch for a core without ZRTP; exported, though only its test headers declare
// it. Weak: a liblinphone without it leaves ZRTP as it is.
extern "C" __attribute__((weak)) void linphone_core_set_zrtp_not_available_simulation(LinphoneCore* core, bool_t off);

namespace fs = std::filesystem;
using linphone::RegistrationState;
using CallState = linphone::Call::State;

namespace {

constexpr int kIteratePeriodMs = 20;
// In a connected call the engine has only the far end's rare requests (a hang-up, answered and
// shown within half a second) and its timers to serve; the audio runs on its own thread. Each
// iteration costs the window thread a wake-up of its own (the call clock's ticks each second are
// another timer's) and the engine's per-call statistics, about 0.02% of a core each a second.
constexpr int kCallPeriodMs = 500;
// Registered and idle, or with a profile waiting for its retry: timers counted in seconds (the
// refresh, keep-alives) and a stray request, declined.
constexpr int kSteadyPeriodMs = 1000;
// With no profile and no call the engine has nothing to do; it sleeps until the next command,
// once what that command started has had this long to finish (a key tone's sound stream).
constexpr auto kSleepAfter = std::chrono::seconds(10);
// How long a shutdown waits for dialogs and registrations to end before the engine stops.
constexpr auto kSettleBeforeStop = std::chrono::milliseconds(2000);
// How long an un-REGISTER waits for calls still ending.
constexpr auto kGoodbyeAfterCallsAtMost = std::chrono::milliseconds(1500);
// How long a cancelled call may take to end (a 487, or a crossed 2xx ACKed and its BYE answered)
// before the phone hears that it ended.
constexpr int kCancelSettleMs = 4000;
constexpr int32_t kMediaAudio = 1;
// Answers to a request are handled within a millisecond for a while after it; then the usual pace.
constexpr int kHurriedPeriodMs = 1;
constexpr auto kHurryFor = std::chrono::milliseconds(400);
constexpr const char* kFolderPrefix = "engine-";
constexpr const char* kSystemCertificates = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kSilenceFile = "silence.wav";

// A second of silence (16-bit mono, 8000 per second). With no capture device the engine takes
// its call's microphone from the play file; silence there keeps RTP flowing, so the far end's
// media time-out does not end the call.
bool WriteSilence(const fs::path& path)
{
    constexpr uint32_t kRate = 8000, kBytes = kRate * 2;
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string wave = "RIFF" + le32(36 + kBytes) + "WAVEfmt " + le32(16);
    wave += std::string{1, 0, 1, 0} + le32(kRate) + le32(kRate * 2) + std::string{2, 0, 16, 0};
    wave += "data" + le32(kBytes) + std::string(kBytes, '\0');
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(wave.data(), 1, wave.size(), f) == wave.size();
    return std::fclose(f) == 0 && ok;
}


// Volumes are the linear scale 0..65535 of the sliders; the engine takes gains in dB.
float GainDb(int volume)
{
    if (volume <= 0) return -100.0f;
    return static_cast<float>(20.0 * std::log10(volume / 65535.0));
}

char DtmfChar(int code)
{
    if (code >= 0 && code <= 9) return static_cast<char>('0' + code);
    if (code == 10) return '*';
    if (code == 11) return '#';
    if (code == 16) return '!';  // flash, RFC 2833 event 16
    return 0;
}

bool IsDottedAddress(const std::string& text)
{
    in_addr ignored{};
    return inet_pton(AF_INET, text.c_str(), &ignored) == 1;
}

// Engine folders of runs that ended without cleaning up (the process is gone) hold an identity.
void RemoveStaleFolders(const fs::path& parent)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFolderPrefix)) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(kFolderPrefix)));
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
}

MediaStream* AudioStreamOf(const std::shared_ptr<linphone::Call>& call)
{
    auto* c = static_cast<LinphoneCall*>(linphone::Object::sharedPtrToCPtr(call));
    return c ? linphone_call_get_stream(c, LinphoneStreamTypeAudio) : nullptr;
}

// The number the phone's offer gives telephone-event at a clock rate, as liblinphone 5.1 numbers
// an offer: codecs keep their numbers, the rest take the free ones from 96 up in list order; then
// one telephone-event per codec clock rate, the first rate's unnumbered, the second's 101 when
// free. -1 when it cannot be told.
int OfferedTelephoneEvent(const std::shared_ptr<linphone::Core>& core, int rate)
{
    constexpr int kFirstDynamic = 96, kConfigured = 101, kLast = 127;
    std::set<int> taken;
    std::vector<int> rates;
    int unnumbered = 0;
    for (const auto& payload : core->getAudioPayloadTypes()) {
        if (!payload->enabled() || !payload->isUsable()) continue;
        if (payload->getNumber() >= 0)
            taken.insert(payload->getNumber());
        else
            ++unnumbered;
        if (std::find(rates.begin(), rates.end(), payload->getClockRate()) == rates.end())
            rates.push_back(payload->getClockRate());
    }
    const bool secondAt101 = rates.size() > 1 && !taken.contains(kConfigured);
    if (secondAt101) taken.insert(kConfigured);
    if (rates.size() > 1 && rates[1] == rate) return secondAt101 ? kConfigured : -1;
    if (rates.empty() || rates[0] != rate) return -1;
    for (int n = kFirstDynamic; n < kLast; ++n) {
        if (taken.contains(n)) continue;
        if (unnumbered-- > 0) continue;  // a codec's
        return n;
    }
    return -1;
}

// The engine sends DTMF with the lowest telephone-event number of the call's RTP profile at the
// codec's rate; when the answer renumbered telephone-event, the profile holds the offer's number
// too (to receive with it), and that one may be lower. RFC 3264 wants the answer's for sending.
void SendTelephoneEventsAsAnswered(const std::shared_ptr<linphone::Call>& call, const std::shared_ptr<linphone::Core>& core)
{
    MediaStream* stream = AudioStreamOf(call);
    RtpSession* rtp = stream ? media_stream_get_rtp_session(stream) : nullptr;
    RtpProfile* profile = rtp ? rtp_session_get_send_profile(rtp) : nullptr;
    if (!profile) return;
    const PayloadType* sending = rtp_profile_get_payload(profile, rtp_session_get_send_payload_type(rtp));
    const int rate = sending ? sending->clock_rate : 8000;
    std::vector<int> numbers;
    for (int n = 0; n < RTP_PROFILE_MAX_PAYLOADS; ++n) {
        const PayloadType* pt = rtp_profile_get_payload(profile, n);
        if (pt && strcasecmp(pt->mime_type, "telephone-event") == 0 && pt->clock_rate == rate) numbers.push_back(n);
    }
    if (numbers.size() != 2) return;  // one number: the answer kept the offer's
    const int offered = OfferedTelephoneEvent(core, rate);
    if (offered == numbers[0])
        rtp_session_set_send_telephone_event_payload_type(rtp, numbers[1]);
    else if (offered == numbers[1])
        rtp_session_set_send_telephone_event_payload_type(rtp, numbers[0]);
}

// The local address the system routes toward the proxy (loopback for a loopback proxy): the SIP
// transport listens there only. Connecting a UDP socket sends nothing. Only a numeric address is
// looked at (a name would be a DNS query on the window thread); "0.0.0.0" otherwise.
std::string LocalAddressToward(const std::string& hostPort)
{
    const std::string host = hostPort.substr(0, hostPort.rfind(':'));
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_port = htons(5060);
    std::string local = "0.0.0.0";
    if (inet_pton(AF_INET, host.c_str(), &proxy.sin_addr) != 1) return local;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self{};
    socklen_t size = sizeof self;
    char text[INET_ADDRSTRLEN];
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&proxy), sizeof proxy) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&self), &size) == 0 &&
        inet_ntop(AF_INET, &self.sin_addr, text, sizeof text))
        local = text;
    if (fd >= 0) close(fd);
    return local;
}

// The SIP instance identifier (+sip.instance) of this installation, kept beside the engine's
// folders, so that a registrar sees a restarted phone as the same one.
std::string InstallationInstance(const fs::path& folder)
{
    const fs::path file = folder / "sip-instance";
    std::string uuid;
    if (std::ifstream in(file); in && std::getline(in, uuid) && uuid.size() == 36) return uuid;
    std::random_device random;
    char text[37];
    const uint32_t a = random(), b = random(), c = random(), d = random();
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%04x%08x", a, b >> 16, b & 0xFFFu,
                  (c >> 16 & 0x3FFFu) | 0x8000u, c & 0xFFFFu, d);
    uuid = text;
    const fs::path partial = folder / "sip-instance.new";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << uuid << "\n";
        if (!out) return uuid;
    }
    std::error_code ec;
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, ec);
    fs::rename(partial, file, ec);
    return uuid;
}

RtcStateRecord RegistrationRecord(RegistrationState state, const std::shared_ptr<linphone::Account>& account)
{
    switch (state) {
    case RegistrationState::None:
    case RegistrationState::Cleared: return {0, 0};
    case RegistrationState::Progress: return {1, 0};
    case RegistrationState::Ok: return {2, 0};
    case RegistrationState::Failed: {
        const auto info = account ? account->getErrorInfo() : nullptr;
        const linphone::Reason reason = info ? info->getReason() : linphone::Reason::IOError;
        const int code = info ? info->getProtocolCode() : 0;
        const uint32_t status = code > 0 ? MakeSipStatus(code) : 0;
        // Transport failures (refused, unanswered, bad certificate) are errors, answers rejections.
        if (reason == linphone::Reason::IOError || reason == linphone::Reason::NoResponse) return {5, status};
        return {3, status};
    }
    }
    return {0, 0};
}

}  // namespace

// RtcEngine on liblinphone's C++ API.
class LinphoneRtcEngine final : public RtcEngine {
public:
    explicit LinphoneRtcEngine(EventPoster post);
    ~LinphoneRtcEngine() override;

    int Start(const std::string& dataFolder) override;
    int PrepareShutdown() override;
    void Release() override;
    int Unregister() override;
    int Call(int type, const std::string& number, int mediaPort) override;
    int HangUp() override;
    int SendDigit(int code) override;
    int SetDevice(int device, const std::string& name) override;
    int SetVolume(int device, int volume) override;
    int GetVolume(int device) const override;
    int Mute(int device, bool muted) override;
    int SetEchoCancel(bool on) override;
    int GetEchoCancel() const override;
    int SetClientName(const std::string& name) override;
    std::vector<SoundDevice> Devices(int device) const override;
    int StartLevelCapture(int number) override;
    void StopLevelCapture() override;
    int LevelCapturePeak() const override;
    int StartTestSound(int number, const std::string& wave) override;
    void StopTestSound() override;
    const std::string& LastProfile() const override;
    void Iterate() override;
    bool Running() const override;

protected:
    int RegisterProfile(const std::optional<std::string>& xml,
                        const std::optional<ProfileContents>& contents) override;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;  // also the engine's listener
};

class LinphoneRtcEngine::Impl final : public linphone::CoreListener {
public:
    explicit Impl(EventPoster post) : post_(std::move(post)) {}

    EventPoster post_;
    std::shared_ptr<linphone::Core> core_;
    fs::path folder_;
    QTimer ticker_;
    std::shared_ptr<linphone::Account> account_;                 // the enabled profile
    std::list<std::shared_ptr<linphone::Account>> retiring_;    // disabled, saying goodbye
    std::list<std::shared_ptr<linphone::Account>> pendingGoodbyes_;  // retiring once calls end
    std::chrono::steady_clock::time_point goodbyeBy_;
    std::shared_ptr<linphone::Call> call_;                       // the current session
    // Made when the profile registers, so that the call key does not wait for them: the call's
    // parameters (the engine copies them per call) and the realm's address, to which each call adds its number.
    std::shared_ptr<linphone::CallParams> callParams_;
    std::shared_ptr<linphone::Address> realmAddress_;
    std::string parsedContact_;  // the registered contact the engine's address cache holds
    RtcStateRecord lastSession_{0, 0};
    std::optional<RtcStateRecord> lastRegistration_;  // the last registration report posted
    std::string profile_;
    int volume_[2] = {65535, 32767};
    bool muted_[2] = {false, false};
    bool shuttingDown_ = false;
    bool stopping_ = false;  // the engine's own stop has begun
    std::unique_ptr<CrossedAnswerWatch> crossedAnswer_;
    std::shared_ptr<linphone::Call> cancelled_;  // the current call, cancelled, until it has ended
    bool cancelledAnswered_ = false;             // its 2xx crossed the CANCEL
    std::chrono::steady_clock::time_point stopBy_;
    bool placing_ = false;
    bool mediaRunning_ = false;  // the current call's audio streams run
    std::chrono::steady_clock::time_point hurryUntil_;
    std::chrono::steady_clock::time_point awakeUntil_;
    std::thread::id owner_ = std::this_thread::get_id();
    std::unique_ptr<SoundDeviceWatch> deviceWatch_;
    LevelCapture levelCapture_;
    TestSound testSound_;

    void CheckThread() const { assert(std::this_thread::get_id() == owner_); }

    void Hurry()
    {
        const auto now = std::chrono::steady_clock::now();
        hurryUntil_ = now + kHurryFor;
        awakeUntil_ = now + kSleepAfter;
        if (ticker_.interval() != kHurriedPeriodMs) ticker_.setInterval(kHurriedPeriodMs);
        if (core_ && !ticker_.isActive()) ticker_.start();
    }

    // Registration or a session under way is served at the usual pace, settled states slower;
    // 0: nothing to serve.
    int UsualPeriod() const
    {
        const bool settling = (account_ && account_->getState() == RegistrationState::Progress) ||
                              (call_ && lastSession_.state != 4) || shuttingDown_ || !retiring_.empty();
        if (settling) return kIteratePeriodMs;
        if (call_) return kCallPeriodMs;
        if (account_ || std::chrono::steady_clock::now() < awakeUntil_) return kSteadyPeriodMs;
        return 0;
    }

    // The engine stops once the calls' dialogs have ended (a BYE answered, a crossed 2xx ACKed and
    // ended) and the profiles have said goodbye, or at the limit: stopping at once would cut both
    // off, and the engine would send its own second un-REGISTER.
    void StopWhenSettled()
    {
        if (!shuttingDown_ || stopping_ || !core_) return;
        const bool settled = !CallsEnding() && retiring_.empty();
        if (!settled && std::chrono::steady_clock::now() < stopBy_) return;
        stopping_ = true;
        crossedAnswer_.reset();  // the engine's stop takes its SIP stack away
        core_->stopAsync();
    }

    // The engine's calls not yet gone, and a cancelled one whose answer is awaited (the engine
    // counts that one as ended already).
    bool CallsEnding() const { return cancelled_ || core_->getCallsNb() > 0; }

    void SayPendingGoodbyes()
    {
        if (pendingGoodbyes_.empty() || !core_) return;
        if (CallsEnding() && std::chrono::steady_clock::now() < goodbyeBy_) return;
        for (const auto& account : pendingGoodbyes_) {
            auto params = account->getParams()->clone();
            params->enableRegister(false);
            account->setParams(params);
        }
        pendingGoodbyes_.clear();
    }

    void Tick()
    {
        if (core_) core_->iterate();
        SayPendingGoodbyes();
        StopWhenSettled();
        if (std::chrono::steady_clock::now() <= hurryUntil_) return;
        const int period = UsualPeriod();
        if (period == 0)
            ticker_.stop();
        else if (ticker_.interval() != period)
            ticker_.setInterval(period);
    }

    void Post(uint64_t kind, RtcStateRecord record)
    {
        // A change of state is often followed by the next message of the exchange.
        Hurry();
        if (post_) post_(kind, PackRtcRecord(record));
    }

    // Every refresh of a registration is reported as Ok again: only a change is the phone's news.
    void PostRegistration(RtcStateRecord record)
    {
        if (lastRegistration_ && lastRegistration_->state == record.state && lastRegistration_->status == record.status)
            return;
        lastRegistration_ = record;
        Post(kRtcRegistration, record);
    }

    void onGlobalStateChanged(const std::shared_ptr<linphone::Core>&, linphone::GlobalState state,
                              const std::string&) override
    {
        if (state == linphone::GlobalState::Off && shuttingDown_) {
            ticker_.stop();
            if (post_) post_(kRtcClientCleanupDone, 0);
        }
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core>&,
                                           const std::shared_ptr<linphone::Account>& account,
                                           RegistrationState state, const std::string&) override
    {
        if (account == account_) {
            PostRegistration(RegistrationRecord(state, account));
            if (state == RegistrationState::Ok) ParseCallAddresses(*account);
            return;
        }
        const auto it = std::find(retiring_.begin(), retiring_.end(), account);
        if (it == retiring_.end()) return;
        if (state == RegistrationState::Ok || state == RegistrationState::Progress) return;
        // Its goodbye is over; it is the phone's news only while no new profile has taken over.
        if (!account_) PostRegistration(RegistrationRecord(state, account));
        retiring_.erase(it);
        if (core_) core_->removeAccount(account);
    }

    void onAudioDevicesListUpdated(const std::shared_ptr<linphone::Core>&) override
    {
        if (post_) post_(kRtcClientOther, 1);
    }

    void onCallStateChanged(const std::shared_ptr<linphone::Core>&, const std::shared_ptr<linphone::Call>& call,
                            CallState state, const std::string&) override
    {
        if (state == CallState::IncomingReceived) {
            OnIncoming(call);
            return;
        }
        // The first reports of an outgoing call come while Call is still placing it.
        if (!call_ && placing_ && call->getDir() == linphone::Call::Dir::Outgoing) call_ = call;
        if (call && call == cancelled_) {
            // Its end was asked for; it is over when the engine releases it.
            if (state == CallState::Released) FinishCancelled();
            return;
        }
        if (call != call_) return;
        RtcStateRecord record;
        switch (state) {
        case CallState::OutgoingInit:
        case CallState::OutgoingProgress: record = {3, 0}; break;
        case CallState::OutgoingRinging: record = {3, MakeSipStatus(180)}; break;
        case CallState::OutgoingEarlyMedia: record = {3, MakeSipStatus(183)}; break;
        case CallState::Connected: record = {4, 0}; ApplyCallAudio(); break;
        case CallState::StreamsRunning:
            record = {4, 0};
            ApplyCallAudio();
            ApplyEchoCancellation();
            TickOncePerPacket(AudioStreamOf(call));
            if (!mediaRunning_) {
                mediaRunning_ = true;
                Post(kRtcMedia, {kMediaAudio, 1});
            }
            break;
        case CallState::Error: {
            const auto info = call->getErrorInfo();
            const int code = info ? info->getProtocolCode() : 0;
            record = {5, code > 0 ? MakeSipStatus(code) : 0};
            break;
        }
        case CallState::End: record = {5, 0}; break;
        default: return;
        }
        // Streams starting after the answer, or restarting, are no news.
        if (record.state == lastSession_.state && record.status == lastSession_.status) return;
        lastSession_ = record;
        if (record.state == 5) {
            call_.reset();
            if (mediaRunning_) Post(kRtcMedia, {kMediaAudio, 0});
            mediaRunning_ = false;
        }
        Post(kRtcSession, record);
        const int sip = SipStatusCode(record.status);
        // The engine reports early media before it starts its streams: the tone goes out once
        // they run, numbered as the answer says.
        if (record.state == 3 && (sip == 180 || sip == 183)) QTimer::singleShot(0, &ticker_, [this] { SendDigit(16); });
        if (record.state == 5) lastSession_ = {0, 0};
    }

    // A call hung up before it was answered ends with a CANCEL; the far end's 2xx may cross it.
    void Cancel()
    {
        cancelled_ = call_;
        cancelledAnswered_ = false;
        if (crossedAnswer_) crossedAnswer_->Expect(call_->getCallLog()->getCallId());
        QTimer::singleShot(kCancelSettleMs, &ticker_, [this, call = cancelled_] {
            if (cancelled_ == call) FinishCancelled();
        });
    }

    // The phone hears what happened: answered (a crossed 2xx) and ended, or ended.
    void FinishCancelled()
    {
        const bool answered = cancelledAnswered_;
        cancelled_.reset();
        cancelledAnswered_ = false;
        if (crossedAnswer_) crossedAnswer_->Expect({});
        call_.reset();
        lastSession_ = {0, 0};
        if (mediaRunning_) Post(kRtcMedia, {kMediaAudio, 0});
        mediaRunning_ = false;
        if (answered) Post(kRtcSession, {4, 0});
        Post(kRtcSession, {5, 0});
    }

    void OnIncoming(const std::shared_ptr<linphone::Call>& call)
    {
        // Taken as current only while registered and idle; the phone never answers it.
        if (!account_ || account_->getState() != RegistrationState::Ok || call_ || shuttingDown_) {
            call->decline(linphone::Reason::Busy);
            return;
        }
        call_ = call;
        lastSession_ = {1, 0};
        Post(kRtcSession, lastSession_);
    }

    // Listens on the profile's transport, at the local address toward its proxy. A live call keeps
    // the transports (and ports) its dialog uses: its in-dialog requests go out through them, and
    // a new registration elsewhere only adds its own.
    void ListenFor(const std::string& transport, const std::string& proxy)
    {
        auto used = core_->getTransportsUsed();
        const bool live = call_ != nullptr;
        auto port = [&](const std::string& name, int inUse) {
            if (name == transport) return inUse > 0 ? inUse : -1;
            return live && inUse > 0 ? inUse : 0;
        };
        auto wanted = linphone::Factory::get()->createTransports();
        wanted->setUdpPort(port("udp", used->getUdpPort()));
        wanted->setTcpPort(port("tcp", used->getTcpPort()));
        wanted->setTlsPort(port("tls", used->getTlsPort()));
        wanted->setDtlsPort(0);
        const bool same = wanted->getUdpPort() == used->getUdpPort() && wanted->getTcpPort() == used->getTcpPort() &&
                          wanted->getTlsPort() == used->getTlsPort();
        auto config = core_->getConfig();
        const std::string address = live ? config->getString("sip", "bind_address", "0.0.0.0") : LocalAddressToward(proxy);
        if (same && address == config->getString("sip", "bind_address", "")) return;
        config->setString("sip", "bind_address", address);
        // The engine listens anew only when the ports change; a new address needs that too.
        if (same) {
            auto none = linphone::Factory::get()->createTransports();
            none->setUdpPort(0);
            none->setTcpPort(0);
            none->setTlsPort(0);
            none->setDtlsPort(0);
            core_->setTransports(none);
        }
        core_->setTransports(wanted);
    }

    // A call's parameters and the realm's address, parsed once per profile rather than per call.
    void PrepareCalls(const std::string& realm)
    {
        callParams_ = core_->createCallParams(nullptr);
        callParams_->enableVideo(false);
        realmAddress_ = linphone::Factory::get()->createAddress("sip:" + realm);
    }

    // The engine hands the addresses of a call on as text and keeps what it parsed by that text;
    // on a call's first use the identity and the registered contact are parsed, about a sixth of
    // the call command's work. Parsed here when the registrar has answered (again only when the
    // contact changed), the call key finds them made. Nothing is sent.
    void ParseCallAddresses(linphone::Account& account)
    {
        const auto contact = account.getContactAddress();
        const auto identity = account.getParams()->getIdentityAddress();
        if (!contact || !identity) return;
        std::string text = contact->asString();
        if (text == parsedContact_) return;
        const auto& factory = linphone::Factory::get();
        factory->createAddress(text);
        factory->createAddress(identity->asString());
        parsedContact_ = std::move(text);
    }

    void ApplyCallAudio()
    {
        if (!call_) return;
        call_->setMicrophoneMuted(muted_[kMicrophone]);
        call_->setSpeakerMuted(muted_[kSpeaker]);
    }

    // The call cancels echo as the user chose, unless its speaker is worn (headphones, a headset,
    // a handset): nothing it plays reaches the microphone through the air, and the canceller is
    // about a fifth of the call's media thread. The choice stays the user's for the next call.
    void ApplyEchoCancellation()
    {
        if (!call_ || !core_) return;
        const auto* audio = reinterpret_cast<const AudioStream*>(AudioStreamOf(call_));
        const bool worn = audio && PlaysIntoWornDevice(audio->soundwrite);
        const bool wanted = core_->echoCancellationEnabled() && !worn;
        if (call_->echoCancellationEnabled() != wanted) call_->enableEchoCancellation(wanted);
    }

    int SendDigit(int code)
    {
        const char c = DtmfChar(code);
        if (!c || !core_) return -1;
        if (call_) {
            const CallState s = call_->getState();
            const bool media = s == CallState::OutgoingEarlyMedia || s == CallState::Connected ||
                               s == CallState::StreamsRunning;
            if (!media) return -1;
            SendTelephoneEventsAsAnswered(call_, core_);
            return call_->sendDtmf(c) == 0 ? 0 : -1;
        }
        if (c == '!') return -1;
        core_->playDtmf(c, 100);
        return 0;
    }

    MSFactory* MediaFactory() const { return core_ ? linphone_core_get_ms_factory(core_->cPtr()) : nullptr; }

    // The media library's sound card behind an engine device.
    MSSndCard* CardOf(const linphone::AudioDevice& d) const
    {
        if (!MediaFactory()) return nullptr;
        MSSndCardManager* manager = ms_factory_get_snd_card_manager(MediaFactory());
        for (const bctbx_list_t* it = ms_snd_card_manager_get_list(manager); it; it = it->next) {
            auto* card = static_cast<MSSndCard*>(it->data);
            if (d.getDriverName() == ms_snd_card_get_driver_type(card) && d.getDeviceName() == ms_snd_card_get_name(card))
                return card;
        }
        return nullptr;
    }

    // The devices of one direction, in the order the device numbers count. What a device can do
    // is asked of its sound card: the engine leaves a device's capabilities unset (garbage) when
    // its card can do neither.
    std::vector<std::shared_ptr<linphone::AudioDevice>> DevicesOf(int device) const
    {
        std::vector<std::shared_ptr<linphone::AudioDevice>> list;
        if (!core_) return list;
        const unsigned wanted = device == kMicrophone ? MS_SND_CARD_CAP_CAPTURE : MS_SND_CARD_CAP_PLAYBACK;
        for (const auto& d : core_->getExtendedAudioDevices()) {
            const MSSndCard* card = CardOf(*d);
            if (card && (ms_snd_card_get_capabilities(card) & wanted)) list.push_back(d);
        }
        return list;
    }

    std::shared_ptr<linphone::AudioDevice> FindDevice(int device, const std::string& name) const
    {
        const auto list = DevicesOf(device);
        for (const auto& d : list)
            if (d->getId() == name) return d;
        for (const auto& d : list)
            if (d->getDeviceName() == name) return d;
        return (name.empty() || name == "0") && !list.empty() ? list.front() : nullptr;
    }

    // The sound card behind device number `number` of one direction.
    MSSndCard* CardOf(int device, int number) const
    {
        const auto list = DevicesOf(device);
        if (number < 0 || static_cast<size_t>(number) >= list.size()) return nullptr;
        return CardOf(*list[static_cast<size_t>(number)]);
    }

    // Devices came or went: the engine lists them again and reports the change (client event 1).
    void ReloadDevices()
    {
        if (!core_ || shuttingDown_) return;
        core_->reloadSoundDevices();
    }
};

LinphoneRtcEngine::LinphoneRtcEngine(EventPoster post) : impl_(std::make_shared<Impl>(std::move(post)))
{
    impl_->ticker_.setTimerType(Qt::PreciseTimer);
    impl_->ticker_.setInterval(kIteratePeriodMs);
    QObject::connect(&impl_->ticker_, &QTimer::timeout, [impl = impl_.get()] { impl->Tick(); });
}

LinphoneRtcEngine::~LinphoneRtcEngine() { Release(); }

int LinphoneRtcEngine::Start(const std::string& dataFolder)
{
    Impl& d = *impl_;
    d.CheckThread();
    if (d.core_) return -1;
    const fs::path parent(dataFolder);
    std::error_code ec;
    fs::create_directories(parent, ec);
    RemoveStaleFolders(parent);
    d.folder_ = parent / (kFolderPrefix + std::to_string(getpid()));

    InstallEngineLogFilter();
    UsePhonePulseStreams();
    sip_engine::CoreSetup setup;
    setup.folder = d.folder_.string();
    setup.configInMemory = true;
    const std::string instance = InstallationInstance(parent);
    setup.configure = [instance](const std::shared_ptr<linphone::Config>& config) {
        config->setString("misc", "uuid", instance);
        // No call-log, friends or message database: they would keep the identity.
        config->setString("storage", "uri", "null");
        config->setString("storage", "call_logs_db_uri", "null");
        config->setString("storage", "friends_db_uri", "null");
        config->setString("storage", "zrtp_secrets_db_uri", "null");
        // No listening port until a profile names its transport (the default is 5060).
        config->setInt("sip", "sip_port", 0);
        config->setInt("sip", "sip_tcp_port", 0);
        config->setInt("sip", "sip_tls_port", 0);
        config->setInt("misc", "max_calls", 1);
        config->setInt("sip", "ping_with_options", 0);
        config->setInt("sound", "echocancellation", 1);
        // The echo canceller's frames: 16 ms at 8000 Hz instead of 8, so its filter covers the same
        // 250 ms tail (the sound server's buffers and the room) with half the blocks, for about a
        // third less of its time.
        config->setInt("sound", "ec_framesize", 128);
    };
    std::string error;
    d.core_ = sip_engine::CreatePrivateCore(setup, &error);
    if (!d.core_) return -1;
    d.core_->addListener(impl_);
    // The service's calls are not encrypted, yet with ZRTP built in every call would make a ZRTP
    // context (keys included) it never uses: a quarter of placing a call.
    if (linphone_core_set_zrtp_not_available_simulation)
        linphone_core_set_zrtp_not_available_simulation(d.core_->cPtr(), TRUE);
    d.core_->enableIpv6(false);
    d.core_->enableDnsSrv(false);
    d.core_->setCallLogsDatabasePath("");
    d.core_->verifyServerCertificates(true);
    d.core_->verifyServerCn(true);
    if (fs::exists(kSystemCertificates)) d.core_->setRootCa(kSystemCertificates);
    // No transport until a profile names one: nothing listens on 5060 by accident.
    auto transports = linphone::Factory::get()->createTransports();
    transports->setUdpPort(0);
    transports->setTcpPort(0);
    transports->setTlsPort(0);
    transports->setDtlsPort(0);
    d.core_->setTransports(transports);
    d.core_->setUserAgent("Vellicor", "4.60");
    if (d.core_->start() != 0) {
        d.core_->removeListener(impl_);
        d.core_.reset();
        fs::remove_all(d.folder_, ec);
        return -1;
    }
    // Media and DTMF settings count only on a started core.
    d.core_->setUseRfc2833ForDtmf(true);
    d.core_->setUseInfoForDtmf(false);
    d.core_->setRing("");
    d.core_->setRingback("");
    d.core_->enableVideoCapture(false);
    d.core_->enableVideoDisplay(false);
    d.core_->setAudioPort(-1);
    d.core_->enableEchoCancellation(true);
    // The service's gateways speak G.711, so it comes first; G.722 next for far ends that take only
    // that (where the engine has it); Opus costs several times the CPU.
    const std::vector<std::string> first = {"PCMU", "PCMA", "G722"};
    std::list<std::shared_ptr<linphone::PayloadType>> order, rest;
    for (const std::string& mime : first) {
        for (const auto& payload : d.core_->getAudioPayloadTypes()) {
            if (payload->getMimeType() != mime || !payload->isUsable()) continue;
            payload->enable(true);
            order.push_back(payload);
        }
    }
    for (const auto& payload : d.core_->getAudioPayloadTypes())
        if (std::find(first.begin(), first.end(), payload->getMimeType()) == first.end()) rest.push_back(payload);
    order.splice(order.end(), rest);
    d.core_->setAudioPayloadTypes(order);
    // Tests without a sound card give the engine files to speak and to hear.
    if (const char* mic = std::getenv("PELMORA_TEST_MICROPHONE_FILE"); mic && *mic) {
        const char* speaker = std::getenv("PELMORA_TEST_SPEAKER_FILE");
        d.core_->setUseFiles(true);
        d.core_->setPlayFile(mic);
        d.core_->setRecordFile(speaker ? speaker : "");
    } else if (WriteSilence(d.folder_ / kSilenceFile)) {
        d.core_->setPlayFile((d.folder_ / kSilenceFile).string());
    }
    d.deviceWatch_ = std::make_unique<SoundDeviceWatch>([impl = impl_.get()] { impl->ReloadDevices(); });
    d.crossedAnswer_ = CrossedAnswerWatch::Install(d.core_, [impl = impl_.get()] { impl->cancelledAnswered_ = true; });
    d.core_->setNetworkReachable(true);
    d.Hurry();
    return 0;
}

int LinphoneRtcEngine::PrepareShutdown()
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.core_ || d.shuttingDown_) return -1;
    d.shuttingDown_ = true;
    d.levelCapture_.Stop();
    d.testSound_.Stop();
    d.core_->terminateAllCalls();
    d.call_.reset();
    d.stopBy_ = std::chrono::steady_clock::now() + kSettleBeforeStop;
    Iterate();
    d.StopWhenSettled();
    return 0;
}

void LinphoneRtcEngine::Release()
{
    Impl& d = *impl_;
    d.ticker_.stop();
    d.levelCapture_.Stop();
    d.testSound_.Stop();
    d.deviceWatch_.reset();
    d.crossedAnswer_.reset();
    d.cancelled_.reset();
    if (d.core_) {
        if (d.core_->getGlobalState() != linphone::GlobalState::Off) {
            d.shuttingDown_ = true;
            d.core_->stop();
        }
        d.core_->removeListener(impl_);
        d.call_.reset();
        d.account_.reset();
        d.retiring_.clear();
        d.pendingGoodbyes_.clear();
        d.core_.reset();
    }
    SetEngineLogSecrets({});
    if (!d.folder_.empty()) {
        std::error_code ec;
        fs::remove_all(d.folder_, ec);
        d.folder_.clear();
    }
}

int LinphoneRtcEngine::RegisterProfile(const std::optional<std::string>& xml,
                                       const std::optional<ProfileContents>& profile)
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.core_ || d.shuttingDown_) return -1;
    if (d.account_) return 1;
    if (!xml) return -1;
    d.profile_ = *xml;
    if (!profile) return -1;

    auto factory = linphone::Factory::get();
    std::string lowerTransport = profile->fields.transport;
    std::transform(lowerTransport.begin(), lowerTransport.end(), lowerTransport.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowerTransport != "udp" && lowerTransport != "tcp" && lowerTransport != "tls") return -1;
    auto identity = factory->createAddress(profile->fields.uri);
    auto server = factory->createAddress("sip:" + profile->fields.address + ";transport=" + lowerTransport);
    // The user part must come through whole: a PIN must not be able to add URI parameters.
    const std::string user = profile->fields.uri.substr(4, profile->fields.uri.find('@') - 4);
    if (!identity || !server || identity->getUsername() != user || identity->getDomain() != profile->realm)
        return -1;
    if (!profile->fields.name.empty()) identity->setDisplayName(profile->fields.name);

    d.ListenFor(lowerTransport, profile->fields.address);

    SetEngineLogSecrets({user, profile->fields.password});
    d.core_->clearAllAuthInfo();
    // The digest user is the profile's account; the identity carries the card.
    d.core_->addAuthInfo(factory->createAuthInfo(identity->getUsername(), profile->fields.account,
                                                 profile->fields.password, "", profile->realm, profile->realm));
    auto params = d.core_->createAccountParams();
    params->setIdentityAddress(identity);
    params->setServerAddress(server);
    params->enableOutboundProxy(true);
    params->enableRegister(true);
    params->setExpires(600);
    auto account = d.core_->createAccount(params);
    if (!account || d.core_->addAccount(account) != 0) return -1;
    d.core_->setDefaultAccount(account);
    d.account_ = account;
    d.PrepareCalls(profile->realm);
    Iterate();
    return 0;
}

int LinphoneRtcEngine::Unregister()
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.core_ || !d.account_) return -1;
    auto account = std::move(d.account_);
    d.account_.reset();
    const RegistrationState state = account->getState();
    if (state == RegistrationState::Ok) {
        // The engine has no "unregistering" state of its own; the phone's lamp goes off now.
        d.PostRegistration({4, 0});
        d.retiring_.push_back(account);
        // A call still ending (its BYE, a crossed answer) goes first: the goodbye waits for it.
        d.pendingGoodbyes_.push_back(account);
        d.goodbyeBy_ = std::chrono::steady_clock::now() + kGoodbyeAfterCallsAtMost;
        d.SayPendingGoodbyes();
    } else if (state == RegistrationState::Progress) {
        // Disabling a registration still under way crashes the engine; removing it is safe.
        d.PostRegistration({4, 0});
        d.PostRegistration({0, 0});
        d.core_->removeAccount(account);
    } else {
        d.core_->removeAccount(account);
    }
    Iterate();
    return 0;
}

int LinphoneRtcEngine::Call(int type, const std::string& number, int mediaPort)
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.core_ || d.shuttingDown_ || !d.account_ || d.call_ || type != 1 || number.empty()) return -1;
    const bool dotted = IsDottedAddress(number);
    const bool plusDigits = number.size() > 1 && number[0] == '+' &&
                            std::all_of(number.begin() + 1, number.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!dotted && !plusDigits) return -1;
    std::shared_ptr<linphone::Address> address;
    if (dotted) {
        address = linphone::Factory::get()->createAddress("sip:" + number);
    } else if (d.realmAddress_) {
        address = d.realmAddress_->clone();
        if (address->setUsername(number) != 0) address.reset();
    }
    if (!address || !d.callParams_) return -1;
    d.core_->setAudioPort(mediaPort > 0 ? mediaPort : -1);
    d.lastSession_ = {0, 0};
    d.placing_ = true;
    auto call = d.core_->inviteAddressWithParams(address, d.callParams_);
    d.placing_ = false;
    if (!call) {
        d.call_.reset();
        return -1;
    }
    d.call_ = call;
    d.ApplyCallAudio();
    Iterate();
    return 0;
}

int LinphoneRtcEngine::HangUp()
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.call_ || d.call_ == d.cancelled_) return -1;
    const CallState state = d.call_->getState();
    if (state == CallState::OutgoingProgress || state == CallState::OutgoingRinging ||
        state == CallState::OutgoingEarlyMedia)
        d.Cancel();
    const int result = d.call_->terminate() == 0 ? 0 : -1;
    Iterate();
    return result;
}

int LinphoneRtcEngine::SendDigit(int code)
{
    impl_->CheckThread();
    const int result = impl_->SendDigit(code);
    // In a call the digit goes out at once; otherwise the engine stays awake to end the tone.
    if (impl_->call_) Iterate();
    else if (impl_->core_) impl_->Hurry();
    return result;
}

int LinphoneRtcEngine::SetDevice(int device, const std::string& name)
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.core_ || (device != kSpeaker && device != kMicrophone)) return -1;
    const auto chosen = d.FindDevice(device, name);
    if (!chosen) return -1;
    if (device == kMicrophone) {
        d.core_->setDefaultInputAudioDevice(chosen);
        if (d.call_) d.call_->setInputAudioDevice(chosen);
    } else {
        d.core_->setDefaultOutputAudioDevice(chosen);
        if (d.call_) d.call_->setOutputAudioDevice(chosen);
        d.ApplyEchoCancellation();  // the new speaker may be worn, or no longer
    }
    return 0;
}

int LinphoneRtcEngine::SetVolume(int device, int volume)
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.core_ || (device != kSpeaker && device != kMicrophone)) return -1;
    volume = std::clamp(volume, 0, 65535);
    d.volume_[device] = volume;
    if (device == kMicrophone)
        d.core_->setMicGainDb(GainDb(volume));
    else
        d.core_->setPlaybackGainDb(GainDb(volume));
    return 0;
}

int LinphoneRtcEngine::GetVolume(int device) const
{
    if (device != kSpeaker && device != kMicrophone) return -1;
    return impl_->volume_[device];
}

int LinphoneRtcEngine::Mute(int device, bool muted)
{
    Impl& d = *impl_;
    d.CheckThread();
    if (!d.core_ || (device != kSpeaker && device != kMicrophone)) return -1;
    d.muted_[device] = muted;
    if (device == kMicrophone) d.core_->enableMic(!muted);
    d.ApplyCallAudio();
    return 0;
}

int LinphoneRtcEngine::SetEchoCancel(bool on)
{
    if (!impl_->core_) return -1;
    impl_->core_->enableEchoCancellation(on);
    impl_->ApplyEchoCancellation();
    return 0;
}

int LinphoneRtcEngine::GetEchoCancel() const
{
    if (!impl_->core_) return -1;
    return impl_->core_->echoCancellationEnabled() ? 1 : 0;
}

int LinphoneRtcEngine::SetClientName(const std::string& name)
{
    if (!impl_->core_ || name.empty()) return -1;
    impl_->core_->setUserAgent("Vellicor", name);
    return 0;
}

std::vector<RtcEngine::SoundDevice> LinphoneRtcEngine::Devices(int device) const
{
    std::vector<SoundDevice> devices;
    for (const auto& d : impl_->DevicesOf(device)) devices.push_back({d->getId(), d->getDeviceName(), d->getDriverName()});
    return devices;
}

int LinphoneRtcEngine::StartLevelCapture(int number)
{
    Impl& d = *impl_;
    d.CheckThread();
    return d.levelCapture_.Start(d.MediaFactory(), d.CardOf(kMicrophone, number)) ? 0 : -1;
}

void LinphoneRtcEngine::StopLevelCapture()
{
    impl_->CheckThread();
    impl_->levelCapture_.Stop();
}

int LinphoneRtcEngine::LevelCapturePeak() const { return impl_->levelCapture_.Peak(); }

int LinphoneRtcEngine::StartTestSound(int number, const std::string& wave)
{
    Impl& d = *impl_;
    d.CheckThread();
    d.testSound_.Stop();
    std::optional<PcmSound> sound = ParseWave(wave);
    if (!sound) return -1;
    return d.testSound_.Start(d.MediaFactory(), d.CardOf(kSpeaker, number), std::move(*sound)) ? 0 : -1;
}

void LinphoneRtcEngine::StopTestSound()
{
    impl_->CheckThread();
    impl_->testSound_.Stop();
}

const std::string& LinphoneRtcEngine::LastProfile() const { return impl_->profile_; }

void LinphoneRtcEngine::Iterate()
{
    if (!impl_->core_) return;
    impl_->core_->iterate();
    impl_->Hurry();
}

bool LinphoneRtcEngine::Running() const
{
    return impl_->core_ && impl_->core_->getGlobalState() == linphone::GlobalState::On && !impl_->shuttingDown_;
}

RtcEngine* PelmoraCreateRtcEngine(RtcEngine::EventPoster post) { return new LinphoneRtcEngine(std::move(post)); }

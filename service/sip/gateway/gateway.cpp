#include "gateway.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine_log.h"
#include "sip_engine/engine_core.h"
#include "web/account_db.h"

namespace gateway {

namespace fs = std::filesystem;

namespace {

// The header the proxy adds with the dialled number of the request URI (To may say otherwise).
constexpr const char* kDialledHeader = "X-Dialled-Number";

// Codecs in the order offered and accepted; PCMU first, as the phone prefers it.
void OrderCodecs(const std::shared_ptr<linphone::Core>& core)
{
    std::list<std::shared_ptr<linphone::PayloadType>> first, rest;
    for (const auto& payload : core->getAudioPayloadTypes()) {
        const std::string mime = payload->getMimeType();
        if (mime == "PCMU" || mime == "PCMA" || mime == "telephone-event") {
            payload->enable(true);
            if (mime == "PCMU")
                first.push_front(payload);
            else
                first.push_back(payload);
        } else {
            rest.push_back(payload);
        }
    }
    first.splice(first.end(), rest);
    core->setAudioPayloadTypes(first);
}

}  // namespace

class Gateway::Listener final : public linphone::CoreListener {
public:
    explicit Listener(Gateway& owner) : owner_(owner) {}
    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core>&,
                                           const std::shared_ptr<linphone::Account>&,
                                           linphone::RegistrationState state, const std::string& message) override
    {
        owner_.OnRegistrationState(state, message);
    }
    void onCallStateChanged(const std::shared_ptr<linphone::Core>&, const std::shared_ptr<linphone::Call>& call,
                            linphone::Call::State state, const std::string&) override
    {
        owner_.OnCallState(call, state);
    }

private:
    Gateway& owner_;
};

std::unique_ptr<Gateway> Gateway::Create(const GatewayOptions& options, std::string* error)
{
    std::string dbError;
    auto db = service::AccountDb::Open(service::AccountDb::PathIn(options.stateDir), &dbError);
    if (!db) {
        if (error) *error = "cannot open the service database: " + dbError;
        return nullptr;
    }
    // One gateway per service: calls an earlier run left marked are over.
    db->ClearCallsInProgress();
    std::unique_ptr<Gateway> gateway(new Gateway(options, std::move(db)));
    if (!gateway->Start(error)) return nullptr;
    return gateway;
}

Gateway::Gateway(const GatewayOptions& options, std::unique_ptr<service::AccountDb> db)
    : options_(options), db_(std::move(db))
{
}

Gateway::~Gateway()
{
    if (!core_) return;
    for (auto& [key, info] : calls_) Charge(info);
    if (!Stopped()) core_->stop();
    core_->removeListener(listener_);
}

bool Gateway::Start(std::string* error)
{
    const fs::path state(options_.stateDir);
    const fs::path own = state / "gateway";
    std::error_code ec;
    fs::create_directories(own, ec);
    fs::create_directories(state / "logs", ec);
    fs::create_directories(state / "recordings", ec);
    LogEngineTo((state / "logs" / "gateway.log").string());

    sip_engine::CoreSetup setup;
    setup.folder = own.string();
    setup.configure = [](const std::shared_ptr<linphone::Config>& config) {
        // One card may call several numbers at once (a test does); the engine refuses that by default.
        config->setInt("sip", "reject_duplicated_calls", 0);
        // The local service is loopback only: SIP and media listen nowhere else.
        config->setString("sip", "bind_address", "127.0.0.1");
        config->setString("rtp", "bind_address", "127.0.0.1");
        config->setInt("sound", "echocancellation", 0);
    };
    core_ = sip_engine::CreatePrivateCore(setup, error);
    if (!core_) return false;
    listener_ = std::make_shared<Listener>(*this);
    core_->addListener(listener_);

    auto factory = linphone::Factory::get();
    // The default is UDP 5060, where a local registrar may already listen: a port of the system's
    // choice. UDP: its Contact is then the port it listens on. Over TCP the engine's Contact is its
    // connection's own port, which a restarted registrar could never reach again: a phone's BYE
    // after the restart would not get through.
    auto transports = factory->createTransports();
    transports->setUdpPort(-1);
    transports->setTcpPort(0);
    transports->setTlsPort(0);
    transports->setDtlsPort(0);
    core_->setTransports(transports);
    core_->enableIpv6(false);
    core_->enableDnsSrv(false);
    core_->setUserAgent("pelmora-gateway", "1.0");

    if (core_->start() != 0) {
        if (error) *error = "cannot start the SIP engine";
        return false;
    }

    // Media settings take effect only on a started core.
    core_->setUseFiles(true);
    core_->setPlayFile(options_.promptFile);
    core_->setRecordFile("");  // calls record through their own parameters
    core_->setRing("");
    core_->setRingback("");
    core_->enableEchoCancellation(false);
    core_->enableVideoCapture(false);
    core_->enableVideoDisplay(false);
    core_->setAudioPort(-1);
    core_->setMaxCalls(64);
    // Calls run side by side: answering one must not put the others on hold.
    core_->setMediaResourceMode(linphone::MediaResourceMode::SharedMediaResources);
    core_->setIncTimeout(600);     // "rings and never answers" means until the caller gives up
    core_->setNortpTimeout(120);   // test callers often send no media at all
    core_->enableAutoSendRinging(false);
    OrderCodecs(core_);
    core_->setNetworkReachable(true);

    auto params = core_->createAccountParams();
    auto identity = factory->createAddress("sip:" + options_.user + "@" + options_.domain);
    auto server = factory->createAddress("sip:" + options_.proxy + ";transport=udp");
    if (!identity || !server) {
        if (error) *error = "bad registrar address or domain";
        return false;
    }
    params->setIdentityAddress(identity);
    params->setServerAddress(server);
    params->enableOutboundProxy(true);
    params->enableRegister(true);
    params->setExpires(3600);
    core_->addAuthInfo(factory->createAuthInfo(options_.user, "", options_.password, "", options_.domain,
                                               options_.domain));
    auto account = core_->createAccount(params);
    core_->addAccount(account);
    core_->setDefaultAccount(account);
    return true;
}

void Gateway::Iterate()
{
    core_->iterate();
    // Actions change call states, and the engine reports those at once: pick the due calls first.
    const auto now = Clock::now();
    auto due = [now](std::optional<Clock::time_point>& at) {
        const bool isDue = at && now >= *at;
        if (isDue) at.reset();
        return isDue;
    };
    std::vector<std::shared_ptr<linphone::Call>> earlyMedia, answer, hangUp;
    for (auto& [key, info] : calls_) {
        if (due(info.earlyMediaAt)) earlyMedia.push_back(info.call);
        if (due(info.answerAt)) answer.push_back(info.call);
        if (due(info.hangUpAt)) hangUp.push_back(info.call);
    }
    auto act = [this](const std::vector<std::shared_ptr<linphone::Call>>& calls, auto action) {
        for (const auto& call : calls) {
            auto it = calls_.find(call.get());
            if (it != calls_.end()) (this->*action)(it->second);
        }
    };
    act(earlyMedia, &Gateway::StartEarlyMedia);
    act(answer, &Gateway::Answer);
    act(hangUp, &Gateway::HangUp);
}

void Gateway::BeginStop()
{
    if (!core_ || stopping_) return;
    stopping_ = true;
    // Hanging up charges the calls; the engine then unregisters and closes its streams.
    core_->terminateAllCalls();
    core_->stopAsync();
}

void Gateway::RegisterAgain()
{
    if (!core_ || stopping_) return;
    registered_ = false;
    if (auto account = core_->getDefaultAccount()) account->refreshRegister();
}

bool Gateway::Stopped() const { return !core_ || core_->getGlobalState() == linphone::GlobalState::Off; }

void Gateway::OnRegistrationState(linphone::RegistrationState state, const std::string&)
{
    if (state != linphone::RegistrationState::Ok || registered_) return;
    registered_ = true;
    if (onRegistered_) onRegistered_();
}

void Gateway::OnCallState(const std::shared_ptr<linphone::Call>& call, linphone::Call::State state)
{
    using State = linphone::Call::State;
    if (state == State::IncomingReceived) {
        OnIncomingCall(call);
        return;
    }
    auto it = calls_.find(call.get());
    if (it == calls_.end()) return;
    CallInfo& info = it->second;
    switch (state) {
    case State::Connected:
        OnConnected(info);
        break;
    case State::StreamsRunning:
        if (!info.recording) {
            info.recording = true;
            call->startRecording();
        }
        break;
    case State::End:
    case State::Error:
        Charge(info);
        break;
    case State::Released:
        Charge(info);
        calls_.erase(it);
        break;
    default:
        break;
    }
}

void Gateway::OnIncomingCall(const std::shared_ptr<linphone::Call>& call)
{
    auto remote = call->getRemoteParams();
    std::optional<std::string> dialled;
    if (remote) dialled = DialledNumber(remote->getCustomHeader(kDialledHeader));
    if (!dialled && call->getToAddress()) dialled = DialledNumber(call->getToAddress()->getUsername());
    if (!dialled) {
        call->decline(linphone::Reason::NotFound);
        return;
    }
    // The proxy consumes the Route header that named it; one that arrives here is the proxy's fault.
    if (remote && !remote->getCustomHeader("Route").empty())
        std::fprintf(stderr, "pelmora-gateway: a call to %s arrived with a Route header\n", dialled->c_str());

    const auto caller = call->getRemoteAddress() ? ParseCaller(call->getRemoteAddress()->getUsername())
                                                  : std::nullopt;
    const auto check = caller ? db_->CheckCard(caller->account, caller->pin) : service::CardCheck::UnknownCard;
    const auto minutes = caller ? db_->MinutesAvailable(caller->account, *dialled) : std::nullopt;
    // Unknown cards, wrong PINs and cards that cannot pay for one minute are refused alike.
    if (check != service::CardCheck::Accepted || !minutes || *minutes <= 0) {
        call->decline(linphone::Reason::Forbidden);
        return;
    }

    CallInfo info;
    info.call = call;
    info.caller = *caller;
    info.dialled = *dialled;
    info.plan = PlanFor(*dialled);
    info.minutesAvailable = *minutes;
    const auto delay = std::chrono::milliseconds(info.plan.delayMs);
    switch (info.plan.answer) {
    case Answer::Busy:
        call->decline(linphone::Reason::Busy);
        return;
    case Answer::NotFound:
        call->decline(linphone::Reason::NotFound);
        return;
    case Answer::AtOnce:
        break;
    case Answer::RingThenAnswer:
        call->notifyRinging();
        info.answerAt = Clock::now() + delay;
        break;
    case Answer::RingForever:
        call->notifyRinging();
        break;
    case Answer::EarlyMediaThenAnswer:
        // From the next iteration: inside this notification the engine would follow the 183
        // with a 180 of its own.
        info.earlyMediaAt = Clock::now();
        info.answerAt = Clock::now() + delay;
        break;
    }
    auto [it, inserted] = calls_.emplace(call.get(), std::move(info));
    if (it->second.plan.answer == Answer::AtOnce) Answer(it->second);
}

std::shared_ptr<linphone::CallParams> Gateway::RecordingParams(CallInfo& info)
{
    // Each call records into its own file (the engine's one record file serves a single call).
    if (info.recordingPath.empty()) info.recordingPath = NextRecordingPath(info.dialled);
    auto params = core_->createCallParams(info.call);
    if (params) params->setRecordFile(info.recordingPath);
    return params;
}

void Gateway::StartEarlyMedia(CallInfo& info)
{
    if (auto params = RecordingParams(info))
        info.call->acceptEarlyMediaWithParams(params);
    else
        info.call->acceptEarlyMedia();
}

void Gateway::HangUp(CallInfo& info) { info.call->terminate(); }

void Gateway::Answer(CallInfo& info)
{
    if (auto params = RecordingParams(info))
        info.call->acceptWithParams(params);
    else
        info.call->accept();
}

void Gateway::OnConnected(CallInfo& info)
{
    if (info.connectedAt) return;
    info.connectedAt = Clock::now();
    info.connectedUnixTime = std::time(nullptr);
    info.inProgressMark = db_->BeginCall(info.caller.account);
    // No call outlasts what the card pays for (and no limit reaches beyond a day).
    info.hangUpAt = *info.connectedAt + std::chrono::minutes(std::min<int64_t>(info.minutesAvailable, 24 * 60));
}

void Gateway::Charge(CallInfo& info)
{
    if (info.charged || !info.connectedAt) return;
    info.charged = true;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - *info.connectedAt).count();
    db_->RecordCall(info.caller.account, info.dialled, info.connectedUnixTime, static_cast<int32_t>(seconds));
    if (info.inProgressMark) db_->EndCall(info.inProgressMark);
}

std::string Gateway::NextRecordingPath(const std::string& dialled)
{
    const std::string name = "call-" + std::to_string(std::time(nullptr)) + "-" +
                             std::to_string(++recordingCounter_) + "-" + dialled.substr(1) + ".wav";
    return (fs::path(options_.stateDir) / "recordings" / name).string();
}

}  // namespace gateway

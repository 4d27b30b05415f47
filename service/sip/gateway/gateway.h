#pragma once
// The answering side of the local calling service: one liblinphone core registered at the
// registrar, answering every call the proxy routes to a telephone number as its number plan says,
// and charging each answered call to the caller's card.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <linphone++/linphone.hh>

#include "number_plan.h"

namespace service {
class AccountDb;
}

namespace gateway {

struct GatewayOptions {
    std::string stateDir;    // database, logs/, recordings/, the engine's own files in gateway/
    std::string proxy;       // host:port of the registrar, reached over TCP
    std::string domain;      // SIP domain and realm
    std::string user;        // the gateway's own SIP user
    std::string password;
    std::string promptFile;  // WAV played into answered calls; silence when empty
};

class Gateway {
public:
    // Starts the engine and sends the registration. Nothing on failure, with the reason in *error.
    static std::unique_ptr<Gateway> Create(const GatewayOptions& options, std::string* error);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    static constexpr std::chrono::milliseconds kIteratePeriod{20};
    // Drives the engine and the answers that wait for their time; call every kIteratePeriod.
    void Iterate();
    // Called the first time the registrar accepts the registration, and again the first time
    // after each RegisterAgain.
    void OnRegistered(std::function<void()> callback) { onRegistered_ = std::move(callback); }
    // Registers anew at once: a registrar that was restarted has forgotten the gateway, and would
    // answer calls to telephone numbers 503 until the registration's hour is up.
    void RegisterAgain();
    // Ends the calls and starts the engine's shutdown (unregistering); keep iterating until
    // Stopped(). Destroying the gateway before then stops the engine at once.
    void BeginStop();
    bool Stopped() const;

private:
    class Listener;
    using Clock = std::chrono::steady_clock;

    struct CallInfo {
        std::shared_ptr<linphone::Call> call;
        Caller caller;
        std::string dialled;
        Plan plan;
        int64_t minutesAvailable = 0;
        std::optional<Clock::time_point> earlyMediaAt;  // pending 183 with media
        std::optional<Clock::time_point> answerAt;      // pending delayed answer
        std::optional<Clock::time_point> connectedAt;
        std::optional<Clock::time_point> hangUpAt;  // when the card's balance runs out
        int64_t connectedUnixTime = 0;
        std::string recordingPath;
        bool recording = false;
        bool charged = false;
        int64_t inProgressMark = 0;  // the database's mark of the connected call, until charged
    };

    Gateway(const GatewayOptions& options, std::unique_ptr<service::AccountDb> db);
    bool Start(std::string* error);
    void OnRegistrationState(linphone::RegistrationState state, const std::string& message);
    void OnCallState(const std::shared_ptr<linphone::Call>& call, linphone::Call::State state);
    void OnIncomingCall(const std::shared_ptr<linphone::Call>& call);
    std::shared_ptr<linphone::CallParams> RecordingParams(CallInfo& info);
    void StartEarlyMedia(CallInfo& info);
    void Answer(CallInfo& info);
    void HangUp(CallInfo& info);
    void OnConnected(CallInfo& info);
    void Charge(CallInfo& info);
    std::string NextRecordingPath(const std::string& dialled);

    GatewayOptions options_;
    std::unique_ptr<service::AccountDb> db_;
    std::shared_ptr<linphone::Core> core_;
    std::shared_ptr<Listener> listener_;
    std::map<const linphone::Call*, CallInfo> calls_;
    std::function<void()> onRegistered_;
    bool registered_ = false;
    bool stopping_ = false;
    unsigned recordingCounter_ = 0;
};

}  // namespace gateway

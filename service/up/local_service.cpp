/*
 * Brings up a SIP registrar, a web server and a gateway on loopback, checks that each answers, and
 * only then points the phone at them. The order follows what each part needs: the SIP port is
 * chosen before the registrar and the web server start, because both are told it, and the gateway
 * starts once the registrar answers. Ports and credentials live in members, so a later restart of
 * the registrar uses the same ones and the other parts need no change. A failed start leaves the
 * parts already running in their members, where Stop finds them.
 */
#include "local_service.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <thread>

#include "kamailio.h"
#include "loopback.h"
#include "phone_settings.h"
#include "prompt.h"
#include "random_text.h"
#include "web/web_server.h"

namespace up {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Names under the reserved .example domain: nothing here can reach a real host by accident.
constexpr const char* kSipDomain = "sip.pelmora.example";
constexpr const char* kProfileAccount = "pelmora";
constexpr const char* kProfileName = "Pelmora";
constexpr const char* kGatewayUser = "gateway";
constexpr int kRegistrarAttempts = 3;
constexpr std::chrono::milliseconds kRegistrarTurn{250};

// Never negative: once the deadline has passed, the result is 0 and a poll returns at once,
// whereas a negative timeout would make it wait forever.
std::chrono::milliseconds Left(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// pelmora-gateway is installed (and built) beside pelmora-service.
std::string SiblingProgram(const std::string& name)
{
    std::error_code ec;
    // The link gives the full path of the running program, so /opt/bin/pelmora-service leads to
    // /opt/bin/pelmora-gateway. If it cannot be read, the bare name is left to be found on PATH.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

bool WritePrivateFile(const std::string& path, const std::string& text, std::string* error)
{
    std::error_code ec;
    // The umask counts only when a file is created. An old file left in place would keep its own
    // mode, so it is removed first.
    fs::remove(path, ec);
    // With 077 the usual 0666 of a new file becomes 0600. The mask belongs to the whole process,
    // so it is put back as soon as the file is open.
    const mode_t previous = umask(077);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    umask(previous);
    out << text;
    // Closing flushes the buffer, so a full disk shows up in the test below and not after success
    // has been reported.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool MakePrivateFolder(const std::string& path, std::string* error)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    // A folder that already exists is no error for create_directories and may have a wider mode,
    // so chmod is applied in either case.
    if (ec || chmod(path.c_str(), 0700) != 0) {
        if (error) *error = "cannot create " + path;
        return false;
    }
    return true;
}

}  // namespace

LocalService::LocalService(std::string stateDir) : stateDir_(std::move(stateDir)) {}

LocalService::~LocalService() { Stop(); }

std::string LocalService::StatePath(const std::string& name) const { return (fs::path(stateDir_) / name).string(); }

bool LocalService::Start(std::chrono::milliseconds timeout, std::string* error)
{
    // One deadline is shared by the waits below: if the registrar takes 4 of 10 seconds, at most 6
    // are left for the gateway and the web server.
    const auto deadline = Clock::now() + timeout;
    if (!MakePrivateFolder(stateDir_, error) || !MakePrivateFolder(StatePath("logs"), error)) return false;

    auto passphrase = RandomText(8);
    auto profilePassword = RandomText(16);
    auto gatewayPassword = RandomText(16);
    if (!passphrase || !profilePassword || !gatewayPassword) {
        if (error) *error = "the system's random source failed";
        return false;
    }
    passphrase_ = *passphrase;
    profilePassword_ = *profilePassword;
    gatewayPassword_ = *gatewayPassword;
    sipDomain_ = kSipDomain;
    profileAccount_ = kProfileAccount;
    gatewayUser_ = kGatewayUser;

    addresses_.host = kLoopback;
    // Kamailio is told its port, which another program may take before Kamailio binds it: it then
    // ends at once and starts again on another. The web server binds ports of its own choosing.
    for (int attempt = 1;; ++attempt) {
        // Set before the two starts below, which both read it; each attempt picks a new port.
        addresses_.sipPort = FreeLoopbackPort(kLoopback, true);
        if (!addresses_.sipPort) {
            if (error) *error = "no free loopback ports";
            return false;
        }
        // Kamailio takes a while to load its modules; the other parts start meanwhile.
        if (!StartKamailio(error) || !StartWebServer(error)) return false;
        // Made in the first round only, as the file does not depend on the port. A failure is
        // printed and the start goes on.
        if (attempt == 1) {
            std::string promptError;
            if (!EnsurePrompt(StatePath("prompt.wav"), StatePath("logs/prompt.log"), &promptError))
                std::fprintf(stderr, "pelmora-service: no spoken prompt, calls get silence: %s\n", promptError.c_str());
        }
        const RegistrarAnswer answer = AwaitRegistrar(deadline);
        if (answer == RegistrarAnswer::Answered) break;
        // Only an ended Kamailio is worth another try, after the first and second attempts. A
        // silent one has used up the deadline, so nothing is left to wait with.
        if (answer == RegistrarAnswer::Ended && attempt < kRegistrarAttempts) {
            kamailio_.reset();
            // The web server goes too, because its proxy list holds the port just given up.
            web_.reset();
            continue;
        }
        if (error) *error = "the registrar did not answer; see " + StatePath("logs/kamailio.log");
        return false;
    }
    if (!StartGateway(error) || !WaitForGateway(deadline, error)) return false;
    if (!HttpAnswers(kLoopback, addresses_.webPort, "/Phone.asp", Left(deadline))) {
        if (error) *error = "the web server did not answer";
        return false;
    }

    PhoneServiceSettings phone;
    phone.webServer = std::string(kLoopback) + ":" + std::to_string(addresses_.webPort);
    phone.otherWebServer = std::string(kLoopback) + ":" + std::to_string(addresses_.httpsPort);
    phone.tokenPassphrase = passphrase_;
    phone.sipDomain = sipDomain_;
    phone.profileAccount = profileAccount_;
    phone.profilePassword = profilePassword_;
    phone.profileName = kProfileName;
    // Comes last, so the phone's settings are touched only when every part has answered.
    return PointPhoneAt(phone, error);
}

bool LocalService::StartWebServer(std::string* error)
{
    service::WebServerOptions web;
    web.stateDir = stateDir_;
    web.host = kLoopback;
    web.service.passphrase = passphrase_;
    // The WEB list names the HTTPS listener: the phone keeps it as its second server.
    web.announceHttps = true;
    web.service.sipProxies = {{kLoopback, addresses_.sipPort, "TCP"}, {kLoopback, addresses_.sipPort, "UDP"}};
    // The ports are read back after this, since the server picks them itself.
    web_ = service::WebServer::Start(web, error);
    if (!web_) return false;
    addresses_.webPort = web_->port();
    addresses_.httpsPort = web_->httpsPort();
    // The passphrase the server reports replaces the one handed in, so that Start gives the phone
    // the same one the server uses.
    passphrase_ = web_->passphrase();
    return true;
}

LocalService::RegistrarAnswer LocalService::AwaitRegistrar(Clock::time_point deadline)
{
    // Asked in turns, so that a Kamailio that has ended is noticed then, not at the deadline.
    while (Clock::now() < deadline) {
        // A turn lasts 250 ms, or less near the end: with 100 ms left it lasts 100.
        if (SipOptionsAnswered(kLoopback, addresses_.sipPort, std::min(Left(deadline), kRegistrarTurn)))
            return RegistrarAnswer::Answered;
        // Tests whether there is a status, not its value, so an exit with 0 counts as ended as
        // well.
        if (kamailio_->Poll()) return RegistrarAnswer::Ended;
    }
    return RegistrarAnswer::Silent;
}

// Serves the first start and later restarts. The config is written anew each time from the
// members, so port and passwords stay those the gateway and the phone were given.
bool LocalService::StartKamailio(std::string* error)
{
    const std::string folder = StatePath("kamailio");
    const std::string runtime = StatePath("kamailio/run");
    if (!MakePrivateFolder(folder, error) || !MakePrivateFolder(runtime, error)) return false;

    KamailioSettings settings;
    settings.address = kLoopback;
    settings.port = addresses_.sipPort;
    settings.domain = sipDomain_;
    settings.runtimeDir = runtime;
    settings.profileAccount = profileAccount_;
    settings.profilePassword = profilePassword_;
    settings.gatewayUser = gatewayUser_;
    settings.gatewayPassword = gatewayPassword_;
    const auto config = FillKamailioConfig(KamailioConfigTemplate(), settings, error);
    // When the fill fails, the test below stops before the config is dereferenced, and the reason
    // is already in *error.
    const std::string configFile = folder + "/kamailio.cfg";
    // The config holds the SIP passwords: readable by this user only.
    if (!config || !WritePrivateFile(configFile, *config, error)) return false;
    kamailio_ = ChildProcess::Spawn(KamailioCommand(configFile, runtime + "/kamailio.pid", StatePath("logs/kamailio.log")),
                                    error);
    return kamailio_.has_value();
}

bool LocalService::StartGateway(std::string* error)
{
    SpawnOptions options;
    options.argv = {SiblingProgram("pelmora-gateway"),
                    "--state", stateDir_,
                    "--proxy", std::string(kLoopback) + ":" + std::to_string(addresses_.sipPort),
                    "--domain", sipDomain_,
                    "--user", gatewayUser_,
                    "--prompt", StatePath("prompt.wav")};
    // The password travels in the environment because other local users can read a command line in
    // the process list.
    options.extraEnvironment = {"PELMORA_GATEWAY_PASSWORD=" + gatewayPassword_};
    options.outputFile = StatePath("logs/gateway-output.log");
    // WaitForGateway reads this pipe; stderr still goes to the output file.
    options.pipeStdout = true;
    gateway_ = ChildProcess::Spawn(options, error);
    return gateway_.has_value();
}

bool LocalService::WaitForGateway(Clock::time_point deadline, std::string* error)
{
    // The gateway says "registered" once the registrar has accepted it.
    std::string output;
    for (;;) {
        pollfd entry{gateway_->stdoutFd(), POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(Left(deadline).count()));
        // A signal such as SIGCHLD can interrupt the wait. The timeout is worked out again from
        // the deadline, so interruptions do not lengthen it.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[256];
        const ssize_t got = read(entry.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // it ended
        output.append(buffer, static_cast<size_t>(got));
        // Searches all the text so far, since one read may end in the middle of the word: "regis"
        // and then "tered\n".
        if (output.find("registered\n") != std::string::npos) return true;
    }
    if (error) *error = "the gateway did not register; see " + StatePath("logs/gateway.log");
    return false;
}

void LocalService::StopRegistrar()
{
    if (kamailio_) kamailio_->Stop();
    // With the member empty, EndedPart does not report a deliberate stop as a failure.
    kamailio_.reset();
}

bool LocalService::StartRegistrar(std::string* error)
{
    // Takes no new port: the web server's proxy list and the gateway's --proxy argument still name
    // the old one.
    if (!StartKamailio(error)) return false;
    if (!SipOptionsAnswered(kLoopback, addresses_.sipPort, std::chrono::seconds(10))) {
        if (error) *error = "the registrar did not answer again; see " + StatePath("logs/kamailio.log");
        return false;
    }
    // The restarted registrar knows no contacts: the gateway registers again, or calls to
    // telephone numbers get 503 until its registration would have been refreshed.
    return gateway_ && kill(gateway_->pid(), SIGHUP) == 0 &&
           WaitForGateway(Clock::now() + std::chrono::seconds(10), error);
}

bool LocalService::RestartRegistrar(std::chrono::milliseconds downFor, std::string* error)
{
    StopRegistrar();
    std::this_thread::sleep_for(downFor);
    return StartRegistrar(error);
}

std::optional<std::string> LocalService::EndedPart()
{
    // Looked at first, so if both children have ended, this call names Kamailio and does not poll
    // the gateway.
    if (kamailio_ && kamailio_->running()) {
        if (const auto status = kamailio_->Poll())
            return "kamailio ended with status " + std::to_string(*status) + "; see " + StatePath("logs/kamailio.log");
    }
    if (gateway_ && gateway_->running()) {
        if (const auto status = gateway_->Poll())
            return "the gateway ended with status " + std::to_string(*status) + "; see " +
                   StatePath("logs/gateway-output.log");
    }
    return std::nullopt;
}

// Can be called again, or after a start that failed halfway: each part is tested before it is
// stopped and emptied afterwards. The destructor relies on this.
void LocalService::Stop()
{
    if (gateway_) gateway_->Stop();
    gateway_.reset();
    if (kamailio_) kamailio_->Stop();
    kamailio_.reset();
    if (web_) web_->Stop();
    web_.reset();
}

}  // namespace up

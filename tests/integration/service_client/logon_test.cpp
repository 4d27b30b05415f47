// The log-on sequence and proxy discovery end to end against the local calling service
// (pelmora-service up): a correct card reaches discovery with the proxies of the answer, a wrong
// PIN is reported as refused, a remembered HTTPS server gives way to the first one answering over
// plain HTTP, and a stopped service is reported as not found.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/phone_settings.h"
#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "local_service.h"
#include "service/account_token.h"
#include "service/discovery_answer.h"
#include "service/service_client.h"
#include "service/service_request.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kServiceStatus = 0x0400 + 12;

LocalServiceProcess* service = nullptr;

// What the main window would be told, collected for the test.
class Recorder {
public:
    ServiceHost Host()
    {
        ServiceHost host;
        host.postMessage = [this](uint32_t message, uint64_t wParam, int64_t) {
            std::lock_guard lock(mutex_);
            if (message == kServiceStatus) statuses_.push_back(static_cast<int>(wParam));
            changed_.notify_all();
        };
        host.runOnWindowThread = [](std::function<void()> f) { f(); };
        host.proxiesObtained = [this] {
            std::lock_guard lock(mutex_);
            ++proxiesObtained_;
            changed_.notify_all();
        };
        return host;
    }
    // Waits (bounded) for a status report or for proxies; the status, or -1 for proxies.
    std::optional<int> WaitForOutcome(std::chrono::seconds limit = 30s)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [this] { return !statuses_.empty() || proxiesObtained_ > 0; }))
            return std::nullopt;
        return statuses_.empty() ? -1 : statuses_.front();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> statuses_;
    int proxiesObtained_ = 0;
};

class LogOnTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        static std::unique_ptr<LocalServiceProcess> started = LocalServiceProcess::Start(&error);
        service = started.get();
        ASSERT_TRUE(service) << error;
    }

    void SetUp() override
    {
        ASSERT_TRUE(service);
        SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
        SettingsStore::WriteString("Network", "Hosts File", service->stateDir() + "/hosts");
        setenv("SSL_CERT_FILE", (service->stateDir() + "/tls/ca.pem").c_str(), 1);
        ServiceRequest::SetTimeouts(RequestTimeouts{2000ms, 2s, 1, 5000ms});
    }

    // A client set up as the main window sets it up, with the settings the service wrote.
    std::unique_ptr<ServiceClient> Client(Recorder& recorder, const std::string& account, const std::string& pin)
    {
        auto client = std::make_unique<ServiceClient>(recorder.Host());
        PhoneSettings settings;
        std::vector<std::string> webServers{std::string()};
        std::string currentServer;
        settings.Load("EN", ServiceStateFields{currentServer, webServers, client->state.versionString});
        client->state.webServers.Set(webServers);
        client->state.current.Set(CurrentServer{currentServer, false, 0});
        InitTokenKey(client->state);
        client->state.accountNumber.Set(account);
        client->state.pin.Set(pin);
        client->SetSettings(SnapshotSessionSettings(settings, StartParameters{}));
        return client;
    }

    std::string Plain() const { return "127.0.0.1:" + std::to_string(service->webPort()); }
    std::string Secure() const { return "127.0.0.1:" + std::to_string(service->httpsPort()); }
};

TEST_F(LogOnTest, CorrectCardReachesDiscoveryWithTheProxiesOfTheAnswer)
{
    Recorder recorder;
    auto client = Client(recorder, "123456789012", "4321");
    client->StartLogOn();
    ASSERT_EQ(recorder.WaitForOutcome(), -1);

    EXPECT_TRUE(client->state.serviceActive);
    EXPECT_TRUE(client->state.accountAccepted);
    const std::vector<SipProxy> proxies = client->state.sipProxies.Get();
    const std::string sip = "127.0.0.1:" + std::to_string(service->sipPort());
    ASSERT_EQ(proxies.size(), 2u);
    EXPECT_EQ(proxies[0].address, sip);
    EXPECT_EQ(proxies[0].transport, "TCP");
    EXPECT_EQ(proxies[0].host, "127.0.0.1");
    EXPECT_EQ(proxies[1].transport, "UDP");
    EXPECT_EQ(client->state.current.Get().host, Plain());
    EXPECT_FALSE(client->state.current.Get().secure);
    EXPECT_EQ(SettingsStore::GetString("Network\\Last Connect", "Web Server", ""), Plain());
    EXPECT_EQ(SettingsStore::GetInt("Network\\Last Connect", "HTTPS", -1), 0);
    // The answer's WEB list became the alternative servers of the next start.
    EXPECT_EQ(SettingsStore::GetString("Network", "SvrAddr0", ""), Secure());
}

TEST_F(LogOnTest, WrongPinIsReportedAsRefusedAccount)
{
    Recorder recorder;
    auto client = Client(recorder, "123456789012", "9999");
    client->StartLogOn();
    EXPECT_EQ(recorder.WaitForOutcome(), 1);
    EXPECT_FALSE(client->state.serviceActive);
    EXPECT_FALSE(client->state.accountAccepted);
}

TEST_F(LogOnTest, RememberedHttpsServerIsReplacedByTheFirstAnsweringOverPlainHttp)
{
    SettingsStore::WriteString("Network\\Last Connect", "Web Server", Secure());
    SettingsStore::WriteInt("Network\\Last Connect", "HTTPS", 1);
    Recorder recorder;
    auto client = Client(recorder, "123456789012", "4321");
    client->StartLogOn();
    ASSERT_EQ(recorder.WaitForOutcome(), -1);
    // Discovery starts at once with the remembered server; the search for plain HTTP goes on.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (SettingsStore::GetInt("Network\\Last Connect", "HTTPS", -1) != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(SettingsStore::GetInt("Network\\Last Connect", "HTTPS", -1), 0);
    EXPECT_EQ(SettingsStore::GetString("Network\\Last Connect", "Web Server", ""), Plain());
    EXPECT_EQ(client->state.current.Get().host, Plain());
    EXPECT_FALSE(client->state.current.Get().secure);
    EXPECT_EQ(client->state.sipProxies.Get().size(), 2u);
}

TEST_F(LogOnTest, HttpsIsCheckedAgainstTheTrustedAuthorities)
{
    ProxySettings direct;
    direct.mode = 0;
    ServiceRequest trusted;
    trusted.Send(RequestValues{"Version Session", Secure(), "Phone.asp?task=OH", true, direct});
    EXPECT_TRUE(trusted.succeeded);
    // The plain listener's port speaks no TLS; without the service's authority nothing is trusted.
    ServiceRequest wrongPort;
    wrongPort.Send(RequestValues{"Version Session", Plain(), "Phone.asp?task=OH", true, direct});
    EXPECT_EQ(wrongPort.statusCode, 0u);
    unsetenv("SSL_CERT_FILE");
    ServiceRequest untrusted;
    untrusted.Send(RequestValues{"Version Session", Secure(), "Phone.asp?task=OH", true, direct});
    EXPECT_FALSE(untrusted.succeeded);
    EXPECT_EQ(untrusted.statusCode, 0u);
}

// Last: it stops the suite's service.
TEST_F(LogOnTest, StoppedServiceIsReportedAsNotFound)
{
    ASSERT_EQ(service->Stop(), 0);
    Recorder recorder;
    auto client = Client(recorder, "123456789012", "4321");
    client->StartLogOn();
    EXPECT_EQ(recorder.WaitForOutcome(), 2);
    EXPECT_FALSE(client->state.serviceActive);
}

}  // namespace

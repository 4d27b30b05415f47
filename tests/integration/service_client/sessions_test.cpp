// The service sessions against scripted loopback servers: the version session's checks, the order
// in which the log-on sequence tries servers, a 407 ending everything, the call-rate and account
// sessions' requests, their log lines and the balance trigger.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <algorithm>

#include "call/rtc_engine.h"
#include "core/settings_store.h"
#include "scripted_server.h"
#include "service/account_session.h"
#include "service/account_token.h"
#include "service/make_call_session.h"
#include "service/service_client.h"
#include "service/service_request.h"
#include "service/version_session.h"
#include "support/private_home.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kServiceStatus = 0x0400 + 12;

// Gives each test a client whose host callbacks write text events into one list, in the order they
// happen. Tests compare that list, so both the kind of a report and its place among the others can
// be checked, whichever thread it came from.
class SessionsTest : public ::testing::Test {
protected:
    SessionsTest()
    {
        ServiceHost host;
        host.postMessage = [this](uint32_t message, uint64_t wParam, int64_t) {
            // Other messages the client posts are dropped, so an empty list means no status report
            // rather than no message at all.
            if (message == kServiceStatus) Record("status " + std::to_string(wParam));
        };
        // Runs the work at once on the calling thread, as there is no window loop here to hand it
        // to.
        host.runOnWindowThread = [](std::function<void()> f) { f(); };
        host.proxiesObtained = [this] { Record("proxies"); };
        host.writeCallLog = [this](const std::string& account, const std::string& text) {
            Record("log " + account + " " + text);
        };
        host.balanceChanged = [this] { Record("balance"); };
        host.balanceBelowTrigger = [this] { Record("below trigger"); };
        client = std::make_unique<ServiceClient>(host);
        client->state.tokenKey.Init("zeph4601");
        client->state.versionString = "4.60.EN.000.500.004";
        // The account ends in 34, which is what the scripted answers send back as [key:34]. With
        // another ending the version check would fail, as it does for 1243 in
        // VersionSessionChecks.
        client->state.accountNumber.Set("123456789034");
        client->state.pin.Set("4321");
        settings.proxy.mode = 0;
        // Points the hosts file into the private home, so the tests do not depend on one belonging
        // to the user.
        settings.hostsFile = (home.root() / "hosts").string();
        ServiceRequest::SetTimeouts(RequestTimeouts{1000ms, 1s, 1, 3000ms});
    }
    // The timeouts are static and would otherwise carry over into the tests that run next.
    ~SessionsTest() override { ServiceRequest::SetTimeouts(RequestTimeouts{}); }

    void Record(const std::string& event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }
    // Waits (bounded) until an event starting with prefix was recorded.
    bool WaitFor(const std::string& prefix)
    {
        std::unique_lock lock(mutex_);
        // The whole list is searched, so an event recorded before the call counts too and a fast
        // session is not missed. The lock is released while waiting, which lets Record add events.
        return changed_.wait_for(lock, 15s, [&] {
            for (const std::string& e : events_)
                if (e.starts_with(prefix)) return true;
            return false;
        });
    }
    // Hands out a copy, so a test can walk through it while session threads go on recording.
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Makes the first server both the configured and the current one, with index 0, and offers the
    // list as the slots to try. A test that changes the settings afterwards has to call
    // SetSettings again.
    void UseServers(const std::vector<std::string>& servers)
    {
        settings.webServer = servers.front();
        std::vector<std::string> slots = servers;
        slots.push_back("");  // the resolved address goes here
        client->state.webServers.Set(slots);
        client->state.current.Set(CurrentServer{servers.front(), false, 0});
        client->SetSettings(settings);
    }

    PrivateHome home;
    SessionSettings settings;
    std::unique_ptr<ServiceClient> client;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

std::string Ok(const std::string& body) { return ScriptedServer::Answer("200 OK", body); }

TEST_F(SessionsTest, VersionSessionChecks)
{
    // The result is what VersionSession returns, accepted is the flag it leaves in the state. They
    // differ for an empty [as:], where the server's answer is valid but the account is refused,
    // while an answer without any as tag is no valid answer.
    struct Case {
        const char* body;
        const char* account;
        bool result;
        bool accepted;
        bool availableTime;
        bool popups;
    } cases[] = {
        {"[as:OK][key:34]", "1234", true, true, false, false},
        {"[as:OK][key:34]", "1243", false, false, false, false},
        {"[as:][key:34]", "1234", true, false, false, false},
        {"[key:34]", "1234", false, false, false, false},
        {"[as:OK][key:34][phonecfg:300]", "1234", true, true, true, true},
        {"[as:OK][key:34][phonecfg:100]", "1234", true, true, true, false},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](const std::string&) { return Ok(c.body); });
        client->state.accountNumber.Set(c.account);
        client->state.popupsAllowed = true;  // [phonecfg:100] must clear it
        client->state.availableTimeAllowed = false;
        // Rows without a phonecfg tag start with popups off, so they show that the flag is not
        // switched on, not that it would be cleared.
        if (std::string(c.body).find("phonecfg") == std::string::npos) client->state.popupsAllowed = false;
        uint32_t status = 0;
        EXPECT_EQ(VersionSession(client->state, client->host(), settings, server.address(), false, status), c.result)
            << c.body << " " << c.account;
        // The status is 200 in every row, also where the result is false: those answers are turned
        // down for their content, not for a failed transfer.
        EXPECT_EQ(status, 200u);
        EXPECT_EQ(client->state.accountAccepted.load(), c.accepted) << c.body << " " << c.account;
        EXPECT_EQ(client->state.availableTimeAllowed.load(), c.availableTime) << c.body;
        EXPECT_EQ(client->state.popupsAllowed.load(), c.popups) << c.body;
        // The key is empty because no token was built here. The blank at the end makes sure
        // nothing follows the version.
        EXPECT_NE(server.Heads().at(0).find("GET /Phone.asp?task=VV&key=&ver=4.60.EN.000.500.004 "),
                  std::string::npos);
    }
}

// The token names the machine's address, not loopback, though the web server is on loopback and
// the system lists loopback first: the addresses are the ones the phone's SIP client reports.
TEST_F(SessionsTest, TokenNamesTheFirstAddressThatIsNotLoopback)
{
    const std::vector<std::string> system = RtcEngine::GetAddresses();
    // Starts from the fixture's callbacks and adds the address list, which the fixture's own
    // client lacks; hence a second client with its own state.
    ServiceHost host = client->host();
    host.networkAddresses = [] { return std::optional<std::vector<std::string>>(RtcEngine::GetAddresses()); };
    ServiceClient phone(host);
    phone.state.tokenKey.Init("zeph4601");
    phone.state.versionString = "4.60.EN.000.500.004";
    phone.state.accountNumber.Set("123456789034");
    phone.state.pin.Set("4321");
    ScriptedServer server([&](const std::string&) { return Ok("[as:OK][key:34]"); });
    phone.state.current.Set(CurrentServer{server.address(), false, 0});
    // The token has to be built before the session that sends it as the key. Without this step the
    // key would be empty, as in VersionSessionChecks.
    BuildAccountToken(phone.state, phone.host());
    uint32_t status = 0;
    ASSERT_TRUE(VersionSession(phone.state, phone.host(), settings, server.address(), false, status));

    const std::string head = server.Heads().at(0);
    const size_t key = head.find("key=") + 4;
    // Takes the hex digits between "key=" and the next "&".
    const std::string hex = head.substr(key, head.find('&', key) - key);
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // Applying Crypt to the bytes that were sent gives the plain text back, as long as the key is
    // the one the token was made with, so the same client's key is used.
    const std::string plain = phone.state.tokenKey.Crypt(bytes);
    std::vector<std::string> fields;
    // Splits at the commas and keeps empty fields, so a missing value cannot shift the position of
    // the address. The last piece has no comma after it and ends the loop.
    for (size_t start = 0;;) {
        const size_t comma = plain.find(',', start);
        fields.push_back(plain.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    ASSERT_EQ(fields.size(), 5u) << plain;
    const auto other = std::find_if(system.begin(), system.end(), [](const std::string& a) { return !a.starts_with("127."); });
    EXPECT_EQ(fields[3], other != system.end() ? *other : std::string("127.0.0.1")) << ::testing::PrintToString(system);
}

TEST_F(SessionsTest, ServersAreTriedPlainFirstThenSecureThenTheNextSlot)
{
    ScriptedServer failing([](const std::string&) { return ScriptedServer::Answer("500 Down", ""); });
    // One server plays both parts: it answers discovery (task=SP) with a proxy and a server list,
    // and any other request with an accepted account.
    ScriptedServer answering([](const std::string& head) {
        if (head.find("task=SP") != std::string::npos) return Ok("PXY[1;sip.pelmora.example:5060]WEB[1;w2]");
        return Ok("[as:OK][key:34]");
    });
    UseServers({failing.address(), answering.address()});
    client->StartLogOn();
    ASSERT_TRUE(WaitFor("proxies"));
    // The HTTPS attempt is recorded when the client gives up on it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (failing.Heads().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    const auto failed = failing.Heads();
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("GET /Phone.asp?task=VV")) << failed[0];
    EXPECT_EQ(failed[1][0], '\x16');  // a TLS handshake: the same slot over HTTPS
    const auto answered = answering.Heads();
    // Two heads, the version check and then discovery, both plain: once a server has answered over
    // HTTP, it is not tried over HTTPS.
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_TRUE(answered[0].starts_with("GET /Phone.asp?task=VV"));
    EXPECT_TRUE(answered[1].starts_with("GET /Phone.asp?task=SP"));
    EXPECT_NE(answered[1].find("User-Agent: SipProxy\r\n"), std::string::npos);
    EXPECT_EQ(SettingsStore::GetString("Network\\Last Connect", "Web Server", ""), answering.address());
    // The name comes from the WEB list of the discovery answer, not from the slots set above.
    EXPECT_EQ(SettingsStore::GetString("Network", "SvrAddr0", ""), "w2");
    // Slots count from 0, so 1 is the second server, the one that answered.
    EXPECT_EQ(client->state.current.Get().index, 1);
    EXPECT_EQ(client->state.sipProxies.Get().at(0).transport, "TCP");
}

TEST_F(SessionsTest, AServerGivenByItsAddressIsAskedOnceNotAgainAsTheResolvedAddress)
{
    ScriptedServer failing([](const std::string&) { return ScriptedServer::Answer("500 Down", ""); });
    UseServers({failing.address()});  // the resolved-address slot holds the same address
    client->StartLogOn();
    ASSERT_TRUE(WaitFor("status"));  // service not found
    // Asking the resolved slot as well would make it four requests.
    EXPECT_EQ(failing.Heads().size(), 2u) << "plain and secure, once each";
}

TEST_F(SessionsTest, ProxyAuthenticationFailureEndsTheWholeSequence)
{
    // The web server itself sends the 407, with proxy mode 0 in the settings, so the status alone
    // is what ends the sequence.
    ScriptedServer proxyDemand([](const std::string&) {
        return ScriptedServer::Answer("407 Proxy Authentication Required", "");
    });
    ScriptedServer never([](const std::string&) { return Ok("[as:OK][key:34]"); });
    UseServers({proxyDemand.address(), never.address()});
    client->StartLogOn();
    ASSERT_TRUE(WaitFor("status"));
    // Status 0 sets this end apart from a refused account, which is reported as 1.
    EXPECT_EQ(Events().front(), "status 0");
    // This server would have accepted the account, so a sequence that went on to the second slot
    // would have ended in "proxies".
    EXPECT_EQ(never.Heads().size(), 0u);
}

TEST_F(SessionsTest, RefusedAccountWaitsForTheModalDialogToClose)
{
    ScriptedServer refusing([](const std::string&) { return Ok("[as:][key:34]"); });
    UseServers({refusing.address()});
    client->state.modalDialogOpen = true;
    client->StartLogOn();
    // Loopback answers arrive almost at once, so this leaves time for the sequence to reach its
    // report. That the list is still empty afterwards is due to the open dialog.
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(Events().empty());
    client->state.modalDialogOpen = false;
    ASSERT_TRUE(WaitFor("status"));
    EXPECT_EQ(Events().front(), "status 1");
}

TEST_F(SessionsTest, AnEarlierLogOnReportsNothingOnceALaterOneStarted)
{
    ScriptedServer refusing([](const std::string&) { return Ok("[as:][key:34]"); });
    UseServers({refusing.address()});
    client->state.modalDialogOpen = true;  // holds both sequences at their report
    // The first sequence must have reached the server before the second starts, and the second
    // before the dialog closes. Waiting for one head and then for two fixes that order without
    // relying on a fixed delay.
    client->StartLogOn();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (refusing.Heads().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    client->StartLogOn();
    while (refusing.Heads().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    client->state.modalDialogOpen = false;
    ASSERT_TRUE(WaitFor("status"));
    // The wait above ends at the first report; this pause gives a second one time to appear before
    // the whole list is compared.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(Events(), std::vector<std::string>{"status 1"});
}

TEST_F(SessionsTest, CallRateRequestMinutesAndTariffLine)
{
    ScriptedServer server(
        [](const std::string&) { return Ok("MINUTES=[12]CURR=[USD]RATE=[0.02]LCUR=[GBP]LRATE=[0.01]"); });
    UseServers({server.address()});
    // The first proxy shows up in the request as address and transport, "host:5060:TCP".
    client->state.sipProxies.Set({SipProxy{"host:5060", "TCP", "host"}});
    client->state.accountToken.Set("ABCD");
    client->state.dialedNumber.Set("442079460000");
    client->state.availableTimeAllowed = true;
    settings.userLogging = true;
    client->SetSettings(settings);
    // Runs on the calling thread, so request, state and log line can be checked right after it
    // returns.
    MakeCallSession(*client);
    const std::string head = server.Heads().at(0);
    // The match runs up to " HTTP", so it fixes the order of the parameters and rules out extra
    // ones. Logging accounts for "&l=1", the allowed and displayed available time for "&avt=1".
    EXPECT_TRUE(head.starts_with("GET /Phone.asp?task=MC&E164=442079460000&key=ABCD&pxy=host:5060:TCP"
                                 "&ver=4.60.EN.000.500.004&l=1&avt=1 HTTP"))
        << head;
    EXPECT_EQ(client->state.minutesText.Get(), "12");
    EXPECT_TRUE(client->state.minutesShown);
    // After the dialed number the line holds CURR, RATE, LCUR and LRATE in that order. The minutes
    // go to the display state and not into the log.
    EXPECT_EQ(Events().back(), "log 123456789034 DLG,442079460000,USD,0.02,GBP,0.01");

    // Neither logging nor available time: no "&l=1", no "&avt=1", no tags read.
    settings.userLogging = false;
    // The service still allows available time in the state; switching off its display is enough to
    // drop the parameter.
    settings.displayAvTime = false;
    client->SetSettings(settings);
    // Clears what the first call set, so the check below shows that the second answer's MINUTES
    // tag was not used.
    client->state.minutesShown = false;
    MakeCallSession(*client);
    EXPECT_NE(server.Heads().at(1).find("&ver=4.60.EN.000.500.004 HTTP"), std::string::npos);
    EXPECT_FALSE(client->state.minutesShown);
}

TEST_F(SessionsTest, AccountSessionCallPointRecordAndTrigger)
{
    // The blank before 1.50 in BALANCE must be gone in the displayed text, while AMOUNT is the
    // figure that ends the log line.
    std::string answer = "BALANCE=[ 1.50 USD]AMOUNT=[1.50]TRIGGER=[2.00]REF=[r1]DATE=[22/12/2026]DUR=[60]"
                         "CUR=[USD]RATE=[0.02]COST=[0.02]LCUR=[]";
    ScriptedServer server([&](const std::string&) { return Ok(answer); });
    UseServers({server.address()});
    client->state.sipProxies.Set({SipProxy{"10.0.0.1:5060", "TCP", "10.0.0.1"}});
    client->state.current.Set(CurrentServer{server.address(), false, 4});
    EXPECT_EQ(CallPointReport(client->state), "10.0.0.1|5060|TCP|0|2");

    client->state.accountToken.Set("ABCD");
    client->state.dialedNumber.Set("+442079460000");
    // One session at a time: each next one starts once the last has ended.
    auto runSession = [&](bool withCallPoint, bool callRecord) {
        // The loop below needs the busy flag to be set by the time this call returns; otherwise it
        // would end at once and the sessions would overlap.
        client->StartAccountSession(withCallPoint, callRecord);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (client->state.accountSessionBusy && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    };
    runSession(true, false);
    runSession(false, true);
    runSession(false, true);  // the same REF again
    // Started without waiting, so the start that follows finds a session running. The wait inside
    // that runSession then lasts until this one has ended.
    client->StartAccountSession(false, false);
    runSession(false, false);  // dropped: the one before still runs

    const auto heads = server.Heads();
    // Five starts, four requests: the dropped one never reaches the server and is not queued for
    // later.
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_NE(heads[0].find("&CP="), std::string::npos);
    EXPECT_EQ(heads[0].find("&cr="), std::string::npos);
    EXPECT_EQ(heads[1].find("&CP="), std::string::npos);
    std::string number = "442079460000";
    // EncodeToken changes the string in place. The number is encoded without its leading "+",
    // although the dialed number has one and the log line keeps it.
    EncodeToken(client->state, number);
    EXPECT_NE(heads[1].find("&cr=" + number + " "), std::string::npos);
    EXPECT_EQ(client->state.balanceText.Get(), "1.50 USD");
    int logs = 0, below = 0;
    for (const std::string& e : Events()) {
        logs += e.starts_with("log");
        below += e == "below trigger";
    }
    EXPECT_EQ(logs, 1);  // BAL only: the same REF logs once, an empty LCUR adds no LCL line
    // One per session that ran: 1.50 lies below 2.00 each time, and unlike the log line this
    // report is repeated for the same REF.
    EXPECT_EQ(below, 4);
    for (const std::string& e : Events()) {
        if (e.starts_with("log")) {
            // The fields are DATE, the dialed number, DUR, CUR, RATE, COST and AMOUNT.
            EXPECT_EQ(e, "log 123456789034 BAL,22/12/2026,+442079460000,60,USD,0.02,0.02,1.50");
        }
    }
}

TEST_F(SessionsTest, BalanceEqualToTheTriggerOpensNothing)
{
    ScriptedServer server([](const std::string&) { return Ok("BALANCE=[2.00]AMOUNT=[2.00]TRIGGER=[2.00]"); });
    UseServers({server.address()});
    client->StartAccountSession(false, false);
    // The balance event shows that the answer was read. The trigger needs an amount strictly below
    // it: 1.50 against 2.00 reports in the test above, 2.00 against 2.00 does not.
    ASSERT_TRUE(WaitFor("balance"));
    for (const std::string& e : Events()) EXPECT_NE(e, "below trigger");
}

}  // namespace

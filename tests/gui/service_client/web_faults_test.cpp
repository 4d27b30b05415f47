// The phone window logging on against web servers that misbehave: refusing, stalling after the
// headers, trickling a byte a second, answering garbage, demanding proxy credentials again and
// again. Each ends as the log-on sequence says (the "not found" message, or the log-on dialog back
// after one credentials prompt) within the request time-outs, and the window answers throughout.
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "core/settings_store.h"
#include "core/start_parameters.h"
#include "logon_steps.h"
#include "resources/string_table.h"
#include "scripted_server.h"
#include "service/service_request.h"
#include "window/main_window.h"
#include "window/proxy_credentials_prompt.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Per request: 1 s to connect, 1 s below one byte a second, 3 s in all.
const RequestTimeouts kTimeouts{1000ms, 1s, 1, 3000ms};
// Two requests (plain, then secure) to the one server, the 1 s pause before the report, and room
// for a loaded machine.
constexpr auto kReportWithin = 2 * 3000ms + 1000ms + 2000ms;

// The longest the window thread went without serving its timer.
class Heartbeat {
public:
    Heartbeat()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start(20);
    }
    Clock::duration longest() const { return longest_; }

private:
    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    Clock::duration longest_{};
};

class WebFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartParams() = StartParameters{};
        SettingsStore::WriteInt("Network\\Proxy", "Status", 0);
        ServiceRequest::SetTimeouts(kTimeouts);
    }
    void TearDown() override { ServiceRequest::SetTimeouts(RequestTimeouts{}); }

    // Logs on against the server; answers the message shown and how long after the log-on
    // button it came.
    std::string LogOnAgainst(const std::string& server, Clock::duration* took)
    {
        SettingsStore::WriteString("Network", "Web Server", server);
        CMainWindow window;
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        std::string message;
        Clock::time_point sent;
        ModalScript script({[&](QWidget* d) {
                                sent = Clock::now();
                                LogOnWith("123456789012", "4321")(d);
                            },
                            [&](QWidget* box) {
                                *took = Clock::now() - sent;
                                Close(&message)(box);
                            },
                            CloseDialog()});
        Heartbeat heartbeat;
        window.RunLogOn(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 30000));
        EXPECT_FALSE(script.TimedOut());
        EXPECT_LT(heartbeat.longest(), 1s) << "the window stopped answering";
        return message;
    }
};

std::string NotFound() { return ReplaceFirstPercent(LoadString(6604), "Pelmora"); }

TEST_F(WebFaultsTest, EachFaultEndsInServiceNotFoundWithinTheTimeouts)
{
    ScriptedServer stallsAfterHeaders([](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n"; },
                                      0ms, true);
    ScriptedServer trickles([](const std::string&) { return ScriptedServer::Answer("200 OK", std::string(100, '.')); },
                            1000ms);
    ScriptedServer garbage([](const std::string&) { return std::string("\x16\x03\x01 no HTTP here \x00\xff\r\n\r\n", 24); });
    const struct {
        const char* fault;
        std::string server;
    } cases[] = {
        {"refusing", "127.0.0.1:" + std::to_string(UnusedPort())},
        {"stalling after the headers", stallsAfterHeaders.address()},
        {"trickling a byte a second", trickles.address()},
        {"answering garbage", garbage.address()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Clock::duration took{};
        EXPECT_EQ(LogOnAgainst(c.server, &took), NotFound());
        EXPECT_LT(took, kReportWithin);
    }
}

TEST_F(WebFaultsTest, ProxyCredentialsDemandedAgainAndAgainAreAskedForOnceThenTheDialogComesBack)
{
    ScriptedServer demands([](const std::string&) {
        return ScriptedServer::Answer("407 Proxy Authentication Required", "", "Proxy-Authenticate: Basic realm=\"p\"\r\n");
    });
    SettingsStore::WriteString("Network", "Web Server", "127.0.0.1:80");  // reached through the proxy
    SettingsStore::WriteInt("Network\\Proxy", "Status", 2);
    SettingsStore::WriteString("Network\\Proxy", "Address", "127.0.0.1");
    SettingsStore::WriteInt("Network\\Proxy", "HTTP", demands.port());
    SettingsStore::WriteInt("Network\\Proxy", "HTTPS", demands.port());
    CMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int prompts = 0;
    bool dialogBack = false;
    ModalScript script({LogOnWith("123456789012", "4321"),
                        [&](QWidget* modal) {
                            auto* prompt = qobject_cast<CProxyCredentialsDialog*>(modal);
                            ASSERT_TRUE(prompt);
                            ++prompts;
                            prompt->UserEdit()->setText("user");
                            prompt->PasswordEdit()->setText("wrong");
                            QTimer::singleShot(0, prompt, &QDialog::accept);
                        },
                        CloseDialog(&dialogBack)});
    Heartbeat heartbeat;
    window.RunLogOn(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 30000));
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(dialogBack);
    EXPECT_EQ(demands.Heads().size(), 2u) << "the request and its one retry with the credentials";
    EXPECT_LT(heartbeat.longest(), 1s) << "the window stopped answering";
}

}  // namespace

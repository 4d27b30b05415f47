// The web request layer against loopback peers: statuses, bodies read in 1023-byte chunks, the
// three proxy modes with their headers, the 407 prompt, and servers that stall.
#include <gtest/gtest.h>

#include <chrono>

#include "scripted_server.h"
#include "service/service_request.h"
#include "support/private_home.h"

namespace {

using namespace std::chrono_literals;

// Builds a plain HTTP request in proxy mode 0, so the scripted peer sees the request line a web
// server would see and not the form a proxy gets. The default object carries two parameters, which
// AnswersAndStatuses expects back unchanged in that line.
RequestValues Direct(const std::string& host, const std::string& object = "Phone.asp?task=VV&key=AB")
{
    ProxySettings none;
    none.mode = 0;
    return RequestValues{"Version Session", host, object, false, none};
}

// The line break on both sides makes this a match of a whole header line: a longer value or a
// longer header name ending in the same text does not count. The request line has no break before
// it and so cannot match.
bool HasHeader(const std::string& head, const std::string& line)
{
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

// Prompt and timeouts are set through static calls and outlive the request and the test that set
// them, so the fixture puts both back before and after each test.
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ProxyCredentialPromptAsksOnceAndRetriesOnce installs a prompt that refers to its own
        // local variables, so it must be gone before a later test can run into a 407.
        ServiceRequest::SetCredentialsPrompt(nullptr);
        ServiceRequest::SetTimeouts(RequestTimeouts{});
    }
    void TearDown() override { SetUp(); }
    PrivateHome home;
};

TEST_F(RequestTest, AnswersAndStatuses)
{
    // The script chooses by the task in the request line; a task it does not know gets the 200
    // answer, which is what Direct's default object relies on.
    ScriptedServer server([](const std::string& head) {
        if (head.find("task=missing") != std::string::npos) return ScriptedServer::Answer("404 Not Found", "gone");
        if (head.find("task=broken") != std::string::npos) return ScriptedServer::Answer("500 Oops", "trace");
        return ScriptedServer::Answer("200 OK", "MINUTES=[42]");
    });
    ServiceRequest ok;
    ok.Send(Direct(server.address()));
    EXPECT_TRUE(ok.succeeded);
    EXPECT_EQ(ok.statusCode, 200u);
    EXPECT_EQ(ok.body, "MINUTES=[42]");
    // The server records a head before it sends the answer, so after a Send that received a body
    // the head is there to read without waiting.
    const std::string head = server.Heads().at(0);
    EXPECT_TRUE(head.starts_with("GET /Phone.asp?task=VV&key=AB HTTP/1.1\r\n")) << head;
    EXPECT_TRUE(HasHeader(head, "User-Agent: Version Session")) << head;

    // Both error answers have a body, "gone" and "trace". The status must come through while the
    // body stays empty, so a caller cannot take an error page for service data.
    for (const auto& [task, status] : {std::pair{"missing", 404u}, std::pair{"broken", 500u}}) {
        ServiceRequest failed;
        failed.Send(Direct(server.address(), std::string("Phone.asp?task=") + task));
        EXPECT_FALSE(failed.succeeded) << task;
        EXPECT_EQ(failed.statusCode, status) << task;
        EXPECT_EQ(failed.body, "") << task;
    }

    // An empty host ends without a connection: status 0 means no HTTP answer at all, and the
    // server still counts three heads, from the 200, the 404 and the 500.
    ServiceRequest nothing;
    nothing.Send(Direct(""));
    EXPECT_FALSE(nothing.succeeded);
    EXPECT_EQ(nothing.statusCode, 0u);
    EXPECT_EQ(server.Heads().size(), 3u);

    // Hosts that are no host name: nothing is sent anywhere.
    for (const char* host : {"127.0.0.1:0", "a b", "x@127.0.0.1", "127.0.0.1/evil", "h:99999"}) {
        // Each host breaks one part of host:port: port 0, a blank, a user part, a path, and a port
        // above 65535.
        ServiceRequest refused;
        refused.Send(Direct(host));
        EXPECT_FALSE(refused.succeeded) << host;
        EXPECT_EQ(refused.statusCode, 0u) << host;
    }
}

TEST_F(RequestTest, BodyIsReadInChunksAndAZeroByteEndsOnlyItsChunk)
{
    // 5000 bytes make five chunks, four full ones of 1023 and a last one of 908, so the whole body
    // also covers a short final chunk. The repeating alphabet makes a lost or swapped piece show
    // up in the comparison.
    std::string longBody;
    for (int i = 0; i < 5000; ++i) longBody.push_back(static_cast<char>('a' + i % 26));
    std::string withZero = longBody;
    withZero[10] = '\0';         // chunk 1 ends after 10 bytes
    withZero[1023 + 5] = '\0';   // chunk 2 ends after 5 bytes
    ScriptedServer server([&](const std::string& head) {
        return ScriptedServer::Answer("200 OK", head.find("zero") != std::string::npos ? withZero : longBody);
    });
    ServiceRequest whole;
    whole.Send(Direct(server.address(), "Phone.asp?task=long"));
    EXPECT_TRUE(whole.succeeded);
    EXPECT_EQ(whole.body, longBody);

    ServiceRequest cut;
    cut.Send(Direct(server.address(), "Phone.asp?task=zero"));
    EXPECT_TRUE(cut.succeeded);
    // Chunk 3 starts at 2 * 1023 = 2046. What remains is 10 + 5 + 2954 = 2969 bytes: the rest of a
    // chunk after its zero byte is lost, but reading goes on with the next chunk.
    EXPECT_EQ(cut.body, longBody.substr(0, 10) + longBody.substr(1023, 5) + longBody.substr(2046));
}

TEST_F(RequestTest, HostileBodiesFail)
{
    // One byte over the limit, the smallest body that must be turned down.
    const std::string huge(ServiceRequest::kMaxBodyBytes + 1, 'x');
    ScriptedServer server([&](const std::string& head) {
        if (head.find("huge") != std::string::npos) return ScriptedServer::Answer("200 OK", huge);
        // Promises 100 bytes and sends 5.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n[as:]");
    });
    // Both answers begin with a good 200 status line, so failure has to come from the body. The
    // five bytes that did arrive in the truncated case must not be handed on as if they were the
    // answer.
    for (const char* task : {"huge", "truncated"}) {
        ServiceRequest request;
        request.Send(Direct(server.address(), std::string("Phone.asp?task=") + task));
        EXPECT_FALSE(request.succeeded) << task;
        EXPECT_EQ(request.body, "") << task;
    }
}

TEST_F(RequestTest, StalledAndAbsentServersEndWithinTheTimeouts)
{
    ServiceRequest::SetTimeouts(RequestTimeouts{500ms, 1s, 1, 3000ms});
    // Connecting succeeds here because the kernel completes it, so it is the wait for an answer
    // that has to run out.
    SilentListener silent;
    const auto start = std::chrono::steady_clock::now();
    ServiceRequest stalled;
    stalled.Send(Direct(silent.address()));
    EXPECT_FALSE(stalled.succeeded);
    EXPECT_EQ(stalled.statusCode, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // A server that answers one byte every 300 ms, below the low-speed limit of 100 bytes a second.
    ScriptedServer trickling([](const std::string&) { return ScriptedServer::Answer("200 OK", std::string(50, 'x')); },
                             300ms);
    // At one byte per 300 ms the server sends about 3.3 bytes a second, which would pass the
    // earlier limit of 1 but not 100. The last value is raised to 30 s, far past the 5 s asserted
    // below, so it cannot be what ends the request. Left alone, the answer of 108 bytes would take
    // about 32 s.
    ServiceRequest::SetTimeouts(RequestTimeouts{500ms, 1s, 100, 30000ms});
    const auto trickleStart = std::chrono::steady_clock::now();
    ServiceRequest slow;
    slow.Send(Direct(trickling.address()));
    EXPECT_FALSE(slow.succeeded);
    EXPECT_LT(std::chrono::steady_clock::now() - trickleStart, 5s);

    ServiceRequest refused;
    refused.Send(Direct("127.0.0.1:" + std::to_string(UnusedPort())));
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.statusCode, 0u);
}

// A proxy that demands "user:secret" and answers plain requests itself.
std::string ProxyScript(const std::string& head)
{
    // The header is compared with its line end, so a longer encoded value is refused as well.
    // Missing and wrong credentials both get the 407.
    if (head.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n") == std::string::npos)
        return ScriptedServer::Answer("407 Proxy Authentication Required", "",
                                      "Proxy-Authenticate: Basic realm=\"test\"\r\n");
    // An empty reply closes the connection, so no tunnel is ever opened, even with the right
    // credentials.
    if (head.starts_with("CONNECT")) return std::string();
    return ScriptedServer::Answer("200 OK", "[as:OK]");
}

TEST_F(RequestTest, ManualProxyHeadersAndPorts)
{
    ScriptedServer proxy(ProxyScript);
    // This port fills the slot that a case must not use. A request that took the wrong port would
    // reach nothing, and the count of heads below would not grow.
    const int unused = UnusedPort();
    // The authorization field is the expected result: the header goes out only when user and
    // password are both set.
    struct Case {
        const char* name;
        std::string user, password;
        bool secure;
        bool authorization;
    } cases[] = {
        {"no credentials", "", "", false, false},
        {"user only", "user", "", false, false},
        {"password only", "", "secret", false, false},
        {"both", "user", "secret", false, true},
        {"secure uses the HTTPS port", "", "", true, false},
    };
    for (const Case& c : cases) {
        const size_t before = proxy.Heads().size();
        ProxySettings settings{2, "127.0.0.1", c.secure ? unused : proxy.port(), c.secure ? proxy.port() : unused,
                               c.user, c.password};
        ServiceRequest request;
        request.Send(RequestValues{"SipProxy", "web.pelmora.example:8080", "Phone.asp?task=SP", c.secure, settings});
        // Exactly one more head also shows that a 407 is not retried while no prompt is installed.
        ASSERT_EQ(proxy.Heads().size(), before + 1) << c.name;
        const std::string head = proxy.Heads().back();
        EXPECT_TRUE(HasHeader(head, "Proxy-Connection: Keep-Alive")) << c.name << "\n" << head;
        EXPECT_EQ(head.find("Proxy-Authorization") != std::string::npos, c.authorization) << c.name << "\n" << head;
        // A secure request first asks the proxy for a tunnel. The refusal of that CONNECT is the
        // only answer there is, so its 407 becomes the status of the request.
        if (c.secure) {
            EXPECT_TRUE(head.starts_with("CONNECT web.pelmora.example:8080 HTTP/1.1")) << head;
            EXPECT_EQ(request.statusCode, 407u);
        } else {
            // A plain request through a proxy names the full URL, from which the proxy learns the
            // target. The scripted proxy answers by itself, so the host name never has to resolve.
            EXPECT_TRUE(head.starts_with("GET http://web.pelmora.example:8080/Phone.asp?task=SP HTTP/1.1")) << head;
            EXPECT_EQ(request.succeeded, c.authorization) << c.name;
            EXPECT_EQ(request.statusCode, c.authorization ? 200u : 407u) << c.name;
        }
    }

    // Proxy mode 2 without an address, and mode 0, go direct with no proxy headers.
    ScriptedServer web([](const std::string&) { return ScriptedServer::Answer("200 OK", "direct"); });
    // With the environment pointing at the proxy, a request that should go direct but followed it
    // would get the 407 and not the body "direct".
    home.Set("http_proxy", "http://" + proxy.address());
    // Both settings carry full credentials and working ports, so the missing proxy headers are due
    // to the empty address or to mode 0, not to a lack of values.
    for (ProxySettings settings : {ProxySettings{2, "", proxy.port(), proxy.port(), "user", "secret"},
                                   ProxySettings{0, "127.0.0.1", proxy.port(), proxy.port(), "user", "secret"}}) {
        ServiceRequest request;
        request.Send(RequestValues{"Popups", web.address(), "Phone.asp?task=GA", false, settings});
        EXPECT_EQ(request.body, "direct") << settings.mode;
        EXPECT_EQ(web.Heads().back().find("Proxy-"), std::string::npos);
    }
    // Mode 1 follows the desktop's proxy environment.
    const size_t before = proxy.Heads().size();
    ServiceRequest viaEnvironment;
    viaEnvironment.Send(RequestValues{"Popups", web.address(), "Phone.asp?task=GA", false, ProxySettings{}});
    EXPECT_EQ(proxy.Heads().size(), before + 1);
    // The environment's proxy URL has no credentials and no prompt is set, so the proxy's refusal
    // is the final status.
    EXPECT_EQ(viaEnvironment.statusCode, 407u);
}

TEST_F(RequestTest, ProxyCredentialPromptAsksOnceAndRetriesOnce)
{
    ScriptedServer proxy(ProxyScript);
    int asked = 0;
    // The prompt holds this variable by reference, so assigning to it below changes what the next
    // prompt returns.
    std::optional<ProxyCredentials> answer = ProxyCredentials{"user", "secret"};
    ServiceRequest::SetCredentialsPrompt([&](const RequestValues& r) {
        ++asked;
        EXPECT_EQ(r.sessionName, "Version Session");
        return answer;
    });
    // No stored credentials, so the first attempt meets the 407 that triggers the prompt.
    const ProxySettings settings{2, "127.0.0.1", proxy.port(), proxy.port(), "", ""};
    ServiceRequest accepted;
    accepted.Send(RequestValues{"Version Session", "web.pelmora.example", "Phone.asp?task=VV", false, settings});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(accepted.succeeded);
    EXPECT_EQ(accepted.statusCode, 200u);
    EXPECT_EQ(accepted.body, "[as:OK]");

    answer = ProxyCredentials{"user", "wrong"};
    ServiceRequest stillRefused;
    stillRefused.Send(RequestValues{"Version Session", "web.pelmora.example", "Phone.asp?task=VV", false, settings});
    // One more question, not two: when the retry is refused as well, its 407 is final and the user
    // is not asked again.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stillRefused.statusCode, 407u);

    answer.reset();
    const size_t before = proxy.Heads().size();
    ServiceRequest cancelled;
    cancelled.Send(RequestValues{"Version Session", "web.pelmora.example", "Phone.asp?task=VV", false, settings});
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(proxy.Heads().size(), before + 1);  // no retry after a cancelled prompt
    EXPECT_FALSE(cancelled.succeeded);
    EXPECT_EQ(cancelled.statusCode, 407u);
}

TEST(Base64, Rfc4648Vectors)
{
    // The lengths cover each kind of padding: one byte left over gives two "=", two give one, and
    // a full group of three gives none.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:secret", "dXNlcjpzZWNyZXQ="},
    };
    for (const auto& [plain, encoded] : vectors) EXPECT_EQ(EncodeBase64(plain), encoded) << plain;
    // 100 bytes encode to 34 groups of 4, or 136 characters, long enough for an encoder that wraps
    // lines to do so. A break would split the header that carries the value.
    EXPECT_EQ(EncodeBase64(std::string(100, '\xff')).find('\n'), std::string::npos);
}

}  // namespace

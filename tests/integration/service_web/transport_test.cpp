// HTTPS with the service's own CA, and requests the service must refuse without harm.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "service_fixture.h"
#include "token_codec.h"

namespace service_test {
namespace {

struct CurlReply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// One GET with libcurl, as the phone sends it; caFile empty means the system's trust store. Its
// 20 s stay below the 30 s the never-finishing clients last, with room for a starved machine.
CurlReply CurlGet(const std::string& url, const std::string& caFile)
{
    CurlReply reply;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    return reply;
}

// Sends bytes on a fresh connection and returns the answer's head (up to the blank line), or
// what came before the server closed.
std::string RawExchange(int port, const std::string& request)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n =
                send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        char buffer[4096];
        for (ssize_t n; answer.find("\r\n\r\n") == std::string::npos &&
                        (n = recv(sock, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    close(sock);
    return answer;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class Transport : public ServiceFixture {
protected:
    std::string HttpsUrl(const std::string& host, const std::string& query) const
    {
        return "https://" + host + ":" + std::to_string(server_->httpsPort()) + "/Phone.asp?" +
               query;
    }
};

TEST_F(Transport, HttpsIsTrustedThroughTheServiceCaOnly)
{
    ASSERT_GT(server_->httpsPort(), 0);
    ASSERT_FALSE(server_->caFile().empty());
    const std::string query = "task=VV&key=" + DemoToken();
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const CurlReply trusted = CurlGet(HttpsUrl(host, query), server_->caFile());
        ASSERT_EQ(trusted.code, CURLE_OK) << host << ": " << curl_easy_strerror(trusted.code);
        EXPECT_EQ(trusted.status, 200);
        EXPECT_EQ(Tagged(trusted.body, "[as:"), "OK");
    }

    // The system's trust store and another service's CA both refuse the certificate.
    EXPECT_EQ(CurlGet(HttpsUrl("127.0.0.1", query), "").code, CURLE_PEER_FAILED_VERIFICATION);
    service::WebServerOptions other;
    other.stateDir = (home_.root() / "other").string();
    other.service.passphrase = kPassphrase;
    std::string error;
    auto otherServer = service::WebServer::Start(other, &error);
    ASSERT_TRUE(otherServer) << error;
    const CurlReply untrusted = CurlGet(HttpsUrl("127.0.0.1", query), otherServer->caFile());
    EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(untrusted.code);
}

TEST_F(Transport, RestartKeepsPassphraseAndCertificate)
{
    const std::string ca = FileText(server_->caFile());
    Restart([](service::WebServerOptions& o) { o.service.passphrase.clear(); });
    EXPECT_EQ(server_->passphrase(), kPassphrase);
    EXPECT_EQ(FileText(server_->caFile()), ca);
    EXPECT_EQ(Tagged(Phone("task=VV&key=" + DemoToken()).body, "[as:"), "OK");

    // A fresh state folder without a passphrase makes its own, kept private.
    service::WebServerOptions fresh;
    fresh.stateDir = (home_.root() / "fresh").string();
    fresh.httpsPort = -1;
    std::string error;
    auto server = service::WebServer::Start(fresh, &error);
    ASSERT_TRUE(server) << error;
    EXPECT_EQ(server->passphrase().size(), 8u);
    EXPECT_EQ(server->httpsPort(), -1);
    EXPECT_EQ(std::filesystem::status(fresh.stateDir + "/passphrase").permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

TEST_F(Transport, BadRequestsAreRefusedAndChangeNothing)
{
    const service::TokenCodec codec(kPassphrase);
    ASSERT_TRUE(OpenDb()->RecordCall(kDemoCard, "442079460000", 1766394000, 30));
    const std::string key = DemoToken();
    const std::string called = *codec.Encode("442079460000");
    struct Case {
        const char* name;
        std::string target;
        int status;
    };
    const Case cases[] = {
        {"no task", "/Phone.asp?key=" + key, 400},
        {"unknown task", "/Phone.asp?task=ZZ&key=" + key, 400},
        {"lower-case task", "/Phone.asp?task=ab&key=" + key, 400},
        {"bad call record number", "/Phone.asp?task=AB&key=" + key + "&cr=ZZZZ", 400},
        {"call record of letters", "/Phone.asp?task=AB&key=" + key + "&cr=" + *codec.Encode("44ab"),
         400},
        {"bad call point", "/Phone.asp?task=AB&key=" + key + "&CP=12345&cr=" + called, 400},
        {"two different keys",
         "/Phone.asp?task=AB&key=" + key + "&key=" + Token(kEmptyCard, kDemoPin) + "&cr=" + called,
         400},
        {"enormous key", "/Phone.asp?task=AB&key=" + key + std::string(400, 'A') + "&cr=" + called,
         414},
        {"enormous parameter",
         "/Phone.asp?task=AB&key=" + key + "&x=" + std::string(1000, 'y') + "&cr=" + called, 414},
        {"enormous request",
         "/Phone.asp?task=AB&key=" + key + "&cr=" + called + "&" + std::string(5000, 'z'), 414},
        {"too many parameters",
         "/Phone.asp?task=AB&key=" + key + "&cr=" + called +
             [] {
                 std::string many;
                 for (int i = 0; i < 20; ++i)
                     many += "&p" + std::to_string(i) + "=1";
                 return many;
             }(),
         414},
        {"undecodable escape", "/Phone.asp?task=AB&key=%ZZ&cr=" + called, 400},
        {"other page", "/Default.asp", 404},
        {"path outside", "/../../etc/passwd", 404},
    };
    for (const Case& c : cases) {
        const HttpReply reply = Get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(Bracketed(reply.body, "REF="), std::nullopt) << c.name;
        EXPECT_TRUE(Bracketed(reply.body, "ERROR=")) << c.name << ": " << reply.body;
    }

    // Broken HTTP and a huge body get an error status and a closed connection, not a crash.
    for (const std::string& raw :
         {std::string("GARBAGE\r\n\r\n"), std::string("GET /Phone.asp?task=VV HTTP/9.9\r\n\r\n"),
          "GET /Phone.asp?task=VV HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n" +
              std::string(1000, 'b'),
          "GET /Phone.asp?task=VV HTTP/1.1\r\nHost: x\r\nX: " + std::string(20000, 'h') +
              "\r\n\r\n"}) {
        const std::string answer = RawExchange(server_->port(), raw);
        EXPECT_EQ(answer.rfind("HTTP/1.1 4", 0), 0u) << answer.substr(0, 80);
    }

    // The call record is still there for the one well-formed request.
    const HttpReply good = Phone("task=AB&key=" + key + "&cr=" + called);
    EXPECT_TRUE(Bracketed(good.body, "REF=")) << good.body;
    EXPECT_EQ(Bracketed(good.body, "AMOUNT="), "4.98");
}

// Clients that send their request a byte now and then and never finish it, more of them than
// each port has request threads: both ports still serve a well-formed request, because a request
// (over TLS, its handshake too) must arrive whole in a few seconds; the read time-out alone
// counts per read.
TEST_F(Transport, ClientsThatNeverFinishTheirRequestStopNobodyElse)
{
    std::atomic<bool> done{false};
    // The slow clients that have connected and sent their first byte (or given up).
    std::mutex startedLock;
    std::condition_variable startedChange;
    int started = 0;
    std::vector<std::thread> slow;
    const std::string plainHead = "GET /Phone.asp?task=OH HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    const std::string tlsHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);  // the start of a ClientHello
    constexpr int kSlowClients = 160;
    for (int i = 0; i < kSlowClients; ++i) {
        const bool secure = i % 2 == 1;
        slow.emplace_back([&, port = secure ? server_->httpsPort() : server_->port(),
                           head = secure ? tlsHello : plainHead] {
            const int sock = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto reportStarted = [&] {
                std::lock_guard hold(startedLock);
                ++started;
                startedChange.notify_all();
            };
            if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // Bounded: at most 30 seconds of a byte every 300 ms, ending when the server closes.
                for (size_t k = 0; k < 100 && !done; ++k) {
                    const char c = k < head.size() ? head[k] : 'a';
                    const bool sent = send(sock, &c, 1, MSG_NOSIGNAL) > 0;
                    if (k == 0) reportStarted();
                    if (!sent) break;
                    for (int wait = 0; wait < 3 && !done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } else {
                reportStarted();
            }
            close(sock);
        });
    }
    // The well-formed requests come a second after the last slow client: the server takes
    // connections in the order they came, and on a busy machine starting their threads takes a
    // while, so the second counts from the last one's start, not from the first's.
    {
        std::unique_lock hold(startedLock);
        EXPECT_TRUE(startedChange.wait_for(hold, std::chrono::seconds(30), [&] { return started == kSlowClients; }))
            << started << " slow clients started";
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    CurlReply plain;
    std::thread plainClient([&] {
        plain = CurlGet("http://127.0.0.1:" + std::to_string(server_->port()) + "/Phone.asp?task=OH&ver=4.60", "");
    });
    const CurlReply secure = CurlGet(HttpsUrl("127.0.0.1", "task=OH&ver=4.60"), server_->caFile());
    plainClient.join();
    done = true;
    for (std::thread& t : slow) t.join();
    EXPECT_EQ(plain.code, CURLE_OK) << curl_easy_strerror(plain.code);
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(secure.code, CURLE_OK) << curl_easy_strerror(secure.code);
    EXPECT_EQ(secure.status, 200);
}

}  // namespace
}  // namespace service_test

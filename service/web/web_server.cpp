#include "web_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "account_db.h"
#include "phone_protocol.h"
#include "state_folder.h"
#include "test_certificate.h"

namespace service {

namespace {

// A request line beyond this is refused before any work: the phone's longest is well under 1 KB.
constexpr size_t kMaxTargetLength = 2048;
constexpr size_t kMaxBodyLength = 1024;

void Send(httplib::Response& res, const Reply& reply)
{
    res.status = reply.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(reply.body, reply.contentType.c_str());
}

const char* ReasonOf(int status)
{
    switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request too large";
    case 414: return "request too long";
    default: return "refused";
    }
}

// A request must arrive whole within this time, however slowly its bytes trickle in: the read
// time-out counts per read, so clients that send a byte now and then would otherwise hold every
// request thread of the port for good. The phone sends its few hundred bytes at once.
constexpr std::chrono::seconds kRequestHeadDeadline{5};

// The connection as the request reader sees it: reads end at the request's deadline.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int sock, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds writeTimeout)
        : sock_(sock), deadline_(deadline), writeTimeout_(writeTimeout)
    {
    }
    bool is_readable() const override { return Wait(POLLIN, Left()); }
    bool is_writable() const override { return Wait(POLLOUT, writeTimeout_); }
    ssize_t read(char* ptr, size_t size) override
    {
        if (!Wait(POLLIN, Left())) return -1;
        ssize_t n;
        do n = ::recv(sock_, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!Wait(POLLOUT, writeTimeout_)) return -1;
        ssize_t n;
        do n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { Name(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Name(::getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

protected:
    std::chrono::milliseconds Left() const
    {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline_ - std::chrono::steady_clock::now()));
    }
    bool Wait(short events, std::chrono::milliseconds timeout) const
    {
        pollfd entry{sock_, events, 0};
        int ready;
        do ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        while (ready < 0 && errno == EINTR);
        return ready > 0;
    }
    template <typename Query>
    void Name(Query query, std::string& ip, int& port) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        char text[INET6_ADDRSTRLEN] = "";
        port = 0;
        if (query(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            if (address.ss_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
                inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
                port = ntohs(in->sin_port);
            } else if (address.ss_family == AF_INET6) {
                const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
                inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
                port = ntohs(in->sin6_port);
            }
        }
        ip = text;
    }

    int sock_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds writeTimeout_;
};

// The same over TLS on a non-blocking socket: a record that arrives in pieces is waited for
// only until the deadline too.
class TlsDeadlineStream : public DeadlineStream {
public:
    TlsDeadlineStream(int sock, SSL* ssl, std::chrono::steady_clock::time_point deadline,
                      std::chrono::milliseconds writeTimeout)
        : DeadlineStream(sock, deadline, writeTimeout), ssl_(ssl)
    {
    }
    bool is_readable() const override { return SSL_pending(ssl_) > 0 || Wait(POLLIN, Left()); }
    ssize_t read(char* ptr, size_t size) override
    {
        const int length = static_cast<int>(std::min<size_t>(size, 1 << 20));
        for (;;) {
            const int n = SSL_read(ssl_, ptr, length);
            if (n > 0) return n;
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_ZERO_RETURN) return 0;
            if (!Retry(error, Left())) return -1;
        }
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        const int length = static_cast<int>(std::min<size_t>(size, 1 << 20));
        for (;;) {
            const int n = SSL_write(ssl_, ptr, length);
            if (n > 0) return n;
            if (!Retry(SSL_get_error(ssl_, n), writeTimeout_)) return -1;
        }
    }
    // Waits for what the TLS layer needs after error; false when it cannot go on.
    bool Retry(int error, std::chrono::milliseconds timeout) const
    {
        if (error == SSL_ERROR_WANT_READ) return Wait(POLLIN, timeout);
        if (error == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, timeout);
        return false;
    }

private:
    SSL* ssl_;
};

// Stop that also works before the listening thread has begun to accept: httplib's own stop()
// does nothing until then, and the thread would then listen forever.
template <typename Base>
class Listener : public Base {
public:
    using Base::Base;
    void Close()
    {
        const auto sock = this->svr_sock_.exchange(INVALID_SOCKET);
        if (sock != INVALID_SOCKET) {
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
        }
    }
};

// When the connection a request thread is serving was accepted: connections wait for a free
// thread in the order they came, and that wait counts toward the first request's deadline.
thread_local std::chrono::steady_clock::time_point acceptedAt;

class StampedThreadPool : public httplib::ThreadPool {
public:
    using ThreadPool::ThreadPool;
    void enqueue(std::function<void()> serve) override
    {
        ThreadPool::enqueue([serve = std::move(serve), at = std::chrono::steady_clock::now()] {
            acceptedAt = at;
            serve();
        });
    }
};

// A listener that reads each request of a connection (and, over TLS, its handshake) through a
// deadline; otherwise it serves connections as httplib does (keep-alive up to its count and idle
// time). httplib's own TLS server cannot be given a deadline, so TLS is done here with OpenSSL.
class DeadlineListener : public Listener<httplib::Server> {
public:
    DeadlineListener()
    {
        new_task_queue = [] { return new StampedThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT); };
    }
    ~DeadlineListener() override
    {
        if (tls_) SSL_CTX_free(tls_);
    }
    // Serves TLS with the certificate chain and key files; false when they do not load.
    bool UseTls(const std::string& certificateFile, const std::string& keyFile)
    {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (!tls_) return false;
        SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
        SSL_CTX_set_options(tls_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
        SSL_CTX_set_mode(tls_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        return SSL_CTX_use_certificate_chain_file(tls_, certificateFile.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(tls_, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(tls_) == 1;
    }

private:
    // The TLS session of a new connection, its handshake done by the deadline; null otherwise.
    SSL* Handshake(socket_t sock, std::chrono::steady_clock::time_point deadline)
    {
        ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
        SSL* ssl = SSL_new(tls_);
        if (!ssl || SSL_set_fd(ssl, sock) != 1) {
            SSL_free(ssl);
            return nullptr;
        }
        const TlsDeadlineStream waiter(sock, ssl, deadline, std::chrono::milliseconds(0));
        for (int result; (result = SSL_accept(ssl)) != 1;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !waiter.Retry(SSL_get_error(ssl, result), left)) {
                SSL_free(ssl);
                return nullptr;
            }
        }
        return ssl;
    }

    bool process_and_close_socket(socket_t sock) override
    {
        using Clock = std::chrono::steady_clock;
        bool served = false;
        Clock::time_point deadline = acceptedAt + kRequestHeadDeadline;
        SSL* ssl = tls_ ? Handshake(sock, deadline) : nullptr;
        for (size_t left = tls_ && !ssl ? 0 : keep_alive_max_count_; svr_sock_ != INVALID_SOCKET && left > 0;
             --left) {
            // The first request is due by its deadline; later ones within the keep-alive time.
            const auto idle = left == keep_alive_max_count_
                                  ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                                  : std::chrono::milliseconds(keep_alive_timeout_sec_ * 1000);
            pollfd entry{sock, POLLIN, 0};
            const bool buffered = ssl && SSL_pending(ssl) > 0;
            if (!buffered && (idle.count() <= 0 || ::poll(&entry, 1, static_cast<int>(idle.count())) <= 0)) break;
            if (left != keep_alive_max_count_) deadline = Clock::now() + kRequestHeadDeadline;
            const std::chrono::milliseconds writeTimeout(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
            DeadlineStream plain(sock, deadline, writeTimeout);
            std::optional<TlsDeadlineStream> secure;
            if (ssl) secure.emplace(sock, ssl, deadline, writeTimeout);
            bool closed = false;
            served = process_request(ssl ? static_cast<httplib::Stream&>(*secure) : plain, left == 1, closed, nullptr);
            if (!served || closed) break;
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    SSL_CTX* tls_ = nullptr;
};

}  // namespace

struct WebServer::Impl {
    std::string host;
    std::string caFile;
    std::string passphrase;
    std::string databaseFile;
    std::unique_ptr<AccountDb> db;
    std::unique_ptr<PhoneProtocol> protocol;
    std::unique_ptr<DeadlineListener> http;
    std::unique_ptr<DeadlineListener> https;
    int port = -1;
    int httpsPort = -1;
    std::thread httpThread;
    std::thread httpsThread;

    ~Impl() { Stop(); }
    void Route(httplib::Server& server);
    void Stop();
};

void WebServer::Impl::Route(httplib::Server& server)
{
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_payload_max_length(kMaxBodyLength);
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.target.size() > kMaxTargetLength) {
            Send(res, Refusal(414, "request too long"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/Phone.asp", [this](const httplib::Request& req, httplib::Response& res) {
        Send(res, protocol->Handle(req.params));
    });
    server.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (auto page = protocol->PopupPage(req.matches[1].str()))
            Send(res, *page);
        else
            Send(res, Refusal(404, "not found"));
    });
    // Errors httplib raises itself (a malformed request line, a body too large) get a reason in
    // the protocol's form too.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            Send(res, Refusal(res.status, ReasonOf(res.status)));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            Send(res, Refusal(500, "internal error"));
        });
}

void WebServer::Impl::Stop()
{
    if (http) http->Close();
    if (https) https->Close();
    if (httpThread.joinable()) httpThread.join();
    if (httpsThread.joinable()) httpsThread.join();
}

std::unique_ptr<WebServer> WebServer::Start(const WebServerOptions& options, std::string* error)
{
    // A client that goes away while its TLS answer is written must not end the server: OpenSSL
    // writes to the socket without MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    auto impl = std::make_unique<Impl>();
    impl->host = options.host;
    if (!EnsureStateFolder(options.stateDir, error)) return nullptr;
    auto passphrase = ResolvePassphrase(options.stateDir, options.service.passphrase, error);
    if (!passphrase) return nullptr;
    impl->passphrase = *passphrase;
    impl->databaseFile = AccountDb::PathIn(options.stateDir);
    impl->db = AccountDb::Open(impl->databaseFile, error);
    if (!impl->db) return nullptr;
    auto bind = [&](httplib::Server& server, int wanted) {
        if (wanted > 0) return server.bind_to_port(options.host, wanted) ? wanted : -1;
        return server.bind_to_any_port(options.host);
    };
    impl->http = std::make_unique<DeadlineListener>();
    impl->Route(*impl->http);
    impl->port = bind(*impl->http, options.port);
    if (impl->port <= 0) {
        if (error) *error = "cannot listen on " + options.host + ":" + std::to_string(options.port);
        return nullptr;
    }
    if (options.httpsPort >= 0) {
        const auto tls = EnsureTestCertificate(options.stateDir, options.host, error);
        if (!tls) return nullptr;
        impl->caFile = tls->caFile;
        impl->https = std::make_unique<DeadlineListener>();
        if (!impl->https->UseTls(tls->certificateFile, tls->keyFile)) {
            if (error) *error = "cannot load the TLS certificate";
            return nullptr;
        }
        impl->Route(*impl->https);
        impl->httpsPort = bind(*impl->https, options.httpsPort);
        if (impl->httpsPort <= 0) {
            if (error)
                *error =
                    "cannot listen on " + options.host + ":" + std::to_string(options.httpsPort);
            return nullptr;
        }
    }
    ServiceConfig config = options.service;
    config.passphrase = impl->passphrase;
    if (options.announceHttps && impl->httpsPort > 0)
        config.otherWebServers.push_back(options.host + ":" + std::to_string(impl->httpsPort));
    impl->protocol = std::make_unique<PhoneProtocol>(*impl->db, std::move(config));
    if (impl->https)
        impl->httpsThread = std::thread([server = impl->https.get()] { server->listen_after_bind(); });
    impl->httpThread = std::thread([server = impl->http.get()] { server->listen_after_bind(); });
    return std::unique_ptr<WebServer>(new WebServer(std::move(impl)));
}

WebServer::WebServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebServer::~WebServer()
{
    Stop();
}

void WebServer::Stop()
{
    impl_->Stop();
}

const std::string& WebServer::host() const
{
    return impl_->host;
}
int WebServer::port() const
{
    return impl_->port;
}
int WebServer::httpsPort() const
{
    return impl_->httpsPort;
}
const std::string& WebServer::caFile() const
{
    return impl_->caFile;
}
const std::string& WebServer::passphrase() const
{
    return impl_->passphrase;
}
const std::string& WebServer::databaseFile() const
{
    return impl_->databaseFile;
}

}  // namespace service

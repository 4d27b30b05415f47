#include "service/service_request.h"

#include <nettle/base64.h>

#include <QCoreApplication>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "service/host_names.h"
#include "service/web_transfer_loader.h"

namespace {

// libcurl keeps no cache and has no offline state, so "always reload" and "go online" need
// nothing here; the connection retries are done by Send itself.
constexpr int kConnectAttempts = 3;

std::mutex settingsMutex;
ServiceRequest::CredentialsPrompt credentialsPrompt;
RequestTimeouts timeouts;
std::atomic<bool> cancelled{false};

// The body as the phone has always read it: in chunks of 1023 bytes from its start, each chunk's
// text ending at its first zero byte.
struct BodyReader {
    std::string* body = nullptr;
    size_t total = 0;
    size_t chunkFill = 0;
    bool chunkEnded = false;
};

bool ReadBody(void* context, const char* data, size_t size)
{
    auto& reader = *static_cast<BodyReader*>(context);
    reader.total += size;
    if (reader.total > ServiceRequest::kMaxBodyBytes) return false;
    for (size_t i = 0; i < size; ++i) {
        if (reader.chunkFill == ServiceRequest::kChunkBytes) {
            reader.chunkFill = 0;
            reader.chunkEnded = false;
        }
        ++reader.chunkFill;
        if (data[i] == '\0') reader.chunkEnded = true;
        if (!reader.chunkEnded) reader.body->push_back(data[i]);
    }
    return true;
}

bool Cancelled(void*) { return cancelled.load(); }

std::string BasicCredentials(const std::string& user, const std::string& password)
{
    return "Proxy-Authorization: Basic " + EncodeBase64(user + ":" + password);
}

}  // namespace

std::string EncodeBase64(std::string_view bytes)
{
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(reinterpret_cast<char*>(out.data()), bytes.size(),
                      reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

void ServiceRequest::SetCredentialsPrompt(CredentialsPrompt prompt)
{
    std::lock_guard lock(settingsMutex);
    credentialsPrompt = std::move(prompt);
}

RequestTimeouts ServiceRequest::Timeouts()
{
    std::lock_guard lock(settingsMutex);
    return timeouts;
}

void ServiceRequest::SetTimeouts(const RequestTimeouts& value)
{
    std::lock_guard lock(settingsMutex);
    timeouts = value;
}

void ServiceRequest::SetCancelled(bool value) { cancelled.store(value); }

void ServiceRequest::Send(const RequestValues& request)
{
    // A request blocks its thread for as long as the server takes: never the window's, which is
    // the program's first (asked of the system: Qt would adopt the worker thread to answer).
    assert(!QCoreApplication::instance() || gettid() != getpid());
    succeeded = false;
    statusCode = 0;
    body.clear();
    if (request.host.empty() || cancelled.load()) return;

    Perform(request, std::nullopt);
    if (statusCode != 407) return;
    CredentialsPrompt prompt;
    {
        std::lock_guard lock(settingsMutex);
        prompt = credentialsPrompt;
    }
    const std::optional<ProxyCredentials> entered = prompt ? prompt(request) : std::nullopt;
    if (entered) Perform(request, entered);
}

void ServiceRequest::Perform(const RequestValues& request, const std::optional<ProxyCredentials>& credentials)
{
    succeeded = false;
    body.clear();
    // Entries may carry a port: the local service listens unprivileged on a port of its own, and
    // then that port serves both plain and secure requests to the entry.
    const std::optional<HostAndPort> target = SplitHostPort(request.host);
    if (!target) return;
    std::string url = request.secure ? "https://" : "http://";
    url += target->host;
    if (target->port != 0) url += ":" + std::to_string(target->port);
    url += "/" + request.object;

    RequestTimeouts limits;
    {
        std::lock_guard lock(settingsMutex);
        limits = timeouts;
    }

    const ProxySettings& proxy = request.proxy;
    const bool manualProxy = proxy.mode == 2 && !proxy.address.empty();
    std::string proxyUrl;
    std::vector<std::string> proxyHeaders;
    if (manualProxy) {
        const int port = request.secure ? proxy.httpsPort : proxy.httpPort;
        proxyUrl = "http://" + proxy.address + ":" + std::to_string(port);
        proxyHeaders.emplace_back("Proxy-Connection: Keep-Alive");
        if (!credentials && !proxy.user.empty() && !proxy.password.empty())
            proxyHeaders.push_back(BasicCredentials(proxy.user, proxy.password));
    }
    if (credentials) proxyHeaders.push_back(BasicCredentials(credentials->user, credentials->password));
    std::vector<const char*> headerLines;
    for (const std::string& line : proxyHeaders) headerLines.push_back(line.c_str());

    const WebTransferFunction transfer = WebTransfer();
    if (!transfer) return;
    BodyReader reader;
    PelmoraWebTransfer values{};
    values.url = url.c_str();
    values.userAgent = request.sessionName.c_str();
    // Mode 1 leaves libcurl to the desktop's proxy environment; every other mode without a
    // manual proxy goes direct, whatever the environment says.
    values.proxyMode = manualProxy ? kPelmoraProxyManual : proxy.mode == 1 ? kPelmoraProxyFromEnvironment : kPelmoraProxyDirect;
    values.proxyUrl = proxyUrl.c_str();
    values.proxyHeaders = headerLines.data();
    values.proxyHeaderCount = headerLines.size();
    // An authority of the desktop's own, as OpenSSL programs take it (the local service's).
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile) values.caFile = caFile;
    values.connectTimeoutMs = static_cast<long>(limits.connect.count());
    values.lowSpeedBytes = limits.lowSpeedBytes;
    values.lowSpeedSeconds = static_cast<long>(limits.lowSpeedTime.count());
    values.totalTimeoutMs = static_cast<long>(limits.total.count());
    values.body = ReadBody;
    values.cancelled = Cancelled;
    values.context = &reader;

    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        reader = BodyReader{&body};
        const PelmoraTransferResult result = transfer(&values);
        statusCode = static_cast<uint32_t>(result.status);
        if (result.outcome == kPelmoraTransferDone && result.status == 200) {
            succeeded = true;
            return;
        }
        body.clear();
        if (result.outcome != kPelmoraTransferNotConnected || result.status != 0 || cancelled.load()) return;
    }
}

int ServiceRequest::FindBracketed(std::string_view tag, int start, std::string& out) const
{
    if (start < 0 || static_cast<size_t>(start) > body.size()) return -1;
    const size_t at = body.find(tag, static_cast<size_t>(start));
    if (at == std::string::npos) return -1;
    const size_t open = body.find('[', at);
    if (open == std::string::npos) return -1;
    const size_t close = body.find(']', open + 1);
    if (close != std::string::npos) out = body.substr(open + 1, close - open - 1);
    return static_cast<int>(open + 1);
}

int ServiceRequest::FindTagged(std::string_view tag, int start, std::string& out) const
{
    if (start < 0 || static_cast<size_t>(start) > body.size()) return -1;
    const size_t at = body.find(tag, static_cast<size_t>(start));
    if (at == std::string::npos) return -1;
    const size_t valueStart = at + tag.size();
    const size_t close = body.find(']', valueStart);
    if (close != std::string::npos) out = body.substr(valueStart, close - valueStart);
    return static_cast<int>(valueStart);
}

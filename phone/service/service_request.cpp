#include "service/service_request.h"

#include <curl/curl.h>
#include <nettle/base64.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <mutex>

#include "service/host_names.h"

namespace {

// libcurl keeps no cache and has no offline state, so "always reload" and "go online" need
// nothing here; the connection retries are done by Send itself.
constexpr int kConnectAttempts = 3;

std::mutex settingsMutex;
ServiceRequest::CredentialsPrompt credentialsPrompt;
RequestTimeouts timeouts;
std::atomic<bool> cancelled{false};

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The body as the phone has always read it: in chunks of 1023 bytes from its start, each chunk's
// text ending at its first zero byte.
struct BodyReader {
    CURL* curl = nullptr;
    std::string* body = nullptr;
    size_t total = 0;
    size_t chunkFill = 0;
    bool chunkEnded = false;
};

size_t WriteBody(char* data, size_t, size_t size, void* user)
{
    auto& reader = *static_cast<BodyReader*>(user);
    long status = 0;
    curl_easy_getinfo(reader.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return size;  // only a 200 answer has a body worth keeping
    reader.total += size;
    if (reader.total > ServiceRequest::kMaxBodyBytes) return 0;  // ends the request as failed
    for (size_t i = 0; i < size; ++i) {
        if (reader.chunkFill == ServiceRequest::kChunkBytes) {
            reader.chunkFill = 0;
            reader.chunkEnded = false;
        }
        ++reader.chunkFill;
        if (data[i] == '\0') reader.chunkEnded = true;
        if (!reader.chunkEnded) reader.body->push_back(data[i]);
    }
    return size;
}

int CheckCancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return cancelled.load() ? 1 : 0;
}

struct Headers {
    curl_slist* list = nullptr;
    ~Headers() { curl_slist_free_all(list); }
    void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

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
    // A request blocks its thread for as long as the server takes: never the window's.
    assert(!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread());
    static CurlGlobal global;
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

    Headers proxyHeaders;
    const ProxySettings& proxy = request.proxy;
    const bool manualProxy = proxy.mode == 2 && !proxy.address.empty();
    std::string proxyUrl;
    if (manualProxy) {
        const int port = request.secure ? proxy.httpsPort : proxy.httpPort;
        proxyUrl = "http://" + proxy.address + ":" + std::to_string(port);
        proxyHeaders.Add("Proxy-Connection: Keep-Alive");
        if (!credentials && !proxy.user.empty() && !proxy.password.empty())
            proxyHeaders.Add(BasicCredentials(proxy.user, proxy.password));
    }
    if (credentials) proxyHeaders.Add(BasicCredentials(credentials->user, credentials->password));

    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        CURL* curl = curl_easy_init();
        if (!curl) return;
        BodyReader reader{curl, &body};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.sessionName.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reader);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancelled);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // An authority of the desktop's own, as OpenSSL programs take it (the local service's).
        if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile)
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
        // Mode 1 leaves libcurl to the desktop's proxy environment; every other mode without a
        // manual proxy goes direct, whatever the environment says.
        if (manualProxy)
            curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl.c_str());
        else if (proxy.mode != 1)
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        // Proxy headers go to the proxy only: on a CONNECT for HTTPS, with the request for HTTP.
        curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        if (proxyHeaders.list) curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxyHeaders.list);

        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0) curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &status);
        curl_easy_cleanup(curl);
        statusCode = static_cast<uint32_t>(status);

        if (result == CURLE_OK && status == 200) {
            succeeded = true;
            return;
        }
        body.clear();
        if (result != CURLE_COULDNT_CONNECT || status != 0 || cancelled.load()) return;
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

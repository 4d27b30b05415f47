// The web module: one GET on libcurl's easy interface.
#include <curl/curl.h>

#include "service/web_transfer.h"

namespace {

// What both callbacks get as user pointer. It lives on the stack of pelmora_web_transfer, which is
// enough because curl_easy_perform returns only when the transfer is over.
struct Transfer {
    CURL* curl;
    const PelmoraWebTransfer* request;
};

// libcurl passes 1 as the second argument, so the third alone is the number of bytes.
size_t WriteBody(char* data, size_t, size_t size, void* user)
{
    const auto& transfer = *static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    // Claiming the bytes as consumed lets the transfer run on, so a 404 ends as done with status
    // 404.
    if (status != 200) return size;  // only a 200 answer has a body worth keeping
    // Returning less than size makes libcurl stop with a write error, which is reported as failed.
    return transfer.request->body(transfer.request->context, data, size) ? size : 0;
}

int CheckCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const PelmoraWebTransfer& request = *static_cast<Transfer*>(user)->request;
    return request.cancelled(request.context) ? 1 : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void pelmora_web_start() { curl_global_init(CURL_GLOBAL_DEFAULT); }

extern "C" __attribute__((visibility("default"))) PelmoraTransferResult pelmora_web_transfer(const PelmoraWebTransfer* request)
{
    CURL* curl = curl_easy_init();
    if (!curl) return {kPelmoraTransferFailed, 0};
    curl_slist* proxyHeaders = nullptr;
    // libcurl copies each string into the list, and the returned head has to be kept for the next
    // call.
    for (size_t i = 0; i < request->proxyHeaderCount; ++i) proxyHeaders = curl_slist_append(proxyHeaders, request->proxyHeaders[i]);
    Transfer transfer{curl, request};
    curl_easy_setopt(curl, CURLOPT_URL, request->url);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request->userAgent);
    // Without this libcurl may use signals for timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress is off by default, and CheckCancelled would then not be called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request->connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request->lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request->lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request->totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request->caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, request->caFile);
    // Left alone, libcurl takes the desktop's proxy environment; direct means no proxy whatever
    // the environment says.
    if (request->proxyMode == kPelmoraProxyManual)
        curl_easy_setopt(curl, CURLOPT_PROXY, request->proxyUrl);
    else if (request->proxyMode == kPelmoraProxyDirect)
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Proxy headers go to the proxy only: on a CONNECT for HTTPS, with the request for HTTP.
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    if (proxyHeaders) curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxyHeaders);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // When a proxy refuses the tunnel, no server has answered: a 407 to CONNECT leaves the
    // response code 0 and is found here.
    if (status == 0) curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &status);
    // The status is read before the handle goes. The header list is freed after it, since libcurl
    // keeps only a pointer to the list.
    curl_easy_cleanup(curl);
    curl_slist_free_all(proxyHeaders);
    // Done means that an answer came through whole, whatever its status. Redirects are not
    // followed, so a 302 is also done, with status 302. Timeouts and names that do not resolve
    // count as failed.
    const int outcome = result == CURLE_OK                ? kPelmoraTransferDone
                        : result == CURLE_COULDNT_CONNECT ? kPelmoraTransferNotConnected
                                                          : kPelmoraTransferFailed;
    return {outcome, status};
}

#pragma once
// The interface of the web module (libvellicor_web.so): one GET with libcurl. libcurl brings
// TLS, Kerberos, LDAP and SSH libraries that the window does not need, so the phone opens the
// module after its first paint rather than at start.
#include <cstddef>

extern "C" {

enum PelmoraProxyMode { kPelmoraProxyDirect = 0, kPelmoraProxyFromEnvironment = 1, kPelmoraProxyManual = 2 };
enum PelmoraTransferOutcome { kPelmoraTransferDone = 0, kPelmoraTransferNotConnected = 1, kPelmoraTransferFailed = 2 };

struct PelmoraWebTransfer {
    const char* url;
    const char* userAgent;
    int proxyMode;                     // PelmoraProxyMode
    const char* proxyUrl;              // with kPelmoraProxyManual
    const char* const* proxyHeaders;   // sent to the proxy only
    size_t proxyHeaderCount;
    const char* caFile;                // null: the system's authorities
    long connectTimeoutMs;
    long lowSpeedBytes;                // ends a transfer below this many bytes a second ...
    long lowSpeedSeconds;              // ... for this long
    long totalTimeoutMs;
    // The body of a 200 answer as it arrives; false ends the transfer as failed.
    bool (*body)(void* context, const char* data, size_t size);
    // Asked while the transfer runs; true ends it at once as failed.
    bool (*cancelled)(void* context);
    void* context;
};

struct PelmoraTransferResult {
    int outcome;  // PelmoraTransferOutcome
    long status;  // the last answer's status (a proxy's answer to CONNECT when no other came); 0 for none
};

// Starts libcurl (its TLS library among others); called once, by the loader, before any transfer.
void pelmora_web_start();
PelmoraTransferResult pelmora_web_transfer(const PelmoraWebTransfer* transfer);
}

inline constexpr const char* kWebModuleName = "libvellicor_web.so";
inline constexpr const char* kWebStartName = "pelmora_web_start";
inline constexpr const char* kWebTransferName = "pelmora_web_transfer";

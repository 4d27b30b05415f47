#pragma once
// One GET of a page of the service's web server, directly or through a proxy, with the whole body
// read into a string, and the two tag lookups that pull values out of it. Blocks its thread: call
// it from worker threads only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/request_values.h"

struct ProxyCredentials {
    std::string user;
    std::string password;
};

// Limits that end a request to a server that stalls, process-wide. The defaults end any request
// within 60 seconds; tests shorten them.
struct RequestTimeouts {
    std::chrono::milliseconds connect{15000};
    std::chrono::seconds lowSpeedTime{30};  // below lowSpeedBytes per second for this long
    long lowSpeedBytes = 1;
    std::chrono::milliseconds total{55000};
};

class ServiceRequest {
public:
    static constexpr size_t kChunkBytes = 1023;
    static constexpr size_t kMaxBodyBytes = 1 << 20;

    std::string body;          // empty unless the request succeeded
    bool succeeded = false;    // status 200 and the body read to its end
    uint32_t statusCode = 0;   // of the last response read; 0 when none arrived

    void Send(const RequestValues& request);

    // The text between the first '[' at or after tag and the next ']' after it; returns the
    // index just after that '[', negative (out unchanged) when tag is absent from start on.
    int FindBracketed(std::string_view tag, int start, std::string& out) const;
    // The text right after tag up to the next ']'; returns the index just after tag.
    int FindTagged(std::string_view tag, int start, std::string& out) const;

    // Asked once when a proxy demands credentials (status 407); answering nothing cancels, any
    // answer retries the request once with them. Called on the requesting thread.
    using CredentialsPrompt = std::function<std::optional<ProxyCredentials>(const RequestValues&)>;
    static void SetCredentialsPrompt(CredentialsPrompt prompt);
    static RequestTimeouts Timeouts();
    static void SetTimeouts(const RequestTimeouts& timeouts);
    // While set, requests in progress end at once and new ones fail (the phone is closing).
    static void SetCancelled(bool cancelled);

private:
    void Perform(const RequestValues& request, const std::optional<ProxyCredentials>& credentials);
};

// RFC 4648 Base64 (standard alphabet, '=' padding, no line breaks).
std::string EncodeBase64(std::string_view bytes);

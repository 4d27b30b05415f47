#pragma once
// A web server of the local calling service on free loopback ports, with its own state folder
// inside a private home, and the phone's side of the exchange: tokens made with the passphrase
// and tag lookups that read answers the way the phone does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account_db.h"
#include "support/private_home.h"
#include "token_codec.h"
#include "web_server.h"

namespace service_test {

inline constexpr const char* kPassphrase = "zeph4601";
inline constexpr const char* kDemoCard = "123456789012";
inline constexpr const char* kEmptyCard = "123456789013";
inline constexpr const char* kDemoPin = "4321";

struct HttpReply {
    int status = 0;  // 0 when no answer came
    std::string body;
};

// The value after tag inside the next [...], or nothing (the phone's bracketed lookup).
std::optional<std::string> Bracketed(const std::string& body, const std::string& tag);
// The value from right after tag to the next ] (the phone's lookup for "[as:" and "[key:").
std::optional<std::string> Tagged(const std::string& body, const std::string& tag);

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Restarts the server with changed options (the state folder stays).
    void Restart(const std::function<void(service::WebServerOptions&)>& change);

    std::string Token(const std::string& account, const std::string& pin,
                      const char* passphrase = kPassphrase) const;
    std::string DemoToken() const { return Token(kDemoCard, kDemoPin); }
    HttpReply Get(const std::string& target) const;  // plain HTTP
    HttpReply Phone(const std::string& query) const { return Get("/Phone.asp?" + query); }
    std::unique_ptr<service::AccountDb> OpenDb() const;

    PrivateHome home_;
    std::string stateDir_;
    service::WebServerOptions options_;
    std::unique_ptr<service::WebServer> server_;
};

}  // namespace service_test

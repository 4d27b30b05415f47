/*
 * Runs a real web server for each test and plays the phone against it. SetUp fills options_ and
 * starts the server; Restart edits the same options_ and starts another on the same state folder,
 * so accounts and earlier option changes carry over. Token and Get build and send what the phone
 * would, and OpenDb opens the running server's database beside it.
 */
#include "service_fixture.h"

#include <httplib.h>

#include "account_token.h"

namespace service_test {

std::optional<std::string> Bracketed(const std::string& body, const std::string& tag)
{
    const size_t at = body.find(tag);
    if (at == std::string::npos) return std::nullopt;
    // The search starts at the tag itself, so a tag that contains "[" would match its own bracket;
    // such tags belong to Tagged.
    const size_t open = body.find('[', at);
    if (open == std::string::npos) return std::nullopt;
    const size_t close = body.find(']', open);
    if (close == std::string::npos) return std::nullopt;
    return body.substr(open + 1, close - open - 1);
}

std::optional<std::string> Tagged(const std::string& body, const std::string& tag)
{
    const size_t at = body.find(tag);
    if (at == std::string::npos) return std::nullopt;
    const size_t close = body.find(']', at + tag.size());
    if (close == std::string::npos) return std::nullopt;
    // For "[as:OK]" and the tag "[as:", at is 0 and close is 6, so 6 - 0 - 4 leaves the two
    // characters OK.
    return body.substr(at + tag.size(), close - at - tag.size());
}

void ServiceFixture::SetUp()
{
    stateDir_ = (home_.root() / "state").string();
    options_.stateDir = stateDir_;
    options_.service.passphrase = kPassphrase;
    options_.service.sipProxies = {{"127.0.0.1", 5070, "TCP"}, {"localhost", 5071, "UDP"}};
    // Short, so that answers with no record to give come back quickly; tests that depend on
    // waiting raise it.
    options_.service.callRecordWait = std::chrono::milliseconds(50);
    std::string error;
    server_ = service::WebServer::Start(options_, &error);
    ASSERT_TRUE(server_) << error;
}

void ServiceFixture::TearDown()
{
    server_.reset();
}

void ServiceFixture::Restart(const std::function<void(service::WebServerOptions&)>& change)
{
    // The old server is gone before the next one opens the same state folder.
    server_.reset();
    change(options_);
    std::string error;
    server_ = service::WebServer::Start(options_, &error);
    ASSERT_TRUE(server_) << error;
}

std::string ServiceFixture::Token(const std::string& account, const std::string& pin,
                                  const char* passphrase) const
{
    const service::TokenCodec codec(passphrase);
    return *service::EncodeAccountToken(codec,
                                        {account, pin, "4.60.EN.000.500.004", "127.0.0.1", "EN"});
}

HttpReply ServiceFixture::Get(const std::string& target) const
{
    httplib::Client client("127.0.0.1", server_->port());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    const auto result = client.Get(target.c_str());
    // No answer at all becomes status 0, which no HTTP reply carries.
    if (!result) return {};
    return {result->status, result->body};
}

std::unique_ptr<service::AccountDb> ServiceFixture::OpenDb() const
{
    std::string error;
    auto db = service::AccountDb::Open(service::AccountDb::PathIn(stateDir_), &error);
    EXPECT_TRUE(db) << error;
    return db;
}

}  // namespace service_test

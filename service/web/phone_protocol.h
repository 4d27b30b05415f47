#pragma once
// The answers of Phone.asp: the version check (VV), the SIP proxy list (SP), the tunnel
// parameters (VP), the call rate (MC), the balance and call record (AB), the pop-ups (GA) and the
// browser pages (UA, OH, CS). Independent of the HTTP layer, so it is tested on its own.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "account_db.h"
#include "service_config.h"
#include "token_codec.h"

namespace service {

// The decoded query string, as the HTTP layer delivers it (a name may occur more than once).
using QueryParams = std::multimap<std::string, std::string>;

struct Reply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
};

// Refusals in the protocol's own form: a bracketed reason no phone mistakes for an answer.
Reply Refusal(int status, std::string_view reason);

class PhoneProtocol {
public:
    PhoneProtocol(AccountDb& db, ServiceConfig config);

    // One GET of Phone.asp.
    Reply Handle(const QueryParams& query);
    // The page of a pop-up that this server serves under "/" + name, if it has one.
    std::optional<Reply> PopupPage(std::string_view name);

    const ServiceConfig& config() const { return config_; }

private:
    struct Caller;
    // A refusal unless key= deciphers to a token (Identify) of a known card with its PIN
    // (Authorise).
    std::optional<Reply> Identify(const QueryParams& query, Caller& caller);
    std::optional<Reply> Authorise(const QueryParams& query, Caller& caller);

    Reply VersionCheck(const QueryParams& query);
    Reply ProxyList(const QueryParams& query);
    Reply TunnelParameters();
    Reply CallRate(const QueryParams& query);
    Reply Balance(const QueryParams& query);
    Reply Popups(const QueryParams& query);
    Reply AccountPageFor(const QueryParams& query);
    Reply CustomerServiceFor(const QueryParams& query);

    AccountDb& db_;
    const ServiceConfig config_;
    const TokenCodec codec_;
};

}  // namespace service

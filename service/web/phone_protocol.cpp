/*
 * Answers the phone's web requests. Handle checks the shape of the query and picks a handler by
 * its task code. Handlers that concern an account first run Authorise, or Identify alone for the
 * version check, to decipher the key and look up the card. They then combine database records with
 * the service configuration into plain text made of bracketed tags, whose order can matter to the
 * phone, or into an HTML page. Pop-up pages are fetched by name, outside Handle.
 */
#include "phone_protocol.h"

#include <arpa/inet.h>

#include <cstdio>
#include <ctime>

#include "account_token.h"
#include "money.h"
#include "pages.h"

namespace service {

namespace {

// The phone's requests are a few hundred bytes; anything far beyond is refused unread.
constexpr size_t kMaxParameters = 16;
constexpr size_t kMaxNameLength = 16;
constexpr size_t kMaxValueLength = 256;
constexpr size_t kMaxNumberLength = 32;

constexpr const char* kHtml = "text/html; charset=utf-8";

// The pointer leads into the query and lasts only as long as it does. Null means absent, which
// differs from present but empty.
const std::string* Value(const QueryParams& query, const char* name)
{
    const auto found = query.find(name);
    return found == query.end() ? nullptr : &found->second;
}

bool IsDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// inet_pton wants all four parts, so a string of digits alone is never taken for an address.
bool IsDottedAddress(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The service's clock as the phone reads it: local standard time, no daylight saving.
tm LocalStandardTime(time_t now)
{
    tm local{};
    localtime_r(&now, &local);
    // One hour back turns 14:30 daylight time into 13:30, and 00:30 into 23:30 of the day before,
    // so the date moves along with the clock.
    if (local.tm_isdst > 0) {
        now -= 3600;
        localtime_r(&now, &local);
    }
    return local;
}

// The count leads, even for an empty list: a and b give 2;a;b, none gives 0.
std::string CountedList(const std::vector<std::string>& entries)
{
    std::string list = std::to_string(entries.size());
    for (const std::string& entry : entries)
        list += ";" + entry;
    return list;
}

// The name carries its own equals sign where the reply needs one: RATE= gives RATE=[0.02], PXY
// gives PXY[0].
std::string Tag(std::string_view name, std::string_view value)
{
    std::string tag(name);
    tag += '[';
    tag += value;
    tag += ']';
    return tag;
}

Reply Html(int status, std::string page)
{
    return Reply{status, kHtml, std::move(page)};
}

}  // namespace

Reply Refusal(int status, std::string_view reason)
{
    return Reply{status, "text/plain", Tag("ERROR=", reason)};
}

struct PhoneProtocol::Caller {
    AccountToken token;
    std::optional<Account> account;  // set only when the card exists and the PIN matches
};

// The passphrase is read from config_, as the parameter has been moved from by then; config_ must
// therefore be declared before codec_ in the class.
PhoneProtocol::PhoneProtocol(AccountDb& db, ServiceConfig config)
    : db_(db), config_(std::move(config)), codec_(config_.passphrase)
{
}

// Returns a refusal only when the key is missing or unreadable. An unknown card or a wrong PIN is
// not an error here: caller.account just stays empty and the calling method decides.
std::optional<Reply> PhoneProtocol::Identify(const QueryParams& query, Caller& caller)
{
    const std::string* key = Value(query, "key");
    if (!key || key->empty()) return Refusal(400, "missing key");
    auto token = DecodeAccountToken(codec_, *key);
    if (!token) return Refusal(400, "bad key");
    caller.token = std::move(*token);
    auto account = db_.FindAccount(caller.token.account);
    if (account && account->pin == caller.token.pin) caller.account = std::move(account);
    return std::nullopt;
}

// When this returns nothing, caller.account is set, and the handlers rely on that when they
// dereference it. An unknown card and a wrong PIN get the same answer.
std::optional<Reply> PhoneProtocol::Authorise(const QueryParams& query, Caller& caller)
{
    if (auto refusal = Identify(query, caller)) return refusal;
    if (!caller.account) return Refusal(403, "account refused");
    return std::nullopt;
}

Reply PhoneProtocol::Handle(const QueryParams& query)
{
    if (query.size() > kMaxParameters) return Refusal(414, "too many parameters");
    // Sizes are checked before a handler deciphers or looks up a value, and repeated names are
    // refused, so that Value finds a single entry.
    for (const auto& [name, value] : query) {
        if (name.size() > kMaxNameLength || value.size() > kMaxValueLength)
            return Refusal(414, "parameter too long");
        if (query.count(name) > 1) return Refusal(400, "repeated parameter");
    }
    const std::string* task = Value(query, "task");
    if (!task) return Refusal(400, "missing task");
    // The codes are compared exactly, case included. VP and OH answer without a key.
    if (*task == "VV") return VersionCheck(query);
    if (*task == "SP") return ProxyList(query);
    if (*task == "VP") return TunnelParameters();
    if (*task == "MC") return CallRate(query);
    if (*task == "AB") return Balance(query);
    if (*task == "GA") return Popups(query);
    if (*task == "UA") return AccountPageFor(query);
    if (*task == "OH") {
        const std::string* version = Value(query, "ver");
        return Html(200, HelpPage(version ? *version : ""));
    }
    if (*task == "CS") return CustomerServiceFor(query);
    return Refusal(400, "unknown task");
}

// For an account ending in 45 the reply begins [as:OK][key:45]; when the card is refused it is
// just [as:][key:45], with status 200 both times.
Reply PhoneProtocol::VersionCheck(const QueryParams& query)
{
    Caller caller;
    if (auto refusal = Identify(query, caller)) return *refusal;
    // A refused card still gets the key check, so the phone tells its user that the number or
    // PIN is wrong instead of that the service cannot be reached.
    std::string body = "[as:";
    if (caller.account) body += "OK";
    body += "][key:" + KeyCheckOf(caller.token.account) + "]";
    if (caller.account) {
        char phoneConfig[16];
        std::snprintf(phoneConfig, sizeof phoneConfig, "%X", config_.phoneConfig);
        body += std::string("[phonecfg:") + phoneConfig + "]";
        if (!config_.versionNotice.empty()) body += "[notice:" + config_.versionNotice + "]";
    }
    return Reply{200, "text/plain", body};
}

Reply PhoneProtocol::ProxyList(const QueryParams& query)
{
    Caller caller;
    if (auto refusal = Authorise(query, caller)) return *refusal;
    std::vector<std::string> proxies;
    for (const SipProxy& proxy : config_.sipProxies)
        proxies.push_back(proxy.host + ":" + std::to_string(proxy.port) + ":" + proxy.transport);
    std::vector<std::string> hosts;
    for (const HostsEntry& entry : config_.hostsEntries)
        hosts.push_back(entry.name + ":" + entry.address);
    return Reply{200, "text/plain",
                 Tag("PXY", CountedList(proxies)) + Tag("HOSTS", CountedList(hosts)) +
                     Tag("WEB", CountedList(config_.otherWebServers)) +
                     Tag("RETRIES", std::to_string(config_.retries))};
}

Reply PhoneProtocol::TunnelParameters()
{
    // This service offers no tunnel, so its parameter list is empty.
    return Reply{200, "text/plain", ""};
}

Reply PhoneProtocol::CallRate(const QueryParams& query)
{
    Caller caller;
    if (auto refusal = Authorise(query, caller)) return *refusal;
    const std::string* number = Value(query, "E164");
    if (!number || !IsDigits(*number) || number->size() > kMaxNumberLength)
        return Refusal(400, "bad number");
    const auto rate = db_.RateFor(*number);
    // No figure from the database is sent as zero minutes, and a missing rate as an empty RATE=[],
    // so the reply has the same five tags either way.
    const auto minutes = db_.MinutesAvailable(caller.account->number, *number);
    // CURR= before LCUR= and RATE= before LRATE=: the phone takes the first match of each name.
    std::string body = Tag("MINUTES=", std::to_string(minutes.value_or(0)));
    body += Tag("CURR=", caller.account->currency);
    body += Tag("RATE=", rate ? FormatMoney(rate->perMinute) : "");
    const bool local = rate && !rate->localCurrency.empty();
    body += Tag("LCUR=", local ? rate->localCurrency : "");
    body += Tag("LRATE=", local ? FormatMoney(rate->localPerMinute) : "");
    return Reply{200, "text/plain", body};
}

Reply PhoneProtocol::Balance(const QueryParams& query)
{
    Caller caller;
    if (auto refusal = Authorise(query, caller)) return *refusal;
    if (const std::string* callPoint = Value(query, "CP"); callPoint && !codec_.Decode(*callPoint))
        return Refusal(400, "bad call point");
    std::optional<std::string> calledNumber;
    // An empty cr= (the phone had no number to encode) names no call: balance only. So does a
    // dotted address (a call straight to another phone, which the service never charges).
    if (const std::string* called = Value(query, "cr"); called && !called->empty()) {
        calledNumber = codec_.Decode(*called);
        // Clearing the number makes an address behave like an empty cr=, while anything else that
        // is not digits is refused.
        if (calledNumber && IsDottedAddress(*calledNumber)) calledNumber.reset();
        else if (!calledNumber || !IsDigits(*calledNumber) || calledNumber->size() > kMaxNumberLength)
            return Refusal(400, "bad number");
    }

    std::optional<CallRecord> record;
    // Both waits are given config_.callRecordWait, so the reply can be held back while the call is
    // being settled. If no record comes, only the balance part is sent.
    if (calledNumber)
        record = db_.AwaitEndedCall(caller.account->number, *calledNumber, config_.callRecordWait);
    else  // the phone asks the moment a call ends, often before the gateway has charged it
        db_.AwaitNoCallInProgress(caller.account->number, config_.callRecordWait);
    // Read after the call record, which may just have changed it.
    const auto account = db_.FindAccount(caller.account->number);
    // The card was found in Authorise, but it may have been removed during the wait.
    if (!account) return Refusal(403, "account refused");

    std::string body = Tag("BALANCE=", FormatMoney(account->balance) + " " + account->currency);
    body += Tag("AMOUNT=", FormatMoney(account->balance));
    body += Tag("TRIGGER=", FormatMoney(config_.lowBalanceTrigger));
    if (record) {
        const time_t start = static_cast<time_t>(record->startTime);
        tm startTime{};
        localtime_r(&start, &startTime);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &startTime);
        // CUR=, RATE=, COST= before their local twins: the phone takes the first match.
        body += Tag("REF=", std::to_string(record->reference));
        body += Tag("DATE=", date);
        body += Tag("DUR=", std::to_string(record->duration));
        body += Tag("CUR=", record->currency);
        body += Tag("RATE=", FormatMoney(record->rate));
        body += Tag("COST=", FormatMoney(record->cost));
        const bool local = !record->localCurrency.empty();
        body += Tag("LCUR=", record->localCurrency);
        body += Tag("LRATE=", local ? FormatMoney(record->localRate) : "");
        body += Tag("LCOST=", local ? FormatMoney(record->localCost) : "");
    }
    return Reply{200, "text/plain", body};
}

Reply PhoneProtocol::Popups(const QueryParams& query)
{
    Caller caller;
    if (auto refusal = Authorise(query, caller)) return *refusal;
    // A single clock reading serves both to select the pop-ups and to fill POPUPCONTROL, so the
    // two cannot fall on different days.
    const tm now = LocalStandardTime(std::time(nullptr));
    const auto popups = db_.Popups(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    char control[64];
    // Day first, count last: 5 March 2030 at 14:07:09 with two pop-ups gives
    // 05/03/2030,14:07:09,2.
    std::snprintf(control, sizeof control, "%02d/%02d/%04d,%02d:%02d:%02d,%zu", now.tm_mday,
                  now.tm_mon + 1, now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec,
                  popups.size());
    std::string body = Tag("POPUPCONTROL", control);
    for (const Popup& popup : popups) {
        char rest[96];
        // After the name come last day, control, frequency and size, as in
        // news,31/12/2030,1,60,400,300.
        std::snprintf(rest, sizeof rest, ",%02d/%02d/%04d,%d,%d,%d,%d", popup.day, popup.month,
                      popup.year, popup.control, popup.freq, popup.cx, popup.cy);
        body += Tag("POPUP=", popup.name + rest);
    }
    return Reply{200, "text/plain", body};
}

Reply PhoneProtocol::AccountPageFor(const QueryParams& query)
{
    Caller caller;
    // The status of the refusal is kept, but its plain text is replaced by a page, since the reply
    // is opened in a browser.
    if (auto refusal = Authorise(query, caller)) return Html(refusal->status, RefusedPage());
    return Html(200, AccountPage(*caller.account, db_.RecentCalls(caller.account->number, 20)));
}

Reply PhoneProtocol::CustomerServiceFor(const QueryParams& query)
{
    Caller caller;
    if (auto refusal = Authorise(query, caller)) return Html(refusal->status, RefusedPage());
    return Html(200, CustomerServicePage(*caller.account));
}

// Needs no account token. The stored HTML is sent as it is, without Layout or escaping, and the
// result is empty when the database has no page for the name.
std::optional<Reply> PhoneProtocol::PopupPage(std::string_view name)
{
    if (name.empty() || name.size() > 255) return std::nullopt;
    auto page = db_.PopupPage(name);
    if (!page) return std::nullopt;
    return Html(200, std::move(*page));
}

}  // namespace service

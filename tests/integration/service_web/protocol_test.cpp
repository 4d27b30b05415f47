// Phone.asp over plain HTTP, read the way the phone reads it.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "account_token.h"
#include "phone_protocol.h"
#include "service_fixture.h"
#include "token_codec.h"

namespace service_test {
namespace {

// Sends Phone.asp queries task by task and checks the tags, amounts and status codes that come
// back. ServiceFixture gives every TEST_F its own server and state folder; Phone sends the query,
// and Bracketed or Tagged picks values out of the body. Tests that need a charged call write it
// through a second database handle from OpenDb, playing the gateway while the server runs. Where
// timing matters, a thread asks as the phone and is joined before its reply is read. The closing
// noise test uses no server and hands random queries straight to PhoneProtocol.
class Protocol : public ServiceFixture {};

// The "[key:" value is the last two digits of the card sent in the token: 123456789012 gives 12
// and 123456789013 gives 13.
TEST_F(Protocol, VersionCheckAcceptsTheDemoCard)
{
    const HttpReply reply = Phone("task=VV&key=" + DemoToken() + "&ver=4.60.EN.000.500.004");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(Tagged(reply.body, "[as:"), "OK");
    EXPECT_EQ(Tagged(reply.body, "[key:"), "12");
    EXPECT_EQ(Tagged(reply.body, "[phonecfg:"), "300");
    // Nothing the phone would open in the browser.
    EXPECT_EQ(reply.body.find("http"), std::string::npos) << reply.body;

    // A card with nothing left still logs on: the gateway refuses its calls.
    const HttpReply empty = Phone("task=VV&key=" + Token(kEmptyCard, kDemoPin));
    EXPECT_EQ(Tagged(empty.body, "[as:"), "OK");
    EXPECT_EQ(Tagged(empty.body, "[key:"), "13");
}

// Two kinds of refusal are kept apart. A token that deciphers but names a wrong card or PIN gets
// 200 with an empty "[as:" value, while a key that can't be read as a token gets 400 and neither
// tag.
TEST_F(Protocol, VersionCheckRefusalsAreTheOnesThePhoneTellsApart)
{
    struct Case {
        const char* name;
        std::string query;
        int status;
        std::optional<std::string> accountStatus;  // nothing: no "[as:" at all
        std::optional<std::string> key;
    };
    // An empty string here means the tag is present with nothing in it; {} means the tag is
    // missing. The unknown card still gets 34 back, so the key check comes from the token and not
    // from an account that was found. XYZW has an even length and ABC has only hexadecimal digits,
    // so each fails for one reason alone.
    const Case cases[] = {
        {"wrong PIN", "task=VV&key=" + Token(kDemoCard, "1111"), 200, "", "12"},
        {"unknown card", "task=VV&key=" + Token("999999999934", kDemoPin), 200, "", "34"},
        {"other passphrase", "task=VV&key=" + Token(kDemoCard, kDemoPin, "TestPass"), 400, {}, {}},
        {"not hexadecimal", "task=VV&key=XYZW", 400, {}, {}},
        {"odd length", "task=VV&key=ABC", 400, {}, {}},
        {"empty key", "task=VV&key=", 400, {}, {}},
        {"no key", "task=VV&ver=4.60", 400, {}, {}},
    };
    for (const Case& c : cases) {
        const HttpReply reply = Phone(c.query);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // Both sides are optionals, so a missing tag equals only an expected {} and never an
        // expected empty string.
        EXPECT_EQ(Tagged(reply.body, "[as:"), c.accountStatus) << c.name << ": " << reply.body;
        EXPECT_EQ(Tagged(reply.body, "[key:"), c.key) << c.name;
        EXPECT_EQ(reply.body.find("phonecfg"), std::string::npos) << c.name;
    }
}

// The default configuration puts no "http" in the answer, which the demo card's test checks, so
// the first "http" found here must belong to the notice.
TEST_F(Protocol, VersionNoticeOnlyWhenConfigured)
{
    Restart(
        [](service::WebServerOptions& o) { o.service.versionNotice = "http://127.0.0.1/new.htm"; });
    const std::string body = Phone("task=VV&key=" + DemoToken()).body;
    const size_t http = body.find("http");
    ASSERT_NE(http, std::string::npos);
    // The address runs up to the closing bracket, so this also shows that nothing is appended to
    // it.
    EXPECT_EQ(body.substr(http, body.find(']', http) - http), "http://127.0.0.1/new.htm");
}

// Each list starts with its number of entries, then the entries separated by semicolons; an empty
// list is just 0. Proxies appear as host:port:transport, in the order SetUp configured them.
TEST_F(Protocol, ProxyDiscoveryListsTheConfiguredProxies)
{
    const HttpReply reply = Phone("task=SP&key=" + DemoToken() + "&ver=4.60.EN.000.500.004");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(Bracketed(reply.body, "PXY"), "2;127.0.0.1:5070:TCP;localhost:5071:UDP");
    EXPECT_EQ(Bracketed(reply.body, "HOSTS"), "0");
    EXPECT_EQ(Bracketed(reply.body, "WEB"), "0");
    EXPECT_EQ(Bracketed(reply.body, "RETRIES"), "3");

    // Restart edits the fixture's own options_, so these two web servers and the hosts entry are
    // still set at the next Restart. That is why the HTTPS announcement later makes the count 3
    // and not 1.
    Restart([](service::WebServerOptions& o) {
        o.service.otherWebServers = {"127.0.0.1:8080", "backup.pelmora.example"};
        o.service.hostsEntries = {{"sip.pelmora.example", "127.0.0.1"}};
    });
    const std::string body = Phone("task=SP&key=" + DemoToken()).body;
    EXPECT_EQ(Bracketed(body, "WEB"), "2;127.0.0.1:8080;backup.pelmora.example");
    EXPECT_EQ(Bracketed(body, "HOSTS"), "1;sip.pelmora.example:127.0.0.1");
    // The HTTPS listener's own port, picked as it was bound, ends the list.
    Restart([](service::WebServerOptions& o) { o.announceHttps = true; });
    // The port has to be read after the restart, because the new server binds its own.
    EXPECT_EQ(Bracketed(Phone("task=SP&key=" + DemoToken()).body, "WEB"),
              "3;127.0.0.1:8080;backup.pelmora.example;127.0.0.1:" + std::to_string(server_->httpsPort()));

    // A wrong PIN is answered with 403 here, unlike the version check, which reports it inside a
    // 200 answer.
    EXPECT_EQ(Phone("task=SP&key=" + Token(kDemoCard, "0000")).status, 403);
}

// Minutes are the balance divided by the rate of the number called: 5.00 at 0.01 gives 500, and
// 5.00 at the default 0.05 gives 100. A card with no money still learns the rate, with 0 minutes.
// Where there is no local tariff, the local tags are present but empty.
TEST_F(Protocol, CallRateGivesMinutesAndTariffForTheDestination)
{
    struct Case {
        const char* card;
        const char* number;
        const char* minutes;
        const char* rate;
        const char* localCurrency;
        const char* localRate;
    };
    const Case cases[] = {
        {kDemoCard, "442079460000", "250", "0.02", "GBP", "0.016"},  // 5.00 at 0.02
        {kDemoCard, "12125550100", "500", "0.01", "", ""},
        {kDemoCard, "33142685300", "100", "0.05", "", ""},  // the default rate
        {kEmptyCard, "442079460000", "0", "0.02", "GBP", "0.016"},
    };
    for (const Case& c : cases) {
        const HttpReply reply =
            Phone(std::string("task=MC&E164=") + c.number + "&key=" + Token(c.card, kDemoPin) +
                  "&pxy=127.0.0.1:5070:TCP&ver=4.60&l=1&avt=1");
        ASSERT_EQ(reply.status, 200) << c.number;
        EXPECT_EQ(Bracketed(reply.body, "MINUTES="), c.minutes) << c.number;
        EXPECT_EQ(Bracketed(reply.body, "CURR="), "USD") << c.number;
        // Bracketed takes the first match, and "RATE=" also occurs inside "LRATE=". The check
        // therefore holds only while RATE= comes before LRATE= in the answer; the same goes for
        // CUR= and COST= against LCUR= and LCOST= in the account session.
        EXPECT_EQ(Bracketed(reply.body, "RATE="), c.rate) << c.number;
        EXPECT_EQ(Bracketed(reply.body, "LCUR="), c.localCurrency) << c.number;
        EXPECT_EQ(Bracketed(reply.body, "LRATE="), c.localRate) << c.number;
    }
    // Only a plain run of digits of reasonable length is accepted: empty, mixed with letters, with
    // a leading plus and 34 digits long are all refused.
    for (const char* bad : {"", "44abc", "+442079460000", "1234567890123456789012345678901234"})
        EXPECT_EQ(Phone(std::string("task=MC&E164=") + bad + "&key=" + DemoToken()).status, 400)
            << bad;
}

// A record is handed out by the first request that names its number in cr, and the charge stays in
// the balance afterwards. A request without a usable cr must leave the record waiting for one that
// has it.
TEST_F(Protocol, AccountSessionChargesTheCallAndHandsItsRecordOutOnce)
{
    const service::TokenCodec codec(kPassphrase);
    const std::string called = *codec.Encode("442079460000");
    const std::string query = "task=AB&key=" + DemoToken() + "&ver=4.60&cr=" + called;

    // The number is stored with a plus sign while the phone's query carries it without one, so
    // this also checks that the two forms match.
    ASSERT_TRUE(OpenDb()->RecordCall(kDemoCard, "+442079460000", 1766394000, 30));
    const HttpReply first = Phone(query);
    ASSERT_EQ(first.status, 200);
    // Every started minute is charged: 30 seconds at 0.02 a minute cost 0.02.
    EXPECT_EQ(Bracketed(first.body, "BALANCE="), "4.98 USD");
    EXPECT_EQ(Bracketed(first.body, "AMOUNT="), "4.98");
    EXPECT_TRUE(Bracketed(first.body, "TRIGGER="));
    EXPECT_TRUE(Bracketed(first.body, "REF="));
    EXPECT_TRUE(Bracketed(first.body, "DATE="));
    EXPECT_EQ(Bracketed(first.body, "DUR="), "30");
    EXPECT_EQ(Bracketed(first.body, "CUR="), "USD");
    EXPECT_EQ(Bracketed(first.body, "RATE="), "0.02");
    EXPECT_EQ(Bracketed(first.body, "COST="), "0.02");
    EXPECT_EQ(Bracketed(first.body, "LCUR="), "GBP");
    EXPECT_EQ(Bracketed(first.body, "LRATE="), "0.016");
    EXPECT_EQ(Bracketed(first.body, "LCOST="), "0.016");

    const HttpReply second = Phone(query);
    EXPECT_EQ(Bracketed(second.body, "AMOUNT="), "4.98");
    // The only record for this number went out with the first answer, so the repeat gets the
    // unchanged balance and no call fields.
    EXPECT_FALSE(Bracketed(second.body, "REF=")) << second.body;

    // The report after registration (call point, no call record), a call point the phone could
    // not encode, and a call record without a number give the balance only.
    ASSERT_TRUE(OpenDb()->RecordCall(kDemoCard, "442079460000", 1766394000, 30));
    for (const std::string& extra :
         {"&CP=" + *codec.Encode("127.0.0.1|5070|TCP|0|0"), std::string("&CP="),
          std::string("&cr=")}) {
        const HttpReply reply = Phone("task=AB&key=" + DemoToken() + extra);
        EXPECT_EQ(reply.status, 200) << extra;
        // The second 30-second call costs another 0.02, taking 4.98 down to 4.96.
        EXPECT_EQ(Bracketed(reply.body, "BALANCE="), "4.96 USD") << extra;
        EXPECT_FALSE(Bracketed(reply.body, "REF=")) << extra;
    }
    // The three balance-only requests did not use up the second record, so it is still there to be
    // handed out.
    EXPECT_TRUE(Bracketed(Phone(query).body, "REF="));
}

TEST_F(Protocol, AccountSessionWaitsForTheRecordOfACallEndingAtTheSameMoment)
{
    // The wait must outlast the 300 ms head start given below, yet stay under the 10 seconds after
    // which the fixture's HTTP client stops reading.
    Restart([](service::WebServerOptions& o) {
        o.service.callRecordWait = std::chrono::milliseconds(5000);
    });
    const service::TokenCodec codec(kPassphrase);
    HttpReply reply;
    std::thread phone([&] {
        reply = Phone("task=AB&key=" + DemoToken() + "&cr=" + *codec.Encode("12125550100"));
    });
    // The gateway reports the call after the phone has asked (given the request a head start):
    // the answer still carries it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // EXPECT and not ASSERT while the thread runs: ASSERT would return from the test, and
    // destroying a thread that was not joined ends the whole program.
    EXPECT_TRUE(OpenDb()->RecordCall(kDemoCard, "12125550100", 1766394000, 61));
    // The thread writes reply, so it may be read only after the join.
    phone.join();
    EXPECT_EQ(Bracketed(reply.body, "COST="), "0.02") << reply.body;  // two started minutes
    // 61 seconds count as two minutes at 0.01, so 5.00 becomes 4.98.
    EXPECT_EQ(Bracketed(reply.body, "AMOUNT="), "4.98");
}

// Two records for one number exist by the end, one of 30 seconds and one of 125. The mark set by
// BeginCall tells the server that a call is still open, so it has to wait for the new record
// instead of answering with the old one.
TEST_F(Protocol, CallRecordIsTheCallJustEndedNeverAnOlderOneLeftUnreported)
{
    Restart([](service::WebServerOptions& o) {
        o.service.callRecordWait = std::chrono::milliseconds(5000);
    });
    const service::TokenCodec codec(kPassphrase);
    auto db = OpenDb();
    // A call to the number made while the phone was not logging: its record was never asked for.
    ASSERT_TRUE(db->RecordCall(kDemoCard, "12125550100", 1766394000, 30));
    // The next call to the same number ends; the phone asks before the gateway has charged it.
    const int64_t mark = db->BeginCall(kDemoCard);
    // Zero is the failure value; any other mark identifies the open call for EndCall.
    ASSERT_NE(mark, 0);
    HttpReply reply;
    std::thread phone([&] {
        reply = Phone("task=AB&key=" + DemoToken() + "&cr=" + *codec.Encode("12125550100"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(db->RecordCall(kDemoCard, "12125550100", 1766394600, 125));
    // The mark is removed only after the record is written, so there is no moment at which the
    // call looks finished but has no charge.
    db->EndCall(mark);
    phone.join();
    // The two durations differ on purpose: 30 here would mean that the older record had been
    // handed out.
    EXPECT_EQ(Bracketed(reply.body, "DUR="), "125") << reply.body;
    // A call to a dotted address is never charged: the balance alone.
    const HttpReply direct = Phone("task=AB&key=" + DemoToken() + "&cr=" + *codec.Encode("192.0.2.7"));
    EXPECT_EQ(direct.status, 200);
    EXPECT_TRUE(Bracketed(direct.body, "AMOUNT="));
    EXPECT_FALSE(Bracketed(direct.body, "REF=")) << direct.body;
}

// Without cr there is no record to look for, so the open-call mark alone decides whether the
// server waits before it reads the balance.
TEST_F(Protocol, BalanceOnlySessionWaitsForTheChargeOfACallInProgress)
{
    Restart([](service::WebServerOptions& o) {
        o.service.callRecordWait = std::chrono::milliseconds(5000);
    });
    auto db = OpenDb();
    // No call in progress: answered at once with the balance as it is.
    EXPECT_EQ(Bracketed(Phone("task=AB&key=" + DemoToken()).body, "AMOUNT="), "5.00");

    // The phone asks the moment its call ends; the gateway charges it a moment later.
    const int64_t mark = db->BeginCall(kDemoCard);
    ASSERT_NE(mark, 0);
    HttpReply reply;
    std::thread phone([&] { reply = Phone("task=AB&key=" + DemoToken()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(db->RecordCall(kDemoCard, "12125550100", 1766394000, 61));
    // Ending the call before recording it could let the waiting request answer with the uncharged
    // 5.00.
    db->EndCall(mark);
    phone.join();
    EXPECT_EQ(Bracketed(reply.body, "AMOUNT="), "4.98") << reply.body;
    EXPECT_FALSE(Bracketed(reply.body, "REF=")) << "a balance-only session hands out no record";

    // Only that card's calls count; a mark left by a gateway that stopped is forgotten when the
    // next one starts.
    db->BeginCall(kDemoCard);
    // A wait of zero turns the call into an immediate check: false while a mark for the card
    // exists, true once it has none.
    EXPECT_FALSE(db->AwaitNoCallInProgress(kDemoCard, std::chrono::milliseconds(0)));
    EXPECT_TRUE(db->AwaitNoCallInProgress("123456789013", std::chrono::milliseconds(0)));
    db->ClearCallsInProgress();
    EXPECT_TRUE(db->AwaitNoCallInProgress(kDemoCard, std::chrono::milliseconds(0)));
}

// The control tag holds the server's date and time followed by the number of pop-ups. That number
// is 2 although two were added to the built-in one, because the entry dated 2020 has expired and
// is left out.
TEST_F(Protocol, PopupsCarryTheServerClockAndTheCurrentPopups)
{
    auto db = OpenDb();
    ASSERT_TRUE(db->PutPopup({"expired.htm", 1, 1, 2020, 0, 0, 300, 300, ""}));
    ASSERT_TRUE(db->PutPopup({"http://127.0.0.1/offer.htm", 31, 12, 2030, 2, 60, 400, 250, ""}));
    const HttpReply reply = Phone("task=GA&key=" + DemoToken() + "&ver=4.60");
    ASSERT_EQ(reply.status, 200);

    const auto control = Bracketed(reply.body, "POPUPCONTROL");
    ASSERT_TRUE(control);
    int day, month, year, hour, minute, second, count;
    // All seven fields must be converted; with fewer, the variables after the failed one would be
    // read without ever being set.
    ASSERT_EQ(std::sscanf(control->c_str(), "%d/%d/%d,%d:%d:%d,%d", &day, &month, &year, &hour,
                          &minute, &second, &count),
              7)
        << *control;
    EXPECT_GE(year, 2024);
    EXPECT_EQ(count, 2);
    std::vector<std::string> popups;
    // The equals sign in the search text keeps "POPUPCONTROL" from being taken for a pop-up. Each
    // search starts one character past the last match, so it always moves forward.
    for (size_t at = reply.body.find("POPUP="); at != std::string::npos;
         at = reply.body.find("POPUP=", at + 1))
        popups.push_back(*Bracketed(reply.body.substr(at), "POPUP="));
    // The whole lists are compared, so the order of the pop-ups counts as well as their fields.
    EXPECT_EQ(popups,
              (std::vector<std::string>{"http://127.0.0.1/offer.htm,31/12/2030,2,60,400,250",
                                        "welcome.htm,31/12/2037,1,0,320,200"}));

    // The demo pop-up's page is served by the service itself.
    const HttpReply page = Get("/welcome.htm");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<html"), std::string::npos);
    EXPECT_EQ(Get("/offer.htm").status, 404);
}

// The account page shows the charged balance, the number with a plus added and the duration as
// minutes and seconds: 125 seconds read 2:05 and cost 3 times 0.02, leaving 4.94.
TEST_F(Protocol, BrowserPages)
{
    auto db = OpenDb();
    ASSERT_TRUE(db->RecordCall(kDemoCard, "442079460000", 1766394000, 125));
    const HttpReply account = Phone("task=UA&key=" + DemoToken() + "&ver=4.60");
    EXPECT_EQ(account.status, 200);
    EXPECT_NE(account.body.find("4.94 USD"), std::string::npos);  // three started minutes
    EXPECT_NE(account.body.find("+442079460000"), std::string::npos);
    EXPECT_NE(account.body.find("2:05"), std::string::npos);

    const HttpReply service = Phone("task=CS&key=" + DemoToken() + "&ver=4.60");
    EXPECT_EQ(service.status, 200);
    EXPECT_NE(service.body.find(kDemoCard), std::string::npos);

    // The help page needs no key and repeats the version it was given, so that text must be
    // escaped before it goes into the HTML.
    const HttpReply help = Phone("task=OH&ver=4.60.EN.000.500.004");
    EXPECT_EQ(help.status, 200);
    EXPECT_NE(help.body.find("4.60.EN.000.500.004"), std::string::npos);
    EXPECT_NE(Phone("task=OH&ver=%3Cscript%3E").body.find("&lt;script&gt;"), std::string::npos);

    // The pages that show account data answer a wrong PIN with 403 and must not repeat the card
    // number in the refusal.
    for (const std::string task : {"UA", "CS"}) {
        const HttpReply refused = Phone("task=" + task + "&key=" + Token(kDemoCard, "9999"));
        EXPECT_EQ(refused.status, 403) << task;
        EXPECT_EQ(refused.body.find(kDemoCard), std::string::npos) << task;
    }
}

TEST_F(Protocol, TunnelParametersAreEmpty)
{
    const HttpReply reply = Phone("task=VP");
    EXPECT_EQ(reply.status, 200);
    // Both tag lookups need a bracket, so a body without one gives the phone no values at all.
    EXPECT_EQ(reply.body.find('['), std::string::npos);
}

}  // namespace
}  // namespace service_test

namespace service_test {
namespace {

// Random queries built from the protocol's own names and values, straight into the protocol
// layer: every answer is a well-formed reply, and only a valid call-record request changes the
// database.
TEST(ProtocolNoise, RandomQueriesNeverCrashOrWrite)
{
    PrivateHome home;
    auto db = service::AccountDb::Open(service::AccountDb::PathIn(home.root().string()));
    ASSERT_TRUE(db);
    // This one unreported record is the bait: it is what a stray query could hand out, and its
    // charge fixes the balance checked at the end.
    ASSERT_TRUE(db->RecordCall(kDemoCard, "442079460000", 1766394000, 30));
    service::ServiceConfig config;
    config.passphrase = kPassphrase;
    // With no waiting, the 3000 rounds don't pause for records that never come.
    config.callRecordWait = std::chrono::milliseconds(0);
    service::PhoneProtocol protocol(*db, config);
    const service::TokenCodec codec(kPassphrase);
    const std::string good = *service::EncodeAccountToken(
        codec, {kDemoCard, kDemoPin, "4.60.EN.000.500.004", "127.0.0.1", "EN"});

    // The fixed seed repeats the same queries on every run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(20261222);
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    auto mutate = [&](std::string text) {
        const int edits = std::uniform_int_distribution<int>(0, 3)(random);
        // Erasing can empty the text, and the loop must stop then, because size() - 1 would wrap
        // around to a huge upper bound.
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(random);
            switch (random() % 3) {
            case 0: text[at] = static_cast<char>(random() % 256); break;
            case 1: text.erase(at, 1); break;
            default: text.insert(at, 1, static_cast<char>(random() % 256));
            }
        }
        return text;
    };
    const std::vector<std::string> names = {"task", "key", "ver", "E164", "pxy", "l", "avt", "CP",
                                            "cr", "vpnver", "x"};
    const std::vector<std::string> tasks = {"VV", "SP", "VP", "MC", "AB", "GA", "UA", "OH", "CS",
                                            "", "vv"};
    const std::vector<std::string> values = {good, *codec.Encode("442079460000"),
                                             *codec.Encode("x|1|TCP|0|0"), "442079460000", "1",
                                             "", std::string(300, '7')};
    for (int round = 0; round < 3000; ++round) {
        service::QueryParams query;
        query.emplace("task", pick(tasks));
        const int count = std::uniform_int_distribution<int>(0, 6)(random);
        for (int i = 0; i < count; ++i) {
            const std::string name = pick(names);
            if (name == "cr") continue;  // the one parameter that may take a record
            query.emplace(name, mutate(pick(values)));
        }
        const service::Reply reply = protocol.Handle(query);
        ASSERT_TRUE(reply.status == 200 || reply.status == 400 || reply.status == 403 ||
                    reply.status == 414)
            << reply.status;
        ASSERT_EQ(reply.body.find("REF="), std::string::npos);
    }
    // Balances are kept in ten-thousandths: 5.00 less the 0.02 charged above is 49800.
    EXPECT_EQ(db->FindAccount(kDemoCard)->balance, 49800);
    // Still unreported, so none of the queries took the record even without its contents showing
    // in an answer.
    EXPECT_FALSE(db->RecentCalls(kDemoCard, 1).at(0).reported);
}

}  // namespace
}  // namespace service_test

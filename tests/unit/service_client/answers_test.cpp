// Reading the service's answers: tag lookups, counted lists, proxy entries, hosts entries, the
// version notice, and hostile bodies (truncated, enormous, NULs, unbalanced brackets, repeats).
#include <gtest/gtest.h>

#include "service/discovery_answer.h"
#include "service/host_names.h"
#include "service/popup_store.h"
#include "service/popups_session.h"
#include "service/scan_numbers.h"
#include "service/service_request.h"
#include "service/version_session.h"

namespace {

// Stands in for a finished, successful request, so the readers can be tested without a network.
ServiceRequest Body(std::string body)
{
    ServiceRequest r;
    r.body = std::move(body);
    r.succeeded = true;
    return r;
}

// The result is the position of the value's first character: in "MINUTES=[42]" the bracket is at
// 8, so 9 is returned. A value with no closing bracket still gives its position but leaves the
// output alone, so a result of 0 or more doesn't prove that a value was written.
TEST(Tags, BracketedAndTagged)
{
    struct Case {
        const char* body;
        const char* tag;
        bool tagged;
        int start;
        int result;  // negative: absent
        const char* out;
    } cases[] = {
        {"MINUTES=[42]", "MINUTES=", false, 0, 9, "42"},
        {"nothing here", "MINUTES=", false, 0, -1, "untouched"},
        {"MINUTES=[42", "MINUTES=", false, 0, 9, "untouched"},         // no ']'
        {"MINUTES=", "MINUTES=", false, 0, -1, "untouched"},           // no '['
        {"A=[1] A=[2]", "A=", false, 4, 9, "2"},                      // from a later start
        {"A=[1]", "A=", false, 99, -1, "untouched"},                  // start past the end
        {"A=[1]", "A=", false, -5, -1, "untouched"},
        {"[as:1][key:07]", "[key:", true, 0, 11, "07"},
        {"[as:][key:34]", "[as:", true, 0, 4, ""},
        {"[key:34", "[key:", true, 0, 5, "untouched"},
        {"[phonecfg:300]", "[PHONECFG:", true, 0, -1, "untouched"},  // case-sensitive
        {"PXY]]][[[2;a]", "PXY", false, 0, 7, "[[2;a"},                // first '[' then first ']'
    };
    for (const Case& c : cases) {
        const ServiceRequest r = Body(c.body);
        // The preset text tells an output that was never written from one set to an empty value,
        // as "[as:]" does.
        std::string out = "untouched";
        const int result = c.tagged ? r.FindTagged(c.tag, c.start, out) : r.FindBracketed(c.tag, c.start, out);
        if (c.result < 0)
            EXPECT_LT(result, 0) << c.body;
        else
            EXPECT_EQ(result, c.result) << c.body;
        EXPECT_EQ(out, c.out) << c.body;
    }
}

TEST(Discovery, ProxyEntriesAndCountedLists)
{
    // The number before the first semicolon is the count. An entry's second colon starts the
    // transport, which is TCP when left out, and the address keeps its port.
    const ServiceRequest r = Body("PXY[2;pa:5061:TLS;pb:5060]");
    const DiscoveryAnswer a = ReadDiscoveryAnswer(r);
    ASSERT_TRUE(a.proxies);
    ASSERT_EQ(a.proxies->size(), 2u);
    EXPECT_EQ((*a.proxies)[0].address, "pa:5061");
    EXPECT_EQ((*a.proxies)[0].transport, "TLS");
    EXPECT_EQ((*a.proxies)[0].host, "pa");
    EXPECT_EQ((*a.proxies)[1].address, "pb:5060");
    EXPECT_EQ((*a.proxies)[1].transport, "TCP");
    EXPECT_EQ((*a.proxies)[1].host, "pb");

    // With nothing before the first colon the entry isn't split: all of it stays the address and
    // the transport stays TCP.
    const SipProxy leadingColon = ParseProxyEntry(":5060:UDP");
    EXPECT_EQ(leadingColon.address, ":5060:UDP");
    EXPECT_EQ(leadingColon.transport, "TCP");
    EXPECT_EQ(ParseProxyEntry("solo").host, "solo");

    // The count is an upper limit, not a promise: "3;a;b" gives two entries and "1;a;b" gives one.
    // A count that is zero, negative, missing or too large for a number gives none, and an empty
    // entry keeps its place.
    struct Case {
        const char* value;
        std::vector<std::string> entries;
    } cases[] = {
        {"2;a;b", {"a", "b"}},       {"3;a;b", {"a", "b"}}, {"1;a;b", {"a"}},
        {"0;a", {}},                 {"-4;a", {}},          {"a;b", {}},
        {"2", {}},                   {"", {}},              {"99999999999999999999;a", {}},
        {"2;;x", {"", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCountedList(c.value), c.entries) << c.value;
    // Both the count and the 5000 entries present exceed the cap, so the cap alone decides the
    // size.
    std::string many = "100000";
    for (int i = 0; i < 5000; ++i) many += ";p";
    EXPECT_EQ(ParseCountedList(many).size(), static_cast<size_t>(kMaxListEntries));
}

TEST(Discovery, HostsEntriesOnlyWithValidNamesAndAddresses)
{
    // Two of the seven entries survive. The name ends at the first colon, so
    // "v6.pelmora.example:::1" gives the address "::1". The others fail on a space in the name, a
    // newline in the address, a missing address, a number above 255 and an empty name.
    const ServiceRequest r = Body(
        "HOSTS[7;sip.pelmora.example:127.0.0.2;bad name:127.0.0.3;evil.example:127.0.0.1\nrm -rf;"
        "v6.pelmora.example:::1;noaddress;x.example:999.1.1.1;:127.0.0.4]WEB[2;ha;hb]RETRIES[3]");
    const DiscoveryAnswer a = ReadDiscoveryAnswer(r);
    ASSERT_EQ(a.hosts.size(), 2u);
    EXPECT_EQ(a.hosts[0].name, "sip.pelmora.example");
    EXPECT_EQ(a.hosts[0].address, "127.0.0.2");
    EXPECT_EQ(a.hosts[1].name, "v6.pelmora.example");
    EXPECT_EQ(a.hosts[1].address, "::1");
    ASSERT_TRUE(a.webServers);
    EXPECT_EQ(*a.webServers, (std::vector<std::string>{"ha", "hb"}));
    // A body without PXY leaves the list unset, so a caller can tell that the answer named no
    // proxies.
    EXPECT_FALSE(a.proxies);
}

TEST(Answers, HostileBodiesGiveTheFallbacks)
{
    std::string repeated;
    for (int i = 0; i < 20000; ++i) repeated += "PXY[1;p:1]HOSTS[1;h:1.1.1.1]POPUP=[x,1/1/2030,0,0,1,1]";
    // The explicit length of 12 in the list below keeps the bytes after the NUL, where a plain
    // literal would end.
    const std::string bodies[] = {
        "",
        std::string(1 << 20, '['),
        std::string(1 << 20, ']'),
        std::string("PXY[2;a\0b;c]", 12),
        "PXY[2;a;b",
        "[as:OK][key:",
        "POPUPCONTROL[1/1/2030,00:00:00,2147483647]POPUP=[",
        "POPUPCONTROL[99999999999/1/1,0:0:0,1]",
        repeated,
    };
    for (const std::string& body : bodies) {
        const ServiceRequest r = Body(body);
        const DiscoveryAnswer a = ReadDiscoveryAnswer(r);
        if (a.proxies) {
            EXPECT_LE(a.proxies->size(), static_cast<size_t>(kMaxListEntries));
        }
        EXPECT_LE(a.hosts.size(), static_cast<size_t>(kMaxListEntries));
        // A new store for each body, so that the record limit is tested against that body alone.
        PopupStore store;
        ReadPopupAnswer(r, store, 1'800'000'000);
        EXPECT_LE(store.Records().size(), PopupStore::kMaxRecords);
        // The result doesn't matter here; the call just has to come back on such a body.
        NoticeAddress(body);
    }
}

TEST(Answers, VersionNoticeOnlyForWebAddresses)
{
    EXPECT_EQ(NoticeAddress("[as:OK][key:12][notice:https://pelmora.example/new]"), "https://pelmora.example/new");
    EXPECT_EQ(NoticeAddress("[as:OK]http://a.example/x]"), "http://a.example/x");
    EXPECT_EQ(NoticeAddress("[as:OK][notice:httpfile:/etc/passwd]"), "");
    EXPECT_EQ(NoticeAddress("[notice:http://a b]"), "");
    EXPECT_EQ(NoticeAddress("[notice:http://a.example"), "");
    EXPECT_EQ(NoticeAddress("[as:OK]"), "");
}

TEST(Answers, NumbersAreReadWithoutOverflow)
{
    // Seven numbers need six separators, one character of the pattern between each pair.
    int n[7];
    EXPECT_TRUE(ScanNumbers("22/12/2026,10:30:00,2", "//,::,", n, 7));
    EXPECT_EQ(n[0], 22);
    EXPECT_EQ(n[2], 2026);
    EXPECT_EQ(n[6], 2);
    // Blanks before a number and text after the last one are accepted; a missing number, an
    // overflowing one or a wrong separator is not.
    EXPECT_TRUE(ScanNumbers(" 1/ 2/3,4,5,6,7 trailing", "//,,,,", n, 7));
    EXPECT_FALSE(ScanNumbers("1/2/3,4,5,6", "//,,,,", n, 7));
    EXPECT_FALSE(ScanNumbers("1/2/99999999999,4,5,6,7", "//,,,,", n, 7));
    EXPECT_FALSE(ScanNumbers("1-2-3,4,5,6,7", "//,,,,", n, 7));
}

}  // namespace

namespace {

// Port 0 in a result means that the entry named none, which is unambiguous because an explicit
// "h:0" is refused. Valid ports run from 1 to 65535.
TEST(HostNames, EntriesAddressesAndResolving)
{
    struct Case {
        const char* entry;
        bool valid;
        const char* host;
        int port;
    } cases[] = {
        {"www.pelmora.example", true, "www.pelmora.example", 0},
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"_sip._tls.pelmora.example", true, "_sip._tls.pelmora.example", 0},
        {"h:0", false, "", 0},
        {"h:65536", false, "", 0},
        {"h:", false, "", 0},
        {"h:80x", false, "", 0},
        {"a..b", false, "", 0},
        {"a b", false, "", 0},
        {"user@h", false, "", 0},
        {"h/path", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto split = SplitHostPort(c.entry);
        EXPECT_EQ(split.has_value(), c.valid) << c.entry;
        // The host and port columns count only for valid entries; for the others they are fillers.
        if (split) {
            EXPECT_EQ(split->host, c.host);
            EXPECT_EQ(split->port, c.port);
        }
    }
    EXPECT_TRUE(IsValidAddress("10.0.0.7"));
    EXPECT_TRUE(IsValidAddress("fe80::1"));
    EXPECT_FALSE(IsValidAddress("999.1.1.1"));
    EXPECT_FALSE(IsValidAddress("1.2.3.4\n5.6.7.8"));
    EXPECT_FALSE(IsValidAddress(std::string_view("127.0.0.1\0\nrm -rf", 17)));  // inet_pton stops at the NUL
    // A DNS label holds at most 63 characters, so this is one too many.
    EXPECT_FALSE(IsValidHostName(std::string(64, 'a')));

    // Only names the machine knows by itself: nothing here asks a name server.
    EXPECT_EQ(ResolveHostAddress("localhost"), "127.0.0.1");
    // The port is dropped and the numeric address comes back as it is.
    EXPECT_EQ(ResolveHostAddress("127.0.0.1:8080"), "127.0.0.1");
    EXPECT_EQ(ResolveHostAddress("not a name"), "0.0.0.0");
}

}  // namespace

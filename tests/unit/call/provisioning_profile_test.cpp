// The provisioning profile's exact text, and what the engine reads back from it.
#include <gtest/gtest.h>

#include "call/provisioning_profile.h"

namespace {

// Sample fields in which only the transport varies, in the order account, password, URI, name,
// address, transport. The realm is not among them, because the profile takes it from the URI.
ProfileFields Fields(const std::string& transport)
{
    return {"pelmora", "secret", BuildUserUri("123456789012", "4321", "sip.pelmora.example"), "Pelmora",
            "127.0.0.1:5060", transport};
}

TEST(ProvisioningProfile, ExactTextWithAndWithoutTls)
{
    const std::string user =
        "<user account=\"pelmora\" password=\"secret\" uri=\"sip:123456789012_4321_P@sip.pelmora.example\" "
        "name=\"Pelmora\" realm=\"sip.pelmora.example\"/>";
    const std::string sessions =
        "<session party=\"first\" type=\"pc2pc\"/><session party=\"first\" type=\"pc2ph\"/>"
        "<session party=\"first\" type=\"im\"/>";
    struct Case {
        const char* transport;
        const char* serverAttributes;
    };
    // The transport is written in the case it was given, but compared without regard to case:
    // "tls" stays lower case and still gets the auth attribute.
    const Case cases[] = {
        // No auth attribute: its place keeps the two blanks.
        {"TCP", "addr=\"127.0.0.1:5060\" protocol=\"TCP\"  role="},
        {"UDP", "addr=\"127.0.0.1:5060\" protocol=\"UDP\"  role="},
        {"TLS", "addr=\"127.0.0.1:5060\" protocol=\"TLS\" auth=\"basic\" role="},
        {"tls", "addr=\"127.0.0.1:5060\" protocol=\"tls\" auth=\"basic\" role="},
    };
    for (const Case& c : cases) {
        // Each server text ends in "role=", which the quoted role completes here. The sessions
        // belong to the proxy element alone; the registrar element is empty.
        const std::string expected = std::string("<provision key=\"Zephlin Talk\" name=\"Zephlin Plus\">") + user +
                                     "<sipsrv " + c.serverAttributes + "\"proxy\">" + sessions + "</sipsrv>" +
                                     "<sipsrv " + c.serverAttributes + "\"registrar\"/></provision>";
        EXPECT_EQ(BuildProvisioningProfile(Fields(c.transport)), expected) << c.transport;
    }
}

TEST(ProvisioningProfile, RealmIsWhatFollowsTheAt)
{
    EXPECT_EQ(RealmOf("sip:1_2_P@sip.example"), "sip.example");
    EXPECT_EQ(RealmOf("sip:nobody"), "");
    ProfileFields f = Fields("TCP");
    f.uri = "sip:nobody";
    // A URI without an "@" is not refused: the profile is still built, with an empty realm.
    EXPECT_NE(BuildProvisioningProfile(f)->find("realm=\"\"/>"), std::string::npos);
}

TEST(ProvisioningProfile, ReadBackGivesTheEngineItsSettings)
{
    const auto read = ReadProvisioningProfile(*BuildProvisioningProfile(Fields("tls")));
    // The checks below read through this optional, so the test has to stop here if it is empty.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fields.account, "pelmora");
    EXPECT_EQ(read->fields.password, "secret");
    EXPECT_EQ(read->fields.uri, "sip:123456789012_4321_P@sip.pelmora.example");
    EXPECT_EQ(read->fields.name, "Pelmora");
    EXPECT_EQ(read->realm, "sip.pelmora.example");
    EXPECT_EQ(read->fields.address, "127.0.0.1:5060");
    EXPECT_EQ(read->fields.transport, "tls");
    EXPECT_TRUE(read->basicAuth);
    EXPECT_FALSE(ReadProvisioningProfile(*BuildProvisioningProfile(Fields("TCP")))->basicAuth);
}

TEST(ProvisioningProfile, OutsideTextCannotChangeTheDocument)
{
    // A proxy address from the network and a PIN from the keyboard stay attribute values.
    ProfileFields f = Fields("TCP");
    // Written unescaped, this address would close its attribute and element and add another
    // sipsrv. Getting the same text back proves that it stayed one value, as do the "&" and "<" in
    // the PIN.
    f.address = "evil\"/><sipsrv addr=\"x";
    f.uri = BuildUserUri("1", "a&b<c", "d");
    const auto xml = BuildProvisioningProfile(f);
    ASSERT_TRUE(xml);
    const auto read = ReadProvisioningProfile(*xml);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fields.address, f.address);
    EXPECT_EQ(read->fields.uri, f.uri);
}

TEST(ProvisioningProfile, TooLongForTheBufferIsRefused)
{
    ProfileFields f = Fields("TCP");
    f.address = std::string(1900, 'a');  // written twice
    EXPECT_FALSE(BuildProvisioningProfile(f));
    // Written twice, this address takes 3000 characters and still fits with the rest of the
    // profile, while the 3800 above do not. The exact limit lies between and is not pinned here.
    f.address = std::string(1500, 'a');
    EXPECT_TRUE(BuildProvisioningProfile(f));
}

}  // namespace

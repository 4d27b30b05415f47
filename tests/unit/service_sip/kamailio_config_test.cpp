// Filling in the registrar's config: every field replaced, nothing that could change its meaning
// let through.
#include <gtest/gtest.h>

#include "kamailio.h"

namespace {

// Supplies settings that FillKamailioConfig accepts, which the tests use as they are or with one
// value spoiled. The function returns the filled text, or nothing together with a reason in error.
// Refusals can therefore be traced to the one changed field.
up::KamailioSettings Valid()
{
    up::KamailioSettings settings;
    settings.address = "127.0.0.1";
    settings.port = 40124;
    settings.domain = "sip.pelmora.example";
    settings.runtimeDir = "/tmp/pelmora service/kamailio/run";
    settings.profileAccount = "pelmora";
    settings.profilePassword = "Secret1";
    settings.gatewayUser = "gateway";
    settings.gatewayPassword = "Secret2";
    return settings;
}

TEST(KamailioConfig, BuiltInTemplateIsFilledCompletely)
{
    std::string error;
    const auto config = up::FillKamailioConfig(up::KamailioConfigTemplate(), Valid(), &error);
    ASSERT_TRUE(config) << error;
    EXPECT_NE(config->find("listen=udp:127.0.0.1:40124"), std::string::npos);
    EXPECT_NE(config->find("listen=tcp:127.0.0.1:40124"), std::string::npos);
    EXPECT_NE(config->find("\"sip:gateway@sip.pelmora.example\""), std::string::npos);
    // A blank is allowed in the folder, which stands in quotes in the config, but not in the
    // domain.
    EXPECT_NE(config->find("rundir=\"/tmp/pelmora service/kamailio/run\""), std::string::npos);
    for (const char* field : {"@PORT@", "@SIP_DOMAIN@", "@RUNTIME_DIR@", "@PROFILE_PASSWORD@", "@GATEWAY_USER@"})
        EXPECT_EQ(config->find(field), std::string::npos) << field;
}

TEST(KamailioConfig, UnsafeValuesAreRefused)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(up::KamailioSettings&);
    };
    // A quote would end the quoted string in the config, and what follows it would be read as
    // configuration. The two ports lie just outside 1 to 65535.
    const Case cases[] = {
        {"quote in a password", [](up::KamailioSettings& s) { s.profilePassword = "a\";exit;\""; }},
        {"blank in the domain", [](up::KamailioSettings& s) { s.domain = "sip example"; }},
        {"empty account", [](up::KamailioSettings& s) { s.profileAccount = ""; }},
        {"quote in the folder", [](up::KamailioSettings& s) { s.runtimeDir = "/tmp/a\"b"; }},
        {"new line in the folder", [](up::KamailioSettings& s) { s.runtimeDir = "/tmp/a\nb"; }},
        {"port 0", [](up::KamailioSettings& s) { s.port = 0; }},
        {"port too large", [](up::KamailioSettings& s) { s.port = 65536; }},
        {"gateway named as the phones' account", [](up::KamailioSettings& s) { s.gatewayUser = s.profileAccount; }},
    };
    for (const Case& c : cases) {
        auto settings = Valid();
        c.change(settings);
        std::string error;
        // The template uses only the port, yet a bad password or folder is refused too: the
        // settings are checked whether or not the template names them.
        EXPECT_FALSE(up::FillKamailioConfig("listen=@PORT@", settings, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(KamailioConfig, AtSignsThatAreNoFieldsStay)
{
    // In "@@SIP_DOMAIN@" the first sign stays and the second opens the field, giving
    // "@sip.pelmora.example". An unknown name keeps both its signs. The null pointer shows that a
    // caller may do without the reason.
    const auto config = up::FillKamailioConfig("a@b @@SIP_DOMAIN@ x@@y @UNKNOWN@", Valid(), nullptr);
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, "a@b @sip.pelmora.example x@@y @UNKNOWN@");
}

}  // namespace

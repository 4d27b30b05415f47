#pragma once
// The provisioning profile handed to the SIP engine for one registration attempt: one XML document
// naming the account, the user URI and one proxy that is both outbound proxy and registrar.
#include <optional>
#include <string>

struct ProfileFields {
    std::string account;    // placeholder credential texts of the build (Service\Profile Account)
    std::string password;   // (Service\Profile Password)
    std::string uri;        // the user URI
    std::string name;       // placeholder display name (Service\Profile Name)
    std::string address;    // the proxy, host:port
    std::string transport;  // UDP, TCP or TLS as the service names it
};

// "sip:" + account + "_" + PIN + "_P@" + domain.
std::string BuildUserUri(const std::string& account, const std::string& pin, const std::string& sipDomain);

// The part of the URI after "@", empty when there is none.
std::string RealmOf(const std::string& uri);

// The profile's XML text; nothing when it would not fit the profile buffer (4095 characters).
std::optional<std::string> BuildProvisioningProfile(const ProfileFields& fields);

// What the engine reads back from a profile.
struct ProfileContents {
    ProfileFields fields;
    std::string realm;
    bool basicAuth = false;  // auth="basic" on the proxy: TLS
};
std::optional<ProfileContents> ReadProvisioningProfile(const std::string& xml);

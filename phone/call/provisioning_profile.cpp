/*
 * Turns the fields of one registration attempt into XML text and parses such text back into
 * fields. The builder escapes each field as it becomes an attribute, derives the realm from the
 * URI and writes the same server attributes twice, once per role. The reader looks up the user and
 * proxy elements and leaves undoing the escapes to the XML parser. No state is kept between calls.
 */
#include "call/provisioning_profile.h"

#include <strings.h>

#include <pugixml.hpp>

namespace {

constexpr size_t kProfileBufferChars = 4096;

// Attribute values are escaped: the proxy list comes from the network and the PIN from the user.
std::string Escaped(const std::string& text)
{
    // A single pass, so the ampersand of an entity just written is not escaped again: a<b becomes
    // a&lt;b. Single quotes can stay because Attribute encloses values in double quotes.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string Attribute(const char* name, const std::string& value)
{
    return std::string(name) + "=\"" + Escaped(value) + "\"";
}

}  // namespace

std::string BuildUserUri(const std::string& account, const std::string& pin, const std::string& sipDomain)
{
    return "sip:" + account + "_" + pin + "_P@" + sipDomain;
}

std::string RealmOf(const std::string& uri)
{
    const size_t at = uri.find('@');
    // A port stays part of the realm: sip:a_1_P@b:5060 gives b:5060.
    return at == std::string::npos ? std::string() : uri.substr(at + 1);
}

std::optional<std::string> BuildProvisioningProfile(const ProfileFields& f)
{
    // An absent auth attribute leaves its two blanks around the empty text.
    const std::string auth = strcasecmp(f.transport.c_str(), "TLS") == 0 ? Attribute("auth", "basic") : std::string();
    const std::string server = Attribute("addr", f.address) + " " + Attribute("protocol", f.transport) + " " + auth;
    std::string xml = "<provision key=\"Zephlin Talk\" name=\"Zephlin Plus\">";
    xml += "<user " + Attribute("account", f.account) + " " + Attribute("password", f.password) + " " +
           Attribute("uri", f.uri) + " " + Attribute("name", f.name) + " " + Attribute("realm", RealmOf(f.uri)) +
           "/>";
    xml += "<sipsrv " + server + " role=\"proxy\">";
    for (const char* type : {"pc2pc", "pc2ph", "im"})
        xml += std::string("<session party=\"first\" type=\"") + type + "\"/>";
    xml += "</sipsrv>";
    xml += "<sipsrv " + server + " role=\"registrar\"/>";
    xml += "</provision>";
    // Measured after escaping, so one ampersand in a field counts as five characters. Text that is
    // too long is refused whole, not cut.
    if (xml.size() >= kProfileBufferChars) return std::nullopt;
    return xml;
}

std::optional<ProfileContents> ReadProvisioningProfile(const std::string& xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) return std::nullopt;
    const pugi::xml_node provision = doc.child("provision");
    // Looking up a child of a null node gives another null node, so the check below also covers a
    // document without a provision element.
    const pugi::xml_node user = provision.child("user");
    const pugi::xml_node proxy = provision.find_child_by_attribute("sipsrv", "role", "proxy");
    if (!user || !proxy) return std::nullopt;
    ProfileContents c;
    c.fields.account = user.attribute("account").value();
    c.fields.password = user.attribute("password").value();
    c.fields.uri = user.attribute("uri").value();
    c.fields.name = user.attribute("name").value();
    c.realm = user.attribute("realm").value();
    c.fields.address = proxy.attribute("addr").value();
    c.fields.transport = proxy.attribute("protocol").value();
    c.basicAuth = std::string(proxy.attribute("auth").value()) == "basic";
    // Other fields may be missing and then read as empty text; a missing auth leaves basicAuth
    // false.
    if (c.fields.uri.empty() || c.fields.address.empty()) return std::nullopt;
    return c;
}

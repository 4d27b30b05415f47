/*
 * Turns a set of registrar settings into a config text and a command line. The config is made in
 * two passes: all values are checked first, so a bad one yields no text, and then the template is
 * scanned once from left to right. The program is looked up along PATH and then in fixed folders,
 * and the path found becomes the first argument of the command. Nothing here writes the config or
 * starts the process; the caller does both.
 */
#include "kamailio.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "kamailio_template.h"

namespace up {

namespace {

// An empty value is refused too, so a setting nobody filled in stops the config from being made.
bool SafeValue(const std::string& value)
{
    // The parameter is unsigned because isalnum is undefined for negative values, which a plain
    // char gives for bytes from 0x80 up.
    return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

// A folder path goes into a quoted string: anything but a quote, a backslash or a control.
bool SafePath(const std::string& value)
{
    return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
        // Bytes from 0x80 up pass, so folder names in UTF-8 are accepted.
        return c >= 0x20 && c != '"' && c != '\\' && c != 0x7f;
    });
}

}  // namespace

std::optional<std::string> FillKamailioConfig(const std::string& configTemplate, const KamailioSettings& settings,
                                              std::string* error)
{
    const std::map<std::string, std::string> fields = {
        {"LISTEN_ADDRESS", settings.address},
        {"PORT", std::to_string(settings.port)},
        {"SIP_DOMAIN", settings.domain},
        {"RUNTIME_DIR", settings.runtimeDir},
        {"PROFILE_ACCOUNT", settings.profileAccount},
        {"PROFILE_PASSWORD", settings.profilePassword},
        {"GATEWAY_USER", settings.gatewayUser},
        {"GATEWAY_PASSWORD", settings.gatewayPassword},
    };
    for (const auto& [name, value] : fields) {
        const bool safe = name == "RUNTIME_DIR" ? SafePath(value) : SafeValue(value);
        // The port needs its own range check: -1 becomes the text "-1", which SafeValue accepts
        // because '-' is allowed.
        if (!safe || (name == "PORT" && (settings.port <= 0 || settings.port > 65535))) {
            if (error) *error = "unusable value for " + name + " in the registrar's config";
            return std::nullopt;
        }
    }
    if (settings.profileAccount == settings.gatewayUser) {
        if (error) *error = "the gateway and the phones need different SIP users";
        return std::nullopt;
    }

    std::string filled;
    filled.reserve(configTemplate.size() + 256);
    size_t at = 0;
    for (;;) {
        const size_t open = configTemplate.find('@', at);
        if (open == std::string::npos) break;
        const size_t close = configTemplate.find('@', open + 1);
        // An '@' with no partner gives an empty name, which is no key in the map, so it is copied
        // as plain text.
        const std::string name = close == std::string::npos ? "" : configTemplate.substr(open + 1, close - open - 1);
        const auto field = fields.find(name);
        if (field == fields.end()) {
            // Not a field: an '@' of the config itself (as in sip:user@@DOMAIN@).
            filled.append(configTemplate, at, open + 1 - at);
            // Moves on by one character only, since the closing '@' may itself open a field. In
            // "user@@SIP_DOMAIN@" the first pair encloses nothing, and the second '@' then starts
            // SIP_DOMAIN.
            at = open + 1;
            continue;
        }
        filled.append(configTemplate, at, open - at);
        // The value goes straight to the output and is not scanned again, so an '@' in the runtime
        // folder's path stays as it is.
        filled += field->second;
        at = close + 1;
    }
    filled.append(configTemplate, at, std::string::npos);
    return filled;
}

const std::string& KamailioConfigTemplate()
{
    static const std::string text = kKamailioConfigTemplate;
    return text;
}

std::string KamailioProgram()
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            folders.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (const char* folder : {"/usr/local/sbin", "/usr/sbin", "/sbin"}) folders.emplace_back(folder);
    for (const auto& folder : folders) {
        const std::string candidate = folder + "/kamailio";
        // An empty PATH entry, as in "/a::/b", is skipped; it would otherwise become "/kamailio"
        // in the root folder.
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "kamailio";
}

SpawnOptions KamailioCommand(const std::string& configFile, const std::string& pidFile, const std::string& logFile)
{
    SpawnOptions options;
    // -E sends the log to stderr, which outputFile below then collects.
    options.argv = {KamailioProgram(), "-DD", "-E", "-f", configFile, "-P", pidFile, "-m", "16", "-M", "4"};
    options.outputFile = logFile;
    return options;
}

}  // namespace up

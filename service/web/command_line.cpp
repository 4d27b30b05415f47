/*
 * The constructor sorts a sub-command's arguments into options and positional words in one pass
 * and stops at the first error. Callers have to test ok() first, because after an error the
 * options and words hold only what came before it. Separate helpers look for a help request, read
 * bounded integers and choose the default state folder.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace service {

CommandLine::CommandLine(int argc, char** argv, const std::vector<std::string>& known)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // -1 and a bare -- are too short to name an option, so they stay positional words.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            words_.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            error_ = "unknown option --" + name;
            return;
        }
        if (!value) {
            if (i + 1 >= argc) {
                error_ = "--" + name + " needs a value";
                return;
            }
            // The next argument is taken whatever it looks like, even if it starts with two
            // dashes.
            value = argv[++i];
        }
        options_.emplace(name, *value);
    }
}

std::optional<std::string> CommandLine::Last(const std::string& name) const
{
    const auto range = options_.equal_range(name);
    if (range.first == range.second) return std::nullopt;
    // A multimap keeps equal keys in the order they were inserted, so the end of the range is the
    // one given last.
    return std::prev(range.second)->second;
}

std::vector<std::string> CommandLine::All(const std::string& name) const
{
    std::vector<std::string> values;
    const auto range = options_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

bool WantsHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

std::optional<long> ParseInteger(const std::string& text, long low, long high)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so 20x is caught by comparing the
    // end.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::string DefaultStateFolder()
{
    // A relative path here is ignored and HOME is used instead.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/pelmora-service";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/pelmora-service";
}

}  // namespace service

#pragma once
// The arguments of a sub-command: "--name value" or "--name=value" options and positional words.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace service {

class CommandLine {
public:
    // argv[0] is the sub-command's name. Options not listed in known are errors; every option
    // takes a value and may be repeated.
    CommandLine(int argc, char** argv, const std::vector<std::string>& known);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    std::optional<std::string> Last(const std::string& name) const;  // the last one given
    std::vector<std::string> All(const std::string& name) const;
    const std::vector<std::string>& words() const { return words_; }

private:
    std::multimap<std::string, std::string> options_;
    std::vector<std::string> words_;
    std::string error_;
};

// "--help" or "-h" among the arguments.
bool WantsHelp(int argc, char** argv);

// An integer in [low, high], the whole text.
std::optional<long> ParseInteger(const std::string& text, long low, long high);

// The state folder when none is given: $XDG_STATE_HOME/pelmora-service (~/.local/state/...).
std::string DefaultStateFolder();

}  // namespace service

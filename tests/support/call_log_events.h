#pragma once
// The events of the call logs below folder ("Logs/<account>_<date>.txt"), without their times, in
// the order they were written.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> CallLogEvents(const std::filesystem::path& folder)
{
    std::vector<std::string> events;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Logs", ec)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t comma = line.find(',');
            if (comma != std::string::npos) events.push_back(line.substr(comma + 1));
        }
    }
    return events;
}

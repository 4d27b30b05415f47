#pragma once
// The events of the call logs below folder ("Logs/<account>_<date>.txt"), without their times, in
// the order they were written.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// Waits (polling every 50 ms, at most timeout) until those events hold one starting with prefix.
inline bool WaitForCallLogEvent(const std::filesystem::path& folder, const std::string& prefix,
                                std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const std::string& event : CallLogEvents(folder))
            if (event.starts_with(prefix)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

#pragma once
// A throw-away home for one test: HOME and the XDG folders point into a fresh temporary folder
// (removed afterwards) and no session bus is named, so tests never touch real settings or keys
// and can run in parallel.
#include <stdlib.h>

#include <cerrno>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The SIP engine's module loads on a thread of its own and reads the environment meanwhile, which
// setenv must not change under it: a program that can load it (it links the loader) waits for the
// load before the environment changes.
void WaitForRtcEngineLoad() __attribute__((weak));

class PrivateHome {
public:
    PrivateHome() {
        char pattern[] = "/tmp/pelmora-test-XXXXXX";
        if (!mkdtemp(pattern)) throw std::filesystem::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
        root_ = pattern;
        for (const char* name : {"data", "config", "runtime"}) std::filesystem::create_directory(root_ / name);
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
        Set("HOME", root_.string());
        Set("XDG_DATA_HOME", (root_ / "data").string());
        Set("XDG_CONFIG_HOME", (root_ / "config").string());
        Set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    }
    ~PrivateHome() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path data() const { return root_ / "data"; }
    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path runtime() const { return root_ / "runtime"; }

    // Changes a variable for the rest of the test; the old value comes back at the end.
    void Set(const std::string& name, std::optional<std::string> value) {
        const char* old = getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }

private:
    static void Apply(const std::string& name, const std::optional<std::string>& value) {
        if (WaitForRtcEngineLoad) WaitForRtcEngineLoad();
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

#pragma once
// Each test gets its own settings, key and runtime folders, so tests never touch real settings
// and run in parallel.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "registry/registry.h"

class TempSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/core-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            std::filesystem::path folder = root_ / name;
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            setenv(name, folder.c_str(), 1);
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the key file, never a real keyring
        platform::reg::ResetConnections();
    }

    void TearDown() override
    {
        platform::reg::ResetConnections();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }

    static std::string AppKey(const std::string& section)
    {
        return std::string("Software\\Zephlin\\Pelmora\\") + section;
    }
    static std::optional<platform::reg::Value> Raw(const std::string& section, const std::string& entry)
    {
        auto key = platform::reg::Key::Open(platform::reg::Hive::CurrentUser, AppKey(section));
        return key ? key->Get(entry) : std::nullopt;
    }
    static bool HasValue(const std::string& section, const std::string& entry)
    {
        return Raw(section, entry).has_value();
    }
    static platform::reg::Key Section(const std::string& section)
    {
        return *platform::reg::Key::Create(platform::reg::Hive::CurrentUser, AppKey(section));
    }

private:
    std::filesystem::path root_;
};

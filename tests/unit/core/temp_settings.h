/*
 * Base fixture that makes a PrivateSettings before each test and drops it afterwards. Its static
 * helpers go to the registry directly, below the application's key, so tests can check what
 * SettingsStore really stored. A derived fixture that overrides SetUp or TearDown must call these
 * versions too.
 */
#pragma once
// Each test gets its own settings, key and runtime folders, so tests never touch real settings
// and run in parallel.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "registry/registry.h"
#include "support/private_settings.h"

class TempSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { home_.emplace(); }
    void TearDown() override { home_.reset(); }

    const std::filesystem::path& root() const { return home_->root(); }
    // Valid only between SetUp and TearDown, so not in the constructor of a derived fixture.
    PrivateSettings& home() { return *home_; }

    static std::string AppKey(const std::string& section)
    {
        return std::string("Software\\Zephlin\\Pelmora\\") + section;
    }
    static std::optional<platform::reg::Value> Raw(const std::string& section, const std::string& entry)
    {
        auto key = platform::reg::Key::Open(platform::reg::Hive::CurrentUser, AppKey(section));
        // A missing section and a missing entry both give an empty result.
        return key ? key->Get(entry) : std::nullopt;
    }
    static bool HasValue(const std::string& section, const std::string& entry)
    {
        return Raw(section, entry).has_value();
    }
    // Creates the section if it is missing, so a test that expects it to be absent must not call
    // this first.
    static platform::reg::Key Section(const std::string& section)
    {
        return *platform::reg::Key::Create(platform::reg::Hive::CurrentUser, AppKey(section));
    }

private:
    std::optional<PrivateSettings> home_;
};

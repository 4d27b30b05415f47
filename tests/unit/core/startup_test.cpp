/*
 * Checks the small steps at both ends of a run: recording the program path, choosing the language,
 * building the title, and the order of the closing steps. Loaders and steps are passed in as
 * lambdas that note each call, so the tests see what was called and in which order. Results that
 * must outlast the run are read back from the private settings.
 */
#include "core/startup.h"

#include <string>
#include <vector>

#include "core/close_sequence.h"
#include "core/settings_store.h"
#include "temp_settings.h"

namespace {

class StartupTest : public TempSettingsTest {};

TEST_F(StartupTest, ProgramPathOnlyWhereAnInstallationMadeTheKey)
{
    RecordProgramPath("/opt/pelmora/bin/vellicor");
    // Writing a value would create the section, so this shows that the path was not written at
    // all.
    EXPECT_FALSE(platform::reg::KeyExists(platform::reg::Hive::CurrentUser, AppKey("Configuration")));

    // Any value will do here, as the write creates the section that RecordProgramPath looks for.
    SettingsStore::WriteInt("Configuration", "Install Wizard", 1);
    RecordProgramPath("/opt/pelmora/bin/vellicor");
    EXPECT_EQ(SettingsStore::GetString("Configuration", "Path", ""), "/opt/pelmora/bin/vellicor");
}

TEST_F(StartupTest, LanguageFallsBackToEnglish)
{
    std::vector<std::string> asked;
    auto loader = [&](std::string_view code) {
        asked.emplace_back(code);
        return code == "DE";
    };
    EXPECT_EQ(ChooseLanguage(loader), "EN");
    // With no language stored, English is chosen without asking the loader.
    EXPECT_TRUE(asked.empty());

    SettingsStore::WriteString("Version", "Language", "DE");
    EXPECT_EQ(ChooseLanguage(loader), "DE");
    SettingsStore::WriteString("Version", "Language", "FR");
    EXPECT_EQ(ChooseLanguage(loader), "EN");
    // EN is missing from the list although the FR attempt ended in it, so the fallback does not go
    // through the loader either.
    EXPECT_EQ(asked, (std::vector<std::string>{"DE", "FR"}));
}

TEST_F(StartupTest, ProductTitle)
{
    EXPECT_EQ(ApplicationTitleFrom("% Internet Telephone"), "Pelmora Internet Telephone");
    // Only the first percent sign is replaced by the product name; the second stays as text.
    EXPECT_EQ(ApplicationTitleFrom("%%"), "Pelmora%");
    EXPECT_EQ(ApplicationTitleFrom("Internet Telephone"), "Internet Telephone");
}

TEST_F(StartupTest, CloseStepsRunInOrder)
{
    std::string order;
    CloseSteps steps;
    steps.saveCallList = [&] { order += "1"; };
    steps.stopRegistrationRetry = [&] { order += "2"; };
    steps.requestServiceStop = [&] { order += "4"; };
    // The digits are labels with gaps, so the expected text is 124679. This step also does the
    // real saving, with the microphone first and the speaker second.
    steps.saveVolumes = [&] { order += "6"; SaveVolumes(100, 200); };
    steps.prepareEngineShutdown = [&] { order += "7"; };
    steps.savePopups = [&] { order += "9"; };
    RunCloseSequence(steps, false);
    EXPECT_EQ(order, "124679");
    EXPECT_EQ(SettingsStore::GetInt("Audio", "Mic Volume", 0), 100);
    EXPECT_EQ(SettingsStore::GetInt("Audio", "Spk Volume", 0), 200);

    order.clear();
    RunCloseSequence(steps, true);  // a public terminal keeps no call list
    EXPECT_EQ(order, "24679");
}

}  // namespace

/*
 * Records the program's path and settles the interface language and the title at start-up.
 */
#include "core/startup.h"

#include "core/settings_store.h"
#include "registry/registry.h"

void RecordProgramPath(const std::string& programFile)
{
    std::string path = std::string(SettingsStore::kApplicationKey) + "\\Configuration";
    if (auto configuration = platform::reg::Key::Open(platform::reg::Hive::CurrentUser, path))
        configuration->SetString("Path", programFile);
}

std::string ChooseLanguage(const std::function<bool(std::string_view code)>& loadPack)
{
    std::string code = SettingsStore::GetString("Version", "Language", "EN");
    // "EN" needs no pack, so loadPack is not called for it; an empty loadPack counts as a failed
    // load.
    if (code != "EN" && !(loadPack && loadPack(code)))
        code = "EN";
    return code;
}

std::string ApplicationTitleFrom(std::string text)
{
    // A plain replacement, not printf formatting: a second "%" stays as it is.
    if (size_t mark = text.find('%'); mark != std::string::npos)
        text.replace(mark, 1, "Pelmora");
    return text;
}

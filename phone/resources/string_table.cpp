/*
 * Looks a text up in the active language pack first and falls back to English, which comes from a
 * sorted built-in table for numbered strings and from the caller's argument for menus and dialogs.
 * The pack is never changed once installed; the mutex guards just the pointer to it. Each lookup
 * holds its own shared pointer, so a pack replaced meanwhile lives on until that lookup is done.
 * Loading drops the old pack first and installs a new one after its checks pass.
 */
#include "string_table.h"

#include "language_pack.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>

namespace {
struct Entry {
    uint32_t id;
    std::string_view text;
};

constexpr Entry kEnglish[] = {
#include "strings_en.inc"
};

// LoadString finds entries by binary search, which would miss texts in an unsorted table; this
// stops the build instead.
static_assert(std::ranges::is_sorted(kEnglish, {}, &Entry::id), "strings_en.inc must be sorted by number");

constexpr std::string_view kProductName = "Pelmora";

std::mutex packMutex;
std::shared_ptr<const LanguagePack> activePack;  // null: English

std::shared_ptr<const LanguagePack> ActivePack()
{
    std::lock_guard lock(packMutex);
    return activePack;
}

void SetActivePack(std::shared_ptr<const LanguagePack> pack)
{
    std::lock_guard lock(packMutex);
    activePack = std::move(pack);
}

std::string PackText(const std::string& key, std::string_view english)
{
    if (const auto pack = ActivePack()) {
        const auto it = pack->texts.find(key);
        if (it != pack->texts.end()) return it->second;
    }
    return std::string(english);
}

std::string Key(const char* kind, uint32_t owner, const std::string& item)
{
    return std::string(kind) + ":" + std::to_string(owner) + ":" + item;
}
}  // namespace

std::string LoadString(uint32_t id)
{
    if (const auto pack = ActivePack()) {
        const auto it = pack->strings.find(id);
        if (it != pack->strings.end()) return it->second;
    }
    // lower_bound gives the first entry whose number is not below `id`, so the number must still
    // be compared: a gap in the table yields the next entry.
    const auto it = std::ranges::lower_bound(kEnglish, id, {}, &Entry::id);
    return it != std::end(kEnglish) && it->id == id ? std::string(it->text) : std::string();
}

std::string LoadProductString(uint32_t id)
{
    std::string text = LoadString(id);
    // The search resumes behind the inserted name, so the replacement itself is never scanned: in
    // "% %" the second hit is at 8, after the seven letters and the space.
    for (auto at = text.find('%'); at != std::string::npos; at = text.find('%', at + kProductName.size()))
        text.replace(at, 1, kProductName);
    return text;
}

std::string ReplaceFirstPercent(std::string text, std::string_view replacement)
{
    const auto at = text.find('%');
    if (at != std::string::npos) text.replace(at, 1, replacement);
    return text;
}

std::string LoadApplicationTitle()
{
    const std::string text = LoadString(128);
    if (text.find('%') == std::string::npos) return std::string(kProductName) + text;
    return ReplaceFirstPercent(text, kProductName);
}

std::string MenuText(uint32_t menu, uint32_t command, std::string_view english)
{
    return PackText(Key("menu", menu, std::to_string(command)), english);
}

std::string PopupMenuText(uint32_t menu, int position, std::string_view english)
{
    return PackText(Key("menu", menu, "@" + std::to_string(position)), english);
}

std::string DialogText(uint32_t dialog, uint32_t control, std::string_view english)
{
    return PackText(Key("dialog", dialog, std::to_string(control)), english);
}

std::string DialogCaption(uint32_t dialog, std::string_view english)
{
    return PackText(Key("dialog", dialog, "caption"), english);
}

bool LoadLanguagePackFrom(const std::filesystem::path& folder, std::string_view code)
{
    // Dropped before any check, so each failure below leaves English active, not the previous
    // language.
    SetActivePack(nullptr);
    const auto normalised = NormalisedLanguageCode(code);
    if (normalised == "EN") return true;
    const auto path = LanguagePackPath(folder, code);
    if (!path) return false;
    auto pack = ReadLanguagePack(*path);
    // The code inside the file must match the requested one, so a pack saved under another
    // language's file name is refused.
    if (!pack || pack->code != *normalised) return false;
    SetActivePack(std::make_shared<const LanguagePack>(std::move(*pack)));
    return true;
}

bool LoadLanguagePack(std::string_view code)
{
    return LoadLanguagePackFrom(LanguagePackFolder(), code);
}

std::string ActiveLanguage()
{
    const auto pack = ActivePack();
    return pack ? pack->code : std::string("EN");
}

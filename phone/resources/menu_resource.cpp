/*
 * Builds the context menu afresh on each call, asking the string table for every text, so a menu
 * loaded after a language change shows the new language.
 */
#include "menu_resource.h"

#include "string_table.h"

namespace {
constexpr uint32_t kContextMenu = 201;

MenuItem Command(uint32_t menu, uint32_t command, const char* english, bool grayed = false)
{
    return {MenuItem::Kind::Command, command, MenuText(menu, command, english), grayed, {}};
}

MenuItem Separator() { return {MenuItem::Kind::Separator, 0, {}, false, {}}; }

// `position` is the zero-based place in the top level, separators included: "Web Sites" follows
// seven entries, so it passes 7 and its key is "menu:201:@7". Adding an entry before a pop-up
// means changing its number here and in the packs.
MenuItem Popup(uint32_t menu, int position, const char* english, std::vector<MenuItem> items)
{
    return {MenuItem::Kind::Popup, 0, PopupMenuText(menu, position, english), false, std::move(items)};
}

std::vector<MenuItem> ContextMenu()
{
    const uint32_t m = kContextMenu;
    return {
        Command(m, 32778, "Redial"),
        Popup(m, 1, "Call List", {Command(m, 32777, "empty", true)}),
        Separator(),
        Command(m, 32794, "Copy\tCtrl+C"),
        Command(m, 32795, "Paste\tCtrl+V"),
        Separator(),
        Separator(),
        Popup(m, 7, "Web Sites", {Command(m, 32797, "Internet Telephone Home Page")}),
        Command(m, 120, "About Internet Telephone"),
        Separator(),
        Command(m, 32798, "Log off"),
    };
}
}  // namespace

std::vector<MenuItem> LoadMenu(uint32_t id)
{
    if (id == kContextMenu) return ContextMenu();
    return {};
}

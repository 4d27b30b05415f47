#pragma once
// The program's menus by resource number, as loaded from the resource module: texts come from
// the active language pack where it has them ("menu:<menu>:<command>" for items,
// "menu:<menu>:@<position>" for pop-ups of the top level), else English.
#include <cstdint>
#include <string>
#include <vector>

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    uint32_t command = 0;        // Command items only
    std::string text;            // "\t" separates the shortcut shown at the right
    bool grayed = false;
    std::vector<MenuItem> items; // Popup items only
};

// Menu 201 is the phone's context menu; empty for an unknown number.
std::vector<MenuItem> LoadMenu(uint32_t id);

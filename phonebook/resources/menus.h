#pragma once
// Menu resources of the phone book: 128 (the window's menu bar), 154 (the tree's context menu)
// and 145 (the number popup's context menu). Command 0 is a separator.
#include <vector>

namespace pbook {

namespace command {
inline constexpr int kCallContact = 1103;
inline constexpr int kFirstLast = 1107;
inline constexpr int kLastFirst = 1108;
inline constexpr int kViewByCompany = 32782;
inline constexpr int kNewContact = 1100;
inline constexpr int kEditContact = 1101;
inline constexpr int kDeleteContact = 1102;
inline constexpr int kExit = 57665;
inline constexpr int kAddSpeedDial = 1105;
inline constexpr int kSpeedDialManagement = 1106;
inline constexpr int kOnlineHelp = 57670;
inline constexpr int kAbout = 57664;
inline constexpr int kImportVCards = 1111;
inline constexpr int kExportVCards = 1112;
}  // namespace command

struct MenuItem {
    int command;
    const char* text;
};

struct Popup {
    const char* text;
    std::vector<MenuItem> items;
};

inline constexpr int kMainMenu = 128;
inline constexpr int kNumberPopupMenu = 145;
inline constexpr int kTreeContextMenu = 154;

const std::vector<Popup>& MenuResource(int id);

}  // namespace pbook

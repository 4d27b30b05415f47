#pragma once
// The phone's context menu: menu 201 as loaded, changed once at the window's creation (the Web
// Sites item "Pelmora", the audio tuning wizard and the options outside public-terminal mode, the
// add-in items and their separator), and brought up to date at every opening (items grayed
// during a call, the call-list sub-menu rebuilt). Shown as a desktop menu (QMenu).
#include <cstdint>
#include <functional>
#include <vector>

#include "core/add_ins.h"
#include "core/call_list.h"
#include "resources/menu_resource.h"

class QMenu;
class QWidget;

class CContextMenu {
public:
    CContextMenu(bool publicTerminal, const std::vector<AddIn>& addIns);

    // Grays what a call forbids and rebuilds the call-list sub-menu (position 1).
    void Prepare(bool inCall, const CallList& callList);
    const std::vector<MenuItem>& Items() const { return items_; }

    // A menu of the current items whose commands go to onCommand; deleted when it closes.
    QMenu* CreateMenu(QWidget* parent, std::function<void(uint32_t command)> onCommand) const;

    // The text of call-list entry i ("1" to "9" as mnemonics, "0" for the tenth).
    static std::string CallListItemText(int i, const std::string& number, const std::string& time);

private:
    std::vector<MenuItem> items_;
};

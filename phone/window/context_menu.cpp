/*
 * Keeps the context menu as a tree of plain items and turns it into a QMenu on request. The
 * constructor makes the lasting changes, Prepare the ones that depend on the call and the call
 * list, and CreateMenu copies the result into a new menu. Items are addressed partly by position,
 * so the order of insertions and removals in the constructor matters.
 */
#include "window/context_menu.h"

#include <cstdio>

#include <QAction>
#include <QMenu>

#include "core/window_messages.h"
#include "resources/string_table.h"

namespace {

constexpr uint32_t kContextMenuId = 201;
constexpr int kCallListPosition = 1;
constexpr int kInsertPosition = 6;
constexpr int kWebSitesPosition = 7;  // as loaded
constexpr uint32_t kStringCallList = 5000;
constexpr uint32_t kStringAudioTuning = 5003;
constexpr uint32_t kStringOptions = 5004;
// Add-in items carry 64994 + their position, 65000 for the first at position 6.
constexpr uint32_t kAddInCommandBase = kCommandAddInFirst - kInsertPosition;

MenuItem CommandItem(uint32_t command, std::string text)
{
    return {MenuItem::Kind::Command, command, std::move(text), false, {}};
}

MenuItem SeparatorItem() { return {MenuItem::Kind::Separator, 0, {}, false, {}}; }

// Looks only at the vector it is given; items inside sub-menus stay.
void RemoveCommand(std::vector<MenuItem>& items, uint32_t command)
{
    std::erase_if(items, [command](const MenuItem& i) { return i.kind == MenuItem::Kind::Command && i.command == command; });
}

// The pointer goes into the vector and holds only until items are added or removed.
MenuItem* FindCommand(std::vector<MenuItem>& items, uint32_t command)
{
    for (MenuItem& i : items)
        if (i.kind == MenuItem::Kind::Command && i.command == command) return &i;
    return nullptr;
}

void Gray(std::vector<MenuItem>& items, uint32_t command, bool grayed)
{
    if (MenuItem* item = FindCommand(items, command)) item->grayed = grayed;
}

void AddItems(QMenu* menu, const std::vector<MenuItem>& items, const std::function<void(uint32_t)>& onCommand)
{
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuItem::Kind::Popup: {
            QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
            sub->setEnabled(!item.grayed);
            // Sub-menus get the same handler, so a command reaches onCommand from whatever depth
            // it was chosen.
            AddItems(sub, item.items, onCommand);
            break;
        }
        case MenuItem::Kind::Command: {
            QAction* action = menu->addAction(QString::fromStdString(item.text));
            action->setData(item.command);
            action->setEnabled(!item.grayed);
            const uint32_t command = item.command;
            // The handler and the command are captured by value, so the menu keeps working after
            // this call and does not depend on items_.
            QObject::connect(action, &QAction::triggered, menu, [onCommand, command] { onCommand(command); });
            break;
        }
        }
    }
}

}  // namespace

CContextMenu::CContextMenu(bool publicTerminal, const std::vector<AddIn>& addIns) : items_(LoadMenu(kContextMenuId))
{
    // Must come before anything is indexed or moved: the positions below count from the menu as
    // loaded, and a shorter one is left unchanged.
    if (items_.size() <= kWebSitesPosition) return;  // not the menu this code knows
    // The Web Sites sub-menu names the service's web server instead of the product's home page.
    std::vector<MenuItem>& webSites = items_[kWebSitesPosition].items;
    RemoveCommand(webSites, kCommandHomePage);
    webSites.push_back(CommandItem(kCommandWebServer, "Pelmora"));

    RemoveCommand(items_, kCommandAudioTuning);
    RemoveCommand(items_, kCommandOptions);
    if (publicTerminal) {
        // A public terminal gets neither command back and also loses the item now at position 6.
        items_.erase(items_.begin() + kInsertPosition);
    } else {
        // Audio tuning goes to 6 and the options to 7; what stood at 6 moves to 8.
        items_.insert(items_.begin() + kInsertPosition, CommandItem(kCommandAudioTuning, LoadString(kStringAudioTuning)));
        items_.insert(items_.begin() + kInsertPosition + 1, CommandItem(kCommandOptions, LoadString(kStringOptions)));
    }

    // The add-ins go in front of these items. Two of them take positions 6 and 7 with commands
    // 65000 and 65001, their separator takes 8, and audio tuning moves on to 9. Position 1, which
    // Prepare replaces, is not shifted by these insertions.
    size_t position = kInsertPosition;
    for (const AddIn& addIn : addIns) {
        items_.insert(items_.begin() + position, CommandItem(kAddInCommandBase + position, addIn.name));
        ++position;
    }
    if (!addIns.empty()) items_.insert(items_.begin() + position, SeparatorItem());
}

std::string CContextMenu::CallListItemText(int i, const std::string& number, const std::string& time)
{
    char text[160];
    // Entry 9 reads "10" with 0 as its mnemonic; entry 0 reads " 1", the blank making up for the
    // missing digit. QMenu sets the text after the tab in a column of its own. Text beyond 159
    // characters is cut off.
    if (i == 9)
        std::snprintf(text, sizeof text, "1&0  %s     \t%s", number.c_str(), time.c_str());
    else
        std::snprintf(text, sizeof text, " &%d  %s     \t%s", i + 1, number.c_str(), time.c_str());
    return text;
}

void CContextMenu::Prepare(bool inCall, const CallList& callList)
{
    if (items_.size() <= kCallListPosition) return;
    // This sets the gray state both ways, so a call's end enables the items again. It must run
    // before the empty-list case below, which grays redial even outside a call.
    for (uint32_t command : {kCommandRedial, uint32_t(kCommandAudioTuning), uint32_t(kCommandOptions),
                             uint32_t(kCommandLogOff)})
        Gray(items_, command, inCall);

    MenuItem callListMenu{MenuItem::Kind::Popup, 0, LoadString(kStringCallList), false, {}};
    // The first number decides whether the list counts as empty, not its count.
    const bool empty = callList.numbers[0].empty();
    if (!empty) {
        for (int i = 0; i < callList.count && i < CallList::kSize; ++i)
            callListMenu.items.push_back(CommandItem(kCommandCallListFirst + i,
                                                     CallListItemText(i, callList.numbers[i], callList.times[i])));
    } else {
        Gray(items_, kCommandRedial, true);
    }
    callListMenu.grayed = inCall || empty;
    // The old sub-menu is replaced as a whole, so no entry from an earlier opening remains.
    items_[kCallListPosition] = std::move(callListMenu);
}

QMenu* CContextMenu::CreateMenu(QWidget* parent, std::function<void(uint32_t command)> onCommand) const
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu is a copy of the items as they are now; a later Prepare does not change it, so
    // Prepare has to run first.
    AddItems(menu, items_, onCommand);
    return menu;
}

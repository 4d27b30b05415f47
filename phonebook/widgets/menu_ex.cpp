/*
 * Turns a menu resource into QMenu objects and routes every triggered item into one signal
 * carrying its command number. The constructor fills the list of popups and a command-to-action
 * map; the state setters and queries then work through that map. A menu bar and a context menu
 * taken from the same object share their actions, so a state set once shows in both.
 */
#include "widgets/menu_ex.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "resources/menus.h"
#include "resources/strings.h"
#include "widgets/images.h"
#include "widgets/menu_ex_style.h"

CMenuEx::CMenuEx(int id, QWidget* owner) : QObject(owner), radioGroup_(new QActionGroup(this)) {
    radioGroup_->setExclusive(true);
    int position = 0;
    for (const pbook::Popup& popup : pbook::MenuResource(id)) {
        // Popups have no command number, so their text is looked up by position, counted from 0.
        auto* menu = new QMenu(QString::fromStdString(pbook::PopupMenuText(uint32_t(id), position++, popup.text)), owner);
        // setStyle doesn't take ownership, so all menus can share the one instance.
        menu->setStyle(MenuExStyle::Instance());
        for (const pbook::MenuItem& item : popup.items) {
            if (item.command == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action =
                menu->addAction(QString::fromStdString(pbook::MenuText(uint32_t(id), uint32_t(item.command), item.text)));
            if (QPixmap image = pbook::CommandImage(item.command); !image.isNull()) action->setIcon(QIcon(image));
            action->setData(item.command);
            // The command is captured by value because the lambda outlives the loop's item
            // reference.
            connect(action, &QAction::triggered, this, [this, command = item.command] { emit commandTriggered(command); });
            // A multimap, since the same command may stand in several popups; the setters change
            // every one of its actions.
            actions_.emplace(item.command, action);
        }
        subMenus_.push_back(menu);
    }
}

QMenuBar* CMenuEx::CreateMenuBar(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    for (QMenu* menu : subMenus_) bar->addMenu(menu);
    return bar;
}

QMenu* CMenuEx::SubMenu(int index) const {
    return index >= 0 && size_t(index) < subMenus_.size() ? subMenus_[size_t(index)] : nullptr;
}

void CMenuEx::SetRadio(int command) {
    auto [begin, end] = actions_.equal_range(command);
    for (auto it = begin; it != end; ++it) {
        it->second->setCheckable(true);
        // The group is exclusive, so checking one member unchecks the previous one, and the menu
        // style draws its members with a bullet.
        it->second->setActionGroup(radioGroup_);
    }
}

void CMenuEx::SetChecked(int command, bool checked) {
    auto [begin, end] = actions_.equal_range(command);
    for (auto it = begin; it != end; ++it) {
        // An action shows a check state only while it is checkable, so this makes plain items
        // checkable too.
        it->second->setCheckable(true);
        it->second->setChecked(checked);
    }
}

void CMenuEx::SetEnabled(int command, bool enabled) {
    auto [begin, end] = actions_.equal_range(command);
    for (auto it = begin; it != end; ++it) it->second->setEnabled(enabled);
}

bool CMenuEx::IsChecked(int command) const {
    QAction* action = Action(command);
    return action && action->isChecked();
}

bool CMenuEx::IsEnabled(int command) const {
    QAction* action = Action(command);
    return action && action->isEnabled();
}

QAction* CMenuEx::Action(int command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

#pragma once
// Owner-drawn menus: each item shows its command's toolbar image in an image column (empty
// column of the same width when it has none, so texts stay aligned); radio items show a bullet.
#include <map>
#include <vector>

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

class CMenuEx : public QObject {
    Q_OBJECT
public:
    // Loads menu resource `id` (pbook::MenuResource) and converts its items; the menus belong
    // to `owner`.
    CMenuEx(int id, QWidget* owner);

    // The menu as a menu bar (for the window's menu).
    QMenuBar* CreateMenuBar(QWidget* parent);
    // Sub-menu `index` (the context menus show the first).
    QMenu* SubMenu(int index) const;

    // Items of this command show a bullet instead of a check mark; they exclude each other.
    void SetRadio(int command);
    void SetChecked(int command, bool checked);
    void SetEnabled(int command, bool enabled);
    bool IsChecked(int command) const;
    bool IsEnabled(int command) const;
    QAction* Action(int command) const;

signals:
    void commandTriggered(int command);

private:
    std::vector<QMenu*> subMenus_;
    std::multimap<int, QAction*> actions_;
    QActionGroup* radioGroup_;
};

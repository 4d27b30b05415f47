#include "widgets/images.h"

#include <map>

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include "resources/menus.h"

namespace pbook {
namespace {

QPixmap Render(const QString& name, QSize size) {
    qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/pbook/") + name + QStringLiteral(".svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QString IconName(int id) {
    switch (id) {
    case kIconPhoneBook: return "phonebook";
    case kIconPerson: return "person";
    case kIconArrowUp: return "arrow_up";
    case kIconTelephone: return "telephone";
    case kIconArrowDown: return "arrow_down";
    default: return {};
    }
}

}  // namespace

QPixmap IconPixmap(int id, int size) { return Render(IconName(id), QSize(size, size)); }

QIcon Icon(int id) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(IconPixmap(id, size));
    return icon;
}

QPixmap CommandImage(int command) {
    static const char* kNames[] = {"open_folder", "new_card", "edit_card", "delete",
                                   "call",        "help",     "keypad",    "keypad_add"};
    const std::vector<int>& commands = ToolbarCommands();
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i] == command) return Render(kNames[i], kToolbarImageSize);
    return {};
}

}  // namespace pbook

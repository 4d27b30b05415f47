/*
 * Renders SVG resources into pixmaps at the screen's pixel density. Icon numbers and command
 * numbers are first mapped to resource names, and both routes end in Render(). An unmapped command
 * yields a null pixmap, which callers can test for.
 */
#include "widgets/images.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include "resources/menus.h"

namespace pbook {
namespace {

QPixmap Render(const QString& name, QSize size) {
    // At a ratio of 2, a 16 by 16 image is rendered into 32 by 32 device pixels.
    qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/pbook/") + name + QStringLiteral(".svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Set after rendering, so the SVG is drawn in plain device pixels and the result then counts
    // as its logical size.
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
    // For an unknown id IconPixmap still returns a pixmap of the requested size, not a null one.
    default: return {};
    }
}

}  // namespace

QPixmap IconPixmap(int id, int size) { return Render(IconName(id), QSize(size, size)); }

QIcon Icon(int id) {
    QIcon icon;
    // Several sizes let QIcon pick a close match instead of scaling one image.
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(IconPixmap(id, size));
    return icon;
}

QPixmap CommandImage(int command) {
    struct ToolbarImage {
        int command;
        const char* name;
    };
    // One row per command, so a command and its image cannot drift apart.
    static constexpr ToolbarImage kImages[] = {
        {command::kImportVCards, "open_folder"},
        {command::kNewContact, "new_card"},
        {command::kEditContact, "edit_card"},
        {command::kDeleteContact, "delete"},
        {command::kCallContact, "call"},
        {command::kOnlineHelp, "help"},
        {command::kSpeedDialManagement, "keypad"},
        {command::kAddSpeedDial, "keypad_add"},
    };
    for (const ToolbarImage& image : kImages)
        if (image.command == command) return Render(image.name, kToolbarImageSize);
    return {};
}

}  // namespace pbook

/*
 * Keeps a window's frame in the settings as four integers and puts the window back from them. The
 * window's name is the prefix of the entries, so saving and restoring must use the same one.
 * Restoring reads the entries, lets PlacedPosition fit them to the screen by arithmetic alone,
 * then moves the window, or centres it when there is no saved X.
 */
#include "core/window_placement.h"

#include <cstdint>
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "core/settings_store.h"

namespace {

std::string Entry(std::string_view name, const char* suffix)
{
    return std::string(name) + suffix;
}

QRect ScreenRect(const QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

}  // namespace

SavedPlacement ReadPlacement(std::string_view name)
{
    SavedPlacement saved;
    // The default is the mark PlacedPosition tests, so a missing X entry alone makes the placement
    // count as never saved.
    saved.x = SettingsStore::GetInt("Settings", Entry(name, "X"), -1000);
    saved.y = SettingsStore::GetInt("Settings", Entry(name, "Y"), 0);
    saved.cx = SettingsStore::GetInt("Settings", Entry(name, "CX"), 0);
    saved.cy = SettingsStore::GetInt("Settings", Entry(name, "CY"), 0);
    return saved;
}

std::optional<QPoint> PlacedPosition(const SavedPlacement& saved, QSize screen)
{
    if (saved.x == -1000)
        return std::nullopt;
    // On a screen 1920 wide, x 1600 with cx 400 would end at 2000, so x becomes 1520.
    int x = saved.x < 0 ? 0 : saved.x;
    int y = saved.y < 0 ? 0 : saved.y;
    // Wide enough arithmetic: stored values are arbitrary 32-bit numbers.
    if (int64_t(x) + saved.cx >= screen.width())
        x = screen.width() - saved.cx;
    if (int64_t(y) + saved.cy >= screen.height())
        y = screen.height() - saved.cy;
    return QPoint(x, y);
}

void RestoreWindowPlacement(QWidget& window, std::string_view name, PlacementFlags flags)
{
    SavedPlacement saved = ReadPlacement(name);
    QRect screen = ScreenRect(window);
    auto position = PlacedPosition(saved, screen.size());
    if (!position) {
        // The frame size counts the title bar and borders. Returning here keeps the zero size of
        // missing entries from reaching resize.
        QSize size = window.frameGeometry().size();
        window.move(screen.x() + (screen.width() - size.width()) / 2,
                    screen.y() + (screen.height() - size.height()) / 2);
        return;
    }
    if (flags == PlacementFlags::PositionAndSize)
        window.resize(saved.cx, saved.cy);
    window.move(*position);
}

void SaveWindowPlacement(const QWidget& window, std::string_view name)
{
    QRect frame = window.frameGeometry();
    SettingsStore::WriteInt("Settings", Entry(name, "X"), frame.x());
    SettingsStore::WriteInt("Settings", Entry(name, "Y"), frame.y());
    SettingsStore::WriteInt("Settings", Entry(name, "CX"), frame.width());
    SettingsStore::WriteInt("Settings", Entry(name, "CY"), frame.height());
}

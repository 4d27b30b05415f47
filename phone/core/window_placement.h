#pragma once
// A window's saved placement: entries name+"X", "Y", "CX", "CY" of section Settings.
#include <optional>
#include <string_view>

#include <QPoint>
#include <QSize>

class QWidget;

enum class PlacementFlags { PositionAndSize, PositionOnly };

struct SavedPlacement {
    int x = -1000;  // -1000: never saved
    int y = 0;
    int cx = 0;
    int cy = 0;
};

SavedPlacement ReadPlacement(std::string_view name);
// Where the saved placement lands on a screen of that size, kept on the screen; nothing when no
// placement was ever saved (the window is then centred).
std::optional<QPoint> PlacedPosition(const SavedPlacement& saved, QSize screen);

void RestoreWindowPlacement(QWidget& window, std::string_view name, PlacementFlags flags);
void SaveWindowPlacement(const QWidget& window, std::string_view name);

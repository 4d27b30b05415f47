/*
 * Checks how a saved window position is fitted to the screen, first as plain arithmetic on
 * PlacedPosition and then with a real widget. The widget test starts with nothing stored, saves a
 * placement, changes the stored numbers and restores them with both flags. The entries are named
 * after the window, so "Main" gives MainX, MainY, MainCX and MainCY.
 */
#include "core/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "core/settings_store.h"
#include "temp_settings.h"

namespace {

TEST(WindowPlacement, PositionIsKeptOnTheScreen)
{
    const QSize screen(1024, 768);
    // Each case is x, y, width and height. An x of -1000 gives no position, while -20 is moved to
    // 0. The right and bottom limits are the screen less the window: 1024 - 182 = 842 and 768 -
    // 472 = 296, so 843,297 is moved back by one each way. In the last case the width exceeds the
    // screen and x turns negative, so that limit wins over 0; x plus width would not fit in 32
    // bits.
    struct Case { SavedPlacement saved; std::optional<QPoint> position; } cases[] = {
        {{-1000, 5, 182, 472}, std::nullopt},
        {{-20, 5000, 182, 480}, QPoint(0, 288)},
        {{100, 50, 182, 472}, QPoint(100, 50)},
        {{842, 296, 182, 472}, QPoint(842, 296)},
        {{843, 297, 182, 472}, QPoint(842, 296)},
        {{-1, -1, 0, 0}, QPoint(0, 0)},
        {{2000000000, 2000000000, 2000000000, 0}, QPoint(1024 - 2000000000, 768)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacedPosition(c.saved, screen), c.position) << c.saved.x << "," << c.saved.y;
}

class WindowPlacementTest : public TempSettingsTest {};

TEST_F(WindowPlacementTest, SavedPlacementComesBackPositionOnly)
{
    QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Without a frame, the position and the geometry start at the same point, so both can be
    // compared with the stored numbers.
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(182, 472);
    RestoreWindowPlacement(window, "Main", PlacementFlags::PositionOnly);
    // With nothing stored, the window is centred on the screen.
    EXPECT_EQ(window.pos(), QPoint((screen.width() - 182) / 2, (screen.height() - 472) / 2));

    window.move(30, 40);
    SaveWindowPlacement(window, "Main");
    EXPECT_EQ(SettingsStore::GetInt("Settings", "MainX", 0), 30);
    EXPECT_EQ(SettingsStore::GetInt("Settings", "MainY", 0), 40);
    EXPECT_EQ(SettingsStore::GetInt("Settings", "MainCX", 0), 182);
    EXPECT_EQ(SettingsStore::GetInt("Settings", "MainCY", 0), 472);

    SettingsStore::WriteInt("Settings", "MainX", 10);
    SettingsStore::WriteInt("Settings", "MainY", 20);
    SettingsStore::WriteInt("Settings", "MainCX", 300);
    SettingsStore::WriteInt("Settings", "MainCY", 300);
    RestoreWindowPlacement(window, "Main", PlacementFlags::PositionOnly);
    // The stored 300 by 300 is ignored here and the window keeps its size; the second restore,
    // with the other flag, takes it.
    EXPECT_EQ(window.geometry(), QRect(10, 20, 182, 472));
    RestoreWindowPlacement(window, "Main", PlacementFlags::PositionAndSize);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 300));
}

}  // namespace

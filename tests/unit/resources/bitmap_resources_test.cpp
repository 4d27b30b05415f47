#include "resource_paths.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
struct BitmapCase {
    const char* name;
    int width;
    int height;
    bool key;  // two stacked faces: normal above, pressed below
};

// Key images are two faces of the key's rectangle stacked; the others have the skin's fixed sizes.
const BitmapCase kBitmaps[] = {
    {"Phone", 182, 472, false}, {"260", 60, 60, false}, {"262", 320, 179, false},
    {"293", 120, 260, false},   {"218", 39, 48, true},  {"219", 40, 50, true},
    {"220", 39, 50, true},      {"221", 40, 52, true},  {"222", 39, 48, true},
    {"223", 40, 50, true},      {"224", 40, 48, true},  {"225", 40, 50, true},
    {"226", 40, 48, true},      {"227", 40, 50, true},  {"228", 41, 48, true},
    {"229", 40, 48, true},      {"216", 45, 90, true},  {"217", 37, 54, true},
    {"237", 26, 44, true},      {"234", 27, 44, true},  {"231", 21, 30, true},
    {"233", 21, 30, true},      {"286", 141, 60, true}, {"232", 39, 54, true},
};

QImage Load(const char* name)
{
    return QImage(BitmapResourcePath(std::string_view(name))).convertToFormat(QImage::Format_RGB32);
}

bool IsMagenta(QRgb p) { return qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 255; }

// Within the region key's reach or visibly pink: an edge pixel blended with the key colour.
bool IsPinkish(QRgb p)
{
    return !IsMagenta(p) && std::abs(255 - qRed(p)) < 72 && qGreen(p) < 96 && std::abs(255 - qBlue(p)) < 72;
}
}  // namespace

TEST(BitmapResources, EveryBitmapLoadsAtItsSize)
{
    for (const auto& c : kBitmaps) {
        const QImage image = Load(c.name);
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.width(), c.width) << c.name;
        EXPECT_EQ(image.height(), c.height) << c.name;
    }
    // The numeric and the named form address the same files.
    EXPECT_EQ(BitmapResourcePath(260), BitmapResourcePath(std::string_view("260")));
}

TEST(BitmapResources, NoPixelIsBlendedWithTheKeyColour)
{
    for (const auto& c : kBitmaps) {
        const QImage image = Load(c.name);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_FALSE(IsPinkish(image.pixel(x, y)))
                    << c.name << " at " << x << "," << y << ": " << std::hex << image.pixel(x, y);
    }
}

TEST(BitmapResources, BodyIsShapedByExactMagenta)
{
    const QImage body = Load("Phone");
    for (QPoint corner : {QPoint(0, 0), QPoint(181, 0), QPoint(0, 471), QPoint(181, 471)})
        EXPECT_TRUE(IsMagenta(body.pixel(corner))) << corner.x() << "," << corner.y();
    // The display, the keypad and every key's place lie on the phone.
    for (QPoint inside : {QPoint(91, 150), QPoint(91, 236), QPoint(91, 380), QPoint(20, 300),
                          QPoint(160, 300), QPoint(29, 26), QPoint(130, 14), QPoint(154, 28)})
        EXPECT_FALSE(IsMagenta(body.pixel(inside))) << inside.x() << "," << inside.y();
    // The outline is closed: every row has magenta at both ends and phone in the middle.
    for (int y = 0; y < body.height(); ++y) {
        EXPECT_TRUE(IsMagenta(body.pixel(0, y))) << y;
        EXPECT_TRUE(IsMagenta(body.pixel(181, y))) << y;
    }
}

TEST(BitmapResources, KeyFacesShareOneOutline)
{
    // The button's region comes from the whole image but only the upper face's part is inside its
    // window, so the pressed face must lie within the normal face's outline.
    for (const auto& c : kBitmaps) {
        if (!c.key)
            continue;
        const QImage image = Load(c.name);
        const int half = image.height() / 2;
        int keyPixels = 0;
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool normalKey = IsMagenta(image.pixel(x, y));
                keyPixels += normalKey;
                if (normalKey) {
                    EXPECT_TRUE(IsMagenta(image.pixel(x, y + half))) << c.name << " at " << x << "," << y;
                }
            }
        // Rounded keys: their corners are cut out so the phone shows through.
        EXPECT_GT(keyPixels, 0) << c.name;
        EXPECT_TRUE(IsMagenta(image.pixel(0, 0))) << c.name;
    }
}

TEST(BitmapResources, LampSheetHasDistinctCells)
{
    const QImage sheet = Load("260");
    ASSERT_EQ(sheet.size(), QSize(60, 60));
    auto cell = [&](int phase, int state) { return sheet.copy(phase * 30, state * 20, 30, 20); };
    // Registered (state 1, phase 0) and its blink phase differ, and both differ from "not registered".
    EXPECT_NE(cell(0, 1), cell(1, 1));
    EXPECT_NE(cell(0, 0), cell(0, 1));
    EXPECT_NE(cell(0, 2), cell(0, 1));
    // The lamp is a rectangular control drawn over the body: no key colour in it.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_FALSE(IsMagenta(sheet.pixel(x, y))) << x << "," << y;
}

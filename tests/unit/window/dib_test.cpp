// CDib: the window region from the colour key, the palette data and drawing by rectangles.
#include <random>

#include <gtest/gtest.h>
#include <QPainter>

#include "window/dib.h"

namespace {

// Checks CDib on small images whose right result can be worked out by hand. CreateRegion turns
// each row's runs of non-key pixels into rectangles one pixel high, unites them in batches and
// reports counters, so the tests can check both the shape and the way it was built. Build is the
// common path for that: attach an image, create the region, return region, size and counters
// together. The palette and drawing tests attach their own images, and an object with no image
// gives no region and refuses to draw.
const QRgb kKey = qRgb(255, 0, 255);
const QRgb kBody = qRgb(40, 60, 80);

QImage Filled(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Pixel by pixel: inside the region exactly where the image is not key-coloured.
void ExpectRegionMatches(const QRegion& region, const QImage& image, bool (*isKey)(QRgb)) {
    // ASSERT leaves this helper at the first wrong pixel, so one shifted run doesn't flood the
    // output; the calling test goes on.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(region.contains(QPoint(x, y)), !isKey(image.pixel(x, y))) << "pixel " << x << "," << y;
    // Points just past the right edge and just below the bottom catch a run or row that is closed
    // one too late.
    EXPECT_FALSE(region.contains(QPoint(image.width(), 0)));
    EXPECT_FALSE(region.contains(QPoint(0, image.height())));
}

// The default key range written out separately from CDib, as a second opinion: red and blue can't
// rise above 255, green may be 0 to 16.
bool SkinKey(QRgb c) { return qRed(c) == 255 && qBlue(c) == 255 && qGreen(c) <= 16; }

struct RegionBuild {
    std::optional<QRegion> region;
    RegionBuildStats stats;
    // Starting at -1 makes a size that was never written differ from a real one and from 0.
    int width = -1, height = -1;
};

RegionBuild Build(const QImage& image, uint32_t key = kSkinKeyColour, uint32_t tolerance = kSkinKeyTolerance) {
    CDib dib;
    EXPECT_TRUE(dib.Attach(image));
    RegionBuild b;
    b.region = dib.CreateRegion(&b.width, &b.height, key, tolerance, &b.stats);
    return b;
}

}  // namespace

// On a one-pixel image an empty region means that the colour was taken as key. Green 16 is still
// inside and 17 outside; red or blue at 254 is outside because the tolerance doesn't reach below
// the key.
TEST(DibRegion, ColoursAtTheEdgeOfTheKeyRange) {
    struct Case {
        QRgb colour;
        bool transparent;
    } cases[] = {
        {qRgb(255, 0, 255), true},   {qRgb(255, 16, 255), true},  {qRgb(255, 8, 255), true},
        {qRgb(255, 17, 255), false}, {qRgb(254, 0, 255), false},  {qRgb(255, 0, 254), false},
        {qRgb(0, 0, 0), false},      {qRgb(255, 255, 255), false},
    };
    for (const Case& c : cases) {
        const RegionBuild b = Build(Filled(1, 1, c.colour));
        ASSERT_TRUE(b.region.has_value());
        EXPECT_EQ(b.region->isEmpty(), c.transparent)
            << "colour " << qRed(c.colour) << "," << qGreen(c.colour) << "," << qBlue(c.colour);
    }
}

// The key holds red in the lowest byte, then green, then blue, the reverse of QRgb's order. Red
// would reach 240 + 16 = 256 and is capped. Each opaque case misses the range by one in a single
// channel, so all three channels are seen to be checked on their own.
TEST(DibRegion, ToleranceWidensUpwardOnlyAndIsCappedAt255) {
    // Key (240, 100, 10) with tolerance 16: red 240-255, green 100-116, blue 10-26.
    const uint32_t key = 240 | (100 << 8) | (10 << 16);
    struct Case {
        QRgb colour;
        bool transparent;
    } cases[] = {
        {qRgb(240, 100, 10), true}, {qRgb(255, 116, 26), true},  {qRgb(239, 100, 10), false},
        {qRgb(240, 99, 10), false}, {qRgb(240, 117, 10), false}, {qRgb(240, 100, 27), false},
    };
    for (const Case& c : cases) {
        const RegionBuild b = Build(Filled(1, 1, c.colour), key, kSkinKeyTolerance);
        EXPECT_EQ(b.region->isEmpty(), c.transparent)
            << "colour " << qRed(c.colour) << "," << qGreen(c.colour) << "," << qBlue(c.colour);
    }
}

TEST(DibRegion, ImageWithoutKeyPixelsIsOneRunPerRow) {
    const RegionBuild b = Build(Filled(7, 5, kBody));
    EXPECT_EQ(b.width, 7);
    EXPECT_EQ(b.height, 5);
    // Equal runs in neighbouring rows are not joined before counting, although the finished region
    // is one plain rectangle.
    EXPECT_EQ(b.stats.rectangles, 5);
    EXPECT_EQ(b.stats.batches, 1);
    // The exclusive-or is empty only if both regions cover the same pixels, however each is
    // divided into rectangles.
    EXPECT_TRUE(b.region->xored(QRegion(0, 0, 7, 5)).isEmpty());
}

TEST(DibRegion, AllKeyImageGivesAnEmptyRegionNotNone) {
    const RegionBuild b = Build(Filled(9, 4, kKey));
    ASSERT_TRUE(b.region.has_value());
    EXPECT_TRUE(b.region->isEmpty());
    EXPECT_EQ(b.stats.rectangles, 0);
    // The closing batch is counted even when it holds no rectangle.
    EXPECT_EQ(b.stats.batches, 1);
}

// The pixels are key, body, key, body, body. The first run, x = 1, is ended by the key pixel at 2;
// the second starts at 3 and meets no further key pixel, so the end of the row must close it at 5.
TEST(DibRegion, RowEndingInBodyPixelsClosesItsRunAtTheWidth) {
    QImage image = Filled(5, 1, kBody);
    image.setPixel(0, 0, kKey);
    image.setPixel(2, 0, kKey);
    const RegionBuild b = Build(image);
    EXPECT_EQ(b.stats.rectangles, 2);
    EXPECT_TRUE(b.region->xored(QRegion(1, 0, 1, 1).united(QRegion(3, 0, 2, 1))).isEmpty());
}

TEST(DibRegion, NoImageGivesNoRegionAndZeroSize) {
    CDib dib;
    int w = -1, h = -1;
    EXPECT_FALSE(dib.CreateRegion(&w, &h).has_value());
    // The size is written even when there is no region, so the caller doesn't keep its old values.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// The number of batches is the rectangles divided by 2000, rounded down, plus the closing one:
// 4050 gives 2 + 1 = 3. The capacity is the count rounded up to the next hundred and stops at
// 2000, because a full buffer is united into the region and used again.
TEST(DibRegion, BatchesOfAtMost2000AndBufferGrowthInStepsOf100) {
    // Every row alternates body and key: `runs` one-pixel runs per row.
    auto striped = [](int runsPerRow, int rows) {
        // Body pixels sit at even x, so every row ends in a key pixel and each run stays one pixel
        // wide.
        QImage image = Filled(runsPerRow * 2, rows, kKey);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < runsPerRow * 2; x += 2) image.setPixel(x, y, kBody);
        return image;
    };
    struct Case {
        int runsPerRow, rows;
        int batches, capacity;
    } cases[] = {
        {1, 100, 1, 100},     // exactly one step
        {101, 1, 1, 200},     // the 101st rectangle grows the buffer
        {150, 1, 1, 200},
        {20, 100, 2, 2000},   // exactly 2000: union at the 2000th, then a final empty batch
        {2001, 1, 2, 2000},   // one more: the final batch holds it
        {50, 81, 3, 2000},    // 4050 runs: two full batches and a final one of 50
    };
    for (const Case& c : cases) {
        const QImage image = striped(c.runsPerRow, c.rows);
        const RegionBuild b = Build(image);
        SCOPED_TRACE(testing::Message() << c.runsPerRow << " runs x " << c.rows << " rows");
        EXPECT_EQ(b.stats.rectangles, c.runsPerRow * c.rows);
        EXPECT_EQ(b.stats.batches, c.batches);
        EXPECT_EQ(b.stats.capacity, c.capacity);
        ExpectRegionMatches(*b.region, image, SkinKey);
    }
}

TEST(DibRegion, MatchesTheKeyPixelByPixelOnANoisyImage) {
    // The fixed seed gives the same image on each run, and taking the remainder avoids the
    // standard distributions, whose results differ between libraries.
    std::mt19937 random(7);
    QImage image(61, 47, QImage::Format_RGB32);
    // The first two colours are inside the key range and the other three outside, two of them by a
    // single step.
    const QRgb palette[] = {kKey, qRgb(255, 16, 255), qRgb(255, 17, 255), kBody, qRgb(254, 0, 255)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, palette[random() % 5]);
    ExpectRegionMatches(*Build(image).region, image, SkinKey);
}

TEST(DibRegion, EightBitImagesAreKeyedByTheirColours) {
    QImage image(4, 2, QImage::Format_Indexed8);
    image.setColorTable({kKey, kBody});
    // In an indexed image fill and setPixel take table indexes: 0 is the key colour here, 1 the
    // body. The region must follow the looked-up colour, not the index.
    image.fill(0);
    image.setPixel(1, 1, 1);
    image.setPixel(3, 0, 1);
    const RegionBuild b = Build(image);
    EXPECT_TRUE(b.region->xored(QRegion(1, 1, 1, 1).united(QRegion(3, 0, 1, 1))).isEmpty());
}

TEST(DibPalette, EightBitImageKeepsItsColourTableOtherImagesGetTheHalftonePalette) {
    QImage indexed(2, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)});
    CDib dib;
    ASSERT_TRUE(dib.Attach(indexed));
    ASSERT_EQ(dib.Palette().size(), 3u);
    EXPECT_EQ(dib.Palette()[2], qRgb(7, 8, 9));
    QRgb table[256];
    EXPECT_EQ(dib.GetColorTable(table, 256), 3);
    // The count is limited by the room the caller offers: two of the three entries.
    EXPECT_EQ(dib.GetColorTable(table, 2), 2);
    EXPECT_EQ(table[1], qRgb(4, 5, 6));

    CDib deep;
    ASSERT_TRUE(deep.Attach(Filled(2, 2, kBody)));
    // The halftone palette is not the image's own table, so none of its 256 entries are reported
    // here.
    EXPECT_EQ(deep.GetColorTable(table, 256), 0);
    EXPECT_EQ(deep.Palette().size(), 256u);
}

TEST(DibDraw, SameSourceAndDestinationReproduceThePixels) {
    QImage source(20, 10, QImage::Format_RGB32);
    // The largest values are 19 * 12 = 228, 9 * 25 = 225 and 28 * 7 = 196, so no channel overflows
    // and no two pixels are alike. A copy shifted by one pixel would show.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) source.setPixel(x, y, qRgb(x * 12, y * 25, (x + y) * 7));
    CDib dib;
    ASSERT_TRUE(dib.Attach(source));
    QImage target = Filled(20, 10, qRgb(0, 0, 0));
    {
        // The block ends the painter before the target's pixels are read.
        QPainter p(&target);
        // Left, top, right, bottom, with the last two exclusive: columns 3 to 10 and rows 2 to 8.
        const SkinRect area{3, 2, 11, 9};
        EXPECT_TRUE(dib.Draw(p, &area, &area));
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x < 11 && y >= 2 && y < 9;
            ASSERT_EQ(target.pixel(x, y), inside ? source.pixel(x, y) : qRgb(0, 0, 0)) << x << "," << y;
        }
}

TEST(DibDraw, MissingRectanglesMeanTheWholeImageAndStretchingDoesNotBlend) {
    QImage source = Filled(2, 1, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 0, 255));
    CDib dib;
    ASSERT_TRUE(dib.Attach(source));
    QImage whole = Filled(4, 2, qRgb(0, 0, 0));
    {
        QPainter p(&whole);
        EXPECT_TRUE(dib.Draw(p, nullptr, nullptr));
    }
    EXPECT_EQ(whole.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(whole.pixel(1, 0), qRgb(0, 0, 255));
    // Without rectangles the image is drawn at its own size, 2 by 1, and not stretched over the
    // target, so this pixel stays black.
    EXPECT_EQ(whole.pixel(2, 0), qRgb(0, 0, 0));

    QImage stretched = Filled(8, 2, qRgb(0, 0, 0));
    {
        QPainter p(&stretched);
        // Smoothing is asked for on purpose: Draw must still give hard edges. Each source pixel
        // covers four columns, red 0 to 3 and blue 4 to 7; blending would mix the colours around
        // the middle.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const SkinRect src{0, 0, 2, 1};
        const SkinRect dest{0, 0, 8, 2};
        EXPECT_TRUE(dib.Draw(p, &dest, &src));
    }
    for (int x = 0; x < 8; ++x) EXPECT_EQ(stretched.pixel(x, 1), x < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255)) << x;

    CDib empty;
    QPainter p(&stretched);
    EXPECT_FALSE(empty.Draw(p, nullptr, nullptr));
}

/*
 * Holds a bitmap, draws it and derives a window region from it by a key colour. Attach is where
 * each picture comes in: it keeps the image in its own format in image_, a converted copy for
 * painting in drawImage_, and a palette taken from the colour table or made up. Draw paints from
 * the copy, while CreateRegion reads the pixels of image_. Clear empties all three together, so
 * they belong to the same picture or to none.
 */
#include "window/dib.h"

#include <algorithm>

#include <QPainter>

#include "resources/resource_paths.h"

namespace {

constexpr int kBatchLimit = 2000;
constexpr int kGrowStep = 100;

// The halftone palette used for images without a colour table: a 6x6x6 colour cube and a grey ramp.
std::vector<QRgb> HalftonePalette() {
    std::vector<QRgb> p;
    p.reserve(256);
    // Six levels 51 apart run from 0 to 255 and give 216 colours; the 40 greys below fill the
    // palette up to 256.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p.push_back(qRgb(r * 51, g * 51, b * 51));
    for (int i = 0; i < 40; ++i) {
        // The ramp runs from 255 / 41 = 6 to 40 * 255 / 41 = 248, since black and white are
        // already in the cube.
        const int v = (i + 1) * 255 / 41;
        p.push_back(qRgb(v, v, v));
    }
    return p;
}

struct KeyRange {
    uint8_t low[3];   // red, green, blue
    uint8_t high[3];
};

// Red is in the lowest byte of both values. The tolerance reaches upwards only and stops at 255: a
// red of 250 with a tolerance of 16 matches 250 to 255, and a green of 0 with 16 matches 0 to 16.
KeyRange MakeKeyRange(uint32_t key, uint32_t tolerance) {
    KeyRange k{};
    for (int c = 0; c < 3; ++c) {
        const int v = (key >> (8 * c)) & 0xFF;
        const int t = (tolerance >> (8 * c)) & 0xFF;
        k.low[c] = static_cast<uint8_t>(v);
        k.high[c] = static_cast<uint8_t>(std::min(255, v + t));
    }
    return k;
}

inline bool IsKey(QRgb px, const KeyRange& k) {
    const int r = qRed(px), g = qGreen(px), b = qBlue(px);
    return r >= k.low[0] && r <= k.high[0] && g >= k.low[1] && g <= k.high[1] && b >= k.low[2] &&
           b <= k.high[2];
}

// Runs come row by row, sorted and disjoint. Qt's region operations expect the canonical banded
// form, so rows with the same runs directly below each other are merged into one band first.
QRegion RegionFromRects(const std::vector<QRect>& runs) {
    std::vector<QRect> bands;
    bands.reserve(runs.size());
    size_t bandStart = 0;  // first rectangle of the last band in `bands`
    size_t bandSize = 0;
    for (size_t i = 0; i < runs.size();) {
        // Each pass takes one row, the runs that share a top.
        size_t end = i;
        while (end < runs.size() && runs[end].top() == runs[i].top()) ++end;
        const size_t count = end - i;
        // A row joins the last band only if it lies directly below it and has the same number of
        // runs with the same edges. Two rows with runs at 2 to 5 and 8 to 9 become two rectangles
        // of height 2; an empty row in between would start a new band.
        bool merged = count == bandSize && bandSize > 0 && bands[bandStart].bottom() + 1 == runs[i].top();
        for (size_t k = 0; merged && k < count; ++k)
            merged = bands[bandStart + k].left() == runs[i + k].left() && bands[bandStart + k].right() == runs[i + k].right();
        if (merged) {
            for (size_t k = 0; k < count; ++k) bands[bandStart + k].setBottom(runs[i + k].bottom());
        } else {
            bandStart = bands.size();
            bandSize = count;
            bands.insert(bands.end(), runs.begin() + i, runs.begin() + end);
        }
        i = end;
    }
    QRegion r;
    if (!bands.empty()) r.setRects(bands.data(), static_cast<int>(bands.size()));
    return r;
}

}  // namespace

bool CDib::Load(const QString& resourceName) {
    // The old picture goes first, so a failed load leaves the object empty rather than showing the
    // previous one.
    Clear();
    QImage image = ReadResourceImage(QStringLiteral(":/bitmap/") + resourceName, "BMP");
    return Attach(std::move(image));
}

bool CDib::Load(int resourceId) { return Load(QString::number(resourceId)); }

bool CDib::Attach(QImage image) {
    Clear();
    if (image.isNull()) return false;
    image_ = std::move(image);
    // These two formats are the ones QPainter draws without converting at every call. image_ keeps
    // its own format because the colour table would be lost in the copy.
    drawImage_ = image_.convertToFormat(image_.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
    CreatePalette();
    return true;
}

void CDib::Clear() {
    image_ = QImage();
    drawImage_ = QImage();
    palette_.clear();
}

int CDib::GetColorTable(QRgb* entries, int maxCount) const {
    // Images deeper than 8 bits have no colour table, and the result 0 makes CreatePalette fall
    // back to the halftone colours.
    if (image_.isNull() || image_.depth() > 8) return 0;
    const QList<QRgb> table = image_.colorTable();
    const int n = std::min<int>(maxCount, static_cast<int>(table.size()));
    // The caller's array must have room for the smaller of maxCount and the table's size.
    std::copy_n(table.begin(), n, entries);
    return n;
}

void CDib::CreatePalette() {
    QRgb table[256];
    const int n = GetColorTable(table, 256);
    if (n > 0)
        palette_.assign(table, table + n);
    else
        palette_ = HalftonePalette();
}

bool CDib::Draw(QPainter& painter, const SkinRect* dest, const SkinRect* src, bool useDrawDib) const {
    if (image_.isNull()) return false;
    const int w = image_.width(), h = image_.height();
    SkinRect s = src ? *src : (useDrawDib ? SkinRect{0, 0, -1, -1} : SkinRect{0, 0, w, h});
    // Without a destination the picture lands at the source's own position and size.
    SkinRect d = dest ? *dest : s;
    int sw = s.Width(), sh = s.Height();
    if (useDrawDib) {
        // DrawDib's convention: -1 as a size stands for the image's own.
        if (sw == -1) sw = w;
        if (sh == -1) sh = h;
    }
    int dw = d.Width(), dh = d.Height();
    if (useDrawDib) {
        // The destination falls back to the source size, already resolved above: a 64 by 32 image
        // with neither rectangle given goes from -1 to 64 by 32 in both.
        if (dw == -1) dw = sw;
        if (dh == -1) dh = sh;
    }
    const QRect target(d.left, d.top, dw, dh);
    const QRect source(s.left, s.top, sw, sh);
    const bool smooth = painter.renderHints().testFlag(QPainter::SmoothPixmapTransform);
    // Stretching without smoothing repeats whole pixels and mixes no new colours in; the painter's
    // own setting is put back afterwards.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (target.size() == source.size())
        painter.drawImage(target.topLeft(), drawImage_, source);
    else
        painter.drawImage(target, drawImage_, source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}

std::optional<QRegion> CDib::CreateRegion(int* width, int* height, uint32_t keyColour, uint32_t tolerance,
                                          RegionBuildStats* stats) const {
    // The sizes are set before the test for an empty image, which reports 0 by 0 along with no
    // region.
    if (width) *width = image_.width();
    if (height) *height = image_.height();
    if (image_.isNull()) return std::nullopt;

    // Every pixel as blue, green, red, reserved, whatever the image's own format: no palette lookups.
    const QImage pixels = image_.format() == QImage::Format_RGB32 || image_.format() == QImage::Format_ARGB32
                              ? image_
                              : image_.convertToFormat(QImage::Format_RGB32);
    const KeyRange key = MakeKeyRange(keyColour, tolerance);
    const int w = pixels.width(), h = pixels.height();

    std::vector<QRect> rects;
    rects.reserve(kGrowStep);
    std::optional<QRegion> result;
    RegionBuildStats counted;
    // Turns the collected runs into a region and joins it to the result. With 4500 runs this
    // happens at 2000, at 4000 and for the last 500, three batches in all.
    auto flush = [&] {
        QRegion part = RegionFromRects(rects);
        result = result ? result->united(part) : part;
        rects.clear();
        ++counted.batches;
    };

    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = 0;
        while (x < w) {
            // Collects the stretch of pixels that do not have the key colour. In a row of key,
            // key, picture, picture, key, the pass from x = 2 stops at 4 and adds a run of width
            // 2; the passes that start on a key pixel add nothing.
            const int start = x;
            while (x < w && !IsKey(row[x], key)) ++x;
            if (x > start) {
                // Grows by a fixed step instead of leaving it to the vector, and the capacity
                // reached is reported in the statistics.
                if (rects.size() == rects.capacity()) rects.reserve(rects.capacity() + kGrowStep);
                rects.emplace_back(start, y, x - start, 1);
                ++counted.rectangles;
                // A batch may end in the middle of a row; the union puts the row together again.
                if (static_cast<int>(rects.size()) == kBatchLimit) flush();
            }
            // Steps over the key pixel that ended the run.
            ++x;
        }
    }
    const int capacity = static_cast<int>(rects.capacity());
    // Runs even with nothing collected, so an image made up of the key colour alone gives an empty
    // region rather than no value.
    flush();
    counted.capacity = capacity;
    if (stats) *stats = counted;
    return result;
}

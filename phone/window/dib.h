#pragma once
// One skin bitmap: the image with its palette, drawn by rectangles and turned into a window region
// by a colour key so that a window takes the outline of its picture.
#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QRegion>
#include <QString>

#include "window/skin_rect.h"

class QPainter;

// Colours as 0x00BBGGRR words (red in the low byte), as the skin's key is written.
inline constexpr uint32_t kSkinKeyColour = 0x00FF00FF;  // magenta
inline constexpr uint32_t kSkinKeyTolerance = 0x00101010;

// Counters of one region build, for tests and benchmarks.
struct RegionBuildStats {
    int rectangles = 0;   // runs found
    int batches = 0;      // region-creation calls, the final (possibly empty) one included
    int capacity = 0;     // rectangle buffer size at the end, a multiple of 100
};

class CDib {
public:
    CDib() = default;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;
    ~CDib() = default;

    // A bitmap resource by name ("Phone") or number (260); false when it cannot be loaded.
    bool Load(const QString& resourceName);
    bool Load(int resourceId);
    // Takes the image; false when it is null.
    bool Attach(QImage image);
    void Clear();

    bool IsLoaded() const { return !image_.isNull(); }
    QSize GetSize() const { return image_.size(); }
    int Depth() const { return image_.isNull() ? 0 : image_.depth(); }
    // Up to maxCount entries of the colour table; 0 for images of more than 8 bits per pixel.
    int GetColorTable(QRgb* entries, int maxCount) const;
    // One entry per colour-table entry, or the 256-colour halftone palette without a table.
    const std::vector<QRgb>& Palette() const { return palette_; }

    // Draws src of the image into dest. With useDrawDib a missing src is the whole image and a
    // missing dest the same as src (a width or height of -1 means the image's); sizes that differ
    // stretch without blending. Returns false when no image is attached.
    bool Draw(QPainter& painter, const SkinRect* dest, const SkinRect* src, bool useDrawDib = true) const;

    // The union of one-pixel-high runs of pixels outside the key range (each channel from the key's
    // value up to value + tolerance, capped at 255), built in batches of at most 2000 rectangles.
    // Writes the image size to the outputs; no region when there is no image.
    std::optional<QRegion> CreateRegion(int* width, int* height, uint32_t keyColour = kSkinKeyColour,
                                        uint32_t tolerance = kSkinKeyTolerance,
                                        RegionBuildStats* stats = nullptr) const;

private:
    void CreatePalette();

    QImage image_;        // as loaded (keeps an 8-bit image's colour table)
    QImage drawImage_;    // the same in the painter's native format, converted once
    std::vector<QRgb> palette_;
};

/*
 * Loads a sound, a cursor and icons by resource number and checks what comes back. The sound is
 * read as raw RIFF bytes with two small little-endian readers, which check no bounds, so the test
 * proves the sizes before it calls them. The cursor is compared with its own image and hot spot,
 * and an unknown number must give an empty result.
 */
#include "resource_paths.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {
uint32_t Le32(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    // The top byte is widened to unsigned first: as a promoted int, a value of 128 or more would
    // be shifted into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
}  // namespace

TEST(MediaResources, TestSoundIsPcmMono8kHz8BitOf17447Samples)
{
    const QByteArray wave = LoadWaveResource(PhoneResource::kTestSound);
    ASSERT_GE(wave.size(), 12);
    ASSERT_EQ(wave.left(4), "RIFF");
    ASSERT_EQ(wave.mid(8, 4), "WAVE");
    EXPECT_EQ(Le32(wave, 4), static_cast<uint32_t>(wave.size() - 8));
    bool sawFormat = false;
    uint32_t dataBytes = 0;
    // Chunks follow the 12-byte RIFF header, each with a 4-byte id and a 4-byte size ahead of its
    // content.
    for (qsizetype at = 12; at + 8 <= wave.size();) {
        const QByteArray id = wave.mid(at, 4);
        const uint32_t size = Le32(wave, at + 4);
        ASSERT_LE(at + 8 + static_cast<qsizetype>(size), wave.size()) << id.constData();
        if (id == "fmt ") {
            // The last field read below ends at at + 24, which is the 8-byte chunk header plus
            // these 16 bytes.
            ASSERT_GE(size, 16u);
            EXPECT_EQ(Le16(wave, at + 8), 1) << "PCM";
            EXPECT_EQ(Le16(wave, at + 10), 1) << "channels";
            EXPECT_EQ(Le32(wave, at + 12), 8000u) << "sample rate";
            EXPECT_EQ(Le16(wave, at + 22), 8) << "bits per sample";
            sawFormat = true;
        } else if (id == "data") {
            dataBytes = size;
            // Audible but not clipped all over: the samples leave the silence value 128.
            int loud = 0;
            for (uint32_t i = 0; i < size; ++i)
                loud += std::abs(static_cast<unsigned char>(wave[at + 8 + i]) - 128) > 20;
            EXPECT_GT(loud, 1000);
        }
        // RIFF pads odd chunks to an even length without counting the pad byte: 17447 data bytes
        // advance by 8 + 17447 + 1 = 17456.
        at += 8 + size + (size & 1);
    }
    EXPECT_TRUE(sawFormat);
    EXPECT_EQ(dataBytes, 17447u);
}

TEST(MediaResources, HandCursorHasItsHotSpotOnTheFinger)
{
    const QImage image(CursorResourcePath(PhoneResource::kHandCursor));
    ASSERT_EQ(image.size(), QSize(32, 32));
    const QPoint hot = CursorHotSpot(PhoneResource::kHandCursor);
    EXPECT_GT(qAlpha(image.pixel(hot)), 128);
    const auto cursor = LoadCursorResource(PhoneResource::kHandCursor);
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->hotSpot(), hot);
    EXPECT_FALSE(LoadCursorResource(9999).has_value());
}

TEST(MediaResources, IconsLoad)
{
    for (int id : {PhoneResource::kPhoneIcon, PhoneResource::kSettingsIcon}) {
        const QIcon icon = LoadIconResource(id);
        ASSERT_FALSE(icon.isNull()) << id;
        EXPECT_FALSE(icon.pixmap(32, 32).isNull()) << id;
    }
    EXPECT_TRUE(LoadIconResource(9999).isNull());
}

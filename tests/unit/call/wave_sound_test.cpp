/*
 * Runs ParseWave on the sound file that TEST_WAVE_FILE names, first whole and then on damaged
 * copies of its bytes, so each refusal comes from one known change.
 */
#include "call/wave_sound.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string TestWave()
{
    std::ifstream in(TEST_WAVE_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WaveSound, TheTestSoundIsEightBitMonoAt8000)
{
    const std::optional<PcmSound> sound = ParseWave(TestWave());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->rate, 8000);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->samples.size(), 17447u);
    // Unsigned 8-bit samples around 128 become signed 16-bit ones around 0.
    const std::string bytes = TestWave();
    // Eight bytes skip the chunk's four-letter id and its 32-bit size.
    const size_t data = bytes.find("data") + 8;
    // For example, byte 128 becomes 0, byte 0 becomes -32768 and byte 255 becomes 32512.
    EXPECT_EQ(sound->samples[0], static_cast<int16_t>((static_cast<unsigned char>(bytes[data]) - 128) << 8));
}

TEST(WaveSound, WhatIsNotPlayableIsRefused)
{
    std::string wave = TestWave();
    EXPECT_FALSE(ParseWave(""));
    EXPECT_FALSE(ParseWave("RIFF....WAVE"));
    EXPECT_FALSE(ParseWave(wave.substr(0, 40))) << "cut inside a chunk";
    std::string compressed = wave;
    compressed[wave.find("fmt ") + 8] = 2;  // ADPCM
    EXPECT_FALSE(ParseWave(compressed));
    // A data chunk with a size of zero.
    std::string empty = wave.substr(0, wave.find("data") + 4) + std::string(4, '\0');
    EXPECT_FALSE(ParseWave(empty)) << "no samples";
}

}  // namespace

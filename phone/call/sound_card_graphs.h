#pragma once
// The level meter's capture and the test sound: each a small graph of the engine's media library
// (mediastreamer2) on a sound card the engine itself lists, run by a ticker thread of its own, so
// neither costs the window thread anything while it runs. Started and stopped on the window thread.
#include <atomic>
#include <chrono>
#include <memory>

#include "call/wave_sound.h"

struct _MSFactory;
struct _MSFilter;
struct _MSSndCard;
struct _MSTicker;

// A chain of a source filter and a sink filter, with a resampler between them when their rates
// differ, run by a ticker thread of its own.
class TickedChain {
public:
    TickedChain() = default;
    ~TickedChain() { Stop(); }
    TickedChain(const TickedChain&) = delete;
    TickedChain& operator=(const TickedChain&) = delete;

    // Takes both filters (destroyed on Stop, also when one is missing) and starts the ticker.
    bool Run(_MSFactory* factory, _MSFilter* source, _MSFilter* sink, int fromRate, int toRate, int channels,
             const char* name);
    void Stop();
    bool Running() const { return ticker_ != nullptr; }
    _MSFilter* source() const { return source_; }
    _MSFilter* sink() const { return sink_; }

private:
    _MSTicker* ticker_ = nullptr;
    _MSFilter* source_ = nullptr;
    _MSFilter* resampler_ = nullptr;
    _MSFilter* sink_ = nullptr;
};

// Records 16-bit mono at 11025 samples per second and keeps the peak of each 1024-sample block.
class LevelCapture {
public:
    static constexpr int kRate = 11025;
    static constexpr int kBlockSamples = 1024;

    LevelCapture();
    ~LevelCapture() { Stop(); }
    LevelCapture(const LevelCapture&) = delete;
    LevelCapture& operator=(const LevelCapture&) = delete;

    // False when the card cannot record; a card that opens but delivers nothing leaves the peak 0.
    bool Start(_MSFactory* factory, _MSSndCard* card);
    void Stop();
    bool Running() const { return chain_.Running(); }
    // The largest magnitude of the last whole block, 0 before the first one and when blocks stopped
    // coming (the device went away). Any thread.
    int Peak() const;

    // What the ticker thread shares with the window thread.
    struct Shared {
        std::atomic<int> peak{0};
        std::atomic<int64_t> lastBlockMs{0};  // steady clock, when the last block was complete
        int blockPeak = 0;                    // ticker thread only
        int blockFill = 0;                    // ticker thread only
    };

private:
    std::unique_ptr<Shared> shared_;
    TickedChain chain_;
};

// Plays a sound in a loop until stopped.
class TestSound {
public:
    TestSound() = default;
    ~TestSound() { Stop(); }
    TestSound(const TestSound&) = delete;
    TestSound& operator=(const TestSound&) = delete;

    bool Start(_MSFactory* factory, _MSSndCard* card, PcmSound sound);
    void Stop();
    bool Playing() const { return chain_.Running(); }

    struct Shared {
        PcmSound sound;
        size_t position = 0;  // ticker thread only
    };

private:
    std::unique_ptr<Shared> shared_;
    TickedChain chain_;
};

// Milliseconds of the steady clock, the time base of LevelCapture::Shared.
inline int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

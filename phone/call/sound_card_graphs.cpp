/*
 * Runs two small audio graphs, each on its own ticker thread: a card's recording reduced to a peak
 * value, and a sound buffer repeated into a card's playback. Both Start methods stop what ran
 * before, check the card's capability, create the filters and hand them to the chain, which puts a
 * resampler between differing rates. The process functions run on the ticker thread and reach
 * their owner's Shared record through the filter's data pointer. The peak crosses threads through
 * atomics; the plain fields may be touched from outside only while no ticker runs.
 */
#include "call/sound_card_graphs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/mssndcard.h>
#include <mediastreamer2/msticker.h>

namespace {

// A block older than this means none are coming any more (the device went away). Sound servers
// may hand a quiet source's samples over in bursts of up to two seconds.
constexpr int64_t kStaleBlockMs = 2500;

// Blocks do not follow message or tick borders: blockPeak and blockFill carry a partly filled
// block over to the next call. At 11025 samples per second a block of 1024 is complete about every
// 93 ms.
void LevelSinkProcess(MSFilter* f)
{
    auto* s = static_cast<LevelCapture::Shared*>(f->data);
    while (mblk_t* m = ms_queue_get(f->inputs[0])) {
        for (mblk_t* part = m; part; part = part->b_cont) {
            const size_t count = static_cast<size_t>(part->b_wptr - part->b_rptr) / sizeof(int16_t);
            for (size_t i = 0; i < count; ++i) {
                int16_t sample;
                // Copied bytewise, so the buffer need not be aligned for int16_t.
                std::memcpy(&sample, part->b_rptr + i * sizeof(int16_t), sizeof sample);
                s->blockPeak = std::max(s->blockPeak, std::abs(static_cast<int>(sample)));
                if (++s->blockFill == LevelCapture::kBlockSamples) {
                    s->peak.store(s->blockPeak, std::memory_order_relaxed);
                    // Stored after the peak with release order; a reader that sees this time
                    // through its acquire load also sees that peak or a newer one.
                    s->lastBlockMs.store(SteadyMs(), std::memory_order_release);
                    s->blockPeak = 0;
                    s->blockFill = 0;
                }
            }
        }
        freemsg(m);
    }
}

MSFilterDesc levelSinkDesc = {
    MS_FILTER_PLUGIN_ID, "PelmoraLevelSink", "Peak of each block of captured samples", MS_FILTER_OTHER, nullptr,
    1, 0, nullptr, nullptr, LevelSinkProcess, nullptr, nullptr, nullptr, 0,
};

void LoopSourceProcess(MSFilter* f)
{
    auto* s = static_cast<TestSound::Shared*>(f->data);
    const std::vector<int16_t>& samples = s->sound.samples;
    // One tick's worth of frames, whole frames only.
    const size_t frames = static_cast<size_t>(s->sound.rate) * f->ticker->interval / 1000;
    // For example, 8000 frames per second and a 10 ms tick give 80 frames, which is 160 samples in
    // stereo.
    const size_t count = frames * static_cast<size_t>(s->sound.channels);
    mblk_t* m = allocb(count * sizeof(int16_t), 0);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(m->b_wptr, &samples[s->position], sizeof(int16_t));
        m->b_wptr += sizeof(int16_t);
        // Wrapping inside the loop lets a sound shorter than one tick repeat within a message. The
        // index is valid because TestSound::Start refuses an empty sound.
        if (++s->position == samples.size()) s->position = 0;
    }
    ms_queue_put(f->outputs[0], m);
}

MSFilterDesc loopSourceDesc = {
    MS_FILTER_PLUGIN_ID, "PelmoraLoopSource", "A sound repeated until stopped", MS_FILTER_OTHER, nullptr,
    0, 1, nullptr, nullptr, LoopSourceProcess, nullptr, nullptr, nullptr, 0,
};

// Asks a sound filter for a rate and channel count; answers the rate it will really use.
int ConfigureSoundFilter(MSFilter* f, int rate, int channels)
{
    ms_filter_call_method(f, MS_FILTER_SET_SAMPLE_RATE, &rate);
    ms_filter_call_method(f, MS_FILTER_SET_NCHANNELS, &channels);
    int actual = rate;
    // A filter that cannot report its rate is taken to use the requested one.
    if (ms_filter_call_method(f, MS_FILTER_GET_SAMPLE_RATE, &actual) != 0) actual = rate;
    return actual;
}

// Clearing the pointer lets Stop run again without destroying a filter twice.
void Destroy(MSFilter*& f)
{
    if (f) ms_filter_destroy(f);
    f = nullptr;
}

}  // namespace

bool TickedChain::Run(MSFactory* factory, MSFilter* source, MSFilter* sink, int fromRate, int toRate, int channels,
                      const char* name)
{
    Stop();
    // Both filters are taken over before the check, so when one is missing Stop still destroys the
    // other.
    source_ = source;
    sink_ = sink;
    if (!factory || !source_ || !sink_) {
        Stop();
        return false;
    }
    if (fromRate != toRate) resampler_ = ms_factory_create_filter(factory, MS_RESAMPLE_ID);
    if (resampler_) {
        ms_filter_call_method(resampler_, MS_FILTER_SET_SAMPLE_RATE, &fromRate);
        ms_filter_call_method(resampler_, MS_FILTER_SET_OUTPUT_SAMPLE_RATE, &toRate);
        ms_filter_call_method(resampler_, MS_FILTER_SET_NCHANNELS, &channels);
        ms_filter_call_method(resampler_, MS_FILTER_SET_OUTPUT_NCHANNELS, &channels);
        ms_filter_link(source_, 0, resampler_, 0);
        ms_filter_link(resampler_, 0, sink_, 0);
    } else {
        ms_filter_link(source_, 0, sink_, 0);
    }
    MSTickerParams params{MS_TICKER_PRIO_NORMAL, name};
    ticker_ = ms_ticker_new_with_params(&params);
    // Attached last, because the ticker thread may run the filters from here on and the links must
    // be complete.
    ms_ticker_attach(ticker_, source_);
    return true;
}

void TickedChain::Stop()
{
    // A ticker exists only once the filters were linked, so after a refused Run there is nothing
    // to unlink. Detaching comes first, so the ticker thread has let go of the filters before they
    // are unlinked and destroyed. Whether a resampler exists tells which links were made.
    if (ticker_) {
        ms_ticker_detach(ticker_, source_);
        ms_ticker_destroy(ticker_);
        ticker_ = nullptr;
        if (resampler_) {
            ms_filter_unlink(source_, 0, resampler_, 0);
            ms_filter_unlink(resampler_, 0, sink_, 0);
        } else {
            ms_filter_unlink(source_, 0, sink_, 0);
        }
    }
    Destroy(resampler_);
    Destroy(source_);
    Destroy(sink_);
}

LevelCapture::LevelCapture() : shared_(std::make_unique<Shared>()) {}

bool LevelCapture::Start(MSFactory* factory, MSSndCard* card)
{
    Stop();
    if (!factory || !card || !(ms_snd_card_get_capabilities(card) & MS_SND_CARD_CAP_CAPTURE)) return false;
    MSFilter* reader = ms_snd_card_create_reader(card);
    MSFilter* sink = ms_factory_create_filter_from_desc(factory, &levelSinkDesc);
    // The sink only borrows the record; Stop destroys the sink while shared_ still exists.
    if (sink) sink->data = shared_.get();
    // A card may keep its own rate: if it answers 48000, the chain resamples to 11025, so blocks
    // keep their length in time. Without a reader the rate does not matter, as Run refuses.
    const int rate = reader ? ConfigureSoundFilter(reader, kRate, 1) : kRate;
    return chain_.Run(factory, reader, sink, rate, kRate, 1, "Level meter");
}

void LevelCapture::Stop()
{
    // The ticker has to be gone before the reset, since blockPeak and blockFill are not atomic.
    chain_.Stop();
    shared_->peak = 0;
    shared_->lastBlockMs = 0;
    shared_->blockPeak = 0;
    shared_->blockFill = 0;
}

int LevelCapture::Peak() const
{
    const int64_t last = shared_->lastBlockMs.load(std::memory_order_acquire);
    // Zero marks that no block was completed since the last Stop. A block 2500 ms old still
    // counts, one 2501 ms old does not.
    if (last == 0 || SteadyMs() - last > kStaleBlockMs) return 0;
    return shared_->peak.load(std::memory_order_relaxed);
}

bool TestSound::Start(MSFactory* factory, MSSndCard* card, PcmSound sound)
{
    Stop();
    if (!factory || !card || !(ms_snd_card_get_capabilities(card) & MS_SND_CARD_CAP_PLAYBACK) ||
        sound.samples.empty())
        return false;
    // Read before the sound is moved into the shared record.
    const int rate = sound.rate, channels = sound.channels;
    // A fresh record starts playback at position 0; the old one can go because Stop has destroyed
    // the filter that pointed to it.
    shared_ = std::make_unique<Shared>();
    shared_->sound = std::move(sound);
    MSFilter* source = ms_factory_create_filter_from_desc(factory, &loopSourceDesc);
    if (source) source->data = shared_.get();
    MSFilter* writer = ms_snd_card_create_writer(card);
    const int playRate = writer ? ConfigureSoundFilter(writer, rate, channels) : rate;
    // The source keeps the sound's own rate, and any difference from the card's rate is left to
    // the resampler.
    return chain_.Run(factory, source, writer, rate, playRate, channels, "Test sound");
}

void TestSound::Stop() { chain_.Stop(); }

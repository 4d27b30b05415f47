#include "call/pulse_streams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <mediastreamer2/allfilters.h>
#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/msqueue.h>
#include <mediastreamer2/mssndcard.h>
#include <mediastreamer2/msticker.h>
#include <pulse/pulseaudio.h>

#include "call/tick_main_loop.h"

// The media library's PulseAudio card description: exported, though no header declares it.
// Weak: a library without it keeps its own streams.
extern "C" __attribute__((weak)) MSSndCardDesc pulse_card_desc;

namespace {

// What the media library keeps in each of its PulseAudio cards (its pulseaudio.c, 5.1): the
// server's names of the card's sink and source; either is null where the card has none.
struct MediaLibraryPulseCard {
    char* sink;
    char* source;
};

// One RTP packet's worth: how often the server hands over recorded samples and asks for more to
// play. The playback buffer holds three blocks (the server keeps about one in the sink), enough
// for the ticker's 10 ms steps and a late tick without running dry.
constexpr int kBlockMs = 20;
constexpr int kPlaybackBufferMs = 3 * kBlockMs;
// The connection and stream set-up run where the graph starts (the engine's thread).
constexpr auto kOpenWithin = std::chrono::seconds(3);
// As the media library's streams: samples queued on our side above this for this long are
// dropped, so a sound card slower than the far end does not build up delay.
constexpr uint32_t kQueuedAtMostMs = 40, kQueuedOverMs = 5000;

// One connection to the server for the streams of one media ticker, served by the ticker's
// thread: a main loop of ours polled without waiting at each tick. A call's record and
// playback streams share it, so each tick polls it and wakes the server for both at once (on
// connections of their own, each tick polled twice as often and woke the server about twice as
// many times). A mutex keeps two graphs on one ticker, one running while the other is set up on
// another thread, from serving the loop at once.
class PulseConnection {
public:
    // The ticker's connection, connected first when it has none that works; null on failure.
    static std::shared_ptr<PulseConnection> Of(const MSTicker* ticker, std::chrono::steady_clock::time_point deadline)
    {
        static std::mutex registryLock;
        static std::map<const MSTicker*, std::weak_ptr<PulseConnection>> registry;
        std::lock_guard<std::mutex> hold(registryLock);
        for (auto it = registry.begin(); it != registry.end();) it = it->second.expired() ? registry.erase(it) : ++it;
        if (auto known = registry[ticker].lock()) {
            std::lock_guard<std::mutex> serving(known->lock);
            if (PA_CONTEXT_IS_GOOD(pa_context_get_state(known->context_))) return known;
        }
        auto made = std::make_shared<PulseConnection>();
        if (!made->Connect(deadline)) return nullptr;
        registry[ticker] = made;
        return made;
    }

    PulseConnection() = default;
    ~PulseConnection()
    {
        // Closing the connection ends its streams on the server at once.
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() const { return context_; }

    // What has arrived from the server and what waits to go to it, without waiting.
    void Serve()
    {
        for (int round = 0; round < 8 && loop_.Iterate(0) > 0; ++round) {
        }
    }

    // Serves until done() or the deadline; false as soon as the connection or the stream fails.
    template <typename Done>
    bool WaitUntil(std::chrono::steady_clock::time_point deadline, pa_stream* stream, Done done)
    {
        for (;;) {
            if (done()) return true;
            if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return false;
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (loop_.Iterate(static_cast<int>((left.count() + 999) / 1000)) < 0) return false;
        }
    }

    std::mutex lock;            // held by whoever touches the loop, the context or their streams
    uint32_t servedInTick = ~0u;  // the ticker's tick of its last serve before a stream's work

private:
    bool Connect(std::chrono::steady_clock::time_point deadline)
    {
        std::lock_guard<std::mutex> serving(lock);
        // No name: the server names the client after the program, as for the media library's.
        context_ = pa_context_new(loop_.api(), nullptr);
        if (context_ && pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            WaitUntil(deadline, nullptr, [this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }))
            return true;
        ms_error("Phone's PulseAudio connection failed: %s",
                 context_ ? pa_strerror(pa_context_errno(context_)) : "no context");
        return false;
    }

    TickMainLoop loop_;  // outlives the context, which frees its events on it
    pa_context* context_ = nullptr;
};

// A playback or record stream on its ticker's connection to the server.
class PulseStream {
public:
    PulseStream(MSFilter* f, bool record) : record_(record)
    {
        ms_flow_controlled_bufferizer_init(&queued_, f, spec_.rate, spec_.channels);
        ms_flow_controlled_bufferizer_set_max_size_ms(&queued_, kQueuedAtMostMs);
        ms_flow_controlled_bufferizer_set_flow_control_interval_ms(&queued_, kQueuedOverMs);
        if (record_) synchronizer_ = ms_ticker_synchronizer_new();
    }
    ~PulseStream()
    {
        Close();
        if (synchronizer_) ms_ticker_synchronizer_destroy(synchronizer_);
        ms_flow_controlled_bufferizer_uninit(&queued_);
    }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    void SetDevice(const char* name) { device_ = name ? name : ""; }
    bool SetRate(int rate)
    {
        if (stream_ || rate <= 0) return false;
        spec_.rate = static_cast<uint32_t>(rate);
        ms_flow_controlled_bufferizer_set_samplerate(&queued_, rate);
        return true;
    }
    bool SetChannels(int channels)
    {
        if (stream_ || channels <= 0 || channels > static_cast<int>(PA_CHANNELS_MAX)) return false;
        spec_.channels = static_cast<uint8_t>(channels);
        ms_flow_controlled_bufferizer_set_nchannels(&queued_, channels);
        return true;
    }
    int rate() const { return static_cast<int>(spec_.rate); }
    int channels() const { return spec_.channels; }
    bool playsIntoWornDevice() const { return worn_; }

    bool Open(MSFilter* f)
    {
        Close();
        const auto deadline = std::chrono::steady_clock::now() + kOpenWithin;
        connection_ = PulseConnection::Of(f->ticker, deadline);
        if (!connection_) return false;
        std::lock_guard<std::mutex> serving(connection_->lock);
        stream_ = pa_stream_new(connection_->context(), "phone", &spec_, nullptr);
        if (!stream_) {
            Fail("stream");
            return false;
        }
        const uint32_t block = static_cast<uint32_t>(pa_usec_to_bytes(kBlockMs * PA_USEC_PER_MSEC, &spec_));
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        const char* device = device_.empty() ? nullptr : device_.c_str();
        int error;
        if (record_) {
            attr.tlength = attr.minreq = static_cast<uint32_t>(-1);
            attr.fragsize = block;
            // Corked until the first tick, so no samples pile up before the ticker runs.
            error = pa_stream_connect_record(stream_, device, &attr,
                                             static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                                            PA_STREAM_START_CORKED));
            corked_ = true;
        } else {
            attr.fragsize = static_cast<uint32_t>(-1);
            attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kPlaybackBufferMs * PA_USEC_PER_MSEC, &spec_));
            attr.minreq = block;
            error = pa_stream_connect_playback(stream_, device, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
        }
        if (error < 0 || !connection_->WaitUntil(deadline, stream_, [this] { return StreamReady(); })) {
            Fail("stream connection");
            return false;
        }
        readSamples_ = 0;
        if (record_) ms_ticker_set_synchronizer(f->ticker, synchronizer_);
        worn_ = !record_ && SinkIsWorn(deadline);
        // What the server granted: the buffering this stream adds to the call.
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_);
        const auto ms = [this](uint32_t bytes) { return static_cast<unsigned>(pa_bytes_to_usec(bytes, &spec_) / 1000); };
        if (granted && record_)
            ms_message("Phone's PulseAudio record stream open on %s (%u Hz, %u channels, fragments of %u ms)",
                       device ? device : "the default source", spec_.rate, spec_.channels, ms(granted->fragsize));
        else if (granted)
            ms_message("Phone's PulseAudio playback stream open on %s (%u Hz, %u channels, %u ms buffered, "
                       "requests of %u ms)",
                       device ? device : "the default sink", spec_.rate, spec_.channels, ms(granted->tlength),
                       ms(granted->minreq));
        return true;
    }

    void Close(MSFilter* f = nullptr)
    {
        if (record_ && f && f->ticker) ms_ticker_set_synchronizer(f->ticker, nullptr);
        if (stream_) {
            std::lock_guard<std::mutex> serving(connection_->lock);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
            // Told to the server now; a connection left unused is closed below.
            connection_->Serve();
        }
        connection_.reset();
        ms_flow_controlled_bufferizer_flush(&queued_);
    }

    // Passes the recorded samples on; keeps the ticker's clock on the sound card's.
    void Record(MSFilter* f)
    {
        if (!connection_) return;
        std::lock_guard<std::mutex> serving(connection_->lock);
        if (!StreamReady()) return;
        if (corked_) {
            pa_stream_cork(stream_, 0, nullptr, nullptr);
            corked_ = false;
        }
        ServeOncePerTick(f);
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            // Nothing left to read gives no data and no bytes.
            if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
            if (data) {
                mblk_t* m = allocb(bytes, 0);
                std::memcpy(m->b_wptr, data, bytes);
                m->b_wptr += bytes;
                ms_queue_put(f->outputs[0], m);
            }
            // A hole (samples the server lost) still counts as time that passed.
            readSamples_ += bytes / pa_frame_size(&spec_);
            pa_stream_drop(stream_);
        }
        ms_ticker_synchronizer_update(synchronizer_, readSamples_, spec_.rate);
    }

    // Hands the server as much of what came in as it asked for; the rest waits for the next tick.
    void Play(MSFilter* f)
    {
        if (!connection_) {
            ms_queue_flush(f->inputs[0]);
            return;
        }
        std::lock_guard<std::mutex> serving(connection_->lock);
        if (!StreamReady()) {
            ms_queue_flush(f->inputs[0]);
            return;
        }
        ms_flow_controlled_bufferizer_put_from_queue(&queued_, f->inputs[0]);
        ServeOncePerTick(f);  // the server's requests for more
        const size_t writable = pa_stream_writable_size(stream_);
        const size_t frame = pa_frame_size(&spec_);
        size_t bytes = std::min(ms_flow_controlled_bufferizer_get_avail(&queued_), writable);
        if (writable == static_cast<size_t>(-1)) bytes = 0;
        bytes -= bytes % frame;
        if (bytes == 0) return;
        void* buffer = nullptr;
        size_t room = bytes;
        if (pa_stream_begin_write(stream_, &buffer, &room) < 0 || !buffer) return;
        bytes = std::min(bytes, room);
        bytes -= bytes % frame;
        if (bytes == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        ms_flow_controlled_bufferizer_read(&queued_, static_cast<uint8_t*>(buffer), bytes);
        pa_stream_write(stream_, buffer, bytes, nullptr, 0, PA_SEEK_RELATIVE);
        connection_->Serve();  // sent now rather than at the next tick
    }

private:
    // Whether the server says the stream's sink is worn: headphones, a headset or a handset, by
    // its form factor or its active port. One round trip, answered before the call's media runs.
    bool SinkIsWorn(std::chrono::steady_clock::time_point deadline)
    {
        struct Answer {
            bool done = false;
            bool worn = false;
        } answer;
        const auto take = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* a = static_cast<Answer*>(data);
            if (eol != 0 || !info) {
                a->done = true;
                return;
            }
            const char* form = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
            const bool wornForm = form && (std::strcmp(form, "headset") == 0 || std::strcmp(form, "headphone") == 0 ||
                                           std::strcmp(form, "handset") == 0);
            const uint32_t port = info->active_port ? info->active_port->type : uint32_t{PA_DEVICE_PORT_TYPE_UNKNOWN};
            a->worn = wornForm || port == PA_DEVICE_PORT_TYPE_HEADPHONES || port == PA_DEVICE_PORT_TYPE_HEADSET ||
                      port == PA_DEVICE_PORT_TYPE_HANDSET;
        };
        pa_operation* asked =
            pa_context_get_sink_info_by_index(connection_->context(), pa_stream_get_device_index(stream_), take, &answer);
        if (!asked) return false;
        const bool answered = connection_->WaitUntil(deadline, stream_, [&answer] { return answer.done; });
        if (!answered) pa_operation_cancel(asked);
        pa_operation_unref(asked);
        return answered && answer.worn;
    }

    bool StreamReady() const
    {
        return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }

    // The first stream to run in a tick serves the connection for both; a stream that writes
    // serves it again after its write.
    void ServeOncePerTick(MSFilter* f)
    {
        if (f->ticker && connection_->servedInTick == f->ticker->ticks) return;
        connection_->Serve();
        if (f->ticker) connection_->servedInTick = f->ticker->ticks;
    }

    // With the connection's lock held.
    void Fail(const char* what)
    {
        ms_error("Phone's PulseAudio %s stream: %s failed: %s", record_ ? "record" : "playback", what,
                 pa_strerror(pa_context_errno(connection_->context())));
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
    }

    const bool record_;
    std::string device_;
    pa_sample_spec spec_{PA_SAMPLE_S16LE, 8000, 1};
    std::shared_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    bool corked_ = false;
    std::atomic<bool> worn_{false};  // playback only; set on the media thread, read on the engine's
    MSFlowControlledBufferizer queued_{};  // playback only
    MSTickerSynchronizer* synchronizer_ = nullptr;  // record only
    uint64_t readSamples_ = 0;
};

PulseStream* StreamOf(MSFilter* f) { return static_cast<PulseStream*>(f->data); }

void InitRecord(MSFilter* f) { f->data = new PulseStream(f, true); }
void InitPlayback(MSFilter* f) { f->data = new PulseStream(f, false); }
void Preprocess(MSFilter* f) { StreamOf(f)->Open(f); }
void ProcessRecord(MSFilter* f) { StreamOf(f)->Record(f); }
void ProcessPlayback(MSFilter* f) { StreamOf(f)->Play(f); }
void Postprocess(MSFilter* f) { StreamOf(f)->Close(f); }
void Uninit(MSFilter* f) { delete StreamOf(f); }

int SetRate(MSFilter* f, void* arg) { return StreamOf(f)->SetRate(*static_cast<int*>(arg)) ? 0 : -1; }
int GetRate(MSFilter* f, void* arg)
{
    *static_cast<int*>(arg) = StreamOf(f)->rate();
    return 0;
}
int SetChannels(MSFilter* f, void* arg) { return StreamOf(f)->SetChannels(*static_cast<int*>(arg)) ? 0 : -1; }
int GetChannels(MSFilter* f, void* arg)
{
    *static_cast<int*>(arg) = StreamOf(f)->channels();
    return 0;
}

MSFilterMethod methods[] = {
    {MS_FILTER_SET_SAMPLE_RATE, SetRate},
    {MS_FILTER_GET_SAMPLE_RATE, GetRate},
    {MS_FILTER_SET_NCHANNELS, SetChannels},
    {MS_FILTER_GET_NCHANNELS, GetChannels},
    {0, nullptr},
};

MSFilterDesc recordDesc = {
    MS_PULSE_READ_ID, "PelmoraPulseRead", "Sound input from PulseAudio in 20 ms blocks", MS_FILTER_OTHER, nullptr,
    0, 1, InitRecord, Preprocess, ProcessRecord, Postprocess, Uninit, methods, 0,
};

MSFilterDesc playbackDesc = {
    MS_PULSE_WRITE_ID, "PelmoraPulseWrite", "Sound output to PulseAudio in 20 ms blocks", MS_FILTER_OTHER, nullptr,
    1, 0, InitPlayback, Preprocess, ProcessPlayback, Postprocess, Uninit, methods, 0,
};

MSFilter* CreateFilter(MSSndCard* card, MSFilterDesc* desc, const char* device)
{
    MSFilter* f = ms_factory_create_filter_from_desc(ms_snd_card_get_factory(card), desc);
    if (f) StreamOf(f)->SetDevice(device);
    return f;
}

MSFilter* CreateReader(MSSndCard* card)
{
    return CreateFilter(card, &recordDesc, static_cast<MediaLibraryPulseCard*>(card->data)->source);
}

MSFilter* CreateWriter(MSSndCard* card)
{
    return CreateFilter(card, &playbackDesc, static_cast<MediaLibraryPulseCard*>(card->data)->sink);
}

}  // namespace

bool PlaysIntoWornDevice(const MSFilter* sink)
{
    return sink && sink->desc == &playbackDesc && static_cast<const PulseStream*>(sink->data)->playsIntoWornDevice();
}

bool UsePhonePulseStreams()
{
    if (!&pulse_card_desc || !pulse_card_desc.driver_type || std::strcmp(pulse_card_desc.driver_type, "PulseAudio") != 0)
        return false;
    pulse_card_desc.create_reader = CreateReader;
    pulse_card_desc.create_writer = CreateWriter;
    return true;
}

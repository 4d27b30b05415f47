#include "call/packet_ticks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <mediastreamer2/mediastream.h>
#include <mediastreamer2/msticker.h>
#include <ortp/payloadtype.h>
#include <ortp/port.h>

namespace {

constexpr int kPacketMs = 20;

// The ticker's own wait, sleeping to the next run at once instead of in 10 ms naps. It runs on
// the ticker's thread, the one that advances the ticker's time by its interval, so the interval
// changes there, at the first wait: the run just done ends 20 ms after the one before it. The
// graph's filters read the interval at each run (the audio mixers only when they mix two sources,
// which a call of this phone never has: its microphone or its silence, the far end or nothing).
int SleepToNextRun(void* data, uint64_t)
{
    auto* ticker = static_cast<MSTicker*>(data);
    if (ticker->interval != kPacketMs) {
        ticker->time += static_cast<uint64_t>(kPacketMs - ticker->interval);
        ticker->interval = kPacketMs;
    }
    for (;;) {
        // The ticker's clock: the sound card's once its capture runs, else the system's.
        ms_mutex_lock(&ticker->cur_time_lock);
        const uint64_t now = ticker->get_cur_time_ptr(ticker->get_cur_time_data) - ticker->orig;
        ms_mutex_unlock(&ticker->cur_time_lock);
        const int64_t early = static_cast<int64_t>(ticker->time - now);
        if (early <= 0) return static_cast<int>(-early);  // how late the next run starts
        // At most a tick at a time: a clock that jumps ahead is followed within one.
        ortp_sleep_ms(static_cast<int>(std::min<int64_t>(early, kPacketMs)));
    }
}

// The length of the packets the stream sends: the far end's ptime, else the codecs' 20 ms.
int SentPacketMs(const MediaStream& stream)
{
    RtpSession* rtp = stream.sessions.rtp_session;
    RtpProfile* profile = rtp ? rtp_session_get_send_profile(rtp) : nullptr;
    const PayloadType* sent = profile ? rtp_profile_get_payload(profile, rtp_session_get_send_payload_type(rtp)) : nullptr;
    char ptime[16];
    if (sent && sent->send_fmtp && fmtp_get_value(sent->send_fmtp, "ptime", ptime, sizeof ptime)) return std::atoi(ptime);
    return kPacketMs;
}

}  // namespace

bool TickOncePerPacket(MediaStream* audio)
{
    if (!audio || audio->state != MSStreamStarted) return false;
    MSTicker* ticker = audio->sessions.ticker;
    if (!ticker) return false;
    if (ticker->wait_next_tick == SleepToNextRun) return true;
    const int packetMs = SentPacketMs(*audio);
    // Someone else's wait (a data pointer not the ticker's own) is left alone.
    if (packetMs <= 0 || packetMs % kPacketMs != 0 || ticker->wait_next_tick_data != ticker) return false;
    // Not ms_ticker_set_tick_func: it resets the ticker's time origin through the time function
    // with the wait's data, which is wrong once the sound card's clock drives the ticker. Only
    // the function changes (the data stays the ticker), with one aligned store the ticker's
    // thread reads whole.
    __atomic_store_n(&ticker->wait_next_tick, &SleepToNextRun, __ATOMIC_RELEASE);
    return true;
}

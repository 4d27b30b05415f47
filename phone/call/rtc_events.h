#pragma once
// What the SIP engine tells the main window: WM_RTC_EVENT with the kind in wParam and the
// kind's record packed into lParam (values, no pointers), so a report stays whole even when the
// next one of its kind arrives before the window has read it.
#include <cstdint>

enum RtcEventKind : uint64_t {
    kRtcClientCleanupDone = 1,  // lParam 0: destroy the window
    kRtcRegistration = 2,       // lParam: RtcStateRecord
    kRtcSession = 3,            // lParam: RtcStateRecord
    kRtcMedia = 4,              // lParam: RtcStateRecord (media type in state, 1 audio; status 1 started, 0 stopped)
    kRtcIntensity = 5,          // lParam: RtcStateRecord (device in state, level 0-100 in status)
    kRtcClientOther = 6,        // lParam: client event type (0 volume, 1 devices changed)
};

// Registration states: 0 not registered, 1 registering, 2 registered, 3 rejected,
// 4 unregistering, 5 error. Session states: 0 idle, 1 incoming, 3 in progress, 4 connected,
// 5 disconnected.
struct RtcStateRecord {
    int32_t state = 0;
    uint32_t status = 0;  // a SIP status in the engine's form (see MakeSipStatus), or 0
};

constexpr int64_t PackRtcRecord(RtcStateRecord r)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(r.state)) << 32) | r.status);
}

constexpr RtcStateRecord UnpackRtcRecord(int64_t lParam)
{
    const auto v = static_cast<uint64_t>(lParam);
    return {static_cast<int32_t>(static_cast<uint32_t>(v >> 32)), static_cast<uint32_t>(v & 0xFFFFFFFFu)};
}

// A SIP status code carried in a report: facility 0xEF in bits 16-23, the code in the low 12 bits.
constexpr uint32_t MakeSipStatus(int code) { return 0x80EF0000u | (static_cast<uint32_t>(code) & 0xFFFu); }

// The SIP status code of a report's status, 0 when it carries none.
constexpr int SipStatusCode(uint32_t status) { return ((status >> 16) & 0xFFu) == 0xEFu ? static_cast<int>(status & 0xFFFu) : 0; }

// The USB HID telephony handset plugin (integration/handset_plugin.h) over hidapi's hidraw backend.
// It takes the first device with a Telephony top-level collection that it can open and whose
// descriptor has keys it knows: hook switch, phone mute, keypad, flash, redial, drop, and the
// volume keys of the consumer page. The off-hook and ring lamps (and the telephony ringer) follow
// the phone's call commands. All hidapi calls run on the plugin's reader thread.
#include <hidapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hid_descriptor.h"
#include "integration/handset_plugin.h"
#include "report_descriptor_source.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using hid::Usage;

constexpr uint16_t kTelephonyPage = 0x0B;
constexpr uint32_t kHookSwitch = Usage(0x0B, 0x20);
constexpr uint32_t kFlash = Usage(0x0B, 0x21);
constexpr uint32_t kRedial = Usage(0x0B, 0x24);
constexpr uint32_t kDrop = Usage(0x0B, 0x26);
constexpr uint32_t kPhoneMute = Usage(0x0B, 0x2F);
constexpr uint32_t kKey0 = Usage(0x0B, 0xB0);      // to 0xB9
constexpr uint32_t kKeyStar = Usage(0x0B, 0xBA);
constexpr uint32_t kKeyPound = Usage(0x0B, 0xBB);
constexpr uint32_t kRinger = Usage(0x0B, 0x9E);
constexpr uint32_t kVolumeUp = Usage(0x0C, 0xE9);
constexpr uint32_t kVolumeDown = Usage(0x0C, 0xEA);
constexpr uint32_t kLedOffHook = Usage(0x08, 0x17);
constexpr uint32_t kLedRing = Usage(0x08, 0x18);

// The phone's key for a button usage; -1 for none.
int KeyOf(uint32_t usage) {
    // The digits have consecutive usages, so the distance from the first is the digit: 0xB5 gives
    // 5.
    if (usage >= kKey0 && usage <= kKey0 + 9) return static_cast<int>(usage - kKey0);
    switch (usage) {
    case kKeyStar: return 10;
    case kKeyPound: return 11;
    case kFlash: return 13;
    case kDrop: return 14;
    case kRedial: return 16;
    case kVolumeUp: return 19;
    case kVolumeDown: return 20;
    default: return -1;
    }
}

// Hook switch and mute are named here because KeyOf has no key for them; Changed turns them into
// taps instead.
bool Known(uint32_t usage) { return usage == kHookSwitch || usage == kPhoneMute || KeyOf(usage) >= 0; }

// How long a read waits before the thread looks at its queue of lamp changes and the stop flag.
constexpr int kReadSliceMs = 250;

}  // namespace

// One opened device and its reader thread. Device, layout and name are set before the thread
// starts; after that, other threads reach the reader only through the fields under the mutex and
// the stop flag.
struct pelmora_handset {
    hid_device* device = nullptr;
    hid::Layout layout;
    std::string name;
    std::atomic<bool> stop{false};
    std::thread reader;
    std::mutex mutex;  // callback, context, queued
    pelmora_handset_event_fn callback = nullptr;
    void* context = nullptr;
    std::deque<std::pair<uint32_t, uint32_t>> queued;  // lamp usage, value
    // Reader thread only.
    std::set<uint32_t> down;  // usages held now
    // The last value of each lamp commanded so far, kept because a report is always written whole.
    std::map<uint32_t, uint32_t> lamps;

    // The callback is copied under the lock but called outside it, so it may itself send a command
    // or set another callback without a deadlock.
    void Emit(int kind, int key) {
        pelmora_handset_event_fn fn;
        void* ctx;
        {
            std::lock_guard lock(mutex);
            fn = callback;
            ctx = context;
        }
        if (fn) fn(ctx, kind, key);
    }
    // Press and release follow at once, so a switch that stays in one position does not look like
    // a key held down.
    void Tap(int key) {
        Emit(PELMORA_HANDSET_KEY_PRESSED, key);
        Emit(PELMORA_HANDSET_KEY_RELEASED, key);
    }
    // Mute acts on the press alone, so one push gives one tap. Ordinary keys pass on both edges,
    // which lets the phone see how long they are held.
    void Changed(uint32_t usage, bool isDown) {
        if (usage == kHookSwitch) {
            Tap(isDown ? 13 : 14);  // off hook calls (or answers), on hook hangs up
        } else if (usage == kPhoneMute) {
            if (isDown) Tap(15);
        } else if (const int key = KeyOf(usage); key >= 0) {
            Emit(isDown ? PELMORA_HANDSET_KEY_PRESSED : PELMORA_HANDSET_KEY_RELEASED, key);
        }
    }
    // Collects the known usages this report shows as held and compares them with those held
    // before; only the differences become events, so a repeated report causes none.
    void OnReport(const unsigned char* data, size_t size) {
        uint8_t id = 0;
        // Field offsets count from after the ID byte, so it is cut off here. Without IDs, 0
        // matches the report ID the fields were given.
        if (layout.reportIds) {
            if (size == 0) return;
            id = data[0];
            ++data;
            --size;
        }
        std::set<uint32_t> now;
        bool seen = false;
        for (const hid::Field& f : layout.inputs) {
            if (f.reportId != id) continue;
            seen = true;
            const uint32_t value = hid::ReadField(f, {data, size});
            if (!f.array) {
                if (value != 0 && Known(f.usages[0])) now.insert(f.usages[0]);
            } else {
                // With a logical minimum of 1, value 3 picks the third usage, while value 0 gives
                // -1 and means no key.
                const int64_t index = int64_t(value) - f.logicalMinimum;
                if (index >= 0 && index < static_cast<int64_t>(f.usages.size()) && Known(f.usages[static_cast<size_t>(index)]))
                    now.insert(f.usages[static_cast<size_t>(index)]);
            }
        }
        if (!seen) return;
        // Only usages of this report change with it.
        std::set<uint32_t> mine;
        // Without this limit, a report with only volume keys would release a digit held in another
        // report.
        for (const hid::Field& f : layout.inputs)
            if (f.reportId == id) mine.insert(f.usages.begin(), f.usages.end());
        for (uint32_t usage : mine) {
            // Usages the plugin does not know never enter either set, so they compare equal and
            // are passed over.
            const bool was = down.contains(usage), is = now.contains(usage);
            if (was == is) continue;
            if (is) down.insert(usage);
            else down.erase(usage);
            Changed(usage, is);
        }
    }
    // The queue is swapped out under the lock and written after it, so a slow device does not hold
    // up a thread sending a command. When a lamp was queued twice, the later value wins.
    void WriteLamps() {
        std::deque<std::pair<uint32_t, uint32_t>> changes;
        {
            std::lock_guard lock(mutex);
            changes.swap(queued);
        }
        if (changes.empty()) return;
        for (const auto& [usage, value] : changes) lamps[usage] = value;
        for (const auto& [id, bits] : layout.outputBits) {
            // The first byte is the report ID, which hidapi expects even when it is 0. A report of
            // 10 bits takes 1 + 2 bytes.
            std::vector<uint8_t> report(1 + (bits + 7) / 8, 0);
            report[0] = id;
            bool any = false;
            for (const hid::Field& f : layout.outputs) {
                if (f.reportId != id || f.array) continue;
                const auto lamp = lamps.find(f.usages[0]);
                if (lamp == lamps.end()) continue;
                // All remembered lamps are filled in, not just the changed ones: the report starts
                // as zeros, so a lamp left out would go dark.
                hid::WriteField(f, std::span(report).subspan(1), lamp->second);
                any = true;
            }
            if (any) hid_write(device, report.data(), report.size());
        }
    }
    // A timeout returns 0 and still goes on to WriteLamps, so lamps change even while no key is
    // touched.
    void Read() {
        unsigned char buffer[256];
        while (!stop) {
            const int n = hid_read_timeout(device, buffer, sizeof buffer, kReadSliceMs);
            if (n < 0) break;  // unplugged: no more keys
            if (n > 0) OnReport(buffer, static_cast<size_t>(n));
            WriteLamps();
        }
    }
    // The reader writes the change on its next pass; before the reader has started, it just waits
    // in the queue.
    void Queue(uint32_t usage, uint32_t value) {
        std::lock_guard lock(mutex);
        queued.emplace_back(usage, value);
    }
};

namespace {

// Keeps printable ASCII and puts a question mark for anything else, stopping where the name and
// its terminator fill the plugin's name field. A null text gives an empty name.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text && out.size() < PELMORA_HANDSET_NAME_SIZE - 1; ++text)
        out += *text >= 0x20 && *text < 0x7F ? static_cast<char>(*text) : '?';
    return out;
}

bool HasKeys(const hid::Layout& layout) {
    for (const hid::Field& f : layout.inputs)
        for (uint32_t usage : f.usages)
            if (Known(usage)) return true;
    return false;
}

}  // namespace

// Takes the first telephony device that opens and has a known key. An unreadable descriptor comes
// back empty, so that device has no keys and is closed again. On success hidapi stays initialised
// until the release.
EXPORT pelmora_handset* pelmora_handset_create(void) {
    if (hid_init() != 0) return nullptr;
    hid_device_info* devices = hid_enumerate(0, 0);
    pelmora_handset* handset = nullptr;
    for (hid_device_info* d = devices; d && !handset; d = d->next) {
        if (d->usage_page != kTelephonyPage || !d->path) continue;
        hid_device* device = hid_open_path(d->path);
        if (!device) continue;  // not readable by this user
        hid::Layout layout = hid::ParseReportDescriptor(ReportDescriptorOf(d->path));
        if (!HasKeys(layout)) {
            hid_close(device);
            continue;
        }
        handset = new pelmora_handset;
        handset->device = device;
        handset->layout = std::move(layout);
        handset->name = Narrow(d->product_string);
        if (handset->name.empty()) handset->name = "USB Handset";
    }
    // Freed only after the loop, since the path and product string read there belong to this list.
    hid_free_enumeration(devices);
    if (!handset) hid_exit();
    return handset;
}

// The first call starts the reader, so until then no keys are read and no lamps written. Later
// calls only swap the callback; a reader that ended when the device was unplugged is still
// joinable and is not started again.
EXPORT int pelmora_handset_set_callback(pelmora_handset* handset, pelmora_handset_event_fn callback, void* context) {
    {
        std::lock_guard lock(handset->mutex);
        handset->callback = callback;
        handset->context = context;
    }
    if (!handset->reader.joinable()) handset->reader = std::thread([handset] { handset->Read(); });
    return 0;
}

EXPORT int pelmora_handset_get_info(pelmora_handset* handset, pelmora_handset_info* info) {
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->name, sizeof info->name, "%s", handset->name.c_str());
    // Lifting the handset during a call must not hang up.
    info->flags = PELMORA_HANDSET_CALL_KEEPS_CALL;
    return 0;
}

// Ringing sets both the lamp and the ringer; a usage the device lacks matches no output field and
// has no effect. Other codes are accepted and ignored.
EXPORT int pelmora_handset_command(pelmora_handset* handset, int code, int value) {
    if (code == 1) handset->Queue(kLedOffHook, value != 0);
    if (code == 2) {
        handset->Queue(kLedRing, value != 0);
        handset->Queue(kRinger, value != 0);
    }
    return 0;
}

// The reader must have ended before the device is closed, as it may be inside a read for up to one
// slice. Calling this from the callback would make the reader thread join itself.
EXPORT void pelmora_handset_release(pelmora_handset* handset) {
    handset->stop = true;
    if (handset->reader.joinable()) handset->reader.join();
    hid_close(handset->device);
    delete handset;
    hid_exit();
}

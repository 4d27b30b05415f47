// hidapi as the HID handset plugin sees it, with devices the test describes: its report descriptor,
// whether it opens, the input reports it sends; what the plugin writes is kept. Linked into a copy
// of the plugin (libpelmora_handset_hid_fake.so) whose fake_hid_* functions the test calls.
#include <hidapi.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "report_descriptor_source.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

// hidapi only declares this type, so completing it here lets one static object serve as the
// handle. The functions below ignore which handle they are given.
struct hid_device_ {
    int unused = 0;
};

namespace {

struct FakeDevice {
    std::string path;
    unsigned short usagePage = 0;
    std::wstring product;
    std::vector<uint8_t> descriptor;
    bool opens = true;
};

// Held by every function here that touches the state below, because the test changes that state
// while the plugin may be reading on a thread of its own.
std::mutex mutex;
std::condition_variable arrived;
std::vector<FakeDevice> devices;
std::deque<std::vector<uint8_t>> inputs;
std::string written;  // hex of each report, ";" after each
bool unplugged = false;
hid_device_ openDevice;
// Opens less closes. fake_hid_reset leaves it alone, so a handle that was never closed still shows
// in a later test.
int opened = 0;

}  // namespace

EXPORT void fake_hid_reset() {
    std::lock_guard lock(mutex);
    devices.clear();
    inputs.clear();
    written.clear();
    unplugged = false;
}

EXPORT void fake_hid_add_device(const char* path, unsigned short usagePage, const char* product,
                                const uint8_t* descriptor, int size, int opens) {
    std::lock_guard lock(mutex);
    // The name is widened byte by byte, not decoded, so only ASCII arrives as the same text; a
    // three-byte UTF-8 character becomes three wide ones.
    FakeDevice d{path, usagePage, std::wstring(product, product + std::strlen(product)),
                 std::vector<uint8_t>(descriptor, descriptor + size), opens != 0};
    devices.push_back(std::move(d));
}

EXPORT void fake_hid_input(const uint8_t* report, int size) {
    {
        // The inner block gives up the lock before the notify, so the woken reader can take the
        // mutex at once.
        std::lock_guard lock(mutex);
        inputs.emplace_back(report, report + size);
    }
    arrived.notify_all();
}

EXPORT void fake_hid_unplug() {
    {
        std::lock_guard lock(mutex);
        unplugged = true;
    }
    arrived.notify_all();
}

EXPORT void fake_hid_written(char* out, int size) {
    std::lock_guard lock(mutex);
    // Text beyond size - 1 characters is cut, and the clear below drops it too, so the buffer must
    // hold all that was written since the last call.
    std::snprintf(out, static_cast<size_t>(size), "%s", written.c_str());
    written.clear();
}

EXPORT int fake_hid_opened() {
    std::lock_guard lock(mutex);
    return opened;
}

std::vector<uint8_t> ReportDescriptorOf(const char* path) {
    std::lock_guard lock(mutex);
    for (const FakeDevice& d : devices)
        if (d.path == path) return d.descriptor;
    return {};
}

extern "C" {

int HID_API_EXPORT hid_init(void) { return 0; }
int HID_API_EXPORT hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* hid_enumerate(unsigned short, unsigned short) {
    std::lock_guard lock(mutex);
    hid_device_info* first = nullptr;
    // Points at the link to fill next, first the head and then the last node's next, so an empty
    // device list gives null without a special case.
    hid_device_info** next = &first;
    for (const FakeDevice& d : devices) {
        auto* info = new hid_device_info{};
        info->path = strdup(d.path.c_str());
        info->usage_page = d.usagePage;
        info->product_string = wcsdup(d.product.c_str());
        *next = info;
        next = &info->next;
    }
    return first;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info* devs) {
    while (devs) {
        hid_device_info* next = devs->next;
        // The strings came from strdup and wcsdup, hence free; the node came from new, hence
        // delete.
        free(devs->path);
        free(devs->product_string);
        delete devs;
        devs = next;
    }
}

HID_API_EXPORT hid_device* hid_open_path(const char* path) {
    std::lock_guard lock(mutex);
    // A device that does not open is passed over like an unknown path, and opened stays as it was.
    for (const FakeDevice& d : devices)
        if (d.path == path && d.opens) {
            ++opened;
            return &openDevice;
        }
    return nullptr;
}

void HID_API_EXPORT hid_close(hid_device*) {
    std::lock_guard lock(mutex);
    --opened;
}

int HID_API_EXPORT hid_read_timeout(hid_device*, unsigned char* data, size_t length, int milliseconds) {
    std::unique_lock lock(mutex);
    // The predicate also catches a report queued before the wait began. An unplug wins over
    // reports still queued: the read gives -1, and 0 only means that the time ran out.
    arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return !inputs.empty() || unplugged; });
    if (unplugged) return -1;
    if (inputs.empty()) return 0;
    const std::vector<uint8_t> report = std::move(inputs.front());
    inputs.pop_front();
    // A report longer than the buffer loses its tail, since it has already left the queue.
    const size_t n = std::min(length, report.size());
    std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
}

int HID_API_EXPORT hid_write(hid_device*, const unsigned char* data, size_t length) {
    std::lock_guard lock(mutex);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        // High half first: the bytes 0x02 0x01 are kept as "0201;".
        written += digits[data[i] >> 4];
        written += digits[data[i] & 15];
    }
    written += ';';
    return static_cast<int>(length);
}

}  // extern "C"

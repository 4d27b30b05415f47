/*
 * Reads a device's report descriptor from sysfs, found by the last part of its path: /dev/hidraw3
 * leads to /sys/class/hidraw/hidraw3/device/report_descriptor. A file that does not open yields no
 * bytes, hence an empty result.
 */
#include <fstream>
#include <iterator>
#include <string>

#include "report_descriptor_source.h"

std::vector<uint8_t> ReportDescriptorOf(const char* devicePath) {
    const std::string path(devicePath);
    const size_t slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    if (node.empty() || node.find("..") != std::string::npos) return {};
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > 4096) bytes.clear();  // HID caps descriptors at 4 KiB
    return bytes;
}

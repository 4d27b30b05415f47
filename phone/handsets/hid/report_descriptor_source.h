#pragma once
// The report descriptor of an opened hidraw device (path "/dev/hidrawN"); empty when unreadable.
// The plugin reads it from sysfs; the tests' fake hidapi gives its own.
#include <cstdint>
#include <vector>

std::vector<uint8_t> ReportDescriptorOf(const char* devicePath);

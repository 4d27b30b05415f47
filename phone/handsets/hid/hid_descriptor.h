#pragma once
// The fields of a HID report descriptor that a telephony handset uses: where each input and output
// field sits in its report, and which usages it carries. Usages are page << 16 | id.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace hid {

inline constexpr uint32_t Usage(uint16_t page, uint16_t id) { return uint32_t(page) << 16 | id; }

struct Field {
    uint8_t reportId = 0;
    uint32_t bitOffset = 0;  // after the report ID byte
    uint32_t bitSize = 0;
    bool array = false;      // the value selects one of usages (value - logicalMinimum)
    int32_t logicalMinimum = 0;
    std::vector<uint32_t> usages;  // a variable field has one
};

struct Layout {
    std::vector<Field> inputs;
    std::vector<Field> outputs;
    bool reportIds = false;  // reports start with their ID byte
    std::map<uint8_t, uint32_t> outputBits;  // each output report's size, padding included
};

// Anything it cannot read ends the parse there; what was read so far counts.
Layout ParseReportDescriptor(std::span<const uint8_t> descriptor);

// The field's value in a report (without its ID byte); 0 when the report is too short.
uint32_t ReadField(const Field& field, std::span<const uint8_t> report);
// Sets the field's value in a report (without its ID byte), which must be long enough.
void WriteField(const Field& field, std::span<uint8_t> report, uint32_t value);

}  // namespace hid

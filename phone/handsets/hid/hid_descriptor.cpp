/*
 * Turns the item stream of a report descriptor into fields with bit positions, and reads and
 * writes those fields in reports. Global items stay in force until changed, while local items
 * gather usages for the next main item, which makes the fields and clears them. Since every field
 * carries its own offset and size, ReadField and WriteField need nothing else from the parse.
 */
#include "hid_descriptor.h"

#include <algorithm>
#include <map>
#include <optional>

namespace hid {
namespace {

// Push and pop save and bring back all of these together, the report ID included.
struct Globals {
    uint16_t usagePage = 0;
    int32_t logicalMinimum = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// Extends the sign from the item's own data size: 0xFF in one byte is -1, in two bytes 255.
int32_t Signed(uint32_t value, int bytes) {
    if (bytes == 1) return static_cast<int8_t>(value);
    if (bytes == 2) return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

// Fields of more bits than this are no buttons or lamps; they are skipped but still counted.
constexpr uint32_t kMaxFieldBits = 32;
constexpr uint32_t kMaxReportBits = 8 * 1024 * 8;

}  // namespace

Layout ParseReportDescriptor(std::span<const uint8_t> d) {
    Layout layout;
    Globals globals;
    std::vector<Globals> stack;
    std::vector<uint32_t> usages;
    std::optional<uint32_t> usageMinimum;
    // Each report counts its bits separately, so items of different reports may be interleaved.
    std::map<std::pair<int, uint8_t>, uint32_t> offsets;  // (input 0 / output 1, report ID) -> bits
    size_t i = 0;
    while (i < d.size()) {
        const uint8_t prefix = d[i];
        if (prefix == 0xFE) break;  // long items carry nothing a handset needs
        // Size code 3 stands for four bytes. Prefix 0x95 splits into size 1, type 1 and tag 9: a
        // report count held in one byte.
        const int size = (prefix & 3) == 3 ? 4 : prefix & 3;
        if (i + 1 + static_cast<size_t>(size) > d.size()) break;
        uint32_t value = 0;
        for (int b = 0; b < size; ++b) value |= uint32_t(d[i + 1 + static_cast<size_t>(b)]) << (8 * b);
        i += 1 + static_cast<size_t>(size);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        // A four-byte usage brings its own page in the upper half; a shorter one gets the current
        // page, so 0x20 on page 0x0B becomes 0x000B0020.
        auto fullUsage = [&](uint32_t v) { return size == 4 ? v : Usage(globals.usagePage, static_cast<uint16_t>(v)); };
        if (type == 1) {  // global
            switch (tag) {
            case 0: globals.usagePage = static_cast<uint16_t>(value); break;
            case 1: globals.logicalMinimum = Signed(value, size); break;
            case 7: globals.reportSize = value; break;
            case 8:
                globals.reportId = static_cast<uint8_t>(value);
                layout.reportIds = true;
                break;
            case 9: globals.reportCount = value; break;
            case 10: stack.push_back(globals); break;
            case 11:
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
        } else if (type == 2) {  // local
            if (tag == 0) usages.push_back(fullUsage(value));
            else if (tag == 1) usageMinimum = fullUsage(value);
            else if (tag == 2 && usageMinimum) {
                const uint32_t last = fullUsage(value);
                // The range is written out as single usages, so fields can pick theirs by index;
                // the limit keeps a huge range from filling memory.
                for (uint32_t u = *usageMinimum; u <= last && usages.size() < 1024; ++u) usages.push_back(u);
                usageMinimum.reset();
            }
        } else if (type == 0) {  // main
            if (tag == 8 || tag == 9) {  // input, output
                const int direction = tag == 8 ? 0 : 1;
                uint32_t& offset = offsets[{direction, globals.reportId}];
                const bool constant = value & 0x01;
                const bool variable = value & 0x02;
                // With a report size of 0 the offset does not move, so only this cap on the count
                // ends the loop early.
                const uint32_t count = std::min(globals.reportCount, kMaxReportBits);
                auto& fields = direction == 0 ? layout.inputs : layout.outputs;
                for (uint32_t n = 0; n < count && offset < kMaxReportBits; ++n) {
                    const bool usable = !constant && !usages.empty() && globals.reportSize > 0 &&
                                        globals.reportSize <= kMaxFieldBits;
                    if (usable && variable) {
                        // Each field takes the usage of its own position, and the last usage
                        // serves the rest: three fields with two usages get the first, the second
                        // and the second again.
                        fields.push_back({globals.reportId, offset, globals.reportSize, false, globals.logicalMinimum,
                                          {usages[std::min<size_t>(n, usages.size() - 1)]}});
                    } else if (usable) {
                        // Every slot of an array gets the whole list, because the slot's value
                        // picks the usage.
                        fields.push_back({globals.reportId, offset, globals.reportSize, true, globals.logicalMinimum, usages});
                    }
                    // Padding and skipped fields advance the offset too, or the fields after them
                    // would be read from the wrong bits.
                    offset += globals.reportSize;
                }
            }
            // This runs for collections as well, so the usage that names a collection is not taken
            // for the first field's.
            usages.clear();
            usageMinimum.reset();
        }
    }
    for (const auto& [key, bits] : offsets)
        if (key.first == 1) layout.outputBits[key.second] = bits;
    return layout;
}

uint32_t ReadField(const Field& field, std::span<const uint8_t> report) {
    // Rounds up to whole bytes: 4 bits at offset 6 reach into the second byte, and (6 + 4 + 7) / 8
    // gives 2.
    if ((field.bitOffset + field.bitSize + 7) / 8 > report.size()) return 0;
    uint32_t value = 0;
    for (uint32_t b = 0; b < field.bitSize; ++b) {
        const uint32_t bit = field.bitOffset + b;
        if (report[bit / 8] & (1u << (bit % 8))) value |= 1u << b;
    }
    return value;
}

void WriteField(const Field& field, std::span<uint8_t> report, uint32_t value) {
    // Bits are cleared as well as set, so an earlier value leaves nothing behind, and neighbouring
    // fields in the same byte keep theirs.
    for (uint32_t b = 0; b < field.bitSize; ++b) {
        const uint32_t bit = field.bitOffset + b;
        if (bit / 8 >= report.size()) return;
        if (value & (1u << b)) report[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
        else report[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
    }
}

}  // namespace hid

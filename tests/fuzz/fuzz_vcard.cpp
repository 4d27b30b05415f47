// A vCard file as the import reads it; every card found is written out again and that text must
// read back to the same names and company and as many numbers (a number may come back in the
// first slot of its kind, or without a "tel:" it began with).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contacts/vcard.h"

namespace {

size_t Numbers(const ContactDetails& card)
{
    return static_cast<size_t>(
        std::count_if(card.begin() + kBusiness, card.end(), [](const std::string& number) { return !number.empty(); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<ContactDetails> cards = vcard::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const ContactDetails& card : cards) {
        const std::vector<ContactDetails> again = vcard::Parse(vcard::Write(card));
        if (again.size() != 1 || !std::equal(card.begin(), card.begin() + kBusiness, again[0].begin()) ||
            Numbers(card) != Numbers(again[0]))
            abort();
    }
    return 0;
}

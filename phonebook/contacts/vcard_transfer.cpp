#include "contacts/vcard_transfer.h"

#include <fstream>

#include "contacts/contact_document.h"
#include "contacts/vcard.h"

namespace {
constexpr uintmax_t kMaxVCardFileBytes = 16u << 20;
}

VCardImportResult ImportVCardFile(ContactStore& store, const std::filesystem::path& file) {
    VCardImportResult result;
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxVCardFileBytes) return result;
    std::ifstream in(file, std::ios::binary);
    std::string text(size, '\0');
    if (!in || !in.read(text.data(), std::streamsize(size))) return result;
    result.readable = true;
    for (const ContactDetails& card : vcard::Parse(text)) {
        ++result.cards;
        if (store.CreateContactFile(card, false)) {
            ++result.imported;
            continue;
        }
        const auto name = store.BuildDisplayName(card[kFirstName], card[kLastName]);
        if (std::filesystem::exists(store.folder().FilePathFor(name), ec)) ++result.existing;
        else ++result.failed;
    }
    return result;
}

bool ExportVCardFile(const ContactStore& store, const std::vector<const ContactEntry*>& entries,
                     const std::filesystem::path& file) {
    std::string text;
    for (const ContactEntry* entry : entries) {
        ContactDetails details;
        if (store.ReadDetailsOf(*entry, details)) text += vcard::Write(details);
    }
    return WriteFileAtomically(file, text);
}

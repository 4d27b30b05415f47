/*
 * Reads vCard files into contacts and writes contacts back out as one vCard text. Both imports
 * load and parse through ReadCards, then pass each card to ImportCard, which files it under
 * exactly one outcome, so imported, existing and failed add up to cards. An unreadable file yields
 * no cards rather than an error.
 */
#include "contacts/vcard_transfer.h"

#include <fstream>

#include "contacts/contact_document.h"
#include "contacts/vcard.h"

namespace {
constexpr uintmax_t kMaxVCardFileBytes = 16u << 20;

// The cards of a file; false when it cannot be read or is too large.
bool ReadCards(const std::filesystem::path& file, std::vector<ContactDetails>& cards) {
    // The size is checked before any memory is reserved. A file of exactly 16,777,216 bytes still
    // passes, and one that shrinks before the read fails it.
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxVCardFileBytes) return false;
    std::ifstream in(file, std::ios::binary);
    std::string text(size, '\0');
    if (!in || !in.read(text.data(), std::streamsize(size))) return false;
    cards = vcard::Parse(text);
    return true;
}

void ImportCard(ContactStore& store, const ContactDetails& card, VCardImportResult& result) {
    ++result.cards;
    if (store.CreateContactFile(card, false)) {
        ++result.imported;
        return;
    }
    std::error_code ec;
    // A refused card is sorted by whether its file is there: the second of two cards of one name
    // counts as existing once the first is written. A failed check counts as failed.
    const auto name = store.BuildDisplayName(card[kFirstName], card[kLastName]);
    if (std::filesystem::exists(store.folder().FilePathFor(name), ec)) ++result.existing;
    else ++result.failed;
}
}  // namespace

VCardImportResult ImportVCardFile(ContactStore& store, const std::filesystem::path& file) {
    VCardImportResult result;
    std::vector<ContactDetails> cards;
    result.readable = ReadCards(file, cards);
    for (const ContactDetails& card : cards) ImportCard(store, card, result);
    return result;
}

VCardImportResult ImportVCardFiles(ContactStore& store, const std::vector<std::filesystem::path>& files,
                                   const VCardImportControl& control) {
    // All files are parsed first, so the progress counts every card of the import.
    std::vector<ContactDetails> cards;
    VCardImportResult result;
    for (const std::filesystem::path& file : files) {
        std::vector<ContactDetails> fileCards;
        // One unreadable file does not stop the others; readable needs just one success.
        if (!ReadCards(file, fileCards)) continue;
        result.readable = true;
        cards.insert(cards.end(), std::make_move_iterator(fileCards.begin()), std::make_move_iterator(fileCards.end()));
    }
    const int total = int(cards.size());
    for (int done = 0; done < total; ++done) {
        // Asked before each card, so a stop never splits one and the counts cover those already
        // handled.
        if (control.stopRequested && control.stopRequested()) break;
        ImportCard(store, cards[size_t(done)], result);
        if (control.progress) control.progress(done + 1, total);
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

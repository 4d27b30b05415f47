#pragma once
// vCard files into the Contacts folder and contacts out to a vCard file.
#include <filesystem>
#include <functional>
#include <vector>

#include "contacts/contact_store.h"

struct VCardImportResult {
    bool readable = false;  // false when the file could not be read
    int cards = 0;          // cards with a name
    int imported = 0;       // new contact files written
    int existing = 0;       // left alone: a contact of that name exists
    int failed = 0;         // no contact of that name, and its file could not be written
};

// Writes a contact file for every card whose file name is free; existing contacts are kept.
VCardImportResult ImportVCardFile(ContactStore& store, const std::filesystem::path& file);

// The same for several files, summed, on a worker thread: it touches only the store's folder.
// `progress` hears (cards written or skipped, cards found) after each card; it ends early once
// `stopRequested` answers true.
struct VCardImportControl {
    std::function<void(int done, int total)> progress;
    std::function<bool()> stopRequested;
};
VCardImportResult ImportVCardFiles(ContactStore& store, const std::vector<std::filesystem::path>& files,
                                   const VCardImportControl& control);
// Writes the entries' contacts (read from their files) to one vCard file, atomically.
bool ExportVCardFile(const ContactStore& store, const std::vector<const ContactEntry*>& entries,
                     const std::filesystem::path& file);

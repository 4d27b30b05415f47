// A ".contact" file in the Contacts folder as the phone book reads it: listed into the tree, then
// every listed contact's details read back; also the document's own XML written out and read again.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "contacts/contact_document.h"
#include "contacts/contact_store.h"
#include "contacts/contact_tree.h"
#include "fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path folder = FuzzHome() / "Contacts";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "fuzzed.contact", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    for (bool byCompany : {false, true}) {
        ContactStore store{ContactFolder(folder)};
        ContactTree tree;
        store.LoadContacts(tree, true, byCompany);
        std::vector<ContactTree::Item> items;
        for (const auto& root : tree.RootItems()) {
            items.push_back(root.get());
            for (const auto& child : root->children) items.push_back(child.get());
        }
        for (ContactTree::Item item : items) {
            if (!item->entry) continue;
            ContactDetails details;
            if (!store.ReadDetailsOf(*item->entry, details)) abort();  // it was just listed
        }
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::unique_ptr<ContactDocument> doc = ContactDocument::Parse(text, folder / "parsed.contact")) {
        const std::string written = doc->ToXml();
        std::unique_ptr<ContactDocument> again = ContactDocument::Parse(written, folder / "again.contact");
        if (!again || again->Guid() != doc->Guid()) abort();
    }
    return 0;
}

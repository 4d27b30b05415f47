#pragma once
// The phone book's layer over the Contacts folder: fills the contact tree, reads and writes one
// contact's names, company and six numbers, creates and deletes contact files. Runs on the window
// thread; the window owns it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contacts/contact_entry.h"
#include "contacts/contact_folder.h"
#include "contacts/contact_tree.h"

// What the store asks the user; the window answers with its dialogs.
class ContactPrompts {
public:
    virtual ~ContactPrompts() = default;
    // The contact dialog on `details`; true when it ends with OK.
    virtual bool RunContactDialog(ContactDetails& details, bool newContact, uint32_t colour) = 0;
    // "Contact already exists": true to replace the file.
    virtual bool ConfirmReplace() = 0;
};

class ContactStore {
public:
    // `lastNameFirst`: the name order of new contacts until LoadContacts sets it.
    explicit ContactStore(ContactFolder folder, bool lastNameFirst = true);

    void LoadContacts(ContactTree& tree, bool lastNameFirst, bool byCompany);
    // LoadContacts in two halves: reading the folder (touches neither the store nor a tree, so a
    // worker may run it) and putting what was read into the tree.
    static std::vector<ContactEntry> ReadEntries(const ContactFolder& folder, bool lastNameFirst);
    void ListEntries(ContactTree& tree, bool lastNameFirst, bool byCompany, std::vector<ContactEntry> entries);
    static std::string BuildDisplayName(const std::string& firstName, const std::string& lastName, bool lastNameFirst);
    std::string BuildDisplayName(const std::string& firstName, const std::string& lastName) const;
    ContactTree::Item InsertEntry(ContactTree& tree, bool byCompany, std::unique_ptr<ContactEntry> entry);
    void ClearEntries(ContactTree& tree);
    bool SelectCurrent(const ContactTree& tree);

    bool ReadDetails(ContactDetails& details) const;
    bool UpdateContact(const ContactDetails& details);
    bool DeleteContact();
    bool NewContact(ContactTree& tree, bool byCompany, uint32_t colour, ContactPrompts& prompts);
    bool EditContact(ContactTree& tree, bool byCompany, uint32_t colour, ContactPrompts& prompts);

    // Reload after a change of name order or view, or after a failed edit; selects the first item.
    void ReloadTree(ContactTree& tree, bool lastNameFirst, bool byCompany);
    // The Delete command on the selected item: removes the file and the item (and its emptied
    // company group) and selects a neighbour.
    void DeleteSelectedItem(ContactTree& tree, bool byCompany);

    // Writes a new contact file for `details` without asking; false when one of that name exists
    // or it cannot be written. The entry is not put in the tree.
    std::unique_ptr<ContactEntry> CreateContactFile(const ContactDetails& details, bool replaceExisting);
    // The details of every contact with that ID (for export); false when it cannot be loaded.
    bool ReadDetailsOf(const ContactEntry& entry, ContactDetails& details) const;

    ContactEntry* current() const { return current_; }
    bool lastNameFirst() const { return lastNameFirst_; }
    const ContactFolder& folder() const { return folder_; }

private:
    ContactFolder folder_;
    ContactEntry* current_ = nullptr;  // owned by the selected tree item
    bool lastNameFirst_ = true;
};

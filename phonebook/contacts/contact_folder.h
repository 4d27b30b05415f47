#pragma once
// The user's Contacts folder ($HOME/Contacts): every ".contact" file in it and its subfolders,
// contacts loaded by their ID, and safe file names for new contacts.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "contacts/contact_document.h"

class ContactFolder {
public:
    explicit ContactFolder(std::filesystem::path root);
    // $HOME/Contacts
    static std::filesystem::path UserFolder();

    const std::filesystem::path& root() const { return root_; }

    // Calls `visit` for every readable contact, in file-name order; unreadable files are skipped.
    void ForEach(const std::function<void(ContactDocument&)>& visit) const;
    // The contact of that ID (from ContactDocument::ContactId); found by its GUID when the file
    // was renamed; nothing when it is gone.
    std::unique_ptr<ContactDocument> Load(std::string_view contactId) const;

    // root/<safe name>.contact
    std::filesystem::path FilePathFor(std::string_view displayName) const;
    // The display name as a file name: no "/", NUL or control characters, no characters other
    // systems refuse, not "." or "..", no leading dot, at most 200 bytes.
    static std::string SafeFileName(std::string_view displayName);

    // Creates the folder (0700) when it is missing.
    bool EnsureExists() const;

    // Every ".contact" file ForEach visits, in its order.
    std::vector<std::filesystem::path> ContactFiles() const;

private:
    std::filesystem::path root_;
};

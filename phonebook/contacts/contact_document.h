#pragma once
// One contact in the Windows Contacts XML form (".contact"): properties addressed by paths such as
// "PhoneNumberCollection/PhoneNumber[1]/Number", label collections on array nodes, a contact ID,
// and atomic writes back to its file. Element prefixes are ignored when reading, so files with
// another prefix or a default namespace read the same.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class ContactDocument {
public:
    // Property values and label lists are read into buffers of this many UTF-16 units (with the
    // terminating NUL); longer ones count as absent.
    static constexpr size_t kValueBufferUnits = 260;
    // Larger files are not contacts anybody wrote by hand or with a contacts program.
    static constexpr uintmax_t kMaxFileBytes = 8u << 20;

    // A new, empty contact with a fresh contact ID and no file yet.
    static std::unique_ptr<ContactDocument> CreateNew();
    // The contact in that file, or nothing when it cannot be read or is not a contact.
    static std::unique_ptr<ContactDocument> LoadFile(const std::filesystem::path& file);
    // The contact in that text, or nothing when it is not a contact. `file` becomes its path.
    static std::unique_ptr<ContactDocument> Parse(std::string_view xml, std::filesystem::path file);

    std::optional<std::string> GetString(std::string_view path) const;
    // The labels of an array node in file order; nothing when the node is missing.
    std::optional<std::vector<std::string>> GetLabels(std::string_view nodePath) const;

    // Every part of the path but the last must exist; the last is created when missing.
    bool SetString(std::string_view path, std::string_view value);
    // Stores the labels each before the previous one, as the platform does.
    bool SetLabels(std::string_view nodePath, const std::vector<std::string>& labels);
    // A new element of the collection (created when missing): first, or last with `append`.
    bool CreateArrayNode(std::string_view arrayPath, bool append);
    bool DeleteProperty(std::string_view path);

    // "/GUID:"<guid>" PATH:"<file>"", the key for ContactFolder::Load.
    std::string ContactId() const;
    std::string Guid() const;
    const std::filesystem::path& FilePath() const { return file_; }

    // Writes the changes to the contact's own file (nothing to do when unchanged).
    bool Commit();
    // Writes the whole contact to `file` (replacing it) and makes that its file.
    bool SaveAs(const std::filesystem::path& file);

    std::string ToXml() const;

private:
    ContactDocument() = default;
    pugi::xml_node Resolve(std::string_view path) const;
    pugi::xml_node ResolveParentAndLeaf(std::string_view path, std::string& leafName) const;
    std::string QualifiedName(std::string_view localName) const;
    pugi::xml_node Root() const;

    pugi::xml_document doc_;
    std::string prefix_;  // "c:" or "" for a default namespace
    std::filesystem::path file_;
    bool dirty_ = false;
};

// Number of UTF-16 units of a UTF-8 text.
size_t Utf16Length(std::string_view utf8);
// Writes `bytes` to `file` through a temporary file in the same folder and a rename, so readers
// see either the old or the new content. The file's permissions are kept (0600 for a new one).
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

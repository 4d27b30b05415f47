/*
 * Turns a root folder into a sorted list of contact files and resolves contact IDs to loaded
 * documents. Load splits an ID into GUID and path and tries the path first, since that parses a
 * single file; the walk through ContactFiles follows only when the path does not lead to the right
 * contact. SafeFileName and FilePathFor work on text alone, so a caller has to check whether the
 * resulting file already exists.
 */
#include "contacts/contact_folder.h"

#include <cstdlib>
#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Entries directly in the root have depth 0, so a file four folders down (depth 4) is still
// listed, but a folder at that depth is not entered.
constexpr int kMaxFolderDepth = 4;
constexpr size_t kMaxFileNameBytes = 200;

struct ParsedId {
    std::string guid;
    std::string path;
};

// "/GUID:"<guid>" PATH:"<path>"" (either part may be missing). The GUID is read from the file and
// may hold quotes, even `" PATH:"`, of its own; file names holding that are refused when written, so
// the path starts after the last one.
ParsedId ParseContactId(std::string_view id) {
    constexpr std::string_view kGuid = "/GUID:\"", kPath = "PATH:\"", kBetween = "\" PATH:\"";
    ParsedId parsed;
    std::string_view rest = id;
    if (rest.starts_with(kGuid)) {
        const size_t end = rest.rfind(kBetween);
        // For `/GUID:"a" PATH:"/x"` the match is at 8, giving the one-character GUID at 7. A match
        // at 6 would share the GUID's opening quote and make the length below wrap around, so it
        // counts as no path.
        if (end == std::string_view::npos || end < kGuid.size()) {
            if (rest.size() > kGuid.size() && rest.back() == '"')
                parsed.guid = rest.substr(kGuid.size(), rest.size() - kGuid.size() - 1);
            return parsed;
        }
        parsed.guid = rest.substr(kGuid.size(), end - kGuid.size());
        rest.remove_prefix(end + 2);
    }
    if (rest.starts_with(kPath) && rest.size() > kPath.size() && rest.back() == '"')
        parsed.path = rest.substr(kPath.size(), rest.size() - kPath.size() - 1);
    return parsed;
}

// Compares normalized text, so `root/../x` gives a relative path starting with `..` and is
// refused. An empty result means the two have no common base.
bool IsInside(const fs::path& file, const fs::path& root) {
    fs::path relative = file.lexically_normal().lexically_relative(root.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

ContactFolder::ContactFolder(fs::path root) : root_(std::move(root)) {}

fs::path ContactFolder::UserFolder() {
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / "Contacts";
}

bool ContactFolder::EnsureExists() const {
    std::error_code ec;
    if (fs::is_directory(root_, ec)) return true;
    if (!fs::create_directories(root_, ec)) return false;
    fs::permissions(root_, fs::perms::owner_all, ec);
    return true;
}

std::vector<fs::path> ContactFolder::ContactFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        if (name.starts_with(".")) {  // our own temporary files and hidden folders
            if (entry.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (entry.path().extension() == ".contact" && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting fixes the listing order and which file wins when two
    // share a GUID.
    std::sort(files.begin(), files.end());
    return files;
}

void ContactFolder::ForEach(const std::function<void(ContactDocument&)>& visit) const {
    for (const fs::path& file : ContactFiles())
        if (std::unique_ptr<ContactDocument> doc = ContactDocument::LoadFile(file)) visit(*doc);
}

std::unique_ptr<ContactDocument> ContactFolder::Load(std::string_view contactId) const {
    ParsedId id = ParseContactId(contactId);
    if (!id.path.empty() && IsInside(id.path, root_) && fs::path(id.path).extension() == ".contact") {
        std::unique_ptr<ContactDocument> doc = ContactDocument::LoadFile(id.path);
        // Another contact may now have this file name, so a GUID in the ID must match; without one
        // the path alone decides.
        if (doc && (id.guid.empty() || doc->Guid() == id.guid)) return doc;
    }
    if (id.guid.empty()) return nullptr;
    for (const fs::path& file : ContactFiles()) {
        std::unique_ptr<ContactDocument> doc = ContactDocument::LoadFile(file);
        if (doc && doc->Guid() == id.guid) return doc;
    }
    return nullptr;
}

std::string ContactFolder::SafeFileName(std::string_view displayName) {
    std::string name;
    for (unsigned char c : displayName) {
        bool refused = c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos;
        name += refused ? '_' : char(c);
    }
    if (name.size() > kMaxFileNameBytes) {
        // A 3-byte character at bytes 199 to 201 makes cut step from 200 back to 199, its lead
        // byte, and is dropped whole.
        size_t cut = kMaxFileNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        name.resize(cut);
    }
    if (!name.empty() && name.front() == '.') name.front() = '_';
    if (name.empty()) name = "Contact";
    return name;
}

fs::path ContactFolder::FilePathFor(std::string_view displayName) const {
    return root_ / (SafeFileName(displayName) + ".contact");
}

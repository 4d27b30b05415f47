/*
 * Reads, edits and saves a contact as a pugixml tree, addressing nodes by slash-separated paths.
 * LoadFile hands its bytes to Parse, which returns nothing unless the whole text parses and the
 * root is a contact. Getters find their node through Resolve, while SetString and CreateArrayNode
 * go through ResolveParentAndLeaf because their last part may not exist yet. Names are matched
 * without prefix, but new elements get the root's prefix_. Each edit sets dirty_, which Commit
 * checks before it writes and clears after a successful write.
 */
#include "contacts/contact_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <random>

namespace {

constexpr const char* kContactNamespace = "http://schemas.microsoft.com/Contact";
constexpr const char* kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kCollectionSuffix = "Collection";
// This default set also leaves out comments, processing instructions and whitespace-only text, so
// they reach neither the tree nor a later save.
constexpr unsigned kParseOptions = pugi::parse_default;  // no DOCTYPE node, entities never expanded

// "c:Label" gives "Label", and a name without a colon comes back whole. The view points into the
// argument's own text.
std::string_view LocalName(const char* qualified) {
    std::string_view name(qualified);
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsNil(pugi::xml_node node) {
    for (pugi::xml_attribute a : node.attributes())
        if (LocalName(a.name()) == "nil" && std::string_view(a.value()) == "true") return true;
    return false;
}

void ClearNil(pugi::xml_node node) {
    for (pugi::xml_attribute a = node.first_attribute(); a;) {
        // Fetched before the removal, because a removed attribute can no longer lead to its
        // neighbour.
        pugi::xml_attribute next = a.next_attribute();
        if (LocalName(a.name()) == "nil") node.remove_attribute(a);
        a = next;
    }
}

// The n-th (1-based) element child with that local name.
pugi::xml_node NthChild(pugi::xml_node parent, std::string_view localName, size_t n) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || LocalName(child.name()) != localName) continue;
        if (--n == 0) return child;
    }
    return {};
}

// One path part, such as PhoneNumber[2]. The name points into the path text, and without brackets
// index stays 1, so a plain name means the first match.
struct Segment {
    std::string_view name;
    size_t index = 1;
    bool indexed = false;
    bool valid = true;
};

Segment ParseSegment(std::string_view text) {
    Segment s;
    size_t open = text.find('[');
    if (open == std::string_view::npos) {
        s.name = text;
        s.valid = !text.empty();
        return s;
    }
    s.name = text.substr(0, open);
    s.indexed = true;
    std::string_view digits = text.substr(open + 1);
    if (digits.empty() || digits.back() != ']') {
        s.valid = false;
        return s;
    }
    digits.remove_suffix(1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), s.index);
    // The whole bracket content must be a number from 1 up: PhoneNumber[2] gives 2, while [0],
    // [2a], [] and a number too big for size_t make the part invalid.
    s.valid = ec == std::errc() && end == digits.data() + digits.size() && s.index >= 1 && !s.name.empty();
    return s;
}

template <typename Visit>
bool ForEachSegment(std::string_view path, Visit visit) {
    // An empty path visits nothing and succeeds, so Resolve returns the root for it. In "a//b" the
    // middle part is empty and therefore invalid.
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        bool last = slash == std::string_view::npos;
        if (!visit(ParseSegment(part), last)) return false;
        if (last) break;
        path.remove_prefix(slash + 1);
    }
    return true;
}

std::string NewGuid() {
    std::random_device device;
    std::mt19937_64 generator((uint64_t(device()) << 32) ^ device());
    uint64_t high = generator(), low = generator();
    // The version digit opens the third group of the text. The variant sets the top two bits of
    // low to 10, so the fourth group starts with 8, 9, a or b.
    high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;    // RFC 4122 variant
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(high >> 32),
                  unsigned((high >> 16) & 0xFFFF), unsigned(high & 0xFFFF), unsigned(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

// Deeper documents are written without indentation, which would grow with the square of the depth.
constexpr int kMaxIndentedDepth = 64;

// Walks the tree with a loop instead of recursion, so a very deep document cannot exhaust the
// stack. The root element is depth 0 and text counts as a level: a root holding one element with
// text gives 2.
int Depth(const pugi::xml_document& doc) {
    int depth = 0, deepest = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        // Climbs until an ancestor has a next sibling. Past the document node the handle becomes
        // null, which ends the walk.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node) node = node.next_sibling();
    }
    return deepest;
}

// pugixml delivers its output in chunks, so each call appends.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

// Expects valid UTF-8: a three-byte euro sign counts 1 unit, a four-byte emoji 2.
size_t Utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++units;  // every code point starts one unit
        if (c >= 0xF0) ++units;           // and needs a surrogate pair beyond the BMP
    }
    return units;
}

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    // Creates the file and replaces the X's in pattern with its real name, which the rename and
    // unlink below use.
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    struct stat old {};
    fchmod(fd, stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600);
    bool ok = true;
    // write may take only part of the bytes, so the loop goes on from done. An interrupted call is
    // retried; other errors, or a result of 0, end the loop as a failure.
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += size_t(n);
        else ok = n < 0 && errno == EINTR;
    }
    // The data is flushed before the rename, so a crash should not leave the real name on a file
    // whose content never reached the disk.
    ok = ok && fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even after an earlier
    // failure.
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(pattern.c_str(), file.c_str()) == 0) return true;
    // On failure only the temporary file is removed; the old file has not been touched.
    unlink(pattern.c_str());
    return false;
}

std::unique_ptr<ContactDocument> ContactDocument::CreateNew() {
    std::unique_ptr<ContactDocument> doc(new ContactDocument);
    doc->prefix_ = "c:";
    pugi::xml_node decl = doc->doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc->doc_.append_child("c:contact");
    root.append_attribute("c:Version") = "1";
    root.append_attribute("xmlns:c") = kContactNamespace;
    root.append_attribute("xmlns:xsi") = kInstanceNamespace;
    // Has to precede SetString, which creates only the last part of its path: ContactID[1] must
    // already be there to take a Value.
    doc->CreateArrayNode("ContactIDCollection", false);
    doc->SetString("ContactIDCollection/ContactID[1]/Value", NewGuid());
    doc->dirty_ = true;
    return doc;
}

std::unique_ptr<ContactDocument> ContactDocument::LoadFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    uintmax_t size = std::filesystem::file_size(file, ec);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > kMaxFileBytes) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), std::streamsize(size))) return nullptr;
    return Parse(bytes, file);
}

std::unique_ptr<ContactDocument> ContactDocument::Parse(std::string_view xml, std::filesystem::path file) {
    std::unique_ptr<ContactDocument> doc(new ContactDocument);
    // A truncated or malformed file is not read at all: saving a partial tree would lose the rest.
    if (!doc->doc_.load_buffer(xml.data(), xml.size(), kParseOptions)) return nullptr;
    pugi::xml_node root = doc->doc_.document_element();
    if (!root || LocalName(root.name()) != "contact") return nullptr;
    std::string_view rootName(root.name());
    // What stands before the local name: "c:contact" gives "c:", plain "contact" gives an empty
    // prefix.
    doc->prefix_ = std::string(rootName.substr(0, rootName.size() - LocalName(root.name()).size()));
    doc->file_ = std::move(file);
    return doc;
}

pugi::xml_node ContactDocument::Root() const { return doc_.document_element(); }

std::string ContactDocument::QualifiedName(std::string_view localName) const {
    return prefix_ + std::string(localName);
}

pugi::xml_node ContactDocument::Resolve(std::string_view path) const {
    pugi::xml_node node = Root();
    bool ok = ForEachSegment(path, [&](const Segment& s, bool) {
        // An invalid part or a missing child stops the walk, and the caller gets a null node.
        if (!s.valid) return false;
        node = NthChild(node, s.name, s.index);
        return bool(node);
    });
    return ok ? node : pugi::xml_node();
}

pugi::xml_node ContactDocument::ResolveParentAndLeaf(std::string_view path, std::string& leafName) const {
    size_t slash = path.rfind('/');
    std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    pugi::xml_node parent = slash == std::string_view::npos ? Root() : Resolve(path.substr(0, slash));
    Segment s = ParseSegment(leaf);
    // The leaf may be written plain or with [1] only, since callers look up or create the first
    // one. For "A/B[2]/C" the parent is the second B and leafName is "C".
    if (!parent || !s.valid || (s.indexed && s.index != 1)) return {};
    leafName = std::string(s.name);
    return parent;
}

std::optional<std::string> ContactDocument::GetString(std::string_view path) const {
    pugi::xml_node node = Resolve(path);
    // A node with element children is a container, not a value, and reads as absent. An existing
    // empty element gives an empty string instead.
    if (!node || IsNil(node) || node.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
        return std::nullopt;
    std::string value = node.child_value();
    // The terminating NUL needs a place too, so 259 units is the longest value returned.
    if (Utf16Length(value) >= kValueBufferUnits) return std::nullopt;
    return value;
}

std::optional<std::vector<std::string>> ContactDocument::GetLabels(std::string_view nodePath) const {
    pugi::xml_node node = Resolve(nodePath);
    if (!node) return std::nullopt;
    std::vector<std::string> labels;
    size_t units = 1;  // the list's final NUL
    // Without a LabelCollection the inner lookup is null and the loop does not run, giving an
    // empty list rather than nothing.
    for (pugi::xml_node label = NthChild(NthChild(node, "LabelCollection", 1), "Label", 1); label;
         label = label.next_sibling()) {
        if (label.type() != pugi::node_element || LocalName(label.name()) != "Label" || IsNil(label)) continue;
        labels.emplace_back(label.child_value());
        // Each label takes its own NUL: "Work" and "Voice" need 1 + 5 + 6 = 12 units. Going over
        // the limit drops the whole list, not just the last label.
        units += Utf16Length(labels.back()) + 1;
        if (units > kValueBufferUnits) return std::nullopt;
    }
    return labels;
}

bool ContactDocument::SetString(std::string_view path, std::string_view value) {
    std::string leafName;
    pugi::xml_node parent = ResolveParentAndLeaf(path, leafName);
    if (!parent) return false;
    pugi::xml_node leaf = NthChild(parent, leafName, 1);
    if (!leaf) leaf = parent.append_child(QualifiedName(leafName).c_str());
    while (leaf.first_child()) leaf.remove_child(leaf.first_child());
    // A node still marked nil would read as absent in GetString despite its new value.
    ClearNil(leaf);
    leaf.append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
    dirty_ = true;
    return true;
}

// Replaces the existing labels. Since each is put in front, storing A then B makes GetLabels
// return B, A; an empty list leaves an empty collection.
bool ContactDocument::SetLabels(std::string_view nodePath, const std::vector<std::string>& labels) {
    pugi::xml_node node = Resolve(nodePath);
    if (!node) return false;
    while (pugi::xml_node old = NthChild(node, "LabelCollection", 1)) node.remove_child(old);
    pugi::xml_node collection = node.append_child(QualifiedName("LabelCollection").c_str());
    for (const std::string& text : labels)
        collection.prepend_child(QualifiedName("Label").c_str()).text().set(text.c_str());
    dirty_ = true;
    return true;
}

bool ContactDocument::CreateArrayNode(std::string_view arrayPath, bool append) {
    std::string collectionName;
    pugi::xml_node parent = ResolveParentAndLeaf(arrayPath, collectionName);
    std::string_view name(collectionName);
    // The element name comes from the collection's: PhoneNumberCollection holds PhoneNumber. A
    // name without the suffix, or the suffix alone, is refused.
    if (!parent || name.size() <= kCollectionSuffix.size() || !name.ends_with(kCollectionSuffix)) return false;
    std::string elementName(name.substr(0, name.size() - kCollectionSuffix.size()));
    pugi::xml_node collection = NthChild(parent, name, 1);
    if (!collection) collection = parent.append_child(QualifiedName(name).c_str());
    ClearNil(collection);
    std::string qualified = QualifiedName(elementName);
    pugi::xml_node first = NthChild(collection, elementName, 1);
    // Inserting in front shifts the positions: the old PhoneNumber[1] is then reached as
    // PhoneNumber[2]. With append the existing indexes stay valid.
    pugi::xml_node element = append || !first ? collection.append_child(qualified.c_str())
                                              : collection.insert_child_before(qualified.c_str(), first);
    element.append_attribute(QualifiedName("ElementID").c_str()) = NewGuid().c_str();
    dirty_ = true;
    return true;
}

// Removes the element with all it contains, so later siblings move up: after deleting [1], the old
// [2] answers to [1]. Delete several from the highest index down.
bool ContactDocument::DeleteProperty(std::string_view path) {
    pugi::xml_node node = Resolve(path);
    if (!node) return false;
    node.parent().remove_child(node);
    dirty_ = true;
    return true;
}

std::string ContactDocument::Guid() const {
    return GetString("ContactIDCollection/ContactID[1]/Value").value_or("");
}

std::string ContactDocument::ContactId() const {
    std::string id;
    // A contact without an ID gets a key with the PATH part only.
    if (std::string guid = Guid(); !guid.empty()) id = "/GUID:\"" + guid + "\" ";
    return id + "PATH:\"" + file_.string() + "\"";
}

std::string ContactDocument::ToXml() const {
    StringWriter writer;
    // Both forms hold the same elements and values; beyond 64 levels only the line breaks and tabs
    // are left out.
    unsigned format = Depth(doc_) <= kMaxIndentedDepth ? pugi::format_default : pugi::format_raw;
    doc_.save(writer, "\t", format, pugi::encoding_utf8);
    return writer.out;
}

bool ContactDocument::Commit() {
    if (!dirty_) return true;
    // A contact from CreateNew has no file until SaveAs gives it one, so Commit fails for it.
    // After any failure dirty_ stays set and a later Commit tries again.
    if (file_.empty() || !WriteFileAtomically(file_, ToXml())) return false;
    dirty_ = false;
    return true;
}

// Writes even when nothing has changed. The path and dirty_ change only after success, so a failed
// save leaves the contact tied to its previous file.
bool ContactDocument::SaveAs(const std::filesystem::path& file) {
    if (!WriteFileAtomically(file, ToXml())) return false;
    file_ = file;
    dirty_ = false;
    return true;
}

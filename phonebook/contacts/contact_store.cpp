/*
 * Moves contacts between files and the tree. ReadEntries parses the folder into entries,
 * ListEntries hands them to the tree through InsertEntry, and the edit, create and delete commands
 * deal with the file before they change the tree's items. current_ points to an entry owned by a
 * tree item, so it has to be cleared before that entry is destroyed and set again with
 * SelectCurrent after the selection moves. Loading adds to what the tree holds; ClearEntries comes
 * first when the contacts are to be replaced.
 */
#include "contacts/contact_store.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "resources/strings.h"

namespace {

constexpr const char* kGivenName = "NameCollection/Name[1]/GivenName";
constexpr const char* kFamilyName = "NameCollection/Name[1]/FamilyName";
constexpr const char* kFormattedName = "NameCollection/Name[1]/FormattedName";
constexpr const char* kPositionCollection = "PositionCollection";
constexpr const char* kPosition = "PositionCollection/Position[1]";
constexpr const char* kCompanyPath = "PositionCollection/Position[1]/Company";
constexpr const char* kPhoneNumbers = "PhoneNumberCollection";
constexpr const char* kFirstPhoneNumber = "PhoneNumberCollection/PhoneNumber[1]";
constexpr uint32_t kNoneGroupString = 131;
// Far beyond any real contact; bounds the work a hostile file can cause.
constexpr int kMaxNumberNodes = 1000;
// Reading the folder: one thread per this many files, at most kMaxReadThreads.
constexpr size_t kFilesPerReadThread = 500;
constexpr size_t kMaxReadThreads = 4;

// The three kinds of number node the phone book knows, in the order new nodes are written.
struct NumberSlot {
    std::vector<std::string> labels;  // as written
    size_t first;                     // index of "/Number" in ContactDetails
    size_t second;                    // index of "/Alternate"
};

// The index is the value ClassifyNode returns and the position in UpdateContact's seen array, so
// the order must change in all three together.
const NumberSlot kSlots[3] = {
    {{"Business", "Voice"}, kBusiness, kBusiness2},
    {{"Personal", "Voice"}, kHome, kHome2},
    {{"Cellular"}, kMobile, kOther},
};

bool SameLabel(const std::string& a, const char* b) { return ContactTree::CompareNoCase(a, b) == 0; }

// The slot a node's labels (in the platform's order) select, or -1 for a node left alone.
int ClassifyNode(const std::vector<std::string>& labels) {
    // One label is enough for a mobile number, whereas the other kinds need "Voice" first and
    // their own label second: {"Voice", "Personal"} gives 1, {"Voice"} alone gives -1.
    if (!labels.empty() && SameLabel(labels[0], "Cellular")) return 2;
    if (labels.size() >= 2 && SameLabel(labels[0], "Voice")) {
        if (SameLabel(labels[1], "Business")) return 0;
        if (SameLabel(labels[1], "Personal")) return 1;
    }
    return -1;
}

std::string NumberNodePath(int n) { return std::string(kPhoneNumbers) + "/PhoneNumber[" + std::to_string(n) + "]"; }

// Visits the number nodes in order up to the first whose labels or "/Number" cannot be read.
template <typename Visit>
void ScanNumberNodes(const ContactDocument& doc, Visit visit) {
    for (int n = 1; n <= kMaxNumberNodes; ++n) {
        std::string node = NumberNodePath(n);
        std::optional<std::vector<std::string>> labels = doc.GetLabels(node);
        if (!labels) return;
        std::optional<std::string> number = doc.GetString(node + "/Number");
        if (!number) return;
        if (int slot = ClassifyNode(*labels); slot >= 0) visit(kSlots[slot], node, *number);
    }
}

void SetOrDelete(ContactDocument& doc, const std::string& path, const std::string& value) {
    if (value.empty()) doc.DeleteProperty(path);
    else doc.SetString(path, value);
}

bool WriteNumberNode(ContactDocument& doc, const std::vector<std::string>& labels, const std::string& number,
                     const std::string& alternate) {
    if (number.empty() && alternate.empty()) return false;
    if (!doc.CreateArrayNode(kPhoneNumbers, false)) return false;
    // The node just created is addressed as the first one, so it must be filled before another is
    // created.
    std::string node = kFirstPhoneNumber;
    if (!number.empty()) doc.SetString(node + "/Number", number);
    if (!alternate.empty()) doc.SetString(node + "/Alternate", alternate);
    doc.SetLabels(node, labels);
    return true;
}

std::string Trim(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Names and company come from the entry and just the numbers from the file, so the entry must be
// up to date. A kind the file lacks leaves its two fields as the caller passed them, and of two
// nodes of one kind the later number wins.
void FillDetails(const ContactDocument& doc, const ContactEntry& entry, ContactDetails& details) {
    details[kFirstName] = entry.firstName;
    details[kLastName] = entry.lastName;
    details[kDisplayName] = entry.displayName;
    details[kCompany] = entry.company;
    ScanNumberNodes(doc, [&](const NumberSlot& slot, const std::string& node, const std::string& number) {
        details[slot.first] = number;
        if (std::optional<std::string> alternate = doc.GetString(node + "/Alternate")) details[slot.second] = *alternate;
    });
}

}  // namespace

ContactStore::ContactStore(ContactFolder folder, bool lastNameFirst)
    : folder_(std::move(folder)), lastNameFirst_(lastNameFirst) {}

// "Ann" and "Lee" give "Lee, Ann" or "Ann Lee". With one part missing the separator is dropped,
// and with both missing the result is empty.
std::string ContactStore::BuildDisplayName(const std::string& firstName, const std::string& lastName,
                                           bool lastNameFirst) {
    const std::string& a = lastNameFirst ? lastName : firstName;
    const std::string& b = lastNameFirst ? firstName : lastName;
    const char* separator = lastNameFirst ? ", " : " ";
    return !a.empty() && !b.empty() ? a + separator + b : a + b;
}

std::string ContactStore::BuildDisplayName(const std::string& firstName, const std::string& lastName) const {
    return BuildDisplayName(firstName, lastName, lastNameFirst_);
}

std::vector<ContactEntry> ContactStore::ReadEntries(const ContactFolder& folder, bool lastNameFirst) {
    const std::vector<std::filesystem::path> files = folder.ContactFiles();
    // One slot per file lets the threads write without a lock, since no two touch the same
    // element, and keeps the results in file order whichever thread finishes first.
    std::vector<std::optional<ContactEntry>> read(files.size());
    auto readRange = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            std::unique_ptr<ContactDocument> doc = ContactDocument::LoadFile(files[i]);
            if (!doc) continue;
            ContactEntry entry;
            entry.firstName = doc->GetString(kGivenName).value_or("");
            entry.lastName = doc->GetString(kFamilyName).value_or("");
            // The name parts win over the stored formatted name so that the list follows the
            // chosen name order. A contact with neither is left out below.
            if (!entry.firstName.empty() || !entry.lastName.empty())
                entry.displayName = BuildDisplayName(entry.firstName, entry.lastName, lastNameFirst);
            else
                entry.displayName = doc->GetString(kFormattedName).value_or("");
            if (entry.displayName.empty()) continue;
            entry.company = doc->GetString(kCompanyPath).value_or("");
            entry.contactId = doc->ContactId();
            read[i] = std::move(entry);
        }
    };
    // Parsing the files is most of the time a large folder takes: a few threads share it.
    const size_t threads = std::clamp<size_t>(
        std::min<size_t>(std::thread::hardware_concurrency(), files.size() / kFilesPerReadThread), 1, kMaxReadThreads);
    std::vector<std::thread> workers;
    // Rounded up so that no file is left over: 1501 files on 3 threads make a share of 501, with
    // ranges starting at 0, 501 and 1002. The min calls cut the last range to 499 files.
    const size_t share = (files.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(readRange, std::min(files.size(), t * share), std::min(files.size(), (t + 1) * share));
    readRange(0, std::min(files.size(), share));
    for (std::thread& worker : workers) worker.join();

    std::vector<ContactEntry> entries;
    entries.reserve(files.size());
    for (std::optional<ContactEntry>& entry : read)
        if (entry) entries.push_back(std::move(*entry));
    return entries;
}

// The entries must have been read with the same lastNameFirst, as their display names are already
// built. The Batch lasts until return, so the sorts requested by InsertEntry wait until all
// entries are in.
void ContactStore::ListEntries(ContactTree& tree, bool lastNameFirst, bool byCompany,
                               std::vector<ContactEntry> entries) {
    lastNameFirst_ = lastNameFirst;
    ContactTree::Batch batch(tree);
    for (ContactEntry& entry : entries) InsertEntry(tree, byCompany, std::make_unique<ContactEntry>(std::move(entry)));
    if (byCompany) tree.SortChildren(nullptr);
}

void ContactStore::LoadContacts(ContactTree& tree, bool lastNameFirst, bool byCompany) {
    ListEntries(tree, lastNameFirst, byCompany, ReadEntries(folder_, lastNameFirst));
}

ContactTree::Item ContactStore::InsertEntry(ContactTree& tree, bool byCompany, std::unique_ptr<ContactEntry> entry) {
    ContactTree::Item parent = nullptr;
    if (byCompany) {
        // Companies differing in letter case or outer blanks share a group, which keeps the
        // spelling of the contact that created it.
        std::string group = Trim(entry->company.empty() ? pbook::LoadString(kNoneGroupString) : entry->company);
        for (const auto& item : tree.RootItems()) {
            if (item->text.size() == group.size() && ContactTree::CompareNoCase(item->text, group) == 0) {
                parent = item.get();
                break;
            }
        }
        if (!parent) {
            parent = tree.Insert(nullptr, group, nullptr);
            tree.SortChildren(nullptr);
        }
    }
    // Copied first because the entry is moved away in the same call.
    std::string text = entry->displayName;
    ContactTree::Item item = tree.Insert(parent, std::move(text), std::move(entry));
    tree.SortChildren(parent);
    return item;
}

void ContactStore::ClearEntries(ContactTree& tree) {
    // Dropped first, since Clear destroys the entry it points to.
    current_ = nullptr;
    tree.Clear();
}

// A company group has no entry, so selecting one leaves current_ null and the calls that need a
// contact return false.
bool ContactStore::SelectCurrent(const ContactTree& tree) {
    ContactTree::Item item = tree.Selected();
    current_ = item && item->entry ? item->entry.get() : nullptr;
    return current_ != nullptr;
}

bool ContactStore::ReadDetails(ContactDetails& details) const {
    return current_ && ReadDetailsOf(*current_, details);
}

bool ContactStore::ReadDetailsOf(const ContactEntry& entry, ContactDetails& details) const {
    std::unique_ptr<ContactDocument> doc = folder_.Load(entry.contactId);
    if (!doc) return false;
    FillDetails(*doc, entry, details);
    return true;
}

bool ContactStore::UpdateContact(const ContactDetails& details) {
    if (!current_) return false;
    std::unique_ptr<ContactDocument> doc = folder_.Load(current_->contactId);
    if (!doc) return false;
    SetOrDelete(*doc, kFormattedName, details[kDisplayName]);
    SetOrDelete(*doc, kGivenName, details[kFirstName]);
    SetOrDelete(*doc, kFamilyName, details[kLastName]);
    // Created when the contact had no company so far; otherwise the existing value is overwritten
    // in place and its labels stay.
    if (!details[kCompany].empty() && !doc->GetString(kCompanyPath)) {
        doc->CreateArrayNode(kPositionCollection, false);
        doc->SetLabels(kPosition, {"Business"});
    }
    SetOrDelete(*doc, kCompanyPath, details[kCompany]);

    bool seen[3] = {};
    ScanNumberNodes(*doc, [&](const NumberSlot& slot, const std::string& node, const std::string&) {
        // This works because the scan passes references to the kSlots elements themselves; a copy
        // would have an address outside the array.
        seen[&slot - kSlots] = true;
        SetOrDelete(*doc, node + "/Number", details[slot.first]);
        SetOrDelete(*doc, node + "/Alternate", details[slot.second]);
    });
    // Missing kinds are added after the scan, as a node created during it could shift the
    // numbering the scan walks by. A kind already seen was updated above and would otherwise
    // appear twice.
    for (const NumberSlot& slot : kSlots)
        if (!seen[&slot - kSlots]) WriteNumberNode(*doc, slot.labels, details[slot.first], details[slot.second]);
    return doc->Commit();
}

bool ContactStore::DeleteContact() {
    if (!current_) return false;
    std::unique_ptr<ContactDocument> doc = folder_.Load(current_->contactId);
    if (!doc) return false;
    std::error_code ec;
    // The document's own path is used because the file may have been found by its GUID under a new
    // name. The tree and current_ are left to the caller.
    return std::filesystem::remove(doc->FilePath(), ec);
}

std::unique_ptr<ContactEntry> ContactStore::CreateContactFile(const ContactDetails& details, bool replaceExisting) {
    auto entry = std::make_unique<ContactEntry>();
    entry->firstName = details[kFirstName];
    entry->lastName = details[kLastName];
    entry->company = details[kCompany];
    entry->displayName = BuildDisplayName(details[kFirstName], details[kLastName]);
    std::filesystem::path file = folder_.FilePathFor(entry->displayName);
    std::error_code ec;
    if (!replaceExisting && std::filesystem::exists(file, ec)) return nullptr;
    if (!folder_.EnsureExists()) return nullptr;

    std::unique_ptr<ContactDocument> doc = ContactDocument::CreateNew();
    doc->CreateArrayNode("NameCollection", false);
    doc->SetString(kFormattedName, entry->displayName);
    doc->SetString(kGivenName, details[kFirstName]);
    doc->SetString(kFamilyName, details[kLastName]);
    if (!details[kCompany].empty()) {
        doc->CreateArrayNode(kPositionCollection, false);
        doc->SetString(kCompanyPath, details[kCompany]);
        doc->SetLabels(kPosition, {"Business"});
    }
    for (const NumberSlot& slot : kSlots) WriteNumberNode(*doc, slot.labels, details[slot.first], details[slot.second]);
    if (!doc->SaveAs(file)) return nullptr;
    entry->contactId = doc->ContactId();
    return entry;
}

bool ContactStore::NewContact(ContactTree& tree, bool byCompany, uint32_t colour, ContactPrompts& prompts) {
    ContactDetails details;
    if (!prompts.RunContactDialog(details, true, colour)) return false;
    // Must build the path as CreateContactFile does, or the question would concern another file
    // than the one replaced. That is also why true can be passed below.
    std::filesystem::path file = folder_.FilePathFor(BuildDisplayName(details[kFirstName], details[kLastName]));
    std::error_code ec;
    // The new file replaces the old one in a single rename, so a failed write loses neither.
    if (std::filesystem::exists(file, ec) && !prompts.ConfirmReplace()) return false;
    std::unique_ptr<ContactEntry> entry = CreateContactFile(details, true);
    if (!entry) return false;
    ContactTree::Item item = InsertEntry(tree, byCompany, std::move(entry));
    if (byCompany) tree.SortChildren(nullptr);
    tree.Select(item);
    SelectCurrent(tree);
    return true;
}

// Cancelling counts as success and returns true; false means that the contact could not be read,
// written or matched to the selection, and the tree may need a reload.
bool ContactStore::EditContact(ContactTree& tree, bool byCompany, uint32_t colour, ContactPrompts& prompts) {
    ContactDetails details;
    if (!ReadDetails(details)) return false;
    std::string oldCompany = details[kCompany];
    if (!prompts.RunContactDialog(details, false, colour)) return true;
    // The entry is updated before the file because ReadDetails takes the names and company from
    // it; with the old values there, the second read would bring them back into details.
    current_->firstName = details[kFirstName];
    current_->lastName = details[kLastName];
    current_->displayName = details[kDisplayName];
    current_->company = details[kCompany];
    if (!UpdateContact(details) || !ReadDetails(details)) return false;

    ContactTree::Item item = tree.Selected();
    if (!item || item->entry.get() != current_) return false;
    std::string displayName = BuildDisplayName(details[kFirstName], details[kLastName]);
    current_->displayName = displayName;
    current_->firstName = details[kFirstName];
    current_->lastName = details[kLastName];
    current_->company = details[kCompany];
    tree.SetText(item, displayName);
    if (byCompany && details[kCompany] != oldCompany) {
        // Taking the entry out keeps it alive while its item is deleted, so current_ stays valid.
        // The old group goes as well when this was its last contact, and it goes before
        // InsertEntry so that it cannot be chosen again.
        std::unique_ptr<ContactEntry> entry = tree.TakeEntry(item);
        ContactTree::Item doomed = item;
        if (!tree.PrevSibling(item) && !tree.NextSibling(item) && tree.Parent(item)) doomed = tree.Parent(item);
        tree.Delete(doomed);
        item = InsertEntry(tree, byCompany, std::move(entry));
    }
    tree.Select(item);
    SelectCurrent(tree);
    return true;
}

void ContactStore::ReloadTree(ContactTree& tree, bool lastNameFirst, bool byCompany) {
    ClearEntries(tree);
    LoadContacts(tree, lastNameFirst, byCompany);
    tree.Select(tree.FirstRoot());
    SelectCurrent(tree);
}

void ContactStore::DeleteSelectedItem(ContactTree& tree, bool byCompany) {
    ContactTree::Item item = tree.Selected();
    if (!item || !item->entry) return;
    current_ = item->entry.get();
    // A file that could not be removed stays listed: it would come back at the next start.
    if (!DeleteContact() && folder_.Load(current_->contactId)) return;
    current_ = nullptr;
    tree.TakeEntry(item);
    // The neighbour is looked up while the item still exists. If the contact was the last of its
    // group, the group is deleted in its place and the group before it is the candidate; without
    // one, the first root left after the deletion is selected.
    ContactTree::Item neighbour = tree.PrevSibling(item);
    if (!neighbour) neighbour = tree.NextSibling(item);
    if (byCompany && !neighbour && tree.Parent(item)) {
        item = tree.Parent(item);
        neighbour = tree.PrevSibling(item);
    }
    tree.Delete(item);
    if (tree.empty()) return;
    tree.Select(neighbour ? neighbour : tree.FirstRoot());
    SelectCurrent(tree);
}

// The contact store over a private Contacts folder: listing, grouping, number slots, writing.
#include <gtest/gtest.h>

#include <map>

#include "contacts/contact_store.h"
#include "contact_files.h"
#include "support/private_home.h"

namespace fs = std::filesystem;

namespace {

// Plays the user's part in the store's dialogs. The answer replaces whatever details the store had
// filled in, and the count of replace questions lets a test prove that one was asked or not.
class ScriptedPrompts : public ContactPrompts {
public:
    ContactDetails answer{};
    bool ok = true;
    bool replace = false;
    int replaceQuestions = 0;
    // With ok unset the details stay untouched and false is returned, as for a cancelled dialog.
    bool RunContactDialog(ContactDetails& details, bool, uint32_t) override {
        if (ok) details = answer;
        return ok;
    }
    bool ConfirmReplace() override {
        ++replaceQuestions;
        return replace;
    }
};

// Each test gets its own home, tree and store. Tests put files into the folder first and then
// load, because the tree shows only what the store has put there.
class ContactStoreTest : public ::testing::Test {
protected:
    fs::path Folder() const { return home.root() / "Contacts"; }
    fs::path Add(const std::string& file, const ContactSpec& spec) {
        fs::path path = Folder() / (file + ".contact");
        WriteText(path, ContactXml(spec));
        return path;
    }
    std::vector<std::string> RootTexts() const {
        std::vector<std::string> texts;
        for (const auto& item : tree.RootItems()) texts.push_back(item->text);
        return texts;
    }
    // Gives the children in tree order, so comparisons also check sorting. An unknown group gives
    // an empty list, the same as a group without children.
    std::vector<std::string> ChildTexts(const std::string& group) const {
        std::vector<std::string> texts;
        for (const auto& item : tree.RootItems())
            if (item->text == group)
                for (const auto& child : item->children) texts.push_back(child->text);
        return texts;
    }
    // Looks at a root item before its children, so a group heading wins over a contact of the same
    // text further down. The pointer is borrowed from the tree and must not be kept across a
    // reload or a deletion.
    ContactTree::Item FindItem(const std::string& text) const {
        for (const auto& item : tree.RootItems()) {
            if (item->text == text) return item.get();
            for (const auto& child : item->children)
                if (child->text == text) return child.get();
        }
        return nullptr;
    }
    // Follows the path of a click: the tree selection moves, the store takes it over, and the
    // details are then read through the store. The checks are EXPECTs, so after a failure the
    // caller goes on with whatever details there are.
    ContactDetails Select(const std::string& text) {
        tree.Select(FindItem(text));
        EXPECT_TRUE(store.SelectCurrent(tree)) << text;
        ContactDetails details;
        EXPECT_TRUE(store.ReadDetails(details)) << text;
        return details;
    }

    // Members are initialised in declaration order, so the private home has to stand before the
    // store, whose initialiser asks for the user's folder.
    PrivateHome home;
    ContactTree tree;
    ContactStore store{ContactFolder(ContactFolder::UserFolder())};
    ScriptedPrompts prompts;
};

// The comma appears only when both names exist; a formatted name serves when neither does, and a
// company alone is not enough to be listed. The first flag puts the last name first, the second
// groups by company.
TEST_F(ContactStoreTest, ListsNamesInBothOrdersAndSkipsNameless) {
    Add("a", {.given = "John", .family = "Smith"});
    Add("b", {.family = "Jones"});
    Add("c", {.given = "Ann"});
    Add("d", {.formatted = "Front Desk"});
    Add("e", {.company = "Nameless Inc"});
    store.LoadContacts(tree, true, false);
    EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Ann", "Front Desk", "Jones", "Smith, John"}));
    store.ReloadTree(tree, false, false);
    // The change of name order also changes the sorting: "John Smith" now comes before "Jones",
    // since h sorts before n, while "Smith, John" stood last.
    EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Ann", "Front Desk", "John Smith", "Jones"}));
    // After a reload the first root item is selected and the store's current contact follows it,
    // without any call to SelectCurrent here.
    EXPECT_EQ(tree.Selected(), tree.FirstRoot());
    ASSERT_NE(store.current(), nullptr);
    EXPECT_EQ(store.current()->displayName, "Ann");
}

// "Acme " and "ACME" must share one group, and the headings appear without their outer blanks.
// Bob, who has no company, goes under "<None>".
TEST_F(ContactStoreTest, CompanyGroupsIgnoreCaseAndOuterBlanks) {
    Add("1", {.given = "Zed", .company = "Acme "});
    Add("2", {.given = "Amy", .company = "ACME"});
    Add("3", {.given = "Bob"});
    Add("4", {.given = "Cy", .company = "  Zeta Corp"});
    store.LoadContacts(tree, false, true);
    EXPECT_EQ(RootTexts(), (std::vector<std::string>{"<None>", "Acme", "Zeta Corp"}));
    EXPECT_EQ(ChildTexts("Acme"), (std::vector<std::string>{"Amy", "Zed"}));
    EXPECT_EQ(ChildTexts("<None>"), (std::vector<std::string>{"Bob"}));
    // A group heading carries no entry, which is what tells it from a contact.
    EXPECT_EQ(tree.RootItems()[0]->entry, nullptr);
}

// A node's labels choose a pair of slots, its Number filling the first and its Alternate the
// second. "Voice" with "Business" gives 111 to kBusiness and 112 to kBusiness2; "Cellular" gives
// 331 to kMobile and 332 to kOther. Case does not matter, and a label pair without a slot, such as
// "Voice" with "Other", is passed over without ending the reading.
TEST_F(ContactStoreTest, NumberSlotsFollowLabelsAndStopAtMissingNumber) {
    Add("a", {.given = "Biz",
              .numbers = {{{"Voice", "Business"}, "111", "112"},
                          {{"voice", "personal"}, "221", ""},
                          {{"Voice", "Other"}, "999", ""},
                          {{"Cellular", "Voice"}, "331", "332"}}});
    Add("b", {.given = "Order", .numbers = {{{"Business", "Voice"}, "111", ""}, {{"Personal", "Voice"}, "221", ""}}});
    Add("c", {.given = "Stop", .numbers = {{{"Cellular"}, "331", ""}, {{"Voice", "Personal"}, "-", "x"},
                                           {{"Voice", "Business"}, "111", ""}}});
    Add("d", {.given = "First", .numbers = {{{"Cellular"}, "-", "332"}, {{"Voice", "Business"}, "111", ""}}});
    Add("e", {.given = "Later", .numbers = {{{"Cellular"}, "1", "2"}, {{"Cellular"}, "3", ""}}});
    store.LoadContacts(tree, false, false);

    ContactDetails biz = Select("Biz");
    EXPECT_EQ(biz[kBusiness], "111");
    EXPECT_EQ(biz[kBusiness2], "112");
    EXPECT_EQ(biz[kHome], "221");
    EXPECT_EQ(biz[kMobile], "331");
    EXPECT_EQ(biz[kOther], "332");

    ContactDetails order = Select("Order");  // labels in writing order are not recognised on reading
    EXPECT_EQ(order[kBusiness], "");
    EXPECT_EQ(order[kHome], "");

    // Reading ends at the first node without a Number: the mobile before it is kept, while that
    // node's own Alternate "x" and the business number after it are not read.
    ContactDetails stop = Select("Stop");
    EXPECT_EQ(stop[kMobile], "331");
    EXPECT_EQ(stop[kHome2], "");
    EXPECT_EQ(stop[kBusiness], "");

    // Here the very first node lacks its Number, so even its Alternate "332" is lost and every
    // number slot stays empty.
    ContactDetails first = Select("First");
    for (size_t i = kBusiness; i <= kOther; ++i) EXPECT_EQ(first[i], "") << i;

    // Of two mobile nodes the later Number wins, 3 over 1, but the second has no Alternate and so
    // leaves the 2 from the first in place.
    ContactDetails later = Select("Later");
    EXPECT_EQ(later[kMobile], "3");
    EXPECT_EQ(later[kOther], "2");
}

// An edit works on the nodes already in the file rather than writing the collection anew. What the
// ten detail fields cannot express, here a fax number, must therefore come through unchanged.
TEST_F(ContactStoreTest, EditingKeepsNodesDeletesEmptiedNumbersAndAddsMissingKinds) {
    fs::path file = Add("a", {.given = "Ann", .family = "Lee",
                              .numbers = {{{"Voice", "Personal"}, "555", "556"}, {{"Voice", "Fax"}, "777", ""}}});
    store.LoadContacts(tree, false, false);
    ContactDetails details = Select("Ann Lee");
    details[kHome] = "";
    // kOther is stored as the Alternate of the mobile node. No such node exists yet, so one has to
    // be created although the mobile number itself is empty.
    details[kOther] = "0800";
    details[kDisplayName] = "Ann Lee";
    ASSERT_TRUE(store.UpdateContact(details));

    auto doc = ContactDocument::LoadFile(file);
    ASSERT_TRUE(doc);
    // The new mobile node is first; the home node moved to [2], kept without its "/Number".
    EXPECT_EQ(doc->GetLabels("PhoneNumberCollection/PhoneNumber[1]"), (std::vector<std::string>{"Cellular"}));
    EXPECT_FALSE(doc->GetString("PhoneNumberCollection/PhoneNumber[1]/Number"));
    EXPECT_EQ(doc->GetString("PhoneNumberCollection/PhoneNumber[1]/Alternate"), "0800");
    EXPECT_EQ(doc->GetLabels("PhoneNumberCollection/PhoneNumber[2]"), (std::vector<std::string>{"Voice", "Personal"}));
    EXPECT_FALSE(doc->GetString("PhoneNumberCollection/PhoneNumber[2]/Number"));
    EXPECT_EQ(doc->GetString("PhoneNumberCollection/PhoneNumber[2]/Alternate"), "556");
    EXPECT_EQ(doc->GetString("PhoneNumberCollection/PhoneNumber[3]/Number"), "777");
    // Three nodes in all: the empty business slots must not have created one.
    EXPECT_FALSE(doc->GetLabels("PhoneNumberCollection/PhoneNumber[4]"));
}

TEST_F(ContactStoreTest, NewContactPrependsNodesAndAsksBeforeReplacing) {
    // The answer is positional: first name, last name, display name, company, then the six numbers
    // from kBusiness to kOther. The "1", "2" and "3" are thus the business, home and mobile
    // numbers.
    prompts.answer = {"John", "Smith", "John Smith", "Acme", "1", "", "2", "", "3", ""};
    ASSERT_TRUE(store.NewContact(tree, true, 0, prompts));
    EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Acme"}));
    // Last name first is the form used for the tree text, the file name and the stored
    // FormattedName, whatever display name the dialog returned.
    EXPECT_EQ(tree.Selected()->text, "Smith, John");
    fs::path file = Folder() / "Smith, John.contact";
    auto doc = ContactDocument::LoadFile(file);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetString("NameCollection/Name[1]/FormattedName"), "Smith, John");
    EXPECT_EQ(doc->GetString("PositionCollection/Position[1]/Company"), "Acme");
    // Each new node goes in front of the earlier ones. Business, home and mobile are added in that
    // order, so they stand in the file as mobile, home, business.
    EXPECT_EQ(doc->GetLabels("PhoneNumberCollection/PhoneNumber[1]"), (std::vector<std::string>{"Cellular"}));
    EXPECT_EQ(doc->GetLabels("PhoneNumberCollection/PhoneNumber[2]"), (std::vector<std::string>{"Voice", "Personal"}));
    EXPECT_EQ(doc->GetLabels("PhoneNumberCollection/PhoneNumber[3]"), (std::vector<std::string>{"Voice", "Business"}));
    ContactDetails back;
    ASSERT_TRUE(store.ReadDetails(back));
    EXPECT_EQ(back[kBusiness], "1");
    EXPECT_EQ(back[kHome], "2");
    EXPECT_EQ(back[kMobile], "3");

    std::string before = ReadText(file);
    prompts.answer = {"John", "Smith", "John Smith", "", "9", "", "", "", "", ""};
    // The same name leads to the same file. A refused replacement must fail the call and leave
    // both the file and the tree as they were.
    EXPECT_FALSE(store.NewContact(tree, true, 0, prompts));
    // The count covers both calls, so it also shows that the first creation, which met no file,
    // asked nothing.
    EXPECT_EQ(prompts.replaceQuestions, 1);
    EXPECT_EQ(ReadText(file), before);
    EXPECT_EQ(tree.RootItems()[0]->children.size(), 1u);

    prompts.replace = true;
    // Company and numbers are empty this time, so anything of the kind found in the file
    // afterwards would be left over from the replaced contact.
    prompts.answer = {"John", "Smith", "John Smith", "", "", "", "", "", "", ""};
    ASSERT_TRUE(store.NewContact(tree, false, 0, prompts));
    doc = ContactDocument::LoadFile(file);
    EXPECT_FALSE(doc->GetString("PositionCollection/Position[1]/Company"));
    EXPECT_FALSE(doc->GetLabels("PhoneNumberCollection/PhoneNumber[1]"));
    // Without labels there is no Position node at all, not merely one lacking its Company.
    EXPECT_FALSE(doc->GetLabels("PositionCollection/Position[1]"));
}

// Amy was the only contact of "Acme", so moving her must also remove that heading. She is sorted
// in among the others of "Beta" and stays selected, and the current contact carries the new
// company.
TEST_F(ContactStoreTest, EditMovesContactToItsNewGroup) {
    Add("a", {.given = "Amy", .company = "Acme"});
    Add("b", {.given = "Bob", .company = "Beta"});
    Add("c", {.given = "Cat", .company = "Beta"});
    store.LoadContacts(tree, false, true);
    Select("Amy");
    prompts.answer = {"Amy", "", "Amy ", "Beta", "", "", "", "", "", ""};
    ASSERT_TRUE(store.EditContact(tree, true, 0, prompts));
    EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(ChildTexts("Beta"), (std::vector<std::string>{"Amy", "Bob", "Cat"}));
    EXPECT_EQ(tree.Selected()->text, "Amy");
    EXPECT_EQ(store.current()->company, "Beta");
}

// The selection after a deletion depends on the place of the vanished group. "Cern" was last, so
// the selection falls back to "Beta" before it; "Acme" is first, so it moves on to the one after
// it.
TEST_F(ContactStoreTest, DeletingTheLastContactOfAGroupRemovesTheGroup) {
    fs::path amy = Add("a", {.given = "Amy", .company = "Acme"});
    Add("b", {.given = "Bob", .company = "Beta"});
    Add("c", {.given = "Cat", .company = "Cern"});
    store.LoadContacts(tree, false, true);
    Select("Cat");
    store.DeleteSelectedItem(tree, true);
    EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Acme", "Beta"}));
    EXPECT_EQ(tree.Selected()->text, "Beta");
    // The selection now rests on a group heading, so there is no current contact, though the tree
    // has a selected item.
    EXPECT_EQ(store.current(), nullptr);
    Select("Amy");
    store.DeleteSelectedItem(tree, true);
    EXPECT_FALSE(fs::exists(amy));
    EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(tree.Selected()->text, "Beta");
}

// The tree still lists the contact after its file has gone. Reading and editing must both report
// this, and only the reload takes the stale item out.
TEST_F(ContactStoreTest, ContactRemovedBehindOurBackFailsTheEdit) {
    fs::path file = Add("a", {.given = "Gone"});
    store.LoadContacts(tree, false, false);
    Select("Gone");
    fs::remove(file);
    ContactDetails details;
    EXPECT_FALSE(store.ReadDetails(details));
    // The scripted dialog would answer with OK, so the failure comes from the missing file and not
    // from a cancelled edit.
    EXPECT_FALSE(store.EditContact(tree, false, 0, prompts));
    store.ReloadTree(tree, false, false);
    EXPECT_TRUE(tree.empty());
}

// The file's own name is 240 + 8 = 248 bytes long and fits the usual limit of 255, so the contact
// loads and only the write fails. The failure must be reported and the old contents must survive
// it.
TEST_F(ContactStoreTest, AnEditThatCannotBeWrittenFails) {
    // The temporary file beside a name this long would exceed the file system's name limit.
    fs::path file = Add(std::string(240, 'x'), {.given = "Long"});
    store.LoadContacts(tree, false, false);
    ContactDetails details = Select("Long");
    std::string before = ReadText(file);
    details[kFirstName] = "Changed";
    EXPECT_FALSE(store.UpdateContact(details));
    EXPECT_EQ(ReadText(file), before);
}

// The rename happens after loading, so the store still remembers the old path and must fall back
// on the contact's id.
TEST_F(ContactStoreTest, RenamedFileIsFoundByItsGuid) {
    WriteText(Folder() / "old.contact", ContactXml({.given = "Moved", .numbers = {{{"Cellular"}, "42", ""}}}, "1234-abcd"));
    store.LoadContacts(tree, false, false);
    fs::rename(Folder() / "old.contact", Folder() / "new.contact");
    EXPECT_EQ(Select("Moved")[kMobile], "42");
}

// The id holds quotes and text that looks like a path entry, and must still be taken as one id.
// The first selection comes while the file has its old name; the second comes after the rename,
// when the remembered path leads nowhere.
TEST_F(ContactStoreTest, AnIdWithQuotesOrAPathMarkerStillOpensItsContact) {
    WriteText(Folder() / "a.contact", ContactXml({.given = "Quoted", .numbers = {{{"Cellular"}, "7", ""}}},
                                                 "x\" y=\"1\" PATH:\"elsewhere.contact"));
    store.LoadContacts(tree, false, false);
    EXPECT_EQ(Select("Quoted")[kMobile], "7");
    fs::rename(Folder() / "a.contact", Folder() / "b.contact");
    EXPECT_EQ(Select("Quoted")[kMobile], "7");
}

TEST_F(ContactStoreTest, NamesThatAreNoFileNamesStayInsideTheFolder) {
    // Slashes and control characters become "_", and so does a leading dot; later dots stay.
    // "../../etc/passwd" thus loses its first dot and its three slashes, giving
    // "_._.._etc_passwd". The NUL case needs its explicit length, or the string would end after
    // "nul".
    const std::pair<std::string, std::string> cases[] = {
        {"a/b", "a_b"},
        {"..", "_."},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {".hidden", "_hidden"},
        {"tab\there", "tab_here"},
        {"", "Contact"},
        {"Zoë", "Zoë"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(ContactFolder::SafeFileName(name), expected) << name;
    std::string longName(300, 'x');
    // The two bytes take positions 199 and 200, and a name is cut after 200 bytes. Half a
    // character would remain, so the whole of it is dropped and 199 bytes are left.
    longName.replace(199, 2, "é");  // a two-byte character across the cut
    EXPECT_EQ(ContactFolder::SafeFileName(longName), std::string(199, 'x'));

    prompts.answer = {"../../../outside", "/etc", "", "", "", "", "", "", "", ""};
    ASSERT_TRUE(store.NewContact(tree, false, 0, prompts));
    std::vector<fs::path> files;
    // The walk covers the whole private home, not only the Contacts folder, so a file that had
    // strayed to another place in it would show up in the list.
    for (const auto& e : fs::recursive_directory_iterator(home.root()))
        if (e.is_regular_file()) files.push_back(e.path());
    EXPECT_EQ(files, std::vector<fs::path>{Folder() / "_etc, .._.._.._outside.contact"});
    // Only the file name is altered; the tree shows the name as it was entered.
    EXPECT_EQ(tree.Selected()->text, "/etc, ../../../outside");
}

// Broken, oversized and deeply nested files sit beside good ones in a single folder. None may stop
// the listing, and none may change on disk merely through being read.
TEST_F(ContactStoreTest, BadFilesAreSkippedOrReadInPartAndNeverRewritten) {
    fs::path fixtures = PHONEBOOK_FIXTURES;
    fs::create_directories(Folder());
    for (const auto& e : fs::directory_iterator(fixtures)) fs::copy_file(e.path(), Folder() / e.path().filename(),
                                                                         fs::copy_options::overwrite_existing);
    std::string deep = "<c:contact xmlns:c=\"http://schemas.microsoft.com/Contact\">";
    // Nesting this deep would exhaust the stack of a parser or a tree destructor that calls itself
    // once per level.
    for (int i = 0; i < 100000; ++i) deep += "<c:x>";
    deep += "<c:NameCollection>";  // left unclosed and nested: not a contact anybody can read
    WriteText(Folder() / "deep.contact", deep);
    // The name stands before the nested part and all elements are closed, so this contact has to
    // be listed in spite of its depth.
    std::string deepValid = "<c:contact xmlns:c=\"http://schemas.microsoft.com/Contact\"><c:NameCollection><c:Name>"
                            "<c:GivenName>Deep</c:GivenName></c:Name></c:NameCollection><c:Extended>";
    for (int i = 0; i < 50000; ++i) deepValid += "<c:x>";
    for (int i = 0; i < 50000; ++i) deepValid += "</c:x>";
    WriteText(Folder() / "deep_valid.contact", deepValid + "</c:Extended></c:contact>");
    // The given name is too long to be taken, so the contact is listed by its family name alone,
    // as "Huge".
    Add("huge", {.given = std::string(100000, 'G'), .family = "Huge", .company = std::string(260, 'C')});
    // 259 characters are the longest value that still fits, one fewer than the company above.
    Add("limit", {.given = std::string(259, 'L')});
    WriteText(Folder() / "empty.contact", "");
    WriteText(Folder() / "binary.contact", std::string("\0\xff\xfe<c:contact", 14));
    // A directory with the right extension must not be taken for a contact.
    fs::create_directory(Folder() / "folder.contact");

    // The snapshot is taken before loading and compared after several contacts have been selected,
    // but before the deliberate edit below.
    std::map<fs::path, std::string> before;
    for (const auto& e : fs::directory_iterator(Folder()))
        if (e.is_regular_file()) before[e.path()] = ReadText(e.path());

    store.LoadContacts(tree, false, false);
    std::vector<std::string> texts = RootTexts();
    // "&lol9;" is expected as literal text: the entity reference must not be expanded.
    EXPECT_EQ(texts, (std::vector<std::string>{"&lol9; Laughs", "Deep", "Huge", std::string(259, 'L'),
                                               "Maria Jimenez", "Plain Prefixless"}));
    ContactDetails maria = Select("Maria Jimenez");
    EXPECT_EQ(maria[kCompany], "Northwind Traders");
    EXPECT_EQ(maria[kMobile], "+34 91 555 0100");
    EXPECT_EQ(maria[kBusiness2], "+34 91 555 0198");
    EXPECT_EQ(Select("Huge")[kCompany], "") << "a 260-character value does not fit with its terminating NUL";
    Select("Deep");
    Select("&lol9; Laughs");

    for (const auto& [path, text] : before) EXPECT_EQ(ReadText(path), text) << path;

    ContactDetails deepDetails = Select("Deep");  // editing keeps the nested part
    deepDetails[kMobile] = "123";
    ASSERT_TRUE(store.UpdateContact(deepDetails));
    EXPECT_EQ(Select("Deep")[kMobile], "123");
    // The file may only grow: the new number adds a node, and losing the nested elements would
    // make it far smaller.
    EXPECT_GT(ReadText(Folder() / "deep_valid.contact").size(), before[Folder() / "deep_valid.contact"].size());
}

// A save by way of a temporary file could easily lose the old file's mode, so the test sets 0640,
// which a new file would not normally get, and expects it back.
TEST_F(ContactStoreTest, WritesLeaveNoTemporaryFilesAndKeepPermissions) {
    fs::path file = Add("a", {.given = "Perm"});
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    store.LoadContacts(tree, false, false);
    ContactDetails details = Select("Perm");
    details[kMobile] = "123";
    ASSERT_TRUE(store.UpdateContact(details));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // One entry in the folder means the contact alone, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

}  // namespace

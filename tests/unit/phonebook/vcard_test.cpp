// vCard reading and writing, and their way into and out of the Contacts folder.
#include <gtest/gtest.h>

#include "contact_files.h"
#include "contacts/vcard.h"
#include "contacts/vcard_transfer.h"
#include "support/private_home.h"

namespace fs = std::filesystem;

namespace {

TEST(VCard, ReadsNamesCompanyAndTypedNumbers) {
    // The cards mix CRLF and bare LF line ends, vCard 4.0 and 2.1 parameter styles, a grouped
    // property (item1.ORG), a folded line and trailing garbage.
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:4.0\r\n"
        "FN:Dr. John Q. Smith\r\n"
        "N:Smith;John;Quincy;Dr.;\r\n"
        "item1.ORG:Acme\\, Inc.;Sales\r\n"
        "TEL;TYPE=\"work,voice\";VALUE=uri:tel:+1-555-555-0100;ext=12\r\n"
        "TEL;TYPE=work:+1 555 555 0101\r\n"
        "TEL;TYPE=work:+1 555 555 0102\r\n"
        "TEL;TYPE=cell:+1 555 555 0103\r\n"
        "TEL;TYPE=fax:+1 555 555 0104\r\n"
        "TEL:+1 555 \r\n 555 0105\r\n"
        "NOTE:two\\nlines\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Z=C3=B6e =\nM=C3=BCller\n"
        "TEL;HOME;VOICE:0123 456\nTEL;CELL:0170 123\nEND:VCARD\n"
        "BEGIN:VCARD\nORG:Only A Company\nEND:VCARD\n"
        "BEGIN:VCARD\nTEL:999\nEND:VCARD\n"
        "garbage line without colon\nEND:VCARD\n";
    std::vector<ContactDetails> cards = vcard::Parse(text);
    // Four cards are begun, but the one holding only a number has neither name nor company and is
    // dropped. The stray END line adds none.
    ASSERT_EQ(cards.size(), 3u);
    const ContactDetails& john = cards[0];
    EXPECT_EQ(john[kFirstName], "John");
    EXPECT_EQ(john[kLastName], "Smith");
    // The display name is built from the first and last name of the N line. The FN text with its
    // title and middle initial is not taken over.
    EXPECT_EQ(john[kDisplayName], "John Smith");
    EXPECT_EQ(john[kCompany], "Acme, Inc.");
    // Both the "tel:" scheme and the ";ext=12" suffix are cut from the URI, and the quoted list
    // "work,voice" still counts as a work number.
    EXPECT_EQ(john[kBusiness], "+1-555-555-0100");
    EXPECT_EQ(john[kBusiness2], "+1 555 555 0101");
    EXPECT_EQ(john[kMobile], "+1 555 555 0103");
    EXPECT_EQ(john[kOther], "+1 555 555 0102") << "a third work number takes a free slot";
    // Unfolding removes the line break and the one blank after it. The blank before the break
    // belongs to the number and stays.
    EXPECT_EQ(john[kHome2], "+1 555 555 0105") << "folded line";

    // This card has no N line, so the whole FN text becomes the first name. The "=" at the line
    // end joins the next line without adding a character.
    EXPECT_EQ(cards[1][kFirstName], "Zöe Müller") << "quoted-printable with a soft break";
    EXPECT_EQ(cards[1][kHome], "0123 456");
    EXPECT_EQ(cards[1][kMobile], "0170 123");
    EXPECT_EQ(cards[2][kFirstName], "Only A Company");
}

TEST(VCard, WritesFoldedEscapedCards) {
    ContactDetails d{};
    d[kFirstName] = "Ann;Marie";
    // The name is 82 bytes long, since "é" takes two in UTF-8, so it cannot fit on one line of 75
    // bytes and must be folded.
    d[kLastName] = std::string(40, 'x') + "é" + std::string(40, 'y');
    d[kCompany] = "A, B";
    d[kMobile] = "0170 123";
    d[kHome2] = "0123";
    // Checks that every line, the last included, ends in CRLF and holds at most 75 bytes without
    // it. A failed ASSERT leaves only this lambda, not the test.
    auto expectFolded = [](const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end - start, 75u) << text.substr(start, end - start);
            start = end + 2;
        }
    };
    std::string text = vcard::Write(d);
    expectFolded(text);
    EXPECT_NE(text.find("ORG:A\\, B\r\n"), std::string::npos);
    // Reading the text back shows that folding and escaping are undone exactly, including the
    // semicolon inside the first name.
    std::vector<ContactDetails> back = vcard::Parse(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0][kFirstName], "Ann;Marie");
    EXPECT_EQ(back[0][kLastName], d[kLastName]);
    EXPECT_EQ(back[0][kCompany], "A, B");
    EXPECT_EQ(back[0][kMobile], "0170 123");
    // The slot itself does not survive the trip: a number written from the second home slot alone
    // comes back in the first.
    EXPECT_EQ(back[0][kHome], "0123");

    // Bytes that start no UTF-8 character (a damaged contact file) are still folded, not looped on.
    ContactDetails damaged{};
    // 0xA4 has the bit pattern of a UTF-8 continuation byte, so stepping back to the start of a
    // character would find none in all 200 bytes.
    damaged[kLastName] = std::string(200, '\xA4');
    expectFolded(vcard::Write(damaged));
}

TEST(VCard, ImportKeepsExistingContactsAndExportRoundTrips) {
    PrivateHome home;
    fs::path folder = home.root() / "Contacts";
    // This file already has the name the first card leads to, so that card has to be counted as
    // existing.
    WriteText(folder / "Smith, John.contact", ContactXml({.given = "John", .family = "Smith"}));
    std::string before = ReadText(folder / "Smith, John.contact");
    fs::path cards = home.root() / "in.vcf";
    WriteText(cards, "BEGIN:VCARD\nN:Smith;John\nTEL;TYPE=cell:1\nEND:VCARD\n"
                     "BEGIN:VCARD\nN:../../Evil;Eve\nTEL;TYPE=home:2\nEND:VCARD\n");
    ContactStore store{ContactFolder(folder)};
    VCardImportResult result = ImportVCardFile(store, cards);
    EXPECT_TRUE(result.readable);
    EXPECT_EQ(result.cards, 2);
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.existing, 1);
    // The card also brings a mobile number, but an existing contact is neither merged nor
    // rewritten: its file stays the same to the byte.
    EXPECT_EQ(ReadText(folder / "Smith, John.contact"), before);
    // In the file name the leading dot and both slashes become underscores, so the contact stays
    // inside the folder instead of climbing two levels up.
    EXPECT_TRUE(fs::exists(folder / "_._.._Evil, Eve.contact"));
    EXPECT_FALSE(ImportVCardFile(store, home.root() / "missing.vcf").readable);
    EXPECT_EQ(result.failed, 0);

    // Cards that cannot be written are neither imported nor taken for existing contacts.
    WriteText(home.root() / "not-a-folder", "");
    // A regular file stands where the folder should be, so both writes fail. John counts as failed
    // here too, because this store holds no contact of his.
    ContactStore blocked{ContactFolder(home.root() / "not-a-folder")};
    VCardImportResult refused = ImportVCardFile(blocked, cards);
    EXPECT_EQ(refused.imported, 0);
    EXPECT_EQ(refused.existing, 0);
    EXPECT_EQ(refused.failed, 2);

    ContactTree tree;
    store.LoadContacts(tree, true, false);
    std::vector<const ContactEntry*> entries;
    // These are borrowed pointers; the tree owns the entries and has to outlive the export.
    for (const auto& item : tree.RootItems()) entries.push_back(item->entry.get());
    fs::path out = home.root() / "out.vcf";
    ASSERT_TRUE(ExportVCardFile(store, entries, out));
    std::vector<ContactDetails> back = vcard::Parse(ReadText(out));
    ASSERT_EQ(back.size(), 2u);
    // Only the file name was altered on import. The name stored inside the contact is still the
    // original one.
    EXPECT_EQ(back[0][kLastName], "../../Evil");
    EXPECT_EQ(back[0][kHome], "2");
    EXPECT_EQ(back[1][kFirstName], "John");
}

}  // namespace

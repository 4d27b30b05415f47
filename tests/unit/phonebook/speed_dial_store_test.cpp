// Speed-dial entries in the registry and the notification of the running phone.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>

#include "ipc/ipc.h"
#include "registry/registry.h"
#include "speeddial/phone_link.h"
#include "speeddial/product_keys.h"
#include "speeddial/speed_dial_store.h"
#include "support/private_settings.h"

namespace {

using platform::reg::Hive;
using platform::reg::Key;

class SpeedDialStoreTest : public ::testing::Test {
protected:
    // Writes the registry text as it stands, so a test can plant forms that SaveEntry, which puts
    // a semicolon between number and comment, would not write, such as plain "0123".
    void Set(int index, const std::string& value) {
        Key::Create(Hive::CurrentUser, product_keys::kSpeedDial)->SetString("Nu" + std::to_string(index), value);
    }
    // Gives nullopt both when the key is missing and when only the value is. An FA that is present
    // but empty gives "", and the notification test depends on that difference.
    std::optional<std::string> FA() const {
        auto key = Key::Open(Hive::CurrentUser, product_keys::kCallList);
        return key ? key->GetString("FA") : std::nullopt;
    }
    // gtest builds a new fixture object for each test, so this member is created anew every time.
    // The "no key yet" expectation needs that fresh start.
    PrivateSettings home;
};

TEST_F(SpeedDialStoreTest, FirstFreeEntryFollowsTheSemicolonRule) {
    EXPECT_EQ(speed_dial::FirstFreeEntry(), 0) << "no key yet";
    Set(0, "0123;Mum");
    EXPECT_EQ(speed_dial::FirstFreeEntry(), 1);
    Set(0, ";");
    EXPECT_EQ(speed_dial::FirstFreeEntry(), 0);
    Set(0, "0123");
    EXPECT_EQ(speed_dial::FirstFreeEntry(), 0) << "digits without ';' count as free";
    // Fills every slot with a number and an empty comment, such as "7;". That already counts as
    // taken, so no index is left and the search answers -1.
    for (int i = 0; i < speed_dial::kEntryCount; ++i) Set(i, std::to_string(i) + ";");
    EXPECT_EQ(speed_dial::FirstFreeEntry(), -1);
    Set(7, ";comment only");
    EXPECT_EQ(speed_dial::FirstFreeEntry(), 7);
    // The text is well formed but 1102 characters long. The other slots are still filled, so the
    // answer 7 can only mean that this entry reads as free.
    Set(7, "1;" + std::string(1100, 'x'));
    EXPECT_EQ(speed_dial::FirstFreeEntry(), 7) << "too long for the reader's buffer";
}

TEST_F(SpeedDialStoreTest, EntriesSplitAtTheFirstSemicolon) {
    // Without a semicolon the whole text is the number. With several, only the first one splits,
    // so "1;a;b" keeps "a;b" as its comment.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"0123;Mum", "0123", "Mum"}, {"0123", "0123", ""}, {";", "", ""}, {"1;a;b", "1", "a;b"}};
    for (const auto& [value, number, comment] : cases) {
        speed_dial::Entry e = speed_dial::Split(value);
        EXPECT_EQ(e.number, number) << value;
        EXPECT_EQ(e.comment, comment) << value;
    }
    EXPECT_EQ(speed_dial::KeyLabel(0), "0");
    EXPECT_EQ(speed_dial::KeyLabel(10), "*");
    EXPECT_EQ(speed_dial::KeyLabel(11), "#");
}

TEST_F(SpeedDialStoreTest, SavingNotifiesTheRunningPhone) {
    speed_dial::SaveEntry(10, "", "");
    EXPECT_EQ(speed_dial::ReadEntry(10), ";");
    EXPECT_FALSE(speed_dial::NotifyPhone(10)) << "no phone runs";
    EXPECT_FALSE(FA());

    std::vector<std::pair<uint32_t, uint64_t>> received;
    // FA is sampled inside the handler because the value matters at the moment a message arrives,
    // not after both saves are done.
    std::vector<std::optional<std::string>> faSeen;
    platform::ipc::WindowEndpoint phone(phone_link::kPhoneWindowClass, [&](const platform::ipc::Message& m) {
        received.emplace_back(m.message, m.wParam);
        faSeen.push_back(FA());
        return int64_t(0);
    });
    ASSERT_TRUE(phone.isListening());
    // The old text makes a missed reset visible: the first sample must be "", neither "stale" nor
    // nullopt.
    Key::Create(Hive::CurrentUser, product_keys::kCallList)->SetString("FA", "stale");
    speed_dial::SaveEntry(10, "", "");
    speed_dial::SaveEntry(3, "0044 20", "Office");
    EXPECT_EQ(speed_dial::ReadEntry(3), "0044 20;Office");
    // Lets Qt deliver messages that are still pending before the recorded lists are examined.
    QCoreApplication::processEvents();
    // Other messages may reach the endpoint too, so only the change notifications are compared.
    // They must keep the order of the saves, with the entry index in wParam: 10, then 3.
    std::vector<std::pair<uint32_t, uint64_t>> notifications;
    for (const auto& r : received)
        if (r.first == phone_link::kWmPhoneSpeedDialChanged) notifications.push_back(r);
    EXPECT_EQ(notifications, (std::vector<std::pair<uint32_t, uint64_t>>{{0x40B, 10}, {0x40B, 3}}));
    ASSERT_FALSE(faSeen.empty());
    EXPECT_EQ(faSeen.front(), "");
}

TEST_F(SpeedDialStoreTest, NoDialIsAskedForWhenTheNumberCannotBeHandedOver) {
    std::vector<uint32_t> received;
    platform::ipc::WindowEndpoint phone(phone_link::kPhoneWindowClass, [&](const platform::ipc::Message& m) {
        received.push_back(m.message);
        return int64_t(0);
    });
    ASSERT_TRUE(phone.isListening());
    // Leaves an older number in FA. A dial message sent although the new number could not be
    // stored would leave the phone reading 0044 999 instead of 0044 20.
    Key::Create(Hive::CurrentUser, product_keys::kCallList)->SetString("FA", "0044 999");
    // This has to follow the FA write above, which still needs a working hive. /dev/null is no
    // directory, so nothing can be opened or created below it.
    home.Set("XDG_CONFIG_HOME", "/dev/null/settings");  // the hive cannot be opened any more
    phone_link::DialNumber("0044 20");
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(received.begin(), received.end(), phone_link::kWmPhoneDialHandover), 0);
}

TEST(PhoneLink, StartArgumentsDropBlanksAndRefuseOverlongNumbers) {
    EXPECT_EQ(phone_link::StartArguments(" 0044 20\t7946\r\n\f0000 "),
              (std::vector<std::string>{"-N00442079460000", "-A"}));
    // 94 digits are the longest number accepted. One more gives an empty argument list rather than
    // a shortened number.
    EXPECT_EQ(phone_link::StartArguments(std::string(94, '1')).size(), 2u);
    EXPECT_TRUE(phone_link::StartArguments(std::string(95, '1')).empty());
}

}  // namespace

int main(int argc, char** argv) {
    // The application object has to exist before the tests run, because they call processEvents;
    // hence a main of its own here.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The service database: tariffs, charging, the administration command and surviving a kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "account_db.h"
#include "commands.h"
#include "support/private_home.h"

namespace {

using service::AccountDb;

// GoogleTest builds a new fixture for each test, so tests share no cards, rates or calls. Open and
// Admin work on the same folder, which lets a test change data through the command and check it
// through the database.
class Database : public ::testing::Test {
protected:
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; a failed open
    // is reported and null is returned.
    std::unique_ptr<AccountDb> Open()
    {
        std::string error;
        auto db = AccountDb::Open(path_, &error);
        EXPECT_TRUE(db) << error;
        return db;
    }
    int Admin(std::vector<std::string> words)
    {
        std::vector<std::string> args = {"admin", "--state", home_.root().string()};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // argv is ended by a null as main's is, but the count leaves it out: {"calls"} gives a
        // count of 4. The pointers lead into args, which must not change after they are taken.
        argv.push_back(nullptr);
        return RunAdminCommand(static_cast<int>(args.size()), argv.data());
    }

    PrivateHome home_;
    // Must be declared after home_, since members are built in order and this one needs its root.
    std::string path_ = AccountDb::PathIn(home_.root().string());
};

TEST_F(Database, DemoCardsAndCardChecks)
{
    auto db = Open();
    const auto demo = db->FindAccount("123456789012");
    ASSERT_TRUE(demo);
    // Money is counted in ten-thousandths, so 50000 is 5.00. The card is already there in a new
    // database.
    EXPECT_EQ(demo->balance, 50000);
    EXPECT_EQ(demo->currency, "USD");
    EXPECT_EQ(db->CheckCard("123456789012", "4321"), service::CardCheck::Accepted);
    EXPECT_EQ(db->CheckCard("123456789012", "1234"), service::CardCheck::WrongPin);
    // The PIN is right here; the card is refused because its balance is used up.
    EXPECT_EQ(db->CheckCard("123456789013", "4321"), service::CardCheck::Exhausted);
    EXPECT_EQ(db->CheckCard("555", "4321"), service::CardCheck::UnknownCard);
    // An injection attempt is only an unknown number.
    EXPECT_FALSE(db->FindAccount("' OR '1'='1"));
}

TEST_F(Database, LongestPrefixWins)
{
    auto db = Open();
    // The new prefix overlaps "44", which a new database already has. 442079460000 fits both and
    // takes the longer; 441614960000 fits only "44"; "4" is shorter than either and falls back to
    // the empty prefix.
    ASSERT_TRUE(db->PutRate({"4420", 150, "", 0}));
    EXPECT_EQ(db->RateFor("442079460000")->prefix, "4420");
    EXPECT_EQ(db->RateFor("+44 161 496 0000")->prefix, "44");
    EXPECT_EQ(db->RateFor("4")->prefix, "");
    EXPECT_EQ(db->RateFor("")->prefix, "");
    // The empty prefix matches any number. Without it a number outside the listed prefixes has no
    // rate, and so no minutes, however much the card holds.
    ASSERT_TRUE(db->DeleteRate(""));
    EXPECT_FALSE(db->RateFor("33142685300"));
    EXPECT_FALSE(db->MinutesAvailable("123456789012", "33142685300"));
}

TEST_F(Database, ChargingByStartedMinute)
{
    auto db = Open();
    struct Case {
        int seconds;
        service::Money balanceAfter;
        size_t records;
    };
    // 0.02 a minute to 44 from 5.00, one call after another.
    const Case cases[] = {{0, 50000, 0}, {1, 49800, 1}, {60, 49600, 2}, {61, 49200, 3}};
    // The cases build on each other in one database. Zero seconds succeeds but leaves no record; 1
    // and 60 seconds cost one minute each, 200 units; 61 seconds costs two, taking 49600 to 49200.
    for (const Case& c : cases) {
        ASSERT_TRUE(db->RecordCall("123456789012", "+442079460000", 1766394000, c.seconds));
        EXPECT_EQ(db->FindAccount("123456789012")->balance, c.balanceAfter) << c.seconds;
        EXPECT_EQ(db->RecentCalls("123456789012", 100).size(), c.records) << c.seconds;
    }
    // An unknown card and a negative duration are refused, unlike a duration of zero.
    EXPECT_FALSE(db->RecordCall("999", "442079460000", 1766394000, 30));
    EXPECT_FALSE(db->RecordCall("123456789012", "442079460000", 1766394000, -5));

    // The balance never goes below zero; the record shows what was taken.
    ASSERT_TRUE(db->PutAccount({"500", "1", 300, "USD"}));
    // 600 seconds are ten minutes, or 2000 units, but the card holds only 300, so 300 is both
    // taken and recorded.
    ASSERT_TRUE(db->RecordCall("500", "442079460000", 1766394000, 600));
    EXPECT_EQ(db->FindAccount("500")->balance, 0);
    EXPECT_EQ(db->RecentCalls("500", 1).at(0).cost, 300);
}

TEST_F(Database, OnlyTheNewestCallIsHandedOutAndOnlyOnce)
{
    auto db = Open();
    ASSERT_TRUE(db->RecordCall("123456789012", "442079460000", 1766394000, 30));
    ASSERT_TRUE(db->RecordCall("123456789012", "12125550100", 1766394100, 30));
    EXPECT_FALSE(db->TakeEndedCall("123456789013", "12125550100"));
    // The older call's record was never asked for; it is not the call that just ended.
    EXPECT_FALSE(db->TakeEndedCall("123456789012", "442079460000"));
    // The number is matched without its plus sign and spaces. The refused requests above did not
    // use the record up; this one does, so the next finds nothing.
    EXPECT_EQ(db->TakeEndedCall("123456789012", "+1 212 555 0100")->dialled, "12125550100");
    EXPECT_FALSE(db->TakeEndedCall("123456789012", "12125550100"));
}

TEST_F(Database, SurvivesBeingKilledWhileCharging)
{
    // A card that never runs dry, created before the child forks.
    ASSERT_TRUE(Open()->PutAccount({"800", "1", 1000000000, "USD"}));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The object returned by Open above was a temporary and is already destroyed, so the child
    // inherits no AccountDb. It opens its own, as SQLite connections must not be carried across a
    // fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto db = AccountDb::Open(path_);
        for (int i = 0; db && i < 100000; ++i) {
            // _exit ends the child without running destructors or the test framework's own ending,
            // which belong to the parent.
            if (!db->RecordCall("800", "12125550100", 1766394000 + i, 1)) _exit(1);
            // The byte goes out after the 21st charge, since i starts at 0, so the kill lands
            // while later charges are being made.
            if (i == 20 && write(ready[1], "x", 1) != 1) _exit(1);
        }
        _exit(0);
    }
    // With its own write end closed, the parent's read returns 0 if the child dies early, instead
    // of blocking forever.
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so no writer is left when the database is opened
    // again.
    waitpid(child, &status, 0);

    auto db = Open();
    ASSERT_TRUE(db);
    // The limit is above the child's 100000 calls, so every record is counted and the balance
    // below can be worked out exactly: 21 records would mean 2100 units taken.
    const auto calls = db->RecentCalls("800", 200000);
    EXPECT_GE(calls.size(), 21u);
    // Each record and its charge (0.01) committed together, or neither.
    EXPECT_EQ(db->FindAccount("800")->balance,
              1000000000 - 100 * static_cast<service::Money>(calls.size()));
    sqlite3* raw = nullptr;
    // A plain SQLite connection, because the check looks at the file itself and not at what
    // AccountDb reports. A sound database gives the single row "ok".
    ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
    std::string check;
    sqlite3_exec(
        raw, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0];
            // Any other value would make sqlite3_exec stop with an error.
            return 0;
        },
        &check, nullptr);
    sqlite3_close(raw);
    EXPECT_EQ(check, "ok");
}

TEST_F(Database, AdministrationCommand)
{
    EXPECT_EQ(Admin({"card", "set", "700000000001", "9876", "12.50", "EUR"}), 0);
    EXPECT_EQ(Admin({"card", "balance", "123456789013", "1.25"}), 0);
    EXPECT_EQ(Admin({"rate", "set", "49", "0.03", "EUR", "0.028"}), 0);
    // "default" stands for the empty prefix, which is why number 33 costs 700 units below.
    EXPECT_EQ(Admin({"rate", "set", "default", "0.07"}), 0);
    const std::string page = (home_.root() / "offer.html").string();
    FILE* file = fopen(page.c_str(), "w");
    ASSERT_TRUE(file);
    fputs("<html><body>Offer</body></html>", file);
    fclose(file);
    EXPECT_EQ(Admin({"popup", "set", "offer.htm", "2030-06-30", "2", "60", "400", "300", page}), 0);
    EXPECT_EQ(Admin({"calls"}), 0);

    // Refused, and nothing changed.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"card", "set", "12ab", "1", "1.00"},
             {"card", "set", "1", "1", "-1.00"},
             {"card", "set", "1", "1", "1.00", "dollars"},
             {"card", "balance", "404", "1.00"},
             {"rate", "set", "4x", "0.01"},
             {"rate", "set", "44", "0.00001"},
             {"popup", "set", "a,b", "2030-01-01", "0", "0", "300", "300"},
             {"popup", "set", "x.htm", "2030-02-30", "0", "0", "300", "300"},
             {"popup", "set", "x.htm", "2030-01-01", "4", "0", "300", "300"},
             {"bogus"},
         })
        EXPECT_EQ(Admin(bad), 2) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");

    // Read back through a new handle after the refused commands: card 12ab must not exist, and 44
    // must still cost 200, as 0.00001 is finer than the smallest unit.
    auto db = Open();
    const auto card = db->FindAccount("700000000001");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->pin, "9876");
    EXPECT_EQ(card->balance, 125000);
    EXPECT_EQ(card->currency, "EUR");
    EXPECT_EQ(db->FindAccount("123456789013")->balance, 12500);
    EXPECT_FALSE(db->FindAccount("12ab"));
    EXPECT_EQ(db->RateFor("4930")->localCurrency, "EUR");
    EXPECT_EQ(db->RateFor("33")->perMinute, 700);
    EXPECT_EQ(db->RateFor("44")->perMinute, 200);
    EXPECT_EQ(db->PopupPage("offer.htm"), "<html><body>Offer</body></html>");
    // Only offer.htm was added here; the other popup comes with a new database, and the refused
    // ones added none.
    EXPECT_EQ(db->Popups().size(), 2u);

    EXPECT_EQ(Admin({"card", "remove", "700000000001"}), 0);
    EXPECT_FALSE(Open()->FindAccount("700000000001"));
}

}  // namespace

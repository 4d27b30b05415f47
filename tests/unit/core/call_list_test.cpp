/*
 * Checks the list of the ten latest calls, whose numbers and times stand in two arrays under the
 * same index, newest at 0. A push moves both down together; loading and saving map index i to the
 * values Nu<i> and Tu<i> of the "Call List" section, and menu commands pick a number by index.
 */
#include "core/call_list.h"

#include <string>

#include "core/settings_store.h"
#include "temp_settings.h"

namespace {

class CallListTest : public TempSettingsTest {};

TEST_F(CallListTest, ElevenCallsKeepTheTenNewest)
{
    CallList list;
    for (int i = 0; i < 11; ++i)
        PushCallListEntry(list, "n" + std::to_string(i));
    EXPECT_EQ(list.count, 10);
    EXPECT_EQ(list.numbers[0], "n10");
    EXPECT_EQ(list.numbers[9], "n1");
    EXPECT_EQ(list.times[0], "00:00:00");
}

TEST_F(CallListTest, CallTimesAndNumbersAsTyped)
{
    CallList list;
    PushCallListEntry(list, "020 7946 0000");
    // This sets the time at index 0, so it has to come before the next push, which moves the time
    // to index 1 with its number. The same number twice makes two entries.
    SetNewestCallTime(list, "00:01:05");
    PushCallListEntry(list, "020 7946 0000");  // cancelled before it connected
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.numbers[0], "020 7946 0000");
    EXPECT_EQ(list.times[0], "00:00:00");
    EXPECT_EQ(list.times[1], "00:01:05");
}

TEST_F(CallListTest, LoadStopsAtTheFirstEmptyNumberAndSaveWritesAllTwenty)
{
    auto section = Section("Call List");
    section.SetString("Nu0", "111");
    section.SetString("Tu0", "00:00:10");
    section.SetString("Nu1", "222");
    // With Nu2 missing, loading ends after two calls and never reaches this one.
    section.SetString("Nu3", "444");
    section.SetString("Tu3", "00:00:40");
    CallList list;
    LoadCallList(list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.numbers[1], "222");
    EXPECT_EQ(list.times[0], "00:00:10");
    EXPECT_EQ(list.numbers[3], "");

    SaveCallList(list);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(HasValue("Call List", "Nu" + std::to_string(i))) << i;
        EXPECT_TRUE(HasValue("Call List", "Tu" + std::to_string(i))) << i;
    }
    // The default "x" tells a stored empty text from a missing value. Saving has overwritten the
    // old "444", which would otherwise stay behind in the settings.
    EXPECT_EQ(SettingsStore::GetString("Call List", "Nu3", "x"), "");
    EXPECT_EQ(SettingsStore::GetString("Call List", "Tu3", "x"), "");
    EXPECT_EQ(SettingsStore::GetString("Call List", "Nu1", ""), "222");

    CallList full;
    for (int i = 0; i < 10; ++i)
        PushCallListEntry(full, std::to_string(i));
    SaveCallList(full);
    LoadCallList(list);
    EXPECT_EQ(list.count, 10);
    EXPECT_EQ(list.numbers[9], "0");
}

TEST_F(CallListTest, ClearAndCommands)
{
    CallList list;
    PushCallListEntry(list, "1");
    PushCallListEntry(list, "2");
    EXPECT_EQ(NumberForCallListCommand(list, kCommandRedial), "2");
    // Command 32781 is index 1, so 32789 is index 9, the last one: a valid place that is empty
    // here and gives "". The commands on either side of the range give no value at all.
    EXPECT_EQ(NumberForCallListCommand(list, 32781), "1");
    EXPECT_EQ(NumberForCallListCommand(list, 32789), "");
    EXPECT_FALSE(NumberForCallListCommand(list, 32790));
    EXPECT_FALSE(NumberForCallListCommand(list, 32779));
    ClearCallList(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.numbers[0], "");
    EXPECT_EQ(list.times[1], "");
}

}  // namespace

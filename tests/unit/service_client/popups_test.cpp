// The pop-up store: merging fetched records, which one is due at which moment, expiry, and
// keeping them across runs.
#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "registry/registry.h"
#include "service/popup_store.h"
#include "service/popups_session.h"
#include "service/service_request.h"
#include "support/private_home.h"

namespace {

// Takes the store from a fetched answer to the choice of one record, passing the current moment in
// as a number so that the results don't depend on the day of the run. Records enter through
// ReadPopupAnswer or Merge, MarkShown stamps them, and DuePopup weighs stamp, frequency and
// moment. DuePopup needs a clock set first, and it also drops expired records. Save and Load carry
// the rest through the settings.
constexpr std::time_t kLocalNow = 1'900'000'000;

// home is declared before store, so it is built first and destroyed last; the store never outlives
// its settings' home.
class PopupsTest : public ::testing::Test {
protected:
    // tzset makes the C library read TZ again; the calendar dates in an answer are then converted
    // in UTC.
    void SetUp() override { home.Set("TZ", "UTC"); tzset(); }
    void TearDown() override { tzset(); }
    PrivateHome home;
    PopupStore store;

    // Server clock equal to the local one, at kLocalNow.
    void StartClock() { store.SetClock(static_cast<int32_t>(kLocalNow), static_cast<int32_t>(kLocalNow)); }
    // Expires one day (86400 s) after kLocalNow and starts with a shown time of 0.
    PopupRecord Record(const std::string& name, int control, int freq)
    {
        return PopupRecord{name, static_cast<int32_t>(kLocalNow + 86400), 0, control, freq, 300, 300};
    }
};

TEST_F(PopupsTest, AnswerReadsOnlyCountTagsAndMergesByName)
{
    ServiceRequest answer;
    // The count of 2 ends the reading before third.htm.
    answer.body = "POPUPCONTROL[22/12/2026,10:30:00,2]POPUP=[promo.htm,31/12/2026,1,0,400,200]"
                  "POPUP=[http://a.example/x,1/1/2027,0,-1,300,300]POPUP=[third.htm,1/1/2027,0,0,1,1]";
    ASSERT_TRUE(ReadPopupAnswer(answer, store, kLocalNow));
    EXPECT_EQ(store.ServerTime(), LocalStandardTime(22, 12, 2026, 10, 30, 0));
    const auto records = store.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "promo.htm");
    // A date without a time runs to the end of that day.
    EXPECT_EQ(records[0].expiry, EndOfLocalDay(31, 12, 2026));
    EXPECT_EQ(records[0].control, 1);
    EXPECT_EQ(records[0].cx, 400);
    EXPECT_EQ(records[0].cy, 200);
    EXPECT_EQ(records[1].freq, -1);

    store.MarkShown("promo.htm", kLocalNow);
    // The count of 1 leaves the second tag unread, so the size stays 2: promo.htm updated in
    // place, plus the earlier address that this answer doesn't mention.
    answer.body = "POPUPCONTROL[22/12/2026,10:30:00,1]POPUP=[promo.htm,2/1/2027,3,5,10,20]POPUP=[bad\\name,1/1/2027,0,0,1,1]";
    ReadPopupAnswer(answer, store, kLocalNow);
    const auto merged = store.Records();
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].control, 3);
    EXPECT_NE(merged[0].displayed, 0);  // kept

    answer.body = "POPUPCONTROL[22/12/2026,10:30]";
    EXPECT_FALSE(ReadPopupAnswer(answer, store, kLocalNow));
}

TEST_F(PopupsTest, DueRulesByFrequencyAndMoment)
{
    EXPECT_FALSE(store.DuePopup(1, kLocalNow));  // no clock yet
    StartClock();
    store.Merge(Record("once", 0, 0));
    auto shown = store.DuePopup(1, kLocalNow);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->name, "once");
    store.MarkShown("once", kLocalNow);
    // Only 13600 s later, still before expiry, so it is frequency 0 that holds the record back.
    EXPECT_FALSE(store.DuePopup(1, kLocalNow + 100000 - 86400));

    store.Merge(Record("hourly", 0, 60));
    store.MarkShown("hourly", kLocalNow);
    // Frequency counts minutes, and the wait must be exceeded: 60 * 60 = 3600 s is not enough,
    // 3601 s is.
    EXPECT_FALSE(store.DuePopup(3, kLocalNow + 3600));
    EXPECT_EQ(store.DuePopup(3, kLocalNow + 3601)->name, "hourly");

    store.Merge(Record("before call", 2, -1));
    EXPECT_FALSE(store.DuePopup(1, kLocalNow + 60));
    EXPECT_EQ(store.DuePopup(2, kLocalNow + 60)->name, "before call");
}

TEST_F(PopupsTest, LeastRecentlyShownWinsAndTheLaterOneAmongEquals)
{
    StartClock();
    store.Merge(Record("a", 0, -1));
    store.Merge(Record("b", 0, -1));
    EXPECT_EQ(store.DuePopup(1, kLocalNow)->name, "b");
    store.MarkShown("b", kLocalNow);
    // Frequency -1 has no wait, so b is still a candidate; a wins by its older shown time, 0.
    EXPECT_EQ(store.DuePopup(1, kLocalNow + 1)->name, "a");
}

TEST_F(PopupsTest, ExpiredRecordsGoWithTheirSettingsAndOthersSurviveARestart)
{
    StartClock();
    store.Merge(Record("old", 0, 0));
    PopupRecord kept = Record("kept", 2, 60);
    kept.expiry += 10 * 86400;
    store.Merge(kept);
    store.MarkShown("kept", kLocalNow);
    store.Save();
    const std::string key = std::string(SettingsStore::kApplicationKey) + "\\Popups\\old";
    EXPECT_TRUE(platform::reg::KeyExists(platform::reg::Hive::CurrentUser, key));
    // Two days on, "old" is past its one day and this call removes it. "kept" lasts eleven days,
    // but its control 2 doesn't match moment 1, so nothing is due.
    EXPECT_FALSE(store.DuePopup(1, kLocalNow + 2 * 86400));
    EXPECT_FALSE(platform::reg::KeyExists(platform::reg::Hive::CurrentUser, key));
    EXPECT_EQ(store.Records().size(), 1u);

    PopupStore reloaded;
    reloaded.Load();
    const auto records = reloaded.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "kept");
    EXPECT_EQ(records[0].control, 2);
    EXPECT_EQ(records[0].displayed, static_cast<int32_t>(kLocalNow));
}

TEST(PopupAddress, OnlyWebAddresses)
{
    EXPECT_EQ(PopupAddress("promo.htm", "www.pelmora.example"), "http://www.pelmora.example/promo.htm");
    EXPECT_EQ(PopupAddress("https://a.example/p", "w"), "https://a.example/p");
    // Starting with "http" is not enough; the result is empty.
    EXPECT_EQ(PopupAddress("httpx:evil", "w"), "");
}

}  // namespace

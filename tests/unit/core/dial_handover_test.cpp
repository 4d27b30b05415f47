#include "core/dial_handover.h"

#include <string>
#include <vector>

#include "core/settings_store.h"
#include "ipc/ipc.h"
#include "second_start.h"
#include "temp_settings.h"
#include "core/window_messages.h"

namespace {

class DialHandoverTest : public TempSettingsTest {};

TEST_F(DialHandoverTest, ReaderTakesTheStoredNumberUpTo99Characters)
{
    EXPECT_FALSE(ReadHandOverNumber());  // no Call List key
    auto callList = Section("Call List");
    EXPECT_FALSE(ReadHandOverNumber());  // no FA

    struct Case { std::string stored; std::optional<std::string> read; } cases[] = {
        {"0044 20 7946 0000", "0044 20 7946 0000"},
        {std::string("0044\0", 5), "0044"},
        {std::string("12\0" "34", 5), "12"},
        {std::string(99, '1'), std::string(99, '1')},
        {std::string(99, '1') + '\0', std::string(99, '1')},
        {std::string(100, '1'), std::nullopt},
        {std::string(5000, '1'), std::nullopt},
        {"", ""},
    };
    for (const Case& c : cases) {
        callList.SetString("FA", c.stored);
        EXPECT_EQ(ReadHandOverNumber(), c.read) << c.stored.size();
    }
    callList.SetDword("FA", 12);
    EXPECT_FALSE(ReadHandOverNumber());
}

// The running phone's stand-in: an endpoint of its class on this thread that records messages.
std::vector<platform::ipc::Message> Receive(const StartParameters& parameters, bool& handedOver)
{
    std::vector<platform::ipc::Message> received;
    platform::ipc::WindowEndpoint phone(kMainWindowClass, [&](const platform::ipc::Message& m) {
        received.push_back(m);
        return 0;
    });
    EXPECT_TRUE(phone.isListening());
    handedOver = RunSecondStart(parameters);
    return received;
}

TEST_F(DialHandoverTest, SecondStartWritesFaOnlyWhereTheCallListExists)
{
    EXPECT_FALSE(HandOverToRunningPhone(StartParameters{}));  // no phone runs

    StartParameters parameters;
    parameters.startNumber = "00442079460000";
    parameters.autoCall = true;
    bool handedOver = false;
    auto received = Receive(parameters, handedOver);
    EXPECT_TRUE(handedOver);
    EXPECT_FALSE(platform::reg::KeyExists(platform::reg::Hive::CurrentUser, AppKey("Call List")));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, platform::ipc::kWmActivateRequest);

    Section("Call List");
    received = Receive(parameters, handedOver);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_PHONE_DIAL_HANDOVER);
    EXPECT_EQ(received[0].wParam, 1u);
    EXPECT_EQ(received[1].message, platform::ipc::kWmActivateRequest);
    EXPECT_EQ(ReadHandOverNumber(), "00442079460000");

    parameters.autoCall = false;
    received = Receive(parameters, handedOver);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].wParam, 0u);

    received = Receive(StartParameters{}, handedOver);  // no number: only to the front
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, platform::ipc::kWmActivateRequest);
}

}  // namespace

// The tables that turn registration and session reports into what the phone does, the proxy
// rotation, the unattended run's steps and the SIP status form of the reports.
#include <gtest/gtest.h>

#include "call/call_session.h"
#include "call/engine_log_filter.h"
#include "call/registration.h"
#include "call/rtc_events.h"
#include "call/unattended_run.h"

namespace {

TEST(RtcEvents, RecordsTravelWholeInTheParameter)
{
    // The last record has every status bit set, so it comes back changed if packing loses the
    // status's high bits or lets them run into the state.
    for (RtcStateRecord r : {RtcStateRecord{5, MakeSipStatus(486)}, RtcStateRecord{0, 0}, RtcStateRecord{3, 0xFFFFFFFFu}}) {
        const RtcStateRecord back = UnpackRtcRecord(PackRtcRecord(r));
        EXPECT_EQ(back.state, r.state);
        EXPECT_EQ(back.status, r.status);
    }
    EXPECT_EQ(SipStatusCode(MakeSipStatus(183)), 183);
    EXPECT_EQ(SipStatusCode(0x80EE0194u), 0) << "another facility carries no SIP code";
    EXPECT_EQ(SipStatusCode(0), 0);
}

// The arguments are the proxy that failed, the last good one and the number of proxies. The next
// index is the failed one plus one, wrapped at the count, and the pause is long only when that
// next proxy is the last good one: (2, 1, 3) gives proxy 0 after 10 ms, (0, 1, 3) gives proxy 1
// after 10 s.
TEST(ProxyRotation, NextProxySoonUntilBackAtTheLastGoodOne)
{
    // Three proxies, none reachable: 0, 1, 2 at 10 ms, then 10 s before proxy 0 again.
    EXPECT_EQ(NextProxyAfterFailure(0, 0, 3).proxyIndex, 1u);
    EXPECT_EQ(NextProxyAfterFailure(0, 0, 3).delayMs, 10);
    EXPECT_EQ(NextProxyAfterFailure(1, 0, 3).delayMs, 10);
    EXPECT_EQ(NextProxyAfterFailure(2, 0, 3).proxyIndex, 0u);
    EXPECT_EQ(NextProxyAfterFailure(2, 0, 3).delayMs, 10000);
    // Success on proxy 1, later a failure: 2 and 0 at 10 ms, 1 only after 10 s.
    EXPECT_EQ(NextProxyAfterFailure(1, 1, 3).delayMs, 10);
    EXPECT_EQ(NextProxyAfterFailure(2, 1, 3).delayMs, 10);
    EXPECT_EQ(NextProxyAfterFailure(0, 1, 3).proxyIndex, 1u);
    EXPECT_EQ(NextProxyAfterFailure(0, 1, 3).delayMs, 10000);
    // One proxy: always the long pause.
    EXPECT_EQ(NextProxyAfterFailure(0, 0, 1).delayMs, 10000);
}

TEST(RegistrationTable, LampDisplayAndEffects)
{
    const RegistrationReaction registering = ReactToRegistration(1);
    // Reading through the arrow relies on this state having a lamp; an unknown state such as 7
    // below has none.
    EXPECT_EQ(registering.lamp->row, 1);
    EXPECT_EQ(registering.lamp->phase0Ms, 125);
    EXPECT_EQ(registering.lamp->phase1Ms, 75);
    EXPECT_EQ(registering.displayState, 1);
    const RegistrationReaction ok = ReactToRegistration(2);
    EXPECT_TRUE(ok.registered);
    EXPECT_EQ(ok.lamp->phase0Ms, 0);
    EXPECT_EQ(ok.displayState, 0);
    for (int failed : {3, 5}) {
        EXPECT_TRUE(ReactToRegistration(failed).failed);
        EXPECT_EQ(ReactToRegistration(failed).displayState, 9);
    }
    EXPECT_TRUE(ReactToRegistration(0).loggedOff);
    EXPECT_FALSE(ReactToRegistration(4).displayState) << "unregistering keeps the text";
    EXPECT_EQ(ReactToRegistration(4).lamp->row, 0);
    EXPECT_FALSE(ReactToRegistration(7).lamp);
}

TEST(SessionTable, StatesStatusesAndLogLines)
{
    // The sip field is the plain code, such as 486, not the packed status that MakeSipStatus
    // builds. The connected flag tells whether the call had been connected before this report.
    struct Case {
        int state, sip;
        bool connected;
        // An empty value demands that the reaction carries no display state at all, which is not
        // the same as 0: state 0 shows 0, while states 1 and 2 show nothing new.
        std::optional<int> display;
        const char* log;
        bool ended, normalEnd;
    };
    // In state 5 a SIP code decides first: 486 is busy, and 503 is an error even after a connected
    // call. Only with code 0 does the connected flag choose between END and CNL, and only END is a
    // normal end.
    const Case cases[] = {
        {0, 0, false, 0, "RDY", false, false},
        {1, 0, false, std::nullopt, "", false, false},
        {2, 0, false, std::nullopt, "", false, false},
        {3, 0, false, 2, "", false, false},
        {3, 180, false, 3, "RNG", false, false},
        {3, 183, false, 3, "RNG", false, false},
        {4, 0, false, 7, "STR", false, false},
        {5, 486, false, 13, "BSY", true, false},
        {5, 404, false, 12, "ERR", true, false},
        {5, 503, true, 12, "ERR", true, false},
        {5, 0, true, 11, "END", true, true},
        {5, 0, false, 11, "CNL", true, false},
    };
    for (const Case& c : cases) {
        const SessionReaction r = ReactToSession(c.state, c.sip, c.connected);
        const std::string name = std::to_string(c.state) + "/" + std::to_string(c.sip) + (c.connected ? " connected" : "");
        EXPECT_EQ(r.displayState, c.display) << name;
        EXPECT_EQ(r.logEvent, c.log) << name;
        EXPECT_EQ(r.ended, c.ended) << name;
        EXPECT_EQ(r.normalEnd, c.normalEnd) << name;
    }
    EXPECT_TRUE(ReactToSession(3, 180, false).ringing);
    EXPECT_TRUE(ReactToSession(4, 0, false).connected);
}

// The step is passed on from call to call and changed by the registered, placed, ringing and
// connected reports, so the order of these lines matters. UnattendedOnTimer only reads it, to
// choose the action due.
TEST(UnattendedRun, StepsOfOneRun)
{
    // The ring, talk and attempt limits in milliseconds; the first two differ so that a mix-up
    // shows.
    const UnattendedTimes times{7000, 9000, 0};
    int32_t step = kStepLoggingOn;
    EXPECT_EQ(UnattendedOnRegistered(step).timerMs, 5000);
    EXPECT_EQ(UnattendedOnTimer(step).action, UnattendedAction::PlaceCall);
    EXPECT_EQ(UnattendedAfterCallPlaced(step, times).timerMs, 0) << "no attempt limit: no timer";
    EXPECT_EQ(UnattendedOnRinging(step, times).timerMs, 7000);
    EXPECT_EQ(UnattendedOnTimer(step).action, UnattendedAction::LogOff);
    EXPECT_EQ(UnattendedOnConnected(step, times).timerMs, 9000);
    EXPECT_EQ(UnattendedOnRegistered(step).timerMs, -1) << "registered again during the call";
    EXPECT_EQ(step, kStepConnected);
    EXPECT_EQ(UnattendedOnTimer(step).action, UnattendedAction::LogOff);
    // Setting the step back by hand allows a second call, this time with an attempt limit: its
    // 30000 becomes the timer, and its expiry logs off.
    step = kStepRegistered;
    EXPECT_EQ(UnattendedAfterCallPlaced(step, {5000, 5000, 30000}).timerMs, 30000);
    EXPECT_EQ(UnattendedOnTimer(step).action, UnattendedAction::LogOff);
    EXPECT_EQ(UnattendedOnTimer(kStepLoggingOn).action, UnattendedAction::None);
}

TEST(EngineLog, SecretsAreMasked)
{
    // The secret occurs twice and both places are masked. Nine characters become four asterisks,
    // so the line does not give away the length, and "pw", which does not occur, changes nothing.
    EXPECT_EQ(MaskSecrets("From: <sip:1234_99_P@d>;tag=1234_99_P", {"1234_99_P", "pw"}),
              "From: <sip:****@d>;tag=****");
    EXPECT_EQ(MaskSecrets("nothing here", {"x1"}), "nothing here");
}

}  // namespace

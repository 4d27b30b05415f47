// The local calling service end to end, started by its one command: the web protocol answers a
// demo card, SIP clients register through Kamailio, and the gateway answers each number as its
// plan says and charges answered calls to the card.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "local_service.h"
#include "web/account_db.h"
#include "web/account_token.h"

namespace {

constexpr const char* kDemoCard = "123456789012";
constexpr const char* kPin = "4321";

std::string SipUser(const std::string& account, const std::string& pin) { return account + "_" + pin + "_P"; }

class ServiceSip : public LocalServiceSuite<ServiceSip> {
protected:

    static std::string Token(const std::string& account, const std::string& pin)
    {
        const service::TokenCodec codec(service_->PhoneSetting("Service", "Token Passphrase"));
        return service::EncodeAccountToken(codec, {account, pin, "4.60.EN.000.500.004", "0.0.0.0", "EN"}).value_or("");
    }
    static std::string Encoded(const std::string& text)
    {
        const service::TokenCodec codec(service_->PhoneSetting("Service", "Token Passphrase"));
        return codec.Encode(text).value_or("");
    }
    static SippResult Call(const std::string& dialled, const std::string& caller, int holdMs = 1000)
    {
        return Sipp(*service_, "call.xml", dialled, {"-key", "caller", caller, "-d", std::to_string(holdMs)}).Finish();
    }

};

TEST_F(ServiceSip, PointsThePhoneAtItself)
{
    EXPECT_EQ(service_->PhoneSetting("Network", "Web Server"), "127.0.0.1:" + std::to_string(service_->webPort()));
    EXPECT_EQ(service_->PhoneSetting("Network", "SvrAddr0"), "127.0.0.1:" + std::to_string(service_->httpsPort()));
    EXPECT_EQ(service_->PhoneSetting("Service", "Token Passphrase").size(), 8u);
    EXPECT_FALSE(service_->PhoneSetting("Service", "SIP Domain").empty());
    EXPECT_FALSE(service_->PhoneSetting("Service", "Profile Account").empty());
    EXPECT_FALSE(service_->PhoneSetting("Service", "Profile Password").empty());
    EXPECT_FALSE(service_->PhoneSetting("Service", "Profile Name").empty());
}

TEST_F(ServiceSip, VersionCheckAcceptsTheDemoCard)
{
    const auto body = service_->Get("task=VV&key=" + Token(kDemoCard, kPin) + "&ver=4.60.EN.000.500.004");
    ASSERT_TRUE(body);
    EXPECT_NE(body->find("[as:OK][key:12]"), std::string::npos) << *body;
    const auto proxies = service_->Get("task=SP&key=" + Token(kDemoCard, kPin) + "&ver=4.60.EN.000.500.004");
    ASSERT_TRUE(proxies);
    EXPECT_NE(proxies->find("127.0.0.1:" + std::to_string(service_->sipPort()) + ":TCP"), std::string::npos)
        << *proxies;
}

TEST_F(ServiceSip, RegistrationNeedsTheProfileCredentials)
{
    EXPECT_EQ(Sipp(*service_, "register.xml", SipUser(kDemoCard, kPin)).Finish().status, 0);
    EXPECT_EQ(Sipp(*service_, "register.xml", SipUser(kDemoCard, kPin), {"-t", "u1"}).Finish().status, 0) << "UDP";
    // The gateway's name is not for phones, and a wrong password is challenged until SIPp gives up.
    EXPECT_NE(Sipp(*service_, "register.xml", "gateway").Finish().status, 0);
    EXPECT_NE(Sipp(*service_, "register.xml", SipUser(kDemoCard, kPin), {"-ap", "wrong"}).Finish().status, 0);
}

TEST_F(ServiceSip, GatewayAnswersByNumber)
{
    struct Case {
        const char* dialled;
        const char* caller;
        std::vector<std::string> events;
    };
    const std::string demo = SipUser(kDemoCard, kPin);
    const Case cases[] = {
        {"+442079460000", demo.c_str(), {"200", "bye-200"}},
        {"+442079460001", demo.c_str(), {"180", "200", "bye-200"}},
        {"+442079460183", demo.c_str(), {"183", "200", "bye-200"}},
        {"+442079460486", demo.c_str(), {"486"}},
        {"+442079460404", demo.c_str(), {"404"}},
        {"+4930123456", demo.c_str(), {"200", "bye-200"}},
        {"+442079460000", "123456789013_4321_P", {"403"}},   // no balance left
        {"+442079460000", "123456789012_9999_P", {"403"}},   // wrong PIN
        {"+442079460000", "999999999999_4321_P", {"403"}},   // unknown card
    };
    // All at once, each SIPp on its own ports: the slowest case sets the time.
    std::vector<std::unique_ptr<Sipp>> running;
    for (const Case& c : cases)
        running.push_back(std::make_unique<Sipp>(*service_, "call.xml", c.dialled,
                                                 std::vector<std::string>{"-key", "caller", c.caller, "-d", "1000"}));
    // This one rings until the caller gives up.
    Sipp ringing(*service_, "cancel.xml", "+442079460180", {"-key", "caller", demo, "-d", "2000"});
    for (size_t i = 0; i < running.size(); ++i) {
        const SippResult result = running[i]->Finish();
        EXPECT_EQ(result.status, 0) << cases[i].dialled << " from " << cases[i].caller;
        EXPECT_EQ(result.events, cases[i].events) << cases[i].dialled << " from " << cases[i].caller;
    }
    const SippResult rang = ringing.Finish();
    EXPECT_EQ(rang.status, 0);
    EXPECT_EQ(rang.events, (std::vector<std::string>{"180", "cancel-200", "487"}));
}

TEST_F(ServiceSip, AnsweredCallIsChargedAndReportedOnce)
{
    // A card of its own, so that the other tests' calls do not change its balance.
    const std::string card = "777700000001", pin = "2468";
    {
        std::string error;
        auto db = service::AccountDb::Open(service::AccountDb::PathIn(service_->stateDir()), &error);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(db->PutAccount({card, pin, 10000, "USD"}));
    }
    const SippResult call = Call("+442079460000", SipUser(card, pin), 2000);
    ASSERT_EQ(call.status, 0);
    ASSERT_EQ(call.events, (std::vector<std::string>{"200", "bye-200"}));

    const std::string query = "task=AB&key=" + Token(card, pin) + "&cr=" + Encoded("442079460000");
    const auto first = service_->Get(query);
    ASSERT_TRUE(first);
    // One started minute at 0.02 from 1.00.
    EXPECT_NE(first->find("AMOUNT=[0.98]"), std::string::npos) << *first;
    EXPECT_NE(first->find("REF=["), std::string::npos) << *first;
    // Held two seconds; a loaded machine may add one.
    const auto duration = first->find("DUR=[");
    ASSERT_NE(duration, std::string::npos) << *first;
    const int seconds = std::atoi(first->c_str() + duration + 5);
    EXPECT_TRUE(seconds >= 2 && seconds <= 3) << *first;
    const auto second = service_->Get(query);
    ASSERT_TRUE(second);
    EXPECT_NE(second->find("AMOUNT=[0.98]"), std::string::npos) << *second;
    EXPECT_EQ(second->find("REF=["), std::string::npos) << *second;

    // What the gateway received was recorded.
    size_t recordings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(service_->stateDir() + "/recordings"))
        recordings += entry.path().extension() == ".wav" && entry.file_size() > 44;
    EXPECT_GT(recordings, 0u);
}

// Last in the suite: it stops the service.
// `up` and `admin` given no --state use one folder: a card the administrator adds is served.
TEST(ServiceStateFolder, AdminWithoutStateChangesWhatUpServes)
{
    std::string error;
    const std::unique_ptr<LocalServiceProcess> service = LocalServiceProcess::Start(&error, true);
    ASSERT_TRUE(service) << error;
    ASSERT_EQ(std::system((std::string("'") + PELMORA_SERVICE_PROGRAM + "' admin card set 777777777777 9876 2.00").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(service->stateDir() + "/service.db"));
    const service::TokenCodec codec(service->PhoneSetting("Service", "Token Passphrase"));
    const std::string token =
        service::EncodeAccountToken(codec, {"777777777777", "9876", "4.60.EN.000.500.004", "0.0.0.0", "EN"}).value_or("");
    const auto body = service->Get("task=VV&key=" + token + "&ver=4.60.EN.000.500.004");
    ASSERT_TRUE(body);
    EXPECT_NE(body->find("[as:OK][key:77]"), std::string::npos) << *body;
}

TEST_F(ServiceSip, ZStopsEverythingOnSigterm)
{
    std::ifstream pidFile(service_->stateDir() + "/kamailio/run/kamailio.pid");
    pid_t kamailio = 0;
    pidFile >> kamailio;
    ASSERT_GT(kamailio, 0);
    EXPECT_EQ(service_->Stop(), 0);
    EXPECT_NE(kill(kamailio, 0), 0) << "Kamailio is still running";
}

}  // namespace

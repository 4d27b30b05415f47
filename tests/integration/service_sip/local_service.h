#pragma once
// The whole local calling service as a user starts it: `pelmora-service up --state DIR` in a
// private home, until the test suite ends.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "support/private_home.h"

class LocalServiceProcess {
public:
    // Starts it and reads its ready line; nothing, with the reason in *error, when it fails. With
    // defaultState it is given no --state and keeps its state where it does by default (inside
    // the private home).
    static std::unique_ptr<LocalServiceProcess> Start(std::string* error, bool defaultState = false);
    ~LocalServiceProcess();

    int webPort() const { return webPort_; }
    int sipPort() const { return sipPort_; }
    int httpsPort() const { return httpsPort_; }
    const std::string& readyLine() const { return readyLine_; }
    std::string stateDir() const { return stateDir_; }

    // A value the service wrote into the phone's settings (section "Service" or "Network").
    std::string PhoneSetting(const std::string& section, const std::string& entry) const;
    // GET of /Phone.asp?query on the plain listener; the body, nothing when the request failed.
    std::optional<std::string> Get(const std::string& query) const;
    // SIGTERM and the exit status.
    int Stop();
    // The end of each of its logs (the registrar's, the gateway's, the web server's), on stderr.
    void ShowLogs() const;

private:
    LocalServiceProcess() = default;
    PrivateHome home_;
    std::string stateDir_ = (home_.root() / "state").string();
    std::optional<up::ChildProcess> process_;
    std::string readyLine_;
    int webPort_ = 0, sipPort_ = 0, httpsPort_ = 0;
};

// One local service for a whole test suite, started before its first test; a suite whose
// service did not start skips its tests. Suite is the deriving class, so each has its own.
template <class Suite>
class LocalServiceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        service_ = LocalServiceProcess::Start(&error).release();
        ASSERT_NE(service_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        // After a failed test, what the service saw.
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (service_ && suite && suite->failed_test_count() > 0) {
            service_->Stop();
            service_->ShowLogs();
        }
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override
    {
        if (!service_) GTEST_SKIP() << "the service did not start";
    }
    static inline LocalServiceProcess* service_ = nullptr;
};

struct SippResult {
    int status = -1;
    std::vector<std::string> events;  // the "got CODE" lines the scenario logged, in order
};

// One SIPp user agent client on its own ports against the service's registrar (TCP unless the
// extra arguments say "-t u1").
class Sipp {
public:
    Sipp(const LocalServiceProcess& service, const std::string& scenario, const std::string& service_user,
         std::vector<std::string> extra = {});
    // Waits for it (bounded) and collects what it logged. A run that could not bind its ports
    // (taken after they were picked) runs again on others.
    SippResult Finish();

private:
    void Start();
    bool CouldNotBind() const;

    const LocalServiceProcess& service_;
    std::vector<std::string> arguments_;  // all but the ports and the log files
    std::string logFile_, errorFile_;
    std::optional<up::ChildProcess> process_;
};

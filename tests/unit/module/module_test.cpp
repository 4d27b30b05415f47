// Modules of ours: found beside the program, and loaded one after another in the order asked.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "module/ordered_load.h"
#include "module/program_module.h"

namespace {

TEST(ProgramModule, FoundBesideTheProgramAndMissingOnesAnswerNothing) {
    std::string error = "untouched";
    EXPECT_NE(platform::OpenProgramModule("libpelmora_keyring.so", RTLD_NOW | RTLD_LOCAL, &error), nullptr) << error;
    // Null alone reports a missing module; the error text stays as it was, which the next check
    // relies on.
    EXPECT_EQ(platform::OpenProgramModule("libpelmora_no_such_module.so", RTLD_NOW | RTLD_LOCAL, &error), nullptr);
    EXPECT_EQ(error, "untouched");
}

TEST(OrderedLoad, EachLoadStartsWhenTheOneAskedBeforeItHasEnded) {
    std::mutex mutex;
    std::vector<std::string> steps;
    auto load = [&](std::string name, std::chrono::milliseconds takes) {
        // name and takes are copied because they are parameters of the outer lambda, gone by the
        // time the load runs. mutex and steps are locals of the test and stay references.
        return [&, name, takes] {
            {
                // The lock is released before the sleep. Held throughout, it would itself keep the
                // loads apart and hide an overlap.
                std::lock_guard lock(mutex);
                steps.push_back(name + " starts");
            }
            std::this_thread::sleep_for(takes);
            std::lock_guard lock(mutex);
            steps.push_back(name + " ends");
        };
    };
    // The first takes longest: run side by side, the others would end before it.
    auto first = platform::LoadInOrder(load("web", std::chrono::milliseconds(60)));
    auto second = platform::LoadInOrder(load("engine", std::chrono::milliseconds(10)));
    auto third = platform::LoadInOrder(load("keyring", std::chrono::milliseconds(1)));
    // Only the last load is waited for. The zero timeouts below merely poll, so they pass only if
    // the earlier loads had already ended.
    third.wait();
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // Read without the lock, since all three loads have finished by now.
    EXPECT_EQ(steps, (std::vector<std::string>{"web starts", "web ends", "engine starts", "engine ends", "keyring starts",
                                               "keyring ends"}));
}

}  // namespace

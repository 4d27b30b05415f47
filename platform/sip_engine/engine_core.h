#pragma once
// A liblinphone core that keeps out of the user's home: its files in one folder of the caller's,
// no media plugins from the system (they would load a Qt 5 video plugin), no video, no stored
// credentials and none of an earlier run's accounts. The phone and the local gateway share it.
#include <functional>
#include <memory>
#include <string>

#include <linphone++/linphone.hh>

namespace sip_engine {

struct CoreSetup {
    std::string folder;      // the engine's own files; created owner-only (0700) when missing
    bool configInMemory = false;  // no linphonerc on disk at all
    // Called on the fresh configuration before the core is made from it.
    std::function<void(const std::shared_ptr<linphone::Config>&)> configure;
};

// The core, not started yet. Nothing, with the reason in *error, when it cannot be made.
std::shared_ptr<linphone::Core> CreatePrivateCore(const CoreSetup& setup, std::string* error);

}  // namespace sip_engine

#include "sip_engine/engine_core.h"

#include <sys/stat.h>

#include <filesystem>

namespace sip_engine {

namespace fs = std::filesystem;

std::shared_ptr<linphone::Core> CreatePrivateCore(const CoreSetup& setup, std::string* error)
{
    const fs::path folder(setup.folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || ::chmod(folder.c_str(), 0700) != 0) {
        if (error) *error = "cannot make the engine's folder " + folder.string();
        return nullptr;
    }
    // A fresh configuration every run: no old accounts or cached credentials come back.
    fs::remove(folder / "linphonerc", ec);

    auto factory = linphone::Factory::get();
    factory->setMspluginsDir((folder / "no-plugins").string());
    factory->setConfigDir(folder.string() + "/");
    factory->setDataDir(folder.string() + "/");
    factory->setDownloadDir(folder.string() + "/");

    auto config = factory->createConfig(setup.configInMemory ? std::string() : (folder / "linphonerc").string());
    if (!config) {
        if (error) *error = "cannot make the engine's configuration";
        return nullptr;
    }
    config->setInt("sip", "store_auth_info", 0);
    // The engine's own network watch finds the local address every 5 s by connecting a UDP socket
    // to a public host of its maker; the owner declares the network reachable itself instead.
    config->setInt("sip", "auto_net_state_mon", 0);
    // Nor does the contact need that guess: registrars answer with the address they saw.
    config->setInt("sip", "guess_hostname", 0);
    // IPv4 only from the start: turning IPv6 off later makes the engine guess its address again.
    config->setInt("sip", "ipv6_migration_done", 1);
    config->setInt("sip", "use_ipv6", 0);
    config->setInt("video", "capture", 0);
    config->setInt("video", "display", 0);
    config->setInt("video", "automatically_initiate", 0);
    config->setInt("video", "automatically_accept", 0);
    if (setup.configure) setup.configure(config);

    auto core = factory->createCoreWithConfig(config, nullptr);
    if (!core) {
        if (error) *error = "cannot create the SIP engine";
        return nullptr;
    }
    core->clearAccounts();
    core->clearAllAuthInfo();
    core->enableVideoCapture(false);
    core->enableVideoDisplay(false);
    return core;
}

}  // namespace sip_engine

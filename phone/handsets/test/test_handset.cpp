// A handset for the tests. PELMORA_TEST_HANDSET_NAME and PELMORA_TEST_HANDSET_FLAGS give its
// information; PELMORA_TEST_HANDSET_FAIL ("create", "callback", "info") makes that step fail.
// The test presses keys with pelmora_test_handset_key (the callback runs on a thread of the
// plugin's own) and reads the commands received with pelmora_test_handset_commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "integration/handset_plugin.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

struct pelmora_handset {
    pelmora_handset_event_fn callback = nullptr;
    void* context = nullptr;
    std::string commands;  // "code,value;" each
};

namespace {

std::mutex mutex;
pelmora_handset* current = nullptr;

bool Fails(const char* step) {
    const char* fail = std::getenv("PELMORA_TEST_HANDSET_FAIL");
    return fail && std::strcmp(fail, step) == 0;
}

}  // namespace

EXPORT pelmora_handset* pelmora_handset_create(void) {
    if (Fails("create")) return nullptr;
    std::lock_guard lock(mutex);
    current = new pelmora_handset;
    return current;
}

EXPORT int pelmora_handset_set_callback(pelmora_handset* handset, pelmora_handset_event_fn callback, void* context) {
    if (Fails("callback")) return -1;
    std::lock_guard lock(mutex);
    handset->callback = callback;
    handset->context = context;
    return 0;
}

EXPORT int pelmora_handset_get_info(pelmora_handset*, pelmora_handset_info* info) {
    if (Fails("info")) return -1;
    const char* name = std::getenv("PELMORA_TEST_HANDSET_NAME");
    std::snprintf(info->name, sizeof info->name, "%s", name ? name : "Test Handset");
    const char* flags = std::getenv("PELMORA_TEST_HANDSET_FLAGS");
    info->flags = static_cast<unsigned char>(flags ? std::strtoul(flags, nullptr, 0) : 0);
    return 0;
}

EXPORT int pelmora_handset_command(pelmora_handset* handset, int code, int value) {
    std::lock_guard lock(mutex);
    handset->commands += std::to_string(code) + "," + std::to_string(value) + ";";
    return 0;
}

EXPORT void pelmora_handset_release(pelmora_handset* handset) {
    std::lock_guard lock(mutex);
    if (current == handset) current = nullptr;
    delete handset;
}

// The key event from a thread of the plugin's; the callback's answer, or -1 without a handset.
EXPORT int pelmora_test_handset_key(int kind, int key) {
    int answer = -1;
    std::thread([&] {
        std::lock_guard lock(mutex);
        if (current && current->callback) answer = current->callback(current->context, kind, key);
    }).join();
    return answer;
}

// The commands received since the last call, "code,value;" each.
EXPORT void pelmora_test_handset_commands(char* out, int size) {
    std::lock_guard lock(mutex);
    std::snprintf(out, static_cast<size_t>(size), "%s", current ? current->commands.c_str() : "");
    if (current) current->commands.clear();
}

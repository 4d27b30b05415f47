/*
 * Makes the prompt in two steps, espeak-ng into a scratch file beside the target and sox from
 * there into the target, and skips both when the target is already longer than 44 bytes.
 */
#include "prompt.h"

#include <filesystem>

#include "child_process.h"

namespace up {

namespace {

constexpr const char* kPromptText =
    "Welcome to Pelmora. This is the test line of the local calling service. Your call is connected.";
constexpr std::chrono::seconds kToolTimeout{10};

}  // namespace

bool EnsurePrompt(const std::string& path, const std::string& logFile, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 44) return true;
    // espeak-ng speaks at 22 kHz; telephone codecs want 8 kHz.
    const std::string spoken = path + ".speech.wav";
    const bool made =
        RunToCompletion({{"espeak-ng", "-w", spoken, kPromptText}, {}, logFile, false}, kToolTimeout, error) &&
        RunToCompletion({{"sox", "-q", spoken, "-r", "8000", "-c", "1", "-b", "16", path}, {}, logFile, false},
                        kToolTimeout, error);
    fs::remove(spoken, ec);
    // A failed sox run can leave a partial file, which the size check above would take for a
    // finished prompt next time.
    if (!made) fs::remove(path, ec);
    return made;
}

}  // namespace up

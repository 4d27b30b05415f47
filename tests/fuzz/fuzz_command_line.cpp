// The phone's command line and the option file it names: the input is the command line, a zero
// byte, then the file's content, which the command line reaches through an F option of its own.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "core/command_line.h"
#include "fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string optionFile = (FuzzHome() / "options.txt").string();
    std::ofstream(optionFile, std::ios::binary | std::ios::trunc)
        << (split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    std::string commandLine(input.substr(0, split));
    commandLine += " -F" + optionFile;
    StartParameters parameters;
    int errors = 0;
    ParseCommandLine(commandLine, parameters, [&](const std::string& text) {
        if (text != kUnrecognizedOptionMessage) abort();
        ++errors;
    });
    // Every option takes at least two characters of the command line.
    if (static_cast<size_t>(errors) * 2 > commandLine.size()) abort();
    if (parameters.startNumber.size() > commandLine.size() + size) abort();
    return 0;
}

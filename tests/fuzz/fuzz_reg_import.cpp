// A .reg file as `pelmora-reg import` takes it: decoded, parsed and, when it parses, applied to a
// private hive; every key it touched is then exported, and that export must parse again.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "fuzz_home.h"
#include "reg_file.h"
#include "registry/registry.h"
#include "text_encoding.h"

using platform::reg::Hive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHome();
    const std::string text = pelmora_reg::DecodeFileText(std::string_view(reinterpret_cast<const char*>(data), size));
    const pelmora_reg::RegParseResult parsed = pelmora_reg::ParseRegText(text);
    if (!parsed.error.empty()) return 0;
    pelmora_reg::ApplyRegOperations(parsed.operations);

    std::set<std::pair<Hive, std::string>> tops;
    for (const pelmora_reg::RegOperation& operation : parsed.operations)
        tops.emplace(operation.hive, operation.path.substr(0, operation.path.find('\\')));
    for (const auto& [hive, path] : tops) {
        if (std::optional<platform::reg::Key> key = platform::reg::Key::Open(hive, path)) {
            const pelmora_reg::RegParseResult again = pelmora_reg::ParseRegText(pelmora_reg::ExportRegText(*key));
            if (!again.error.empty()) abort();
        }
        platform::reg::DeleteKeyTree(hive, path);
    }
    return 0;
}

#pragma once
// The .reg text form of a key tree: what regedit exports and imports ("Windows Registry Editor
// Version 5.00" or "REGEDIT4", key blocks in brackets, "name"=data lines).
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.h"

namespace pelmora_reg {

struct RegOperation {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind;
    platform::reg::Hive hive;
    std::string path;
    std::string name;            // values only; "" is the key's default value (@)
    platform::reg::Value value;  // SetValue only
};

struct RegParseResult {
    std::vector<RegOperation> operations;
    std::string error;  // empty when the whole text was understood
    size_t errorLine = 0;
};

// Parses decoded (UTF-8) file text; on an error nothing of the file should be applied.
RegParseResult ParseRegText(std::string_view text);
// Applies the operations in order; answers an error message, or "" when all were written.
std::string ApplyRegOperations(const std::vector<RegOperation>& operations);
// The key and everything below it in the form regedit 5.00 writes (as UTF-8, LF line ends).
std::string ExportRegText(const platform::reg::Key& key);

}  // namespace pelmora_reg

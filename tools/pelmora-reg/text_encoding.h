#pragma once
// The text encodings .reg files come in: regedit writes UTF-16LE with a byte-order mark, older
// files are ANSI, ours are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora_reg {

// The file's text as UTF-8: UTF-16 (either order) and UTF-8 by their byte-order marks, UTF-8
// without one; bytes that are not UTF-8 are taken as Latin-1.
std::string DecodeFileText(std::string_view bytes);
// UTF-16LE bytes (an odd last byte ignored) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* data, size_t size);
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);

}  // namespace pelmora_reg

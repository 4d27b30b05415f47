#pragma once
// The wire form of one window message between endpoints. A frame is a 12-byte header (magic,
// kind, length of the body) and its body, little-endian; frames above kMaxFrame are refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ipc/ipc.h"

namespace platform::ipc::frame {

enum class Kind : uint16_t { Send = 1, Post = 2, Reply = 3 };

constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxFrame = 64 * 1024;
constexpr size_t kMessageFixedSize = 36;  // message, wParam, lParam, copyDataId, sender
static_assert(kMaxCopyData == kMaxFrame - kHeaderSize - kMessageFixedSize);

struct Header {
    Kind kind;
    size_t bodySize;
};

std::vector<uint8_t> EncodeMessage(Kind kind, const Message& message);
std::vector<uint8_t> EncodeReply(int64_t result);

// Nothing when the bytes cannot start a valid frame (wrong magic or kind, too long).
std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes);
std::optional<Message> DecodeMessage(std::span<const uint8_t> body);
std::optional<int64_t> DecodeReply(std::span<const uint8_t> body);

}  // namespace platform::ipc::frame

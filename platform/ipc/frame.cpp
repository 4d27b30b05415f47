/*
 * Converts messages and replies to bytes and back, byte by byte, so the result depends on neither
 * the machine's byte order nor struct padding. Encoding writes the header and then the body; a
 * reader calls DecodeHeader first, waits for bodySize more bytes, and passes just the body to
 * DecodeMessage or DecodeReply.
 */
#include "ipc/frame.h"

namespace platform::ipc::frame {
namespace {

constexpr uint32_t kMagic = 0x5A504D57;  // "WMPZ"
constexpr size_t kMessageFixed = kMessageFixedSize;

void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    // Lowest byte first: 0x0102 in 2 bytes goes out as 02 01.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Does no bounds check; callers test the size before reading.
uint64_t Get(std::span<const uint8_t> in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(in[at + i]) << (8 * i);
    return value;
}

std::vector<uint8_t> WithHeader(Kind kind, size_t bodySize) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + bodySize);
    Put(out, kMagic, 4);
    Put(out, static_cast<uint16_t>(kind), 2);
    // Two zero bytes fill offsets 6 and 7; DecodeHeader refuses a frame where they are not zero.
    Put(out, 0, 2);
    Put(out, bodySize, 4);
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeMessage(Kind kind, const Message& message) {
    auto out = WithHeader(kind, kMessageFixed + message.data.size());
    Put(out, message.message, 4);
    Put(out, message.wParam, 8);
    Put(out, static_cast<uint64_t>(message.lParam), 8);
    Put(out, message.copyDataId, 8);
    Put(out, message.sender, 8);
    out.insert(out.end(), message.data.begin(), message.data.end());
    return out;
}

std::vector<uint8_t> EncodeReply(int64_t result) {
    auto out = WithHeader(Kind::Reply, 8);
    Put(out, static_cast<uint64_t>(result), 8);
    return out;
}

std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || Get(bytes, 0, 4) != kMagic || Get(bytes, 6, 2) != 0) return std::nullopt;
    const auto kind = static_cast<Kind>(Get(bytes, 4, 2));
    if (kind != Kind::Send && kind != Kind::Post && kind != Kind::Reply) return std::nullopt;
    const size_t bodySize = Get(bytes, 8, 4);
    // The largest body is 65536 - 12 = 65524 bytes, which limits what a reader must buffer for one
    // frame.
    if (bodySize > kMaxFrame - kHeaderSize) return std::nullopt;
    return Header{kind, bodySize};
}

std::optional<Message> DecodeMessage(std::span<const uint8_t> body) {
    if (body.size() < kMessageFixed) return std::nullopt;
    Message message;
    message.message = static_cast<uint32_t>(Get(body, 0, 4));
    message.wParam = Get(body, 4, 8);
    message.lParam = static_cast<int64_t>(Get(body, 12, 8));
    message.copyDataId = Get(body, 20, 8);
    message.sender = Get(body, 28, 8);
    // The block has no length field of its own: it is whatever follows the 36 fixed bytes, so a
    // 40-byte body carries 4 bytes of data.
    message.data.assign(body.begin() + kMessageFixed, body.end());
    return message;
}

std::optional<int64_t> DecodeReply(std::span<const uint8_t> body) {
    if (body.size() != 8) return std::nullopt;
    return static_cast<int64_t>(Get(body, 0, 8));
}

}  // namespace platform::ipc::frame

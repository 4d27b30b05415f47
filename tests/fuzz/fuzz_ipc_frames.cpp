// Bytes arriving on a window endpoint's socket, read as the endpoint and the sender read them:
// frames one after another, each message or reply decoded and encoded again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "ipc/frame.h"

namespace frame = platform::ipc::frame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> stream(data, size);
    while (stream.size() >= frame::kHeaderSize) {
        const std::optional<frame::Header> header = frame::DecodeHeader(stream);
        if (!header) return 0;
        const size_t total = frame::kHeaderSize + header->bodySize;
        if (total > frame::kMaxFrame) abort();
        if (stream.size() < total) return 0;
        const std::span<const uint8_t> body = stream.subspan(frame::kHeaderSize, header->bodySize);
        std::vector<uint8_t> encoded;
        if (header->kind == frame::Kind::Reply) {
            const std::optional<int64_t> reply = frame::DecodeReply(body);
            if (!reply) return 0;
            encoded = frame::EncodeReply(*reply);
        } else {
            const std::optional<platform::ipc::Message> message = frame::DecodeMessage(body);
            if (!message) return 0;
            encoded = frame::EncodeMessage(header->kind, *message);
        }
        if (encoded.size() != total || std::memcmp(encoded.data(), stream.data(), total) != 0) abort();
        stream = stream.subspan(total);
    }
    return 0;
}

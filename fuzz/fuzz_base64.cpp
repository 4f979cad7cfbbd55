// Base64 text from anywhere (the proxy's credentials come back this way in tests and traces):
// decoding never reads or writes outside its buffers and never yields more bytes than the text
// can carry, and any bytes encoded decode back to themselves.
//   build-fuzz/fuzz/fuzz_base64 -max_total_time=60 fuzz/corpus/base64

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sync/base64_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(size);
    ks::Base64Coder decoder;
    decoder.Decode(reinterpret_cast<const char*>(data), length);
    if (decoder.DataLength() < 0 || static_cast<std::uint32_t>(decoder.DataLength()) > length ||
        static_cast<std::uint32_t>(decoder.DataLength()) >= decoder.DataCapacity()) {
        std::abort();
    }

    ks::Base64Coder encoder;
    encoder.Encode(data, length);
    if (static_cast<std::uint32_t>(encoder.TextLength()) != (length + 2) / 3 * 4 ||
        static_cast<std::uint32_t>(encoder.TextLength()) >= encoder.TextCapacity()) {
        std::abort();
    }
    ks::Base64Coder back;
    back.Decode(encoder.TextBuffer(), static_cast<std::uint32_t>(encoder.TextLength()));
    if (static_cast<std::uint32_t>(back.DataLength()) != length ||
        (length > 0 && std::memcmp(back.DataBuffer(), data, length) != 0)) {
        std::abort();
    }
    return 0;
}

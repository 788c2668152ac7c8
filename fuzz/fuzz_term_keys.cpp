// The terminal's key decoder on any bytes, fed in pieces as reads from a
// terminal come: typed keys, escape sequences cut anywhere, pastes. Every
// piece is decoded as far as it goes; at the end the timeout passes, and
// then nothing may be left waiting.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "front/term_keys.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses where the pieces end: each piece is 1 to 16 bytes.
    const unsigned step = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    hostpc::term::KeyDecoder keys;
    for (unsigned i = 0; !rest.empty(); ++i) {
        const std::size_t n = std::min<std::size_t>(rest.size(), 1 + ((step >> (i % 4)) + i) % 16);
        keys.feed(rest.substr(0, n));
        rest.remove_prefix(n);
        while (keys.next()) {
        }
        if ((step >> (i % 8)) & 1) keys.expire(); // a pause after this piece
    }
    keys.expire();
    while (keys.next()) {
    }
    if (keys.waiting()) fuzz::fail("bytes wait after the timeout");
    return 0;
}

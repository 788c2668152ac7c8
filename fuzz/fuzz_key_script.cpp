// HOSTPC_KEYS on any text: the keys and pauses it holds, and the words it
// does not understand, never more steps than words.
#include <cstdint>
#include <string>
#include <string_view>

#include "bios/keyboard.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string bad;
    hostpc::KeyScript script = hostpc::KeyScript::parse(text, &bad);
    std::size_t steps = 0;
    while (script.pending()) {
        if (script.front().pause_us < 0) fuzz::fail("a negative pause");
        script.pop();
        ++steps;
    }
    if (steps > size) fuzz::fail("more keys than bytes");
    return 0;
}

// The machine a program is handed by the program that started it
// (HOSTPC_DOS_MACHINE) on any bytes: what is no image changes nothing, and
// what is one is taken whole; either way the machine's own image, written
// and read again, comes back the same, and the keys waiting can be taken.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_machine.h"
#include "runtime/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hostpc::Machine& m = fuzz::machine();
    const std::string before = hostpc::machine_image(m);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!hostpc::continue_machine(m, bytes) && hostpc::machine_image(m) != before)
        fuzz::fail("an image refused changed the machine");
    // Taken back as a parent takes it, so that the count of programs, which a
    // child raises by its own, stays.
    const std::string now = hostpc::machine_image(m);
    if (!hostpc::continue_machine(m, now, hostpc::Handing::back) || hostpc::machine_image(m) != now)
        fuzz::fail("the machine's own image does not come back the same");
    // The keys that wait now, however the buffer's pointers were left.
    for (int i = 0; i < 32 && m.next_key(false, true); ++i) {
    }
    return 0;
}

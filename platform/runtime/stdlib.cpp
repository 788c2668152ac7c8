// Far heap, program end and the classic random number generator.
#include <cstdlib>

#include "dos/stdlib.h"
#include "runtime/c_runtime.h"
#include "runtime/lifecycle.h"
#include "runtime/machine.h"

namespace dos {

far_ptr<void> malloc(std::uint16_t size) {
    return hostpc::machine().memory.allocate(size);
}
far_ptr<void> farmalloc(std::uint32_t size) {
    return hostpc::machine().memory.allocate(size);
}
void farfree(far_ptr<void> block) {
    if (block) hostpc::machine().memory.release(block);
}
std::uint32_t farcoreleft() {
    return hostpc::machine().memory.largest_free();
}

void exit(int status) {
    std::exit(status); // the exit handlers flush the streams and shut the machine down
}

int rand() {
    hostpc::machine().pace();
    std::uint32_t& rand_seed = hostpc::c_runtime().rand_seed;
    rand_seed = rand_seed * 22695477u + 1u;
    return static_cast<int>((rand_seed >> 16) & 0x7FFF);
}

void srand(std::uint16_t seed) {
    hostpc::c_runtime().rand_seed = seed;
}

} // namespace dos

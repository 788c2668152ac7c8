#include <cstdint>
#include <string>
#include <vector>

#include "archiver.h"
#include "runtime/machine.h"

namespace {
// An ELF note (name "TESSERA", type 1, the mark as its description); the
// linker puts notes in the first page of the file.
struct Note {
    std::uint32_t name_size = 8;
    std::uint32_t desc_size = sizeof pkzip::kProgramMark;
    std::uint32_t type = 1;
    char name[8] = "TESSERA";
    char desc[(sizeof pkzip::kProgramMark + 3) / 4 * 4] = {};
};
constexpr Note make_note() {
    Note n;
    for (std::size_t i = 0; i < sizeof pkzip::kProgramMark; ++i)
        n.desc[i] = pkzip::kProgramMark[i];
    return n;
}
[[gnu::used, gnu::section(".note.tessera"), gnu::aligned(4)]] constexpr Note kNote = make_note();
} // namespace

int main(int argc, char* argv[]) {
    hostpc::machine(); // the virtual DOS, with the state the parent handed over
    return pkzip::run(std::vector<std::string>(argv + 1, argv + argc));
}

// reverse_file SOURCE TARGET: Reversefile as a program; its result is the
// exit status. It then writes its peak resident memory in kB (VmHWM, which
// belongs to this program's own address space, unlike ru_maxrss, which
// also counts the spawning process before the exec) to standard output.
#include <fstream>
#include <iostream>
#include <string>

#include "TESSERA.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int rc = tessera::Reversefile(argv[1], argv[2]) == 0 ? 0 : 1;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) std::cout << std::stol(line.substr(6)) << '\n';
    return rc;
}

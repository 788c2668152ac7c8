// LoadPCX on any byte string: never a write outside its buffer, never a
// read of memory it does not own.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "TESSERA.h"
#include "runtime/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static hostpc::Machine& m = hostpc::boot(hostpc::Config::for_tests());
    static const std::string name = "FUZZ" + std::to_string(getpid() % 10000) + ".PCX";
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    tessera::pcx_picture_typ pic{};
    tessera::InitPCX(&pic);
    tessera::LoadPCX(name.c_str(), &pic, 1);
    tessera::ShowPCXBuffer(&pic);
    tessera::DeletePCX(&pic);
    (void)m;
    return 0;
}

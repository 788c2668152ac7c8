// One PCX decoder timed over many decodes of one picture, in a process of
// its own (bench/run_pcx.py runs it beside Pillow, taking turns):
//
//   bench_pcx tessera FILE N   TESSERA's decoder (the one LoadPCX runs) on
//                              the file's bytes in memory: the picture data
//                              and the palette
//   bench_pcx loadpcx FILE N   LoadPCX itself: the file opened and read
//                              through the DOS runtime (from the page cache)
//   bench_pcx sdl_image FILE N SDL2_image's IMG_Load_RW on the same bytes
//                              in memory, giving an 8-bit surface
//
// Prints the median of N decodes in microseconds: "wall cpu".
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "TESSERA.h"
#include "pcx_rle.h"
#include "runtime/machine.h"

namespace {

double now_us(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

volatile unsigned sink;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class Decode> int timed(int n, Decode decode) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < n + n / 10; ++i) {
        const double w0 = now_us(CLOCK_MONOTONIC), c0 = now_us(CLOCK_PROCESS_CPUTIME_ID);
        if (!decode()) return 1;
        if (i < n / 10) continue; // the first tenth warms the caches
        wall.push_back(now_us(CLOCK_MONOTONIC) - w0);
        cpu.push_back(now_us(CLOCK_PROCESS_CPUTIME_ID) - c0);
    }
    std::printf("%.2f %.2f\n", median(wall), median(cpu));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_pcx tessera|loadpcx|sdl_image FILE N\n");
        return 2;
    }
    const std::string decoder = argv[1];
    const std::filesystem::path file = argv[2];
    const int n = std::atoi(argv[3]);
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 128 + 768) return 1;

    if (decoder == "tessera") {
        std::vector<std::uint8_t> pixels(tessera::pcx_rle::kDecodedBytes);
        std::uint8_t palette[768];
        const std::span<const std::uint8_t> data(bytes.data() + 128, bytes.size() - 128);
        return timed(n, [&] {
            tessera::pcx_rle::decode(data, nullptr,
                                     std::span<std::uint8_t, tessera::pcx_rle::kDecodedBytes>(
                                         pixels.data(), pixels.size()));
            std::memcpy(palette, bytes.data() + bytes.size() - 768, 768);
            sink = pixels[64000 / 2] + palette[767]; // what a caller would look at
            return true;
        });
    }
    if (decoder == "loadpcx") {
        std::filesystem::current_path(file.parent_path()); // drive C: is where the machine starts
        hostpc::boot(hostpc::Config::for_tests());
        tessera::pcx_picture_typ pic{};
        tessera::InitPCX(&pic);
        const std::string name = file.filename().string();
        const int rc = timed(n, [&] { return tessera::LoadPCX(name.c_str(), &pic, 0) == 0; });
        tessera::DeletePCX(&pic);
        return rc;
    }
    if (decoder == "sdl_image") {
        return timed(n, [&] {
            SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            SDL_Surface* s = IMG_LoadPCX_RW(rw);
            SDL_RWclose(rw);
            if (!s) return false;
            SDL_FreeSurface(s);
            return true;
        });
    }
    std::fprintf(stderr, "bench_pcx: no decoder %s\n", decoder.c_str());
    return 2;
}

// PCX loading and frame presentation, beside their peers in the same run:
// SDL2_image's IMG_Load on the same files, and memcpy of a frame.
//
// BENCH_PCX_DIR names a directory holding SMOOTH.PCX, NOISE.PCX and
// BANDS.PCX (bench/run_pcx.py writes them with Pillow); without it the
// pictures are made here.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "TESSERA.h"
#include "front/render.h"
#include "front/sdl/frames.h"
#include "pcx_rle.h"
#include "pcx_writer.h"
#include "runtime/machine.h"

namespace fs = std::filesystem;

namespace {

const char* const kNames[] = {"SMOOTH.PCX", "NOISE.PCX", "BANDS.PCX"};

fs::path picture_dir() {
    static const fs::path dir = [] {
        if (const char* d = std::getenv("BENCH_PCX_DIR")) return fs::path(d);
        fs::path d = fs::temp_directory_path() / ("bench-pcx-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::uint32_t s = 1;
        for (int k = 0; k < 3; ++k) {
            assets::Picture p;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    p.at(x, y) =
                        static_cast<std::uint8_t>(k == 0   ? (x + y) / 2
                                                  : k == 1 ? (s = s * 1103515245 + 12345) >> 24
                                                           : (y / 10) * 13);
            assets::write_pcx((d / kNames[k]).string(), p);
        }
        return d;
    }();
    return dir;
}

hostpc::Machine& bench_machine() {
    static hostpc::Machine& m = []() -> hostpc::Machine& {
        fs::current_path(picture_dir()); // drive C: is the directory the machine starts in
        return hostpc::boot(hostpc::Config::for_tests());
    }();
    return m;
}

void BM_LoadPCX(benchmark::State& state) {
    bench_machine();
    const char* name = kNames[state.range(0)];
    tessera::pcx_picture_typ pic{};
    tessera::InitPCX(&pic);
    if (tessera::LoadPCX(name, &pic, 0) == 1) {
        state.SkipWithError("the picture cannot be opened");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessera::LoadPCX(name, &pic, 0));
        benchmark::ClobberMemory();
    }
    tessera::DeletePCX(&pic);
    state.SetLabel(name);
}
BENCHMARK(BM_LoadPCX)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The decoder alone, from memory: the picture data of the same files, by
// the vector path and by the code-by-code loop.
void BM_DecodePCX(benchmark::State& state) {
    std::ifstream f(picture_dir() / kNames[state.range(0)], std::ios::binary);
    std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(f), {}};
    data.erase(data.begin(), data.begin() + std::min<std::ptrdiff_t>(128, std::ssize(data)));
    const auto path =
        state.range(1) ? tessera::pcx_rle::Path::scalar : tessera::pcx_rle::Path::fastest;
    std::vector<std::uint8_t> out(tessera::pcx_rle::kDecodedBytes);
    for (auto _ : state) {
        tessera::pcx_rle::decode(
            data, nullptr,
            std::span<std::uint8_t, tessera::pcx_rle::kDecodedBytes>(out.data(), out.size()), path);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) ? " code by code" : ""));
}
BENCHMARK(BM_DecodePCX)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_IMG_Load(benchmark::State& state) {
    const std::string path = (picture_dir() / kNames[state.range(0)]).string();
    for (auto _ : state) {
        SDL_Surface* s = IMG_Load(path.c_str());
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_IMG_Load)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Memcpy64000(benchmark::State& state) {
    std::vector<std::uint8_t> a(64000, 1), b(64000);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy64000)->Unit(benchmark::kMicrosecond);

// One mode-13h frame: palette look-up of 64000 pixels.
void BM_RenderMode13(benchmark::State& state) {
    std::vector<std::uint8_t> vram(64000);
    for (std::size_t i = 0; i < vram.size(); ++i)
        vram[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
    std::vector<std::uint32_t> out(64000);
    for (auto _ : state) {
        hostpc::render_mode13(vram.data(), palette, out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderMode13)->Unit(benchmark::kMicrosecond);

// The look-up and the upload to an SDL texture (on whatever video driver
// SDL has here: an X display when DISPLAY is set, else the off-screen one).
void BM_PresentMode13(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* w = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    hostpc::sdl_frames::choose_renderer(); // as the window does
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, hostpc::sdl_frames::kTextureFormat,
                                           SDL_TEXTUREACCESS_STREAMING, 320, 200)
                       : nullptr;
    if (!t) {
        state.SkipWithError(SDL_GetError());
    } else {
        std::vector<std::uint8_t> vram(64000, 3);
        std::array<std::uint32_t, 256> palette{};
        std::vector<std::uint32_t> out(64000);
        for (auto _ : state) {
            hostpc::render_mode13(vram.data(), palette, out.data());
            SDL_UpdateTexture(t, nullptr, out.data(), 320 * 4);
            SDL_RenderCopy(r, t, nullptr, nullptr);
            SDL_RenderFlush(r);
        }
        state.SetLabel(SDL_GetCurrentVideoDriver());
    }
    if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (w) SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentMode13)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Presenting mode-13h frames to a visible window, as a whole program:
//
//   bench_present suite FRAMES    through the suite's window (the plug-in:
//                                 the capture of the screen, Front::present:
//                                 the palette look-up, the texture upload,
//                                 SDL_RenderCopy and SDL_RenderPresent)
//   bench_present sdl FRAMES      its peer, a plain SDL2 program doing the
//                                 same with the same renderer: the palette
//                                 look-up, SDL_UpdateTexture,
//                                 SDL_RenderCopy, SDL_RenderPresent
//   bench_present sdl-70hz SECS   the peer showing a new frame 70 times a
//                                 second, as the demo does (for its CPU share)
//   bench_present capture FRAMES  the capture of the screen alone, as the
//                                 display makes it at each frame: of a
//                                 new mode-13h frame, of the same frame
//                                 again, of a text screen unchanged (for
//                                 the breakdown of a present)
//
// Each frame differs from the one before. After 30 frames that let the
// window be mapped, each of FRAMES presents is timed (wall and process CPU
// time); the program prints the medians in microseconds: "wall cpu".
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "TESSERA.h"
#include "front/front.h"
#include "front/screen.h"
#include "front/sdl/frames.h"
#include "memory/memory_map.h"
#include "runtime/machine.h"

namespace {

double now_us(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

// Frame n of a moving pattern.
void draw(std::uint8_t* vram, int n) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            vram[y * 320 + x] = static_cast<std::uint8_t>((x + y + n) ^ (y >> 3));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int report(const std::vector<double>& wall, const std::vector<double>& cpu) {
    std::printf("%.1f %.1f\n", median(wall), median(cpu));
    return 0;
}

constexpr int kWarmUp = 30;

int suite(int frames) {
    hostpc::Machine& m = hostpc::boot(hostpc::Config::for_tests());
    tessera::SetVideoMode(19);
    for (int i = 0; i < 256; ++i)
        m.dac.set_entry(i, {static_cast<std::uint8_t>(i >> 2),
                            static_cast<std::uint8_t>(63 - (i >> 2)),
                            static_cast<std::uint8_t>((i * 5) & 63)});
    std::string error;
    const std::unique_ptr<hostpc::Front> window = hostpc::open_window(m.config, &error);
    if (!window) {
        std::fprintf(stderr, "bench_present: %s\n", error.c_str());
        return 1;
    }
    std::uint8_t* vram = m.memory.at(hostpc::memory_map::kVgaSeg, 0);
    hostpc::ScreenCapture screen;
    std::vector<double> wall, cpu;
    for (int n = 0; n < kWarmUp + frames; ++n) {
        draw(vram, n);
        hostpc::InputEvents events;
        window->pump(events);
        const double w0 = now_us(CLOCK_MONOTONIC), c0 = now_us(CLOCK_PROCESS_CPUTIME_ID);
        hostpc::capture_screen(m.memory, m.dac, screen);
        window->present(screen);
        if (n < kWarmUp) continue;
        wall.push_back(now_us(CLOCK_MONOTONIC) - w0);
        cpu.push_back(now_us(CLOCK_PROCESS_CPUTIME_ID) - c0);
    }
    return report(wall, cpu);
}

int capture(int frames) {
    hostpc::Machine& m = hostpc::boot(hostpc::Config::for_tests());
    hostpc::ScreenCapture screen;
    const auto time = [&](const char* what, auto&& change) {
        std::vector<double> wall, cpu;
        for (int n = 0; n < kWarmUp + frames; ++n) {
            change(n);
            const double w0 = now_us(CLOCK_MONOTONIC), c0 = now_us(CLOCK_PROCESS_CPUTIME_ID);
            hostpc::capture_screen(m.memory, m.dac, screen);
            if (n < kWarmUp) continue;
            wall.push_back(now_us(CLOCK_MONOTONIC) - w0);
            cpu.push_back(now_us(CLOCK_PROCESS_CPUTIME_ID) - c0);
        }
        std::printf("%s: ", what);
        report(wall, cpu);
    };
    tessera::SetVideoMode(19);
    std::uint8_t* vram = m.memory.at(hostpc::memory_map::kVgaSeg, 0);
    time("mode 13h, a new frame", [&](int n) { draw(vram, n); });
    time("mode 13h, the same frame", [](int) {});
    tessera::SetVideoMode(3);
    time("text, the same screen", [](int) {});
    return 0;
}

int plain_sdl(int frames, double seconds) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_present: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win =
        SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    hostpc::sdl_frames::choose_renderer();
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, hostpc::sdl_frames::kTextureFormat,
                                           SDL_TEXTUREACCESS_STREAMING, 320, 200)
                       : nullptr;
    if (!t) {
        std::fprintf(stderr, "bench_present: %s\n", SDL_GetError());
        return 1;
    }
    std::array<std::uint32_t, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<std::uint32_t>((i << 16) | ((255 - i) << 8) | ((i * 20) & 255));
    std::vector<std::uint8_t> vram(64000);
    std::vector<std::uint32_t> pixels(64000);
    std::vector<double> wall, cpu;
    const double start = now_us(CLOCK_MONOTONIC);
    for (int n = 0;; ++n) {
        if (seconds > 0 ? now_us(CLOCK_MONOTONIC) - start >= seconds * 1e6 : n >= kWarmUp + frames)
            break;
        draw(vram.data(), n);
        for (SDL_Event e; SDL_PollEvent(&e);) {
        }
        const double w0 = now_us(CLOCK_MONOTONIC), c0 = now_us(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < 64000; ++i)
            pixels[i] = palette[vram[i]];
        SDL_UpdateTexture(t, nullptr, pixels.data(), 320 * 4);
        SDL_RenderCopy(r, t, nullptr, nullptr);
        SDL_RenderPresent(r);
        if (seconds > 0) {
            // The next frame at the next 1/70 s.
            const double next = start + (n + 1) * 1e6 / 70;
            const double wait = next - now_us(CLOCK_MONOTONIC);
            if (wait > 0) SDL_Delay(static_cast<Uint32>(wait / 1000));
            continue;
        }
        if (n < kWarmUp) continue;
        wall.push_back(now_us(CLOCK_MONOTONIC) - w0);
        cpu.push_back(now_us(CLOCK_PROCESS_CPUTIME_ID) - c0);
    }
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return seconds > 0 ? 0 : report(wall, cpu);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const double n = argc > 2 ? std::atof(argv[2]) : 0;
    if (mode == "suite" && n > 0) return suite(static_cast<int>(n));
    if (mode == "sdl" && n > 0) return plain_sdl(static_cast<int>(n), 0);
    if (mode == "sdl-70hz" && n > 0) return plain_sdl(0, n);
    if (mode == "capture" && n > 0) return capture(static_cast<int>(n));
    std::fprintf(stderr, "usage: bench_present suite|sdl|capture FRAMES, or sdl-70hz SECONDS\n");
    return 2;
}

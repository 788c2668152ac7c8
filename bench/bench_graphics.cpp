// The graphics toolkit's costs, each beside a peer measured in the same run.
//
// Frame: what one frame of a sprite program costs (fill the double buffer,
// erase, save and draw 32 sprites of 16 x 16, show the double buffer, turn
// the screen into the window's pixels), beside a plain memcpy of the
// 64000 bytes of a screen. The counter core_at_70Hz is the share of one
// core that 70 such frames a second take.
//
// Waits: fade_vga and Delay on the real clock; the counter cpu_share is the
// process CPU time over the wall time of the wait, beside a plain sleep of
// the same length.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "TESSERA.h"
#include "front/render.h"
#include "runtime/machine.h"

using namespace tessera;

namespace {

double process_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double wall_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int kSprites = 32;

struct SpriteScene {
    pcx_picture_typ sheet{};
    sprite_typ sprites[kSprites]{};
    hostpc::Frame frame;

    SpriteScene() {
        hostpc::boot(hostpc::Config::for_tests());
        SetVideoMode(19);
        Init_Double_Buffer(200);
        InitPCX(&sheet);
        for (std::uint32_t i = 0; i < 64000; ++i)
            sheet.buffer[static_cast<std::uint16_t>(i)] =
                static_cast<std::uint8_t>(i % 7 ? i % 251 : 0);
        for (int i = 0; i < kSprites; ++i) {
            Sprite_Init(&sprites[i], static_cast<std::int16_t>(i * 9),
                        static_cast<std::int16_t>(i * 5), 1, 1, 0, 0);
            PCX_Grap_Bitmap(&sheet, &sprites[i], 0, static_cast<std::int16_t>(i % 4), 0);
            Behind_Sprite(&sprites[i]);
        }
    }
    ~SpriteScene() {
        for (sprite_typ& s : sprites)
            Sprite_Delete(&s);
        DeletePCX(&sheet);
        Delete_doublebuffer();
    }

    void frame_step(int n) {
        Fill_doublebuffer(static_cast<std::int16_t>(n & 0xFF));
        for (int i = kSprites - 1; i >= 0; --i)
            Erase_Sprite(&sprites[i]);
        for (sprite_typ& s : sprites) {
            s.x = static_cast<std::int16_t>((s.x + 1) % (320 - 16));
            s.y = static_cast<std::int16_t>((s.y + 1) % (200 - 16));
            Behind_Sprite(&s);
        }
        for (sprite_typ& s : sprites)
            Draw_Sprite(&s);
        Show_Double_Buffer(double_buffer);
        hostpc::render_screen(hostpc::machine(), frame);
    }
};

void BM_SpriteFrame(benchmark::State& state) {
    SpriteScene scene;
    int n = 0;
    const double c0 = process_cpu_s();
    for (auto _ : state) {
        scene.frame_step(n++);
        benchmark::ClobberMemory();
    }
    const double per_frame = (process_cpu_s() - c0) / static_cast<double>(state.iterations());
    state.counters["core_at_70Hz"] = 70.0 * per_frame;
}
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMicrosecond);

void BM_Memcpy64000(benchmark::State& state) {
    std::vector<std::uint8_t> from(64000, 3), to(64000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy64000)->Unit(benchmark::kMicrosecond);

// Runs wait() on a real-clock machine and reports CPU over wall time.
template <class Wait> void measure_wait(benchmark::State& state, Wait wait) {
    hostpc::Config config = hostpc::Config::for_tests();
    config.clock = hostpc::Clock::Kind::real;
    hostpc::boot(config);
    SetVideoMode(19);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = process_cpu_s(), w0 = wall_s();
        wait();
        cpu += process_cpu_s() - c0;
        wall += wall_s() - w0;
    }
    state.counters["cpu_share"] = cpu / wall;
}

void BM_DelayWait(benchmark::State& state) {
    measure_wait(state, [] { Delay(18); });
}
BENCHMARK(BM_DelayWait)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_FadeWait(benchmark::State& state) {
    measure_wait(state, [] { fade_vga(); });
}
BENCHMARK(BM_FadeWait)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SleepPeer(benchmark::State& state) {
    measure_wait(state, [] {
        timespec ts{1, 0};
        nanosleep(&ts, nullptr);
    });
}
BENCHMARK(BM_SleepPeer)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

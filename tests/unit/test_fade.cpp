// Palette fade, the random-pixel dissolve, tick waits and the 16-bit abs.
#include <array>

#include "gfx_test.h"

using namespace tessera;

namespace {

constexpr std::int64_t kTickUs = 54'925; // 65536 / 1193182 s, rounded down

std::int64_t tick_start_us(std::uint32_t tick) {
    return (static_cast<std::int64_t>(tick) * 65536 * 1'000'000 + 1'193'181) / 1'193'182;
}

class Fade : public GfxTest {};

TEST_F(Fade, AbsIsSixteenBit) {
    const std::array<std::array<std::int16_t, 2>, 6> cases{
        {{-5, 5}, {0, 0}, {5, 5}, {-32767, 32767}, {32767, 32767}, {-32768, -32768}}};
    for (const auto& [in, want] : cases)
        EXPECT_EQ(tessera::abs(in), want) << in;
}

// Delay counts in the low word of the tick count, as it reads it.
TEST_F(Fade, DelayWaitsOnTheLowWordOfTheTickCount) {
    struct Case {
        std::uint32_t start_tick;
        std::int16_t clicks;
        std::uint32_t ticks_waited;
    } const cases[] = {
        {1000, 0, 0},       {1000, -3, 0},  {1000, 1, 1},
        {1000, 5, 5},       {0xFFFE, 4, 4}, // the low word wraps from FFFFh to 0 without harm
        {0x1800AD, 100, 3}, // midnight puts the count back to 0: the wait ends early
        {0x1800AD, 2, 2},
    };
    for (const Case& c : cases) {
        m->clock.set_time_of_day_us(tick_start_us(c.start_tick) + 20'000); // inside the tick
        const std::uint32_t before = m->clock.bios_ticks();
        ASSERT_EQ(before, c.start_tick);
        const std::int64_t t0 = m->clock.now_us();
        Delay(c.clicks);
        const std::uint32_t after = m->clock.bios_ticks();
        const std::uint32_t waited = (after + 0x1800B0 - before) % 0x1800B0;
        EXPECT_EQ(waited, c.ticks_waited) << c.start_tick << " " << c.clicks;
        // It returns as soon as the count has moved: within the tick it reached.
        // (A repeated read of the count idles the machine for a millisecond.)
        if (c.ticks_waited == 0)
            EXPECT_LE(m->clock.now_us() - t0, 2000);
        else
            EXPECT_LT(m->clock.now_us() - t0, static_cast<std::int64_t>(c.ticks_waited) * kTickUs);
    }
}

TEST_F(Fade, FadeDarkensEntriesOneTo254InThirtyPassesOfTwoTicks) {
    RGB_color_typ first{63, 63, 63}, last{10, 20, 30}, odd{6, 5, 4};
    SetPaletteRegister(0, &first);
    SetPaletteRegister(255, &last);
    SetPaletteRegister(7, &odd);
    for (std::int16_t i = 100; i < 110; ++i)
        SetPaletteRegister(i, &first);
    const std::uint32_t before = m->clock.bios_ticks();

    fade_vga();

    const std::uint32_t ticks = m->clock.bios_ticks() - before;
    EXPECT_GE(ticks, 59u); // the first pass may start late in its tick
    EXPECT_LE(ticks, 60u);
    for (int i = 1; i <= 254; ++i) {
        RGB_color_typ c{1, 1, 1};
        GetPaletteRegister(static_cast<std::int16_t>(i), &c);
        EXPECT_EQ(c.red | c.green | c.blue, 0) << i;
    }
    RGB_color_typ c{};
    GetPaletteRegister(0, &c);
    EXPECT_EQ((std::array{c.red, c.green, c.blue}), (std::array<std::uint8_t, 3>{63, 63, 63}));
    GetPaletteRegister(255, &c);
    EXPECT_EQ((std::array{c.red, c.green, c.blue}), (std::array<std::uint8_t, 3>{10, 20, 30}));
}

// The classic generator as DOS runtimes of the time have it.
struct ClassicRand {
    std::uint32_t seed;
    int next() {
        seed = seed * 22695477u + 1u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    }
};

TEST_F(Fade, RandIsTheClassicGenerator) {
    dos::srand(1);
    for (const int want : {346, 130, 10982, 1090, 11656})
        EXPECT_EQ(dos::rand(), want);
}

TEST_F(Fade, DissolveHitsThePlacesTheGeneratorGives) {
    screen_fill(1);
    dos::srand(7);
    pixel_fade(256 + 9); // only the low byte counts

    std::vector<bool> hit(64000);
    ClassicRand gen{7};
    for (int i = 0; i < 300000; ++i) {
        const int y = gen.next() % 200; // the row is drawn first
        const int x = gen.next() % 320;
        hit[y * 320 + x] = true;
    }
    int kept = 0;
    for (int i = 0; i < 64000; ++i) {
        ASSERT_EQ(screen(i), hit[i] ? 9 : 1) << i;
        kept += !hit[i];
    }
    EXPECT_GT(kept, 0);                 // some pixels of the old picture survive
    EXPECT_EQ(dos::rand(), gen.next()); // 600000 draws were made
    EXPECT_EQ(m->clock.now_us(), 0);    // at full speed the dissolve takes no machine time
}

TEST_F(Fade, EmulatedSpeedMakesTheDissolveTakeTime) {
    hostpc::Config config = hostpc::Config::for_tests();
    config.speed = 300000; // paced calls per second
    m = &hostpc::boot(config);
    SetVideoMode(19);
    const std::int64_t t0 = m->clock.now_us();
    pixel_fade(3);
    // 600000 draws at 300000 a second.
    EXPECT_NEAR(static_cast<double>(m->clock.now_us() - t0), 2'000'000.0, 2'000.0);
}

} // namespace

// The speaker heard through SDL audio: SDL's disk driver writes the samples
// to a file, and the tone's frequency is found by counting zero crossings.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "machine_test.h"

namespace {

// Sounds 440 and 1000 Hz through SDL's disk driver and measures the recorded wave. The environment
// variables must be set before the boot that opens the audio device, and the second boot closes it
// before the file is read. Silence is trimmed from both ends; a full wave changes sign twice, so
// half the crossings divided by the remaining time is the frequency.
TEST(SpeakerAudio, SquareWaveHasTheProgrammedFrequency) {
    const std::string file = testing::TempDir() + "speaker-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    for (int hz : {440, 1000}) {
        SCOPED_TRACE(hz);
        hostpc::Config config = hostpc::Config::for_tests();
        config.audio = hostpc::AudioFrontKind::sdl;
        hostpc::boot(config);
        dos::sound(static_cast<std::uint16_t>(hz));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        dos::nosound();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hostpc::boot(hostpc::Config::for_tests()); // closes the audio device

        std::ifstream in(file, std::ios::binary);
        std::vector<std::int16_t> samples;
        std::int16_t s;
        while (in.read(reinterpret_cast<char*>(&s), sizeof s))
            samples.push_back(s);
        std::size_t first = 0, last = samples.size();
        while (first < last && samples[first] == 0)
            ++first;
        while (last > first && samples[last - 1] == 0)
            --last;
        // At least 4800 samples, a tenth of a second, must remain of the 400 ms tone.
        ASSERT_GT(last - first, 48000u / 10) << "too little sound in " << file;
        int crossings = 0;
        for (std::size_t i = first + 1; i < last; ++i)
            if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        const double seconds = double(last - first) / 48000.0;
        // The timer divides by a whole number, so the exact pitch is slightly off: for 440 the
        // divisor is 2711, giving about 440.13 Hz.
        EXPECT_NEAR(crossings / 2.0 / seconds, 1193182.0 / (1193181 / hz), hz * 0.02);
    }
    std::remove(file.c_str());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

} // namespace

// Reversefile of a 100 MB file in the page cache against copying it with
// cat, each run as a process of its own so that its peak memory (ru_maxrss
// from wait4) is its own. The counters give the throughput of both and the
// ratio; "reverse_peak_kb" is the reversal's peak resident memory, and
// "reverse_added_kb" what it adds to the same program reversing an empty file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kSize = 100u << 20;

struct Files {
    std::filesystem::path dir;
    Files() {
        dir = std::filesystem::temp_directory_path() / ("bench-rev-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::vector<char> chunk(1 << 20);
        std::mt19937 gen(1);
        FILE* f = std::fopen((dir / "BIG.BIN").c_str(), "wb");
        for (std::size_t done = 0; done < kSize; done += chunk.size()) {
            for (char& c : chunk)
                c = static_cast<char>(gen());
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        }
        std::fclose(f);
        std::fclose(std::fopen((dir / "EMPTY.BIN").c_str(), "wb"));
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

Files& files() {
    static Files f;
    return f;
}

// Runs argv in dir with stdout to out (if given); gives its ru_maxrss in kB.
long run(const std::vector<std::string>& args, const std::filesystem::path& dir, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir); // drive C: of the reversal is its working directory
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    std::filesystem::current_path(old);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

void BM_CatCopy(benchmark::State& state) {
    Files& f = files();
    const std::string target = (f.dir / "COPY.BIN").string();
    for (auto _ : state)
        if (run({"/bin/cat", "BIG.BIN"}, f.dir, target.c_str()) < 0)
            state.SkipWithError("cat failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// reverse_file's own report of its peak resident memory (kB).
long reversal_peak(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    const std::string report = (dir / "PEAK.TXT").string();
    if (run(args, dir, report.c_str()) < 0) return -1;
    long kb = -1;
    if (FILE* f = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kb) != 1) kb = -1;
        std::fclose(f);
    }
    return kb;
}

void BM_Reversefile(benchmark::State& state) {
    Files& f = files();
    long peak = 0;
    for (auto _ : state) {
        peak = reversal_peak({REVERSE_FILE, "BIG.BIN", "GIB.BIN"}, f.dir);
        if (peak < 0) state.SkipWithError("Reversefile failed");
    }
    const long base = reversal_peak({REVERSE_FILE, "EMPTY.BIN", "YTPME.BIN"}, f.dir);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.counters["reverse_peak_kb"] = static_cast<double>(peak);
    state.counters["reverse_added_kb"] = static_cast<double>(peak - base);
}

BENCHMARK(BM_CatCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Reversefile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();

// Find first/next against find(1) on the same trees, warm cache, same run:
// a listing of a directory of 10,000 entries, and a walk of every
// directory of a tree of 20,000 directories through find calls and chdir,
// as a drive walk does it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dir.h"
#include "runtime/machine.h"

// GCC 12 warns wrongly about string concatenation at -O3 (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace {

namespace fs = std::filesystem;

const fs::path& flat_tree() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench-flat-" + std::to_string(getpid()));
        fs::create_directories(d);
        for (int i = 0; i < 10000; ++i)
            std::ofstream(d / ("file" + std::to_string(i) + ".dat")) << "x";
        return d;
    }();
    return dir;
}

// 20 top directories, 20 below each, 49 below each of those: 20,000 directories.
const fs::path& deep_tree() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench-tree-" + std::to_string(getpid()));
        int made = 0;
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b)
                for (int c = 0; c < 49 && made < 20000 - 420; ++c, ++made)
                    fs::create_directories(d / ("D" + std::to_string(a)) /
                                           ("E" + std::to_string(b)) / ("F" + std::to_string(c)));
        return d;
    }();
    return dir;
}

void boot_on(const fs::path& root) {
    hostpc::Machine& m = hostpc::boot(hostpc::Config::for_tests());
    m.files.map(3, root.string());
    m.files.current = 3;
}

void run_find(benchmark::State& state, const std::string& args) {
    const std::string cmd = "find " + args + " > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
}

void BM_FindListing(benchmark::State& state) {
    boot_on(flat_tree());
    std::size_t n = 0;
    for (auto _ : state) {
        dos::ffblk f;
        for (int rc = dos::findfirst("D:\\*.*", &f, 0x37); rc == 0; rc = dos::findnext(&f))
            ++n;
    }
    state.counters["entries"] = static_cast<double>(n) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindListing)->Unit(benchmark::kMillisecond);

void BM_PeerFindMaxdepth1(benchmark::State& state) {
    run_find(state, flat_tree().string() + " -maxdepth 1");
}
BENCHMARK(BM_PeerFindMaxdepth1)->Unit(benchmark::kMillisecond);

// The walk of a drive: one record per level, findfirst "*.*" with 10h,
// chdir into each directory entry, ".." at the end of a listing.
void BM_FindWalk(benchmark::State& state) {
    boot_on(deep_tree());
    std::size_t dirs = 0;
    for (auto _ : state) {
        dos::chdir("D:\\");
        dos::ffblk ff[50];
        int ptr = 0;
        bool first = true;
        while (ptr >= 0) {
            int done = first ? dos::findfirst("*.*", &ff[ptr], 0x10) : dos::findnext(&ff[ptr]);
            bool entered = false;
            while (done == 0) {
                if (ff[ptr].ff_attrib == 0x10 && ff[ptr].ff_name[0] != '.' &&
                    dos::chdir(ff[ptr].ff_name) == 0) {
                    entered = true;
                    ++dirs;
                    break;
                }
                done = dos::findnext(&ff[ptr]);
            }
            if (!entered) {
                --ptr;
                dos::chdir("..");
                first = false;
            } else if (ptr < 49) {
                ++ptr;
                first = true;
            }
        }
    }
    state.counters["dirs"] = static_cast<double>(dirs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindWalk)->Unit(benchmark::kMillisecond);

void BM_PeerFindTypeD(benchmark::State& state) {
    run_find(state, deep_tree().string() + " -type d");
}
BENCHMARK(BM_PeerFindTypeD)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(flat_tree());
    fs::remove_all(deep_tree());
}

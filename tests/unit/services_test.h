// Fixtures for the library's text-mode and system services: a fresh machine
// working in a temporary directory (drive C:), and helpers for files and the
// text screen.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "machine_test.h"
#include "memory/memory_map.h"
#include "runtime/standard_streams.h"

class ServicesTest : public MachineTest {
  protected:
    // The directory comes first: drive C: is the working directory at boot.
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("svc-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        MachineTest::SetUp();
    }
    void TearDown() override {
        hostpc::set_standard_output_console(false);
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    static void put_file(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string file_bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }

    std::uint8_t ch(int row, int col) const {
        return *m->memory.at(hostpc::memory_map::kTextSeg,
                             static_cast<std::uint16_t>((row * 80 + col) * 2));
    }
    std::uint8_t attr(int row, int col) const {
        return *m->memory.at(hostpc::memory_map::kTextSeg,
                             static_cast<std::uint16_t>((row * 80 + col) * 2 + 1));
    }
    std::string row_text(int row, int from, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(ch(row, from + i));
        return s;
    }
    std::int64_t now_ms() const { return m->clock.now_us() / 1000; }

    std::filesystem::path dir_, old_dir_;
    static inline int counter_ = 0;
};

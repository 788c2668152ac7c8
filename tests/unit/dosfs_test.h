// A fresh machine with drive D: over a new temporary host directory.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine_test.h"

class DriveTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The path tests run a second time with names opened one at a time,
        // as on a kernel without openat2 (tests/CMakeLists.txt), and so
        // without getxattrat.
        if (const char* how = std::getenv("SUITE_OPEN_BENEATH");
            how && std::strcmp(how, "by_name") == 0) {
            m->files.listings.beneath = hostpc::host_files::Beneath::by_name;
            m->files.listings.xattrs = hostpc::host_files::EntryXattr::without_getxattrat;
        }
        // And with every directory looked at by its time, none watched, as
        // on a network file system.
        if (const char* how = std::getenv("SUITE_LISTINGS");
            how && std::strcmp(how, "by_time") == 0)
            m->files.listings.by_time = true;
        // And with the watched directories' news asked of the host at each
        // call, as where no look at memory tells of them.
        if (const char* how = std::getenv("SUITE_NEWS"); how && std::strcmp(how, "by_asking") == 0)
            m->files.listings.news = hostpc::host_files::Readiness::by_asking;
        char tmpl[] = "/tmp/dosfs-XXXXXX";
        root = mkdtemp(tmpl);
        ASSERT_TRUE(m->files.map(3, root.string()));
        m->files.current = 3;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // A host file below the drive's root with the given bytes.
    void file(const std::string& rel, const std::string& bytes = "") {
        std::filesystem::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << bytes;
    }
    void dir(const std::string& rel) { std::filesystem::create_directories(root / rel); }
    std::string slurp(const std::string& rel) {
        std::ifstream in(root / rel, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path root;
};

// DOS names on any text: the path function (parse_dos_path, and resolve
// against a drive holding a small fixed tree of valid and invalid host
// names), and the aliases of a directory's host names.
//
// Input: a byte of flags, then lines. The first line is the DOS name to
// resolve; every line is a host name of the directory whose DOS names
// (and aliases) are made.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/names.h"
#include "dos/paths.h"
#include "fuzz_machine.h"

namespace {

using namespace hostpc::dosfs;

void make_tree() {
    namespace fs = std::filesystem;
    const fs::path root = fuzz::drive_root();
    for (const char* d : {"SUB", "SUB/DEEP", "Long directory name", "sub.d", "tiny"})
        fs::create_directories(root / d);
    for (const char* f : {"A.TXT", "SUB/B.DAT", "SUB/DEEP/C", "readme.markdown", "x y.txt",
                          "Long directory name/inner file.text", "\xc3\xa9t\xc3\xa9.txt", "a.b.c"})
        std::ofstream(root / f) << "x";
}

void check_parsed(const DosPath& p, bool wildcards) {
    if (p.drive < 0 || p.drive > 25) fuzz::fail("drive out of range");
    for (const std::string& part : p.parts) {
        if (part.empty() || part == "." || part == "..") fuzz::fail("an empty or dot name");
        if (part.find_first_of("\\/:") != std::string::npos) fuzz::fail("a separator in a name");
        if (!wildcards && !valid_83(part)) fuzz::fail("a parsed name is not 8.3");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static hostpc::Machine& m = []() -> hostpc::Machine& {
        hostpc::Machine& booted = fuzz::machine();
        make_tree();
        return booted;
    }();
    if (size == 0) return 0;
    const unsigned flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t nl = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }

    // The path function, with the current directory of C: and D: set.
    const std::string& name = lines.front();
    std::array<std::vector<std::string>, 26> cwds;
    cwds[2] = {"SUB", "DEEP"};
    cwds[3] = {"X"};
    const bool wildcards = flags & 1;
    DosPath p;
    if (parse_dos_path(name, 2 + (flags >> 1) % 2, cwds, p, wildcards) == 0)
        check_parsed(p, wildcards);
    m.files.set_cwd(2, (flags & 4) ? "\\SUB" : "\\");
    Resolved r;
    if (resolve(m.files, name, r, wildcards ? Last::pattern : Last::entry) == 0) {
        for (std::size_t start = 0; start <= r.rel.size();) {
            const std::size_t slash = std::min(r.rel.find('/', start), r.rel.size());
            if (r.rel.compare(start, slash - start, "..") == 0)
                fuzz::fail("a resolved path leaves the drive");
            start = slash + 1;
        }
    }

    // The directory's DOS names: one each, valid 8.3, none twice.
    std::vector<std::string> hosts;
    for (const std::string& l : lines)
        if (!l.empty() && l != "." && l != ".." &&
            l.find_first_of(std::string("/\0", 2)) == std::string::npos)
            hosts.push_back(l);
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    const std::vector<std::string> dos = dos_names(hosts);
    if (dos.size() != hosts.size()) fuzz::fail("not one DOS name per host name");
    std::set<std::string> seen;
    for (const std::string& d : dos) {
        if (!valid_83(d)) fuzz::fail("a DOS name that is not 8.3");
        if (!seen.insert(upper(d)).second) fuzz::fail("two entries under one DOS name");
    }
    return 0;
}

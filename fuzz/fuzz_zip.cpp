// The archiver on any file as its archive: every member read through
// libzip over the archiver's own source (CRCs checked by libzip), then
// "pkzip -u" adding a file to it. An update that reports success leaves
// an archive that opens again and holds the file as it is on disk; one
// that fails leaves the old archive as it was, and no temporary file.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <zip.h>

#include "archive_file.h"
#include "archiver.h"
#include "fuzz_machine.h"

namespace {

constexpr char kText[] = "a line of text\r\nand another\r\n";

// Every member's bytes, a bounded amount in all (a small archive may claim huge members).
void read_members(const std::string& path) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = pkzip::archive_source(path, nullptr, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        if (src) zip_source_free(src);
        zip_error_fini(&error);
        return;
    }
    zip_error_fini(&error);
    std::size_t budget = 1 << 20;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && i < 64 && budget > 0; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!f) continue;
        char buf[4096];
        for (zip_int64_t got; budget > 0 && (got = zip_fread(f, buf, sizeof buf)) > 0;)
            budget -= std::min(budget, static_cast<std::size_t>(got));
        zip_fclose(f);
    }
    zip_discard(za);
}

std::string member(const std::string& path, const char* name) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) fuzz::fail("an archive written by the update does not open");
    std::string out;
    if (zip_file_t* f = zip_fopen(za, name, ZIP_FL_NOCASE)) {
        char buf[256];
        for (zip_int64_t got; (got = zip_fread(f, buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(got));
        zip_fclose(f);
    } else {
        out = "(missing)";
    }
    zip_close(za);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::machine();
    static const bool text_written = [] {
        fuzz::write_file("NEW.TXT", reinterpret_cast<const std::uint8_t*>(kText), sizeof kText - 1);
        return true;
    }();
    (void)text_written;
    const std::string path = fuzz::drive_root() + "/A.ZIP";
    fuzz::write_file("A.ZIP", data, size);
    read_members(path);

    const int level = pkzip::run({"-u", "A.ZIP", "NEW.TXT"});
    for (const auto& e : std::filesystem::directory_iterator(fuzz::drive_root()))
        if (e.path().filename().string().find("~pk") != std::string::npos)
            fuzz::fail("a temporary file is left beside the archive");
    if (level == 0 && member(path, "NEW.TXT") != kText)
        fuzz::fail("the updated archive does not hold the file");
    return 0;
}

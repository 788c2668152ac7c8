// The archiver's check of the entries it keeps: the CRC it computes over
// an entry of any length wherever its bytes lie, and the check of an entry
// whose bytes the copy passes whole, in part or out of order.
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "copy_check.h"

namespace {

std::vector<unsigned char> noise(std::size_t n, unsigned seed) {
    std::mt19937 r(seed);
    std::vector<unsigned char> v(n);
    for (auto& c : v)
        c = static_cast<unsigned char>(r());
    return v;
}

// A file holding bytes, for the check to read from.
struct Bytes {
    explicit Bytes(const std::vector<unsigned char>& b) {
        std::FILE* f = std::tmpfile();
        std::fwrite(b.data(), 1, b.size(), f);
        std::fflush(f);
        file = f;
        fd = fileno(f);
    }
    ~Bytes() { std::fclose(file); }
    std::FILE* file;
    int fd;
};

TEST(ArchiverCopyCheck, AStoredEntryIsCheckedAtEveryLengthAndAlignment) {
    // A stored entry of every length up to 1100 bytes, its data at each of
    // the alignments listed, handed over whole and in pieces of 333 bytes:
    // sound against the CRC zlib computes (as zip writes it), a CRC error
    // with one bit of its data changed.
    const auto data = noise(1100 + 64, 1);
    for (std::size_t n = 0; n <= 1100; ++n)
        for (std::size_t offset : {0, 1, 7, 15})
            for (std::size_t piece : {offset + n + 1, std::size_t{333}})
                for (bool spoilt : {false, true}) {
                    if (spoilt && n == 0) continue;
                    auto bytes = data;
                    pkzip::EntryRange e;
                    e.data = offset;
                    e.comp_size = e.size = n;
                    e.crc = static_cast<std::uint32_t>(
                        crc32(0, bytes.data() + offset, static_cast<uInt>(n)));
                    if (spoilt) bytes[offset + n / 2] ^= 0x10;
                    pkzip::CopyCheck check({e});
                    for (std::size_t at = 0; at < offset + n; at += piece)
                        check.feed(at, bytes.data() + at, std::min(piece, offset + n - at));
                    check.finish(-1); // all of it passed in order: nothing is read
                    ASSERT_EQ(check.verdict(0),
                              spoilt ? pkzip::Verdict::kCrcError : pkzip::Verdict::kSound)
                        << "length " << n << " at " << offset << " in pieces of " << piece;
                }
}

TEST(ArchiverCopyCheck, AnEntryPassedInPartOrOutOfOrderIsReadWhole) {
    // One stored entry at 100 in a file; the copy hands over its bytes in
    // the ways listed, the rest (if any) read from the file at the end.
    auto file = noise(1100, 2);
    const std::uint32_t good = crc32(0, file.data() + 100, 1000);
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> pieces; // offset, length in the file
        bool spoilt;                                             // the file's copy is damaged
        pkzip::Verdict verdict;
    };
    const Case cases[] = {
        {"whole, in order", {{0, 600}, {600, 500}}, false, pkzip::Verdict::kSound},
        {"in part", {{100, 300}}, false, pkzip::Verdict::kSound},
        {"out of order", {{600, 500}, {0, 600}}, false, pkzip::Verdict::kSound},
        {"not at all (replaced)", {}, false, pkzip::Verdict::kUnchecked},
        {"whole, damaged", {{0, 1100}}, true, pkzip::Verdict::kCrcError},
        {"in part, damaged", {{0, 300}}, true, pkzip::Verdict::kCrcError},
    };
    for (const Case& c : cases) {
        auto bytes = file;
        if (c.spoilt) bytes[700] ^= 1;
        const Bytes on_disk(bytes);
        pkzip::EntryRange e;
        e.name = "E.BIN";
        e.header = 70;
        e.data = 100;
        e.comp_size = e.size = 1000;
        e.crc = good;
        pkzip::CopyCheck check({e});
        for (auto [at, n] : c.pieces)
            check.feed(at, bytes.data() + at, n);
        check.finish(on_disk.fd);
        EXPECT_EQ(check.verdict(0), c.verdict) << c.what;
    }
}

TEST(ArchiverCopyCheck, ADeflatedEntryIsInflatedAlongside) {
    const auto text = std::string(5000, 'a') + "the end";
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(text.size())));
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(z.total_out);
    deflateEnd(&z);
    const std::uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    struct Case {
        const char* what;
        std::uint64_t size;
        std::uint32_t crc;
        bool cut; // the stream's last byte left out
        pkzip::Verdict verdict;
    };
    const Case cases[] = {
        {"sound", text.size(), crc, false, pkzip::Verdict::kSound},
        {"wrong CRC", text.size(), crc ^ 1, false, pkzip::Verdict::kCrcError},
        {"larger than it says", text.size() - 1, crc, false, pkzip::Verdict::kBadData},
        {"stream cut short", text.size(), crc, true, pkzip::Verdict::kBadData},
    };
    for (const Case& c : cases) {
        auto data = packed;
        if (c.cut) data.pop_back();
        const Bytes on_disk(data);
        pkzip::EntryRange e;
        e.method = 8;
        e.comp_size = data.size();
        e.size = c.size;
        e.crc = c.crc;
        pkzip::CopyCheck check({e});
        for (std::size_t at = 0; at < data.size(); at += 7)
            check.feed(at, data.data() + at, std::min<std::size_t>(7, data.size() - at));
        check.finish(on_disk.fd);
        EXPECT_EQ(check.verdict(0), c.verdict) << c.what;
    }
}

} // namespace

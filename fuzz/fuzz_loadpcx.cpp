// LoadPCX on any byte string: never a write outside its buffer, never a
// read of memory it does not own, and always the bytes of the run-length
// rule, the header and the palette as read. The input is the file; its
// picture data is also decoded straight from memory by both paths of the
// decoder. Every result is compared with a plain byte-by-byte decoder
// written from the rule (tests/support/pcx_rule.h), and a mismatch aborts,
// so that libFuzzer reports it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "TESSERA.h"
#include "pcx_rle.h"
#include "pcx_rule.h"
#include "runtime/machine.h"

namespace {

using tessera::pcx_rle::kDecodedBytes;

void expect_same(const std::uint8_t* got, const std::vector<std::uint8_t>& want, const char* what) {
    for (std::size_t i = 0; i < kDecodedBytes; ++i)
        if (got[i] != want[i]) {
            std::fprintf(stderr, "%s: byte %zu is %d, the rule gives %d\n", what, i, got[i],
                         want[i]);
            std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static hostpc::Machine& m = hostpc::boot(hostpc::Config::for_tests());
    static const std::string name = "FUZZ" + std::to_string(getpid() % 10000) + ".PCX";
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::span<const std::uint8_t> picture_data =
        size > 128 ? std::span(data + 128, size - 128) : std::span<const std::uint8_t>();
    const std::vector<std::uint8_t> want = pcx_rule::reference(picture_data);

    tessera::pcx_picture_typ pic{};
    tessera::InitPCX(&pic);
    tessera::LoadPCX(name.c_str(), &pic, 1);
    expect_same(&pic.buffer[0], want, "LoadPCX");
    // The header as read, and the palette from the last 768 bytes (in a
    // shorter file the seek fails and the reads past the end give 255).
    for (std::size_t i = 0; i < 124; ++i)
        if (pic.header[i] != (i < size ? data[i] : 255)) {
            std::fprintf(stderr, "header byte %zu differs\n", i);
            std::abort();
        }
    for (std::size_t i = 0; i < 768; ++i) {
        const tessera::RGB_color_typ& entry = pic.palette[i / 3];
        const std::uint8_t got = i % 3 == 0 ? entry.red : i % 3 == 1 ? entry.green : entry.blue;
        if (got != (size >= 768 ? data[size - 768 + i] : 255) >> 2) {
            std::fprintf(stderr, "palette component %zu differs\n", i);
            std::abort();
        }
    }
    tessera::ShowPCXBuffer(&pic);
    tessera::DeletePCX(&pic);

    // Small inputs decode mostly to the 255s past their end; the same bytes
    // repeated to more than a picture's worth reach every part of the
    // buffer with the fuzzer's patterns.
    std::vector<std::uint8_t> tiled;
    if (size)
        while (tiled.size() < 3 * kDecodedBytes / 2)
            tiled.insert(tiled.end(), data, data + size);
    const std::vector<std::uint8_t> want_tiled = pcx_rule::reference(tiled);

    using tessera::pcx_rle::Path;
    const std::size_t piece = size ? 1 + data[0] * 37u : 1;
    for (const Path path : {Path::fastest, Path::scalar})
        for (const bool repeated : {false, true}) {
            std::vector<std::uint8_t> out(
                kDecodedBytes); // exactly the buffer: ASan sees a store past it
            pcx_rule::Pieces in(repeated ? std::span<const std::uint8_t>(tiled) : picture_data,
                                piece);
            tessera::pcx_rle::decode(
                in, std::span<std::uint8_t, kDecodedBytes>(out.data(), kDecodedBytes), path);
            expect_same(out.data(), repeated ? want_tiled : want,
                        path == Path::fastest ? "fastest path" : "code by code");
        }
    (void)m;
    return 0;
}

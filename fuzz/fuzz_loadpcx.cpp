// LoadPCX on any byte string: never a write outside its buffer, never a
// read of memory it does not own, and always the bytes of the run-length
// rule, the header and the palette as read. The input is the file; its
// picture data is also decoded straight from memory by a path of the
// decoder. Every result is compared with a plain byte-by-byte decoder
// written from the rule (tests/support/pcx_rule.h), and a mismatch aborts,
// so that libFuzzer reports it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "TESSERA.h"
#include "fuzz_machine.h"
#include "pcx_rle.h"
#include "pcx_rule.h"

namespace {

using tessera::pcx_rle::kDecodedBytes;

PCX_RULE_NO_COVERAGE void expect_same(const std::uint8_t* got,
                                      const std::vector<std::uint8_t>& want, const char* what) {
    if (std::memcmp(got, want.data(), kDecodedBytes) == 0) return;
    for (std::size_t i = 0; i < kDecodedBytes; ++i)
        if (got[i] != want[i]) {
            std::fprintf(stderr, "%s: byte %zu is %d, the rule gives %d\n", what, i, got[i],
                         want[i]);
            std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::machine();
    static const std::string name = "FUZZ.PCX";
    fuzz::write_file(name, data, size);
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

    // One of four more decodes, chosen by the input (each input costs a
    // whole picture per decode): either path of the decoder, on the picture
    // data or on the input repeated. Small inputs decode mostly to the 255s
    // past their end; the same bytes repeated to more than a picture's worth
    // reach every part of the buffer with the fuzzer's patterns.
    using tessera::pcx_rle::Path;
    const unsigned choice = size ? (size + data[size / 2]) % 4 : 0;
    const Path path = choice & 1 ? Path::scalar : Path::fastest;
    const bool repeated = choice & 2;
    std::vector<std::uint8_t> tiled;
    if (repeated && size) {
        tiled.assign(data, data + size);
        for (std::size_t n = size; n < 3 * kDecodedBytes / 2; n *= 2) { // doubling: one pass
            tiled.resize(2 * n);
            std::copy_n(tiled.begin(), n, tiled.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    const std::size_t piece = size ? 1 + data[0] * 37u : 1;
    std::vector<std::uint8_t> out(kDecodedBytes); // exactly the buffer: ASan sees a store past it
    pcx_rule::Pieces in(repeated ? std::span<const std::uint8_t>(tiled) : picture_data, piece);
    tessera::pcx_rle::decode(in, std::span<std::uint8_t, kDecodedBytes>(out.data(), kDecodedBytes),
                             path);
    expect_same(out.data(), repeated ? pcx_rule::reference(tiled) : want,
                path == Path::fastest ? "fastest path" : "code by code");
    return 0;
}

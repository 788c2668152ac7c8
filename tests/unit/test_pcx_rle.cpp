// The PCX run-length decoder on its own: both of its paths against a plain
// decoder written from the rule, on streams shaped to reach every case of
// the vector decoder (chains of run codes across its 64-byte chunks, runs
// of 0 to 63, the end of the buffer, short data), fed from memory, from a
// source in pieces, and from both in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "pcx_rle.h"
#include "pcx_rule.h"
#include "pcx_writer.h"

namespace {

using tessera::pcx_rle::kDecodedBytes;
using tessera::pcx_rle::Path;

// The first `split` bytes from memory, the rest from a source in pieces.
std::vector<std::uint8_t> decoded(const std::vector<std::uint8_t>& data, Path path,
                                  std::size_t piece = 1 << 20, std::size_t split = 0) {
    std::vector<std::uint8_t> out(kDecodedBytes,
                                  0x5A); // exactly the buffer, so ASan sees a store past it
    split = std::min(split, data.size());
    const std::vector<std::uint8_t> rest(data.begin() + static_cast<std::ptrdiff_t>(split),
                                         data.end());
    pcx_rule::Pieces in(rest, piece);
    tessera::pcx_rle::decode(std::span(data.data(), split), &in,
                             std::span<std::uint8_t, kDecodedBytes>(out.data(), kDecodedBytes),
                             path);
    return out;
}

std::size_t first_difference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

// Random streams of codes: literals, runs of counts drawn from `counts`,
// with values drawn so that a share of them are 192 or more.
std::vector<std::uint8_t> codes(std::mt19937& rnd, std::size_t bytes, int run_percent,
                                std::vector<int> counts) {
    std::vector<std::uint8_t> s;
    std::uniform_int_distribution<int> percent(0, 99), byte(0, 255), literal(0, 191);
    std::uniform_int_distribution<std::size_t> pick(0, counts.size() - 1);
    while (s.size() < bytes) {
        if (percent(rnd) < run_percent) {
            s.push_back(static_cast<std::uint8_t>(192 + counts[pick(rnd)]));
            s.push_back(static_cast<std::uint8_t>(byte(rnd)));
        } else {
            s.push_back(static_cast<std::uint8_t>(literal(rnd)));
        }
    }
    return s;
}

TEST(PcxRle, BothPathsDecodeByTheRule) {
    std::mt19937 rnd(7);
    std::uniform_int_distribution<int> byte(0, 255), high(192, 255);
    assets::Picture smooth, noise;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            smooth.at(x, y) = static_cast<std::uint8_t>((x * 256 / 320 + y / 25) % 256);
            noise.at(x, y) = static_cast<std::uint8_t>(byte(rnd));
        }
    auto data_of = [](const assets::Picture& p) {
        std::vector<std::uint8_t> f = assets::encode_pcx(p);
        return std::vector<std::uint8_t>(f.begin() + 128, f.end());
    };
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(n);
        return v;
    };
    std::vector<std::uint8_t> uniform(90000), chains(90000), mostly_high(90000);
    for (auto& b : uniform)
        b = static_cast<std::uint8_t>(byte(rnd));
    // Long chains of bytes of 192 or more, broken now and then by a literal.
    for (auto& b : chains)
        b = static_cast<std::uint8_t>(byte(rnd) < 8 ? byte(rnd) % 192 : high(rnd));
    for (auto& b : mostly_high)
        b = static_cast<std::uint8_t>(byte(rnd) < 64 ? byte(rnd) : 192 + byte(rnd) % 3);
    const struct {
        const char* what;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"smooth picture", data_of(smooth)},
        {"noise picture", data_of(noise)},
        {"uniform bytes", uniform},
        {"long chains", chains},
        {"runs of 0 to 2 among 192s and up", mostly_high},
        {"runs of 0 to 2", codes(rnd, 90000, 50, {0, 1, 2})},
        {"runs of 1 to 3", codes(rnd, 90000, 40, {1, 2, 3})},
        {"long runs and literals", codes(rnd, 30000, 20, {5, 17, 40, 63})},
        {"runs of every count", codes(rnd, 30000, 50, {0, 1, 2, 3, 15, 16, 17, 62, 63})},
        {"empty data", {}},
        {"cut short", cut(data_of(noise), 40001)},
        {"ends on a count", {1, 2, 3, 0xC5}},
        {"runs of 63 past the end", std::vector<std::uint8_t>(4000, 0xFF)},
        {"runs of 0 only", std::vector<std::uint8_t>(200000, 0xC0)},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> want = pcx_rule::reference(c.data);
        const struct {
            std::size_t piece, split;
        } feeds[] = {{1 << 20, 0}, {1000, 0}, {3, 0}, {1 << 20, 1 << 20}, {5, 40000}, {1000, 63}};
        for (const Path path : {Path::fastest, Path::scalar})
            for (const auto& feed : feeds) {
                const std::vector<std::uint8_t> got = decoded(c.data, path, feed.piece, feed.split);
                EXPECT_EQ(first_difference(got, want), kDecodedBytes)
                    << c.what << (path == Path::scalar ? ", code by code" : "") << ", "
                    << feed.split << " bytes from memory, then pieces of " << feed.piece;
            }
    }
}

// Every chunk boundary position of a run code: a chain of k bytes of 192 or
// more placed to end at each offset around a 64-byte boundary.
TEST(PcxRle, ChainsAcrossChunkBoundaries) {
    for (int length = 1; length <= 5; ++length)
        for (int offset = 56; offset < 72; ++offset)
            for (const std::uint8_t high : {0xC0, 0xC1, 0xC2, 0xC3, 0xFF}) {
                std::vector<std::uint8_t> data(400, 7);
                for (int i = 0; i < length; ++i)
                    data[static_cast<std::size_t>(offset - length + 1 + i)] = high;
                data.resize(1000, 9);
                EXPECT_EQ(first_difference(decoded(data, Path::fastest), pcx_rule::reference(data)),
                          kDecodedBytes)
                    << "chain of " << length << " x " << int{high} << " ending at " << offset;
            }
}

} // namespace

// The PCX run-length decoder: a code-by-code loop that runs everywhere,
// and a vector decoder for x86-64 processors with SSSE3 and POPCNT, chosen
// at run time so that the library still runs on any x86-64.
//
// Why the vector decoder is shaped as it is. Decoding code by code is a
// chain of dependent loads: where the next code starts is known only once
// the current one has been read. Pictures as common encoders write them
// (short runs of 1 or 2 between literals, literals of 192 or more escaped
// as runs of 1) make that chain and its unpredictable branches the whole
// cost. The vector decoder instead takes 64 input bytes at a time and
// works out, without a loop over the bytes, which of them are run counts
// and which are values: bytes of 192 or more form chains in which the
// first is a count, the second its value, the third a count again, and so
// on, so a byte is a value exactly when it sits at an odd distance from
// the start of its chain, or just after a chain of odd length. That parity
// falls out of one addition on the 64-bit mask of such bytes (the same
// arithmetic that finds escaped characters after runs of backslashes).
// Each byte then has a repeat count: a literal 1, a value the count of the
// byte before it, a count byte 0. When every repeat count in the 64 bytes
// is 0, 1 or 2, the bytes are expanded 8 at a time by two byte shuffles
// from small tables (the first drops the count bytes, the second doubles
// the values of runs of 2), one 16-byte store each. 64 bytes with a longer
// run take a loop with four 16-byte stores per literal or run (a run is at
// most 63 bytes). The last bytes of the picture, where a store could pass
// the end of the buffer, are left to the exact code-by-code loop.
#include "pcx_rle.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define PCX_RLE_X86 1
#include <immintrin.h>
#endif

namespace tessera::pcx_rle {

namespace {

constexpr std::uint32_t kLastCount = kDecodedBytes - 1; // codes are decoded while count <= this
constexpr std::size_t kChunk = 64;    // input bytes the vector decoder takes at once
constexpr std::size_t kBlock = 32768; // bytes asked of the source at once
constexpr std::size_t kPad = 4096;    // 255s put in at a time past the end of the data

// The input: the caller's bytes where they have at least kChunk bytes
// ahead of the read position, then a block of what is left of them and of
// what the source gives, topped up so that kChunk bytes are always ahead;
// past the end of the data it is filled with 255s.
class Input {
  public:
    Input(std::span<const std::uint8_t> data, Source* more)
        : at_data_(data.data()), got_(data.size()), more_(more) {}

    const std::uint8_t* ahead() {
        if (got_ - at_ < kChunk) refill();
        return at_data_ + at_;
    }
    std::size_t available() const { return got_ - at_; }
    void advance(std::size_t n) { at_ += n; }

  private:
    void refill() {
        const std::size_t left = got_ - at_;
        if (left) std::memmove(block_.data(), at_data_ + at_, left);
        at_data_ = block_.data();
        at_ = 0;
        got_ = left;
        while (!at_end_ && got_ < kChunk) {
            const std::size_t n =
                more_ ? more_->read(std::span(block_.data() + got_, kBlock - got_)) : 0;
            if (n == 0) at_end_ = true;
            got_ += std::min(n, kBlock - got_);
        }
        if (at_end_) { // enough 255s for many chunks, without filling the whole block
            const std::size_t pad = std::min(kBlock - got_, kPad);
            std::memset(block_.data() + got_, 0xFF, pad);
            got_ += pad;
        }
    }

    const std::uint8_t* at_data_;
    std::size_t at_ = 0, got_;
    Source* more_;
    bool at_end_ = false;
    std::array<std::uint8_t, kBlock> block_; // filled as it is read, so left uninitialised
};

// One code at in (at least 16 bytes readable there); returns the input
// bytes it took. Literals are taken up to 16 at once, up to the next run
// code. A group store may write past the bytes it decodes; that is safe
// because every byte of the buffer is decoded in order and so written
// again, and no group store reaches past the 64001st byte.
std::size_t scalar_code(const std::uint8_t* in, std::uint8_t* out, std::uint32_t& count) {
    const std::uint8_t data = in[0];
    if (data < 192) {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
        const int runs = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, top), top));
        std::uint32_t literals =
            static_cast<std::uint32_t>(__builtin_ctz(static_cast<unsigned>(runs) | 0x10000u));
#else
        std::uint32_t literals = 1;
        while (literals < 16 && in[literals] < 192)
            ++literals;
#endif
        literals = std::min<std::uint32_t>(literals, kDecodedBytes - count);
        if (count + 16 <= kDecodedBytes)
            std::memcpy(out + count, in, 16);
        else
            std::memcpy(out + count, in, literals);
        count += literals;
        return literals;
    }
    const std::uint8_t value = in[1];
    const std::uint32_t num = data - 192u;
    const std::uint32_t stored = std::min<std::uint32_t>(num, kDecodedBytes - count);
    if (count + 8 <= kDecodedBytes && stored <= 8) {
        const std::uint64_t eight = value * 0x0101010101010101ull;
        std::memcpy(out + count, &eight, 8);
    } else {
        std::memset(out + count, value, stored);
    }
    count += stored;
    return 2;
}

#if PCX_RLE_X86
#define PCX_RLE_VECTOR __attribute__((target("ssse3,popcnt")))

// For each 8-bit mask of bytes to keep: the indices of its set bits in
// order, then "none" (0x80, which a shuffle turns into 0).
alignas(16) constexpr auto kKeepTable = [] {
    std::array<std::array<std::uint8_t, 16>, 256> t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (mask & (1u << bit)) t[mask][n++] = static_cast<std::uint8_t>(bit);
        while (n < 16)
            t[mask][n++] = 0x80;
    }
    return t;
}();

// For each 8-bit mask of kept bytes to double: each kept byte's index once,
// or twice where its bit is set (at most 16 indices).
alignas(16) constexpr auto kDoubleTable = [] {
    std::array<std::array<std::uint8_t, 16>, 256> t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            t[mask][n++] = static_cast<std::uint8_t>(lane);
            if (mask & (1u << lane)) t[mask][n++] = static_cast<std::uint8_t>(lane);
        }
        while (n < 16)
            t[mask][n++] = 0x80;
    }
    return t;
}();

// Which of 64 bytes are run values, given the mask of bytes of 192 or more
// and whether the first byte follows a count (carry, updated for the next
// 64). A chain of such bytes starting at an even position has its values
// at the odd positions, one starting at an odd position at the even ones;
// the addition carries each odd start along its chain and so flips the
// pattern for exactly the chains that start at odd positions.
PCX_RLE_VECTOR std::uint64_t value_bytes(std::uint64_t top, std::uint64_t& carry) {
    constexpr std::uint64_t kEven = 0x5555555555555555ull;
    const std::uint64_t counts = top & ~carry; // a value cannot be a count
    const std::uint64_t follows = (counts << 1) | carry;
    const std::uint64_t odd_starts = counts & ~kEven & ~follows;
    std::uint64_t even_starts = 0;
    carry = __builtin_add_overflow(odd_starts, counts, &even_starts) ? 1 : 0;
    return (kEven ^ (even_starts << 1)) & follows;
}

// Bits 0-15 of bits as 16 bytes of all-ones or zero.
PCX_RLE_VECTOR __m128i bytes_of(std::uint32_t bits) {
    const __m128i spread =
        _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                         _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i select =
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
}

struct Chunks {
    std::size_t taken; // input bytes decoded; the next byte starts a code
    bool near_end;     // stopped because a chunk could store past the end of the buffer
};

// Decodes whole 64-byte chunks of in (available bytes readable) for as
// long as they fit in the buffer with room to spare for the group stores.
// Starts at the start of a code and stops at one.
PCX_RLE_VECTOR Chunks vector_chunks(const std::uint8_t* in, std::size_t available,
                                    std::uint8_t* out, std::uint32_t& count_io) {
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i run2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i run3 = _mm_set1_epi8(static_cast<char>(0xC3));
    std::uint32_t count = count_io;
    std::uint64_t carry = 0;
    std::size_t at = 0;
    bool near_end = false;
    // Bytes of 192, of 194 and of 195 or more, of the chunk before: their
    // top bits tell about the byte before each chunk (never a run's count
    // before the first chunk).
    std::uint64_t last0 = 0, last2 = 0, last3_up = 0;
    for (; at + kChunk <= available; at += kChunk) {
        const std::uint8_t* const q = in + at;
        __m128i data[4];
        std::uint64_t high = 0, is0 = 0, is2 = 0, is3_up = 0;
        for (int k = 0; k < 4; ++k) {
            data[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
            const auto bits = [](__m128i v) {
                return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
            };
            high |= bits(_mm_cmpeq_epi8(_mm_and_si128(data[k], top), top)) << (16 * k);
            is0 |= bits(_mm_cmpeq_epi8(data[k], top)) << (16 * k);
            is2 |= bits(_mm_cmpeq_epi8(data[k], run2)) << (16 * k);
            is3_up |= bits(_mm_cmpeq_epi8(_mm_max_epu8(data[k], run3), data[k])) << (16 * k);
        }
        // The same of the byte before each byte.
        const std::uint64_t before0 = is0 << 1 | last0 >> 63;
        const std::uint64_t before2 = is2 << 1 | last2 >> 63;
        const std::uint64_t before3_up = is3_up << 1 | last3_up >> 63;
        std::uint64_t next_carry = carry;
        const std::uint64_t values = value_bytes(high, next_carry);
        const std::uint64_t literals = ~high & ~values;
        const std::uint64_t keep = literals | (values & ~before0);
        const std::uint64_t twice = values & before2;
        if ((values & before3_up) == 0) {
            const std::uint32_t total = static_cast<std::uint32_t>(__builtin_popcountll(keep) +
                                                                   __builtin_popcountll(twice));
            if (count + total + 16 > kDecodedBytes) {
                near_end = true;
                break;
            }
            for (int k = 0; k < 4; ++k) {
                const __m128i doubled = bytes_of(static_cast<std::uint32_t>(twice >> (16 * k)));
                for (int half = 0; half < 2; ++half) {
                    const unsigned keep8 =
                        static_cast<unsigned>(keep >> (16 * k + 8 * half)) & 0xFF;
                    const __m128i kept = _mm_add_epi8(
                        _mm_load_si128(reinterpret_cast<const __m128i*>(kKeepTable[keep8].data())),
                        _mm_set1_epi8(static_cast<char>(8 * half)));
                    const unsigned twice8 =
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_shuffle_epi8(doubled, kept)));
                    const __m128i order =
                        _mm_shuffle_epi8(kept, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                   kDoubleTable[twice8].data())));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count),
                                     _mm_shuffle_epi8(data[k], order));
                    count += static_cast<std::uint32_t>(__builtin_popcount(keep8) +
                                                        __builtin_popcount(twice8));
                }
            }
        } else {
            // Some run is longer than 2: a group of stores per literal or run.
            std::uint32_t total = static_cast<std::uint32_t>(__builtin_popcountll(literals));
            // (A value's count may be the last byte of the chunk before, never
            // a byte before the first chunk.)
            const auto before_byte = [q](int i) -> std::uint32_t { return q[i - 1]; };
            for (std::uint64_t v = values; v; v &= v - 1)
                total += before_byte(__builtin_ctzll(v)) - 192u;
            // A run is at most 63 bytes: four 16-byte stores cover it.
            if (count + total + 64 > kDecodedBytes) {
                near_end = true;
                break;
            }
            for (std::uint64_t stores = literals | values; stores; stores &= stores - 1) {
                const int i = __builtin_ctzll(stores);
                const __m128i splat = _mm_set1_epi8(static_cast<char>(q[i]));
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count + 16 * k), splat);
                count += (literals >> i) & 1 ? 1u : before_byte(i) - 192u;
            }
        }
        carry = next_carry;
        last0 = is0;
        last2 = is2;
        last3_up = is3_up;
    }
    // A chunk that ended on a count leaves its run to the next call.
    if (carry) --at;
    count_io = count;
    return {at, near_end};
}

bool detect_vector_decoder() {
    __builtin_cpu_init(); // in case the first picture is loaded before main
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}
#else
bool detect_vector_decoder() {
    return false;
}
#endif

} // namespace

bool vector_decoder_available() {
    static const bool available = detect_vector_decoder();
    return available;
}

void decode(std::span<const std::uint8_t> data, Source* more,
            std::span<std::uint8_t, kDecodedBytes> buffer, Path path) {
    Input in(data, more);
    std::uint8_t* const out = buffer.data();
    std::uint32_t count = 0;
    [[maybe_unused]] bool vector = path == Path::fastest && vector_decoder_available();
    while (count <= kLastCount) {
        const std::uint8_t* const at = in.ahead();
#if PCX_RLE_X86
        if (vector) {
            const Chunks done = vector_chunks(at, in.available(), out, count);
            in.advance(done.taken);
            if (done.near_end || done.taken == 0) vector = false;
            continue;
        }
#endif
        in.advance(scalar_code(at, out, count));
    }
}

void decode(Source& in, std::span<std::uint8_t, kDecodedBytes> buffer, Path path) {
    decode({}, &in, buffer, path);
}

} // namespace tessera::pcx_rle

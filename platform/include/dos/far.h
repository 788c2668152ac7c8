// Real-mode far pointers into the machine's memory image.
//
// A far pointer is a segment and a 16-bit offset; the byte it names is at
// linear address segment * 16 + offset of the 1 MiB image (plus the 64 KiB
// above it that an AT reaches with A20 on). Pointer arithmetic changes only
// the offset and wraps it inside the segment, as 8086 code does, so an index
// can never reach outside the image whatever its value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace hostpc::memory {
// Base of the image; set once when the machine is built. Every far access
// goes through linear(), the one helper for turning segment:offset into a
// host address.
extern std::uint8_t* image_base;
inline constexpr std::uint32_t kImageSize = 0x110000 + 16;
// Builds the machine, as the first platform call of a program does.
void first_access();
// The machine is there before a program's first access to its memory,
// however that comes: a far pointer read first thing in main, or while
// static objects are initialised.
inline std::uint8_t* linear(std::uint16_t seg, std::uint16_t off) {
    if (!image_base) [[unlikely]]
        first_access();
    return image_base + (static_cast<std::uint32_t>(seg) << 4) + off;
}
} // namespace hostpc::memory

namespace dos {

template <class T> struct far_ptr;

// Untyped far pointer (what malloc returns); converts to any typed one.
template <> struct far_ptr<void> {
    std::uint16_t off = 0;
    std::uint16_t seg = 0;
    template <class U> constexpr operator far_ptr<U>() const { return {off, seg}; }
    constexpr explicit operator bool() const { return seg != 0 || off != 0; }
    friend constexpr bool operator==(far_ptr a, far_ptr b) = default;
};

// Typed far pointer to bytes or byte-sized records. Wider values in the image
// are read and written with peek/poke, which keep the access aligned-safe.
template <class T> struct far_ptr {
    static_assert(sizeof(T) == 1, "far_ptr is for byte data; use peek/poke for words");
    std::uint16_t off = 0;
    std::uint16_t seg = 0;

    T& operator*() const { return *reinterpret_cast<T*>(hostpc::memory::linear(seg, off)); }
    T& operator[](std::uint16_t i) const {
        return *reinterpret_cast<T*>(
            hostpc::memory::linear(seg, static_cast<std::uint16_t>(off + i)));
    }
    far_ptr operator+(int n) const { return {static_cast<std::uint16_t>(off + n), seg}; }
    far_ptr operator-(int n) const { return {static_cast<std::uint16_t>(off - n), seg}; }
    far_ptr& operator+=(int n) { return *this = *this + n; }
    far_ptr& operator++() { return *this = *this + 1; }
    far_ptr operator++(int) {
        far_ptr old = *this;
        ++*this;
        return old;
    }
    constexpr explicit operator bool() const { return seg != 0 || off != 0; }
    constexpr operator far_ptr<void>() const { return {off, seg}; }
    template <class U> constexpr explicit operator far_ptr<U>() const { return {off, seg}; }
    friend constexpr bool operator==(far_ptr a, far_ptr b) = default;
};

// A program may make a pointer here before any other platform call (to
// write the text screen first thing): the machine is built then, so that
// the pointer has an image to reach. Constant initialisers build nothing.
template <class T = std::uint8_t> constexpr far_ptr<T> MK_FP(std::uint16_t seg, std::uint16_t off) {
    if (!std::is_constant_evaluated() && !hostpc::memory::image_base)
        hostpc::memory::first_access();
    return {off, seg};
}
template <class T> constexpr std::uint16_t FP_SEG(far_ptr<T> p) {
    return p.seg;
}
template <class T> constexpr std::uint16_t FP_OFF(far_ptr<T> p) {
    return p.off;
}

// Word and byte access at segment:offset (the classic peek/poke family).
// Reads of the BIOS tick count go through here, so a program polling it lets
// the machine keep its clock and its screen up to date.
std::uint16_t peek(std::uint16_t seg, std::uint16_t off);
std::uint8_t peekb(std::uint16_t seg, std::uint16_t off);
void poke(std::uint16_t seg, std::uint16_t off, std::uint16_t value);
void pokeb(std::uint16_t seg, std::uint16_t off, std::uint8_t value);

} // namespace dos

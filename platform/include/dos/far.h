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
#include <cstring>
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

// Untyped far pointer (what malloc returns); converts to any typed one,
// and to a host pointer to the same place of the image.
template <> struct far_ptr<void> {
    std::uint16_t off = 0;
    std::uint16_t seg = 0;
    template <class U> constexpr operator far_ptr<U>() const { return {off, seg}; }
    // A host pointer into the image (a null far pointer gives a null one),
    // as a DOS source built with the overlay holds its far pointers.
    template <class U> operator U*() const { return static_cast<U*>(host()); }
    // The 8086's int is 16 bits and its long 32; this host's int is 32 and
    // its long 64, so a far pointer to one of them steps and reads twice the
    // bytes a DOS program meant. Such a pointer is named where it is made;
    // short (or peek/poke) keeps the DOS width.
#define TESSERA_FAR_WIDTH_(cv, type, why)                                                          \
    [[deprecated(why)]] operator cv type*() const {                                                \
        return static_cast<cv type*>(host());                                                      \
    }
#define TESSERA_FAR_WIDTHS_(cv)                                                                    \
    TESSERA_FAR_WIDTH_(cv, int, "int is 32 bits here, 16 on DOS: use short or peek/poke")          \
    TESSERA_FAR_WIDTH_(cv, unsigned,                                                               \
                       "unsigned is 32 bits here, 16 on DOS: use unsigned "                        \
                       "short or peek/poke")                                                       \
    TESSERA_FAR_WIDTH_(cv, long, "long is 64 bits here, 32 on DOS: use int32_t")                   \
    TESSERA_FAR_WIDTH_(cv, unsigned long,                                                          \
                       "unsigned long is 64 bits here, 32 on DOS: use "                            \
                       "uint32_t")
    TESSERA_FAR_WIDTHS_()
    TESSERA_FAR_WIDTHS_(const)
    TESSERA_FAR_WIDTHS_(volatile)
    TESSERA_FAR_WIDTHS_(const volatile)
#undef TESSERA_FAR_WIDTHS_
#undef TESSERA_FAR_WIDTH_
    constexpr explicit operator bool() const {
        return seg != 0 || off != 0;
    }
    friend constexpr bool operator==(far_ptr a, far_ptr b) = default;

  private:
    void* host() const {
        if (!seg && !off) return nullptr;
        return hostpc::memory::linear(seg, off);
    }
};

// A reference to a value of type T in the image: read and written with the
// width of T, byte by byte, so an odd address is as good as an even one.
template <class T> class far_ref {
  public:
    explicit far_ref(std::uint8_t* at) : at_(at) {}
    operator T() const {
        T v;
        std::memcpy(&v, at_, sizeof(T));
        return v;
    }
    const far_ref& operator=(T v) const {
        std::memcpy(at_, &v, sizeof(T));
        return *this;
    }
    const far_ref& operator=(const far_ref& o) const { return *this = static_cast<T>(o); }
    const far_ref& operator+=(T v) const { return *this = static_cast<T>(*this + v); }
    const far_ref& operator-=(T v) const { return *this = static_cast<T>(*this - v); }
    const far_ref& operator|=(T v) const { return *this = static_cast<T>(*this | v); }
    const far_ref& operator&=(T v) const { return *this = static_cast<T>(*this & v); }
    const far_ref& operator^=(T v) const { return *this = static_cast<T>(*this ^ v); }
    const far_ref& operator++() const { return *this += 1; }
    const far_ref& operator--() const { return *this -= 1; }
    T operator++(int) const {
        const T old = *this;
        *this += 1;
        return old;
    }
    T operator--(int) const {
        const T old = *this;
        *this -= 1;
        return old;
    }

  private:
    std::uint8_t* at_;
};

// Typed far pointer to a value of any type. Arithmetic moves the offset by
// the size of T and wraps it inside the segment, as 8086 code does;
// comparisons and differences are of offsets, as for far pointers of the
// same segment on the PC. Bytes are reached as T&; wider values through a
// far_ref, read and written whole at any address; a record through ->.
template <class T> struct far_ptr {
    std::uint16_t off = 0;
    std::uint16_t seg = 0;

    static constexpr bool kDirect = sizeof(T) == 1 || std::is_class_v<T> || std::is_union_v<T>;
    using reference = std::conditional_t<kDirect, T&, far_ref<T>>;

    reference operator*() const { return ref(off); }
    reference operator[](int i) const { return ref(step(i)); }
    T* operator->() const requires(std::is_class_v<T> || std::is_union_v<T>) {
        return reinterpret_cast<T*>(hostpc::memory::linear(seg, off));
    }
    far_ptr operator+(int n) const { return {step(n), seg}; }
    far_ptr operator-(int n) const { return {step(-n), seg}; }
    far_ptr& operator+=(int n) { return *this = *this + n; }
    far_ptr& operator-=(int n) { return *this = *this - n; }
    far_ptr& operator++() { return *this = *this + 1; }
    far_ptr& operator--() { return *this = *this - 1; }
    far_ptr operator++(int) {
        far_ptr old = *this;
        ++*this;
        return old;
    }
    far_ptr operator--(int) {
        far_ptr old = *this;
        --*this;
        return old;
    }
    friend int operator-(far_ptr a, far_ptr b) {
        return static_cast<std::int16_t>(a.off - b.off) / static_cast<int>(sizeof(T));
    }
    friend constexpr bool operator<(far_ptr a, far_ptr b) { return a.off < b.off; }
    friend constexpr bool operator>(far_ptr a, far_ptr b) { return a.off > b.off; }
    friend constexpr bool operator<=(far_ptr a, far_ptr b) { return a.off <= b.off; }
    friend constexpr bool operator>=(far_ptr a, far_ptr b) { return a.off >= b.off; }
    constexpr explicit operator bool() const { return seg != 0 || off != 0; }
    constexpr operator far_ptr<void>() const { return {off, seg}; }
    template <class U> constexpr explicit operator far_ptr<U>() const { return {off, seg}; }
    // The host pointer to the same place, for code that takes plain pointers
    // (the library's buffers handed to the C library, DOS sources built
    // with the overlay).
    template <class U>
    requires(std::is_same_v<std::remove_cv_t<U>, T> || std::is_void_v<U>) operator U*() const {
        if (!seg && !off) return nullptr;
        return reinterpret_cast<U*>(hostpc::memory::linear(seg, off));
    }
    friend constexpr bool operator==(far_ptr a, far_ptr b) = default;

  private:
    std::uint16_t step(int n) const {
        return static_cast<std::uint16_t>(off + n * static_cast<int>(sizeof(T)));
    }
    reference ref(std::uint16_t at) const {
        std::uint8_t* p = hostpc::memory::linear(seg, at);
        if constexpr (kDirect)
            return *reinterpret_cast<T*>(p);
        else
            return far_ref<T>(p);
    }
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
// The far pointer for a host pointer into the image (what the overlay's
// far pointers are). In the PC's fixed areas its segment is the one DOS
// names them by (0040h, A000h, B000h, B800h, F000h); elsewhere the
// paragraph that holds it, with an offset of 0 to 15. A pointer outside
// the image gives a null far pointer.
far_ptr<void> far_from_host(const volatile void* p);
inline std::uint16_t FP_SEG(const volatile void* p) {
    return far_from_host(p).seg;
}
inline std::uint16_t FP_OFF(const volatile void* p) {
    return far_from_host(p).off;
}

// Word and byte access at segment:offset (the classic peek/poke family).
// Reads of the BIOS tick count go through here, so a program polling it lets
// the machine keep its clock and its screen up to date.
std::uint16_t peek(std::uint16_t seg, std::uint16_t off);
std::uint8_t peekb(std::uint16_t seg, std::uint16_t off);
void poke(std::uint16_t seg, std::uint16_t off, std::uint16_t value);
void pokeb(std::uint16_t seg, std::uint16_t off, std::uint8_t value);

} // namespace dos

// Fixed addresses of the PC that the platform and its programs rely on.
#pragma once

#include <cstdint>

namespace hostpc::memory_map {

// BIOS data area, segment 0040h.
inline constexpr std::uint16_t kBdaSeg = 0x0040;
inline constexpr std::uint16_t kBdaEquipment = 0x10;  // equipment word (INT 11h)
inline constexpr std::uint16_t kBdaMemoryKb = 0x13;   // conventional memory in KiB (INT 12h)
inline constexpr std::uint16_t kBdaShiftFlags = 0x17; // keyboard shift state
inline constexpr std::uint16_t kBdaShiftFlags2 = 0x18;
inline constexpr std::uint16_t kBdaKbdHead = 0x1A;   // keyboard buffer head offset
inline constexpr std::uint16_t kBdaKbdTail = 0x1C;   // keyboard buffer tail offset
inline constexpr std::uint16_t kBdaKbdBuffer = 0x1E; // 16 words
inline constexpr std::uint16_t kBdaKbdBufferEnd = 0x3E;
inline constexpr std::uint16_t kBdaVideoMode = 0x49;
inline constexpr std::uint16_t kBdaColumns = 0x4A;
inline constexpr std::uint16_t kBdaPageSize = 0x4C;
inline constexpr std::uint16_t kBdaCursorPos = 0x50;   // 8 pages of (column, row)
inline constexpr std::uint16_t kBdaCursorShape = 0x60; // end line, then start line
inline constexpr std::uint16_t kBdaActivePage = 0x62;
inline constexpr std::uint16_t kBdaCrtcBase = 0x63;
inline constexpr std::uint16_t kBdaModeControl = 0x65; // bit 5: blink enabled
inline constexpr std::uint16_t kBdaTicks = 0x6C;       // 32-bit tick count
inline constexpr std::uint16_t kBdaMidnight = 0x70;
inline constexpr std::uint16_t kBdaBreakFlag = 0x71;
inline constexpr std::uint16_t kBdaRows = 0x84; // rows minus one
inline constexpr std::uint16_t kBdaCharHeight = 0x85;
inline constexpr std::uint16_t kBdaKbdStart = 0x80;
inline constexpr std::uint16_t kBdaKbdEnd = 0x82;

// Conventional memory given to the far heap (paragraphs).
inline constexpr std::uint16_t kHeapFirstSeg = 0x0800;
inline constexpr std::uint16_t kHeapEndSeg = 0xA000;

inline constexpr std::uint16_t kVgaSeg = 0xA000;  // mode 13h frame buffer, 64 KiB
inline constexpr std::uint16_t kTextSeg = 0xB800; // colour text screen
inline constexpr std::uint16_t kRomSeg = 0xF000;
inline constexpr std::uint16_t kRomFontOff = 0xFA6E; // 8x8 patterns of characters 0-127

inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

} // namespace hostpc::memory_map

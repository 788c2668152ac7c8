#include "bios/keyboard.h"

#include <algorithm>
#include <cstdlib>

#include "bios/keys.h"
#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc {

using namespace memory_map;

void KeyboardBuffer::reset() {
    memory_.write16(kBdaSeg, kBdaKbdStart, kBdaKbdBuffer);
    memory_.write16(kBdaSeg, kBdaKbdEnd, kBdaKbdBufferEnd);
    memory_.write16(kBdaSeg, kBdaKbdHead, kBdaKbdBuffer);
    memory_.write16(kBdaSeg, kBdaKbdTail, kBdaKbdBuffer);
}

namespace {
// The longest pause a script may hold; a longer one is not understood.
constexpr std::int64_t kMaxPauseMs = 3'600'000;

std::uint16_t advance(Memory& m, std::uint16_t p) {
    p = static_cast<std::uint16_t>(p + 2);
    return p >= m.read16(kBdaSeg, kBdaKbdEnd) ? m.read16(kBdaSeg, kBdaKbdStart) : p;
}
} // namespace

bool KeyboardBuffer::push(std::uint16_t word) {
    const std::uint16_t tail = memory_.read16(kBdaSeg, kBdaKbdTail);
    const std::uint16_t next = advance(memory_, tail);
    if (next == memory_.read16(kBdaSeg, kBdaKbdHead))
        return false; // full: the PC beeps and drops it
    memory_.write16(kBdaSeg, tail, word);
    memory_.write16(kBdaSeg, kBdaKbdTail, next);
    return true;
}

std::optional<std::uint16_t> KeyboardBuffer::peek() const {
    const std::uint16_t head = memory_.read16(kBdaSeg, kBdaKbdHead);
    if (head == memory_.read16(kBdaSeg, kBdaKbdTail)) return std::nullopt;
    return memory_.read16(kBdaSeg, head);
}

std::optional<std::uint16_t> KeyboardBuffer::pop() {
    auto w = peek();
    if (w)
        memory_.write16(kBdaSeg, kBdaKbdHead,
                        advance(memory_, memory_.read16(kBdaSeg, kBdaKbdHead)));
    return w;
}

void KeyboardBuffer::ctrl_break() {
    memory_.write16(kBdaSeg, kBdaKbdHead, memory_.read16(kBdaSeg, kBdaKbdTail));
    *memory_.linear((kBdaSeg << 4) + kBdaBreakFlag) |= 0x80;
    push(0x0000);
}

std::uint8_t KeyboardBuffer::shift_flags() const {
    return *memory_.linear((kBdaSeg << 4) + kBdaShiftFlags);
}
void KeyboardBuffer::set_shift_flags(std::uint8_t flags) {
    *memory_.linear((kBdaSeg << 4) + kBdaShiftFlags) = flags;
}

KeyScript KeyScript::parse(std::string_view text, std::string* error) {
    KeyScript script;
    std::int64_t pause = 0;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(" \t\n");
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const auto end = text.find_first_of(" \t\n");
        const std::string_view item = text.substr(0, end);
        text.remove_prefix(item.size());
        // A pause: digits followed by "ms" (a key named "ms" is two keys
        // anyway), of at most an hour.
        if (item.size() > 2 && item.substr(item.size() - 2) == "ms" &&
            item.find_first_not_of("0123456789") == item.size() - 2) {
            std::int64_t ms = 0;
            for (const char c : item.substr(0, item.size() - 2))
                ms = std::min<std::int64_t>(ms * 10 + (c - '0'), kMaxPauseMs + 1);
            if (ms <= kMaxPauseMs) {
                pause += ms * 1000;
                continue;
            }
        }
        if (const auto w = keys::word_for_name(item)) {
            script.steps_.push_back({pause, *w});
            pause = 0;
        } else if (error) {
            if (!error->empty()) *error += ' ';
            *error += item;
        }
    }
    return script;
}

} // namespace hostpc

#include "runtime/machine.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

#include "bios/bios.h"
#include "dos/host_notes.h"
#include "front/audio.h"
#include "front/render.h"
#include "front/screenshot.h"
#include "hardware/vga.h"
#include "host/notes.h"
#include "memory/memory_map.h"
#include "runtime/c_runtime.h"
#include "runtime/handover.h"
#include "runtime/lifecycle.h"
#include "runtime/state.h"

namespace hostpc {

using namespace memory_map;

Machine::Machine(Config c)
    : config(std::move(c)), clock(config.clock), keyboard(memory), cmos(clock, config.cmos_file),
      tone(tone_output(config)), speaker(clock, *tone), files(config) {
    bios::power_on(bios_parts);
    std::string bad;
    key_script = KeyScript::parse(config.keys, &bad);
    if (!bad.empty()) notes::standard().say("HOSTPC_KEYS: unknown keys ignored: " + bad);
    if (key_script.pending()) script_due_us_ = key_script.front().pause_us;
    load_state(*this);
    // A program started by a program continues the machine its parent had.
    const bool continued =
        !config.machine_file.empty() && load_machine_file(*this, config.machine_file);
    if (std::string error; !display.start(*this, &error)) {
        std::fprintf(::stderr, "hostpc: HOSTPC_VIDEO=window, but no window can be opened: %s\n",
                     error.c_str());
        std::_Exit(1);
    }
    if (continued && bios::video_mode(*this) != 0x03)
        display.mode_set(*this, bios::video_mode(*this));
}

Machine::~Machine() {
    shutdown();
}

void Machine::type(std::uint16_t word) {
    typeahead_.push_back(word);
    drain_typeahead();
}

void Machine::ctrl_break() {
    typeahead_.clear();
    keyboard.ctrl_break();
}

void Machine::apply(const InputEvents& events) {
    for (const InputEvent& e : events) {
        switch (e.kind) {
        case InputEvent::Kind::key:
            type(e.value);
            break;
        case InputEvent::Kind::ctrl_break:
            ctrl_break();
            break;
        case InputEvent::Kind::shift_state:
            // The host's keys; the Insert and Scroll Lock states stay the BIOS's.
            keyboard.set_shift_flags(
                static_cast<std::uint8_t>((keyboard.shift_flags() & 0x90) | (e.value & 0x6F)));
            break;
        case InputEvent::Kind::resize:
            // Drawn whole at the new size by this poll's frame.
            display.redraw();
            break;
        case InputEvent::Kind::close:
            // Closing the window ends the program as an exit would.
            shutdown();
            std::exit(0);
        case InputEvent::Kind::display_lost:
            // As if the window were closed; said once the terminal is itself again.
            shutdown();
            std::fprintf(::stderr, "hostpc: the window's display has gone; the program ends "
                                   "as when its window is closed\n");
            std::exit(0);
        }
    }
}

void Machine::drain_typeahead() {
    while (!typeahead_.empty() && keyboard.push(typeahead_.front()))
        typeahead_.pop_front();
}

void Machine::poll() {
    ++polls;
    events_.clear();
    display.pump(events_);
    if (!events_.empty()) apply(events_);
    drain_typeahead();
    // Scripted keys are typed one at a time, as the program asks for them.
    if (key_script.pending() && keyboard.empty() && clock.now_us() >= script_due_us_) {
        keyboard.push(key_script.front().word);
        key_script.pop();
        if (key_script.pending()) script_due_us_ = clock.now_us() + key_script.front().pause_us;
    }
    refresh_ticks();
    display.present(*this);
}

void Machine::idle_until(std::int64_t t_us) {
    poll();
    if (clock.kind() == Clock::Kind::virtual_time) {
        clock.advance_to(t_us);
        poll();
        return;
    }
    for (std::int64_t now = clock.now_us(); now < t_us; now = clock.now_us()) {
        const std::int64_t slice = std::min<std::int64_t>(t_us - now, vga::kFrameUs);
        if (display.delivers_keys())
            display.wait_event(slice);
        else
            clock.advance_to(now + slice);
        poll();
    }
}

Machine::PendingKeys Machine::pending_keys() const {
    return {typeahead_, key_script, std::max<std::int64_t>(script_due_us_ - clock.now_us(), 0)};
}

void Machine::continue_keys(PendingKeys keys) {
    typeahead_ = std::move(keys.typeahead);
    key_script = std::move(keys.script);
    script_due_us_ = clock.now_us() + keys.next_due_in_us;
    drain_typeahead();
}

bool Machine::key_source_alive() const {
    return !typeahead_.empty() || key_script.pending() || display.delivers_keys();
}

void Machine::no_key_can_come() {
    std::fprintf(::stderr, "hostpc: the program waits for a key, but none can come "
                           "(no terminal, no window, no scripted keys left)\n");
    shutdown();
    std::_Exit(3);
}

std::optional<std::uint16_t> Machine::next_key(bool wait, bool take) {
    if (wait) {
        display.present(*this, true);
        screenshot();
    }
    poll();
    while (keyboard.empty()) {
        if (!wait) return std::nullopt;
        if (!key_source_alive()) no_key_can_come();
        if (key_script.pending() && !display.delivers_keys()) {
            idle_until(std::max(script_due_us_, clock.now_us()));
        } else if (clock.kind() == Clock::Kind::virtual_time) {
            idle_until(key_script.pending() ? std::max(script_due_us_, clock.now_us() + 1)
                                            : clock.now_us() + vga::kFrameUs);
        } else {
            display.wait_event(vga::kFrameUs);
            poll();
        }
    }
    return take ? keyboard.pop() : keyboard.peek();
}

void Machine::refresh_ticks() {
    const std::uint32_t now = clock.bios_ticks();
    const std::uint32_t old = memory.read32(kBdaSeg, kBdaTicks);
    if (now < old) *memory.linear((kBdaSeg << 4) + kBdaMidnight) = 1; // passed midnight
    memory.write32(kBdaSeg, kBdaTicks, now);
}

std::uint32_t Machine::read_ticks() {
    refresh_ticks();
    std::uint32_t now = memory.read32(kBdaSeg, kBdaTicks);
    if (now == last_tick_read_) {
        // Polled again within the same tick: give the host the time. The
        // step is a millisecond on either clock, not the rest of the tick:
        // a first read that happens to repeat the last one (the start of a
        // tick wait that follows another) must not cost a whole tick.
        const std::int64_t next = clock.next_tick_us();
        idle_until(std::min(next, clock.now_us() + 1000));
        now = memory.read32(kBdaSeg, kBdaTicks);
    } else {
        poll();
    }
    last_tick_read_ = now;
    return now;
}

void Machine::screenshot() {
    if (config.screenshot.empty()) return;
    Frame frame;
    render_screen(display.capture(*this), frame);
    write_png(config.screenshot, frame); // a file that cannot be written is noted there
}

void Machine::shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    flush_program_output();
    save_state(*this);
    if (!config.machine_file.empty()) save_machine_file(*this, config.machine_file, Handing::back);
    display.close(*this);
    // With the terminal restored: what the user may want to know of names
    // the program was given and did not find.
    dosfs::write_host_notes(files);
    notes::standard().end_of_run();
}

namespace {
// The running machine. The static destructors never end it: a program's
// objects may still reach it while they are destroyed, and its end comes
// from the exit handlers (lifecycle.cpp), which shut it down first.
Machine* g_machine = nullptr;
} // namespace

Machine& boot(Config config) {
    // A machine in place of another runs a new program.
    if (g_machine) c_runtime() = CRuntime{};
    delete std::exchange(g_machine, nullptr);
    g_machine = new Machine(std::move(config));
    return *g_machine;
}

Machine& machine() {
    if (!g_machine) {
        install_exit_handlers();
        boot(Config::from_environment());
    }
    return *g_machine;
}

bool machine_running() {
    return g_machine != nullptr;
}

} // namespace hostpc

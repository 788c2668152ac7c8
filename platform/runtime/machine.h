// The virtual PC: memory image, devices, clock and front ends, and the
// calls through which a running program gives the host its turn.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "bios/bios.h"
#include "bios/keyboard.h"
#include "conio/console.h"
#include "dos/drives.h"
#include "front/display.h"
#include "hardware/clock.h"
#include "hardware/cmos.h"
#include "hardware/speaker.h"
#include "hardware/vga_dac.h"
#include "memory/memory.h"
#include "settings/config.h"

namespace hostpc {

class Machine final : public ConsoleHost {
  public:
    explicit Machine(Config config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Config config;
    Memory memory;
    VgaDac dac;
    Clock clock;
    KeyboardBuffer keyboard;
    BiosParts bios_parts{memory, dac, keyboard, *this}; // what the BIOS services work on
    KeyScript key_script;
    Cmos cmos;
    std::unique_ptr<ToneOutput> tone; // where the speaker is heard
    Speaker speaker;
    Display display;
    // What the display captures the screen from; a machine passed to it stands for it.
    FrontParts front_parts{config, memory, dac};
    operator FrontParts&() { return front_parts; }
    // The console runtime's text attribute (textattr, textcolor, ...).
    std::uint8_t console_attr = 0x07;
    // The console runtime's text window (window()); none: the whole screen.
    std::optional<console::TextWindow> console_window;
    // Platform calls so far (each poll counts), and the count when kbhit
    // last found no key: a kbhit with nothing between it and the last one is
    // a program waiting for a key.
    std::uint64_t polls = 0;
    std::uint64_t last_kbhit_miss = ~std::uint64_t{0};
    // Machine time since which every kbhit has missed while no key could
    // come at all (-1: not so now).
    std::int64_t kbhit_hopeless_since_us = -1;
    // The vertical retrace bit the last read of port 3DAh gave.
    bool last_retrace = false;
    dosfs::FileSystem files; // the DOS drives and their state
    // The programs loaded on the machine: this one and those that started
    // it, each waiting for its child (1 for a program started from the
    // host). Handed on with the machine (runtime/handover.h).
    std::size_t programs_loaded = 1;
    // The machine file as this program last wrote or read it: a hand-over
    // that would write the same bytes to the same file writes nothing
    // (runtime/handover.h).
    struct KnownMachineFile {
        struct Stamp {
            dev_t dev;
            ino_t ino;
            off_t size;
            time_t sec;
            long nsec;
            bool operator==(const Stamp&) const = default;
        };
        std::string path;
        std::string bytes;
        std::optional<Stamp> stamp;
    };
    KnownMachineFile known_machine_file;

    // A key typed on the host (window or terminal). It waits in the host's
    // type-ahead until the BIOS buffer has room, so keys typed faster than
    // the program reads them are never lost.
    void type(std::uint16_t word);
    // The host's Ctrl-Break: the keys typed ahead go with the BIOS buffer's
    // (see KeyboardBuffer::ctrl_break).
    void ctrl_break();
    // What the front ends report a person did: keys typed, Ctrl-Break, the
    // shift state; a resize has the next frame drawn whole at once; the
    // window closed (or its display gone) ends the program as an exit would.
    void apply(const InputEvents& events);

    // A platform call: take host events, type due scripted keys, and give
    // the front ends a frame if one is due.
    void poll() override;
    // Wait on the clock until machine time t, polling meanwhile; on the
    // real clock the process sleeps.
    void idle_until(std::int64_t t_us);
    void idle_for(std::int64_t us) override { idle_until(clock.now_us() + us); }

    // INT 16h: the next key word, waiting for one when wait is set (nothing
    // is taken when it is not: that is a look). A wait that no source can
    // ever answer ends the program (see no_key_can_come).
    std::optional<std::uint16_t> next_key(bool wait, bool take) override;
    void video_mode_set(std::uint8_t mode) override { display.mode_set(*this, mode); }
    void console_begin() override { display.console_begin(*this); }
    void console_bytes(std::span<const std::uint8_t> bytes) override {
        display.console_bytes(*this, bytes);
    }
    void console_clear() override { display.console_clear(); }
    void console_break() override; // runtime/break.cpp
    // The keys still to come that are the host's and not yet the BIOS
    // buffer's: the type-ahead, the script and the machine time to its next
    // key. A child program continues them, and gives back what it leaves.
    struct PendingKeys {
        std::deque<std::uint16_t> typeahead;
        KeyScript script;
        std::int64_t next_due_in_us = 0;
    };
    PendingKeys pending_keys() const;
    void continue_keys(PendingKeys keys);
    // Whether a key can still arrive: a scripted key, or a front end a person types into.
    bool key_source_alive() const;
    [[noreturn]] void no_key_can_come();

    // The BIOS tick count as a program reading 0040:006Ch sees it. A read
    // that finds the same count as the one before is a poll: the machine
    // waits a millisecond, or to the next tick if that comes sooner.
    std::uint32_t read_ticks() override;
    void refresh_ticks();

    // A paced runtime call (such as rand): with HOSTPC_SPEED set, machine
    // time moves on by the call's cost at that speed, and the machine idles
    // (presenting frames) once a millisecond's worth has gathered.
    void pace();

    // Write the screenshot of HOSTPC_SCREENSHOT, if one is asked for.
    void screenshot();
    // Flush streams, save the state file, close the front ends. Idempotent.
    void shutdown();

  private:
    void drain_typeahead();

    std::deque<std::uint16_t> typeahead_;
    InputEvents events_; // the front ends' events of the last poll
    std::int64_t script_due_us_ = 0;
    std::uint32_t last_tick_read_ = 0xFFFFFFFF;
    bool shut_down_ = false;
    std::int64_t paced_ns_ = 0; // machine time that the paced calls have reached
};

// The running machine, built from the environment on first use.
Machine& machine();
// Replace the running machine (tests start each case on a fresh one).
Machine& boot(Config config);
bool machine_running();

// The DOS clock (time(), INT 21h 2Ah and 2Ch): the host's time at the first
// look, moved on by the machine's clock; microseconds since the epoch.
std::int64_t dos_clock_us();

} // namespace hostpc

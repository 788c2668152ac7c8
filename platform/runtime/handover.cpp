#include "runtime/handover.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "host/files.h"
#include "memory/memory_map.h"
#include "runtime/children.h"
#include "runtime/machine.h"

namespace hostpc {

using namespace memory_map;

namespace {

constexpr char kMagic[16] = "HOSTPC machine\n";
// A script of more keys than this is none a user typed; the type-ahead
// holds what a person can type while a program does not read.
constexpr std::uint32_t kMaxSteps = 1 << 20;
constexpr std::uint32_t kMaxTypeahead = 1 << 12;
constexpr std::size_t kMaxImageBytes = 1 << 24;

// The BIOS data area's keyboard: the shift state, the buffer's head and
// tail and its 16 words, and where the buffer starts and ends.
struct BdaRange {
    std::uint16_t from, to;
};
constexpr BdaRange kKeyboardBda[] = {{kBdaShiftFlags, kBdaKbdBufferEnd},
                                     {kBdaKbdStart, kBdaKbdEnd + 2}};
// Its video part: the mode, columns, page size and start, the cursor of
// each page and its shape, the active page, the CRT controller's port,
// mode control and palette; the rows, character height and the EGA's bytes.
constexpr BdaRange kVideoBda[] = {{kBdaVideoMode, kBdaModeControl + 2}, {kBdaRows, kBdaRows + 7}};
// The screen's memory: the text pages, and in mode 13h the frame.
constexpr std::size_t kTextBytes = 0x8000, kFrameBytes = 64000;

class Writer {
  public:
    Writer() { out_.append(kMagic, sizeof kMagic); }
    void begin(const char (&tag)[5]) {
        out_.append(tag, 4);
        at_ = out_.size();
        out_.append(4, '\0');
    }
    void end() { put_at(at_, static_cast<std::uint32_t>(out_.size() - at_ - 4)); }
    template <class T> void put(T v) {
        for (std::size_t i = 0; i < sizeof v; ++i)
            out_ += static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
    }
    void bytes(const std::uint8_t* p, std::size_t n) {
        out_.append(reinterpret_cast<const char*>(p), n);
    }
    // The image, ended by its end mark: one cut short is none.
    std::string take() {
        begin("END.");
        end();
        return std::move(out_);
    }

  private:
    void put_at(std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            out_[at + i] = static_cast<char>(v >> (8 * i));
    }
    std::string out_;
    std::size_t at_ = 0;
};

class Reader {
  public:
    explicit Reader(std::string_view s) : s_(s) {}
    template <class T> bool get(T& v) {
        if (s_.size() < sizeof v) return false;
        std::uint64_t u = 0;
        for (std::size_t i = 0; i < sizeof v; ++i)
            u |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(s_[i])) << (8 * i);
        v = static_cast<T>(u);
        s_.remove_prefix(sizeof v);
        return true;
    }
    bool bytes(std::size_t n, std::string_view& out) {
        if (s_.size() < n) return false;
        out = s_.substr(0, n);
        s_.remove_prefix(n);
        return true;
    }
    bool done() const { return s_.empty(); }

  private:
    std::string_view s_;
};

// What an image holds, read whole before anything of it is put in.
struct Image {
    std::optional<Machine::PendingKeys> keys;
    std::string keyboard_bda, video_bda, text, frame, dac;
    std::optional<WindowPlace> window;
    std::optional<std::uint16_t> programs; // loaded under the program it goes to
};

std::size_t bda_bytes(const BdaRange* ranges, std::size_t n) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += static_cast<std::size_t>(ranges[i].to - ranges[i].from);
    return total;
}

template <std::size_t N> void put_bda(Writer& w, Machine& m, const BdaRange (&ranges)[N]) {
    for (const BdaRange& r : ranges)
        w.bytes(m.memory.at(kBdaSeg, r.from), r.to - r.from);
}

template <std::size_t N> void set_bda(Machine& m, const BdaRange (&ranges)[N], std::string_view b) {
    for (const BdaRange& r : ranges) {
        std::memcpy(m.memory.at(kBdaSeg, r.from), b.data(), r.to - r.from);
        b.remove_prefix(r.to - r.from);
    }
}

bool read_keys(Reader r, Machine::PendingKeys& keys) {
    std::uint32_t n = 0;
    if (!r.get(n) || n > kMaxTypeahead) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint16_t w = 0;
        if (!r.get(w)) return false;
        keys.typeahead.push_back(w);
    }
    std::int64_t due = 0;
    if (!r.get(due) || due < 0) return false;
    keys.next_due_in_us = due;
    if (!r.get(n) || n > kMaxSteps) return false;
    std::deque<KeyScript::Step> steps;
    for (std::uint32_t i = 0; i < n; ++i) {
        KeyScript::Step s{};
        if (!r.get(s.pause_us) || !r.get(s.word) || s.pause_us < 0) return false;
        steps.push_back(s);
    }
    keys.script = KeyScript(std::move(steps));
    return r.done();
}

std::optional<Image> parse(std::string_view s) {
    if (s.size() < sizeof kMagic ||
        s.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
        return std::nullopt;
    Reader r(s.substr(sizeof kMagic));
    Image image;
    for (;;) {
        std::string_view tag, body;
        std::uint32_t size = 0;
        if (!r.bytes(4, tag) || !r.get(size) || !r.bytes(size, body)) return std::nullopt;
        if (tag == "END.") {
            if (!r.done()) return std::nullopt;
            break;
        }
        if (tag == "KEYS") {
            Machine::PendingKeys keys;
            if (!read_keys(Reader(body), keys)) return std::nullopt;
            image.keys = std::move(keys);
        } else if (tag == "VBDA" || tag == "TEXT" || tag == "VGA." || tag == "DAC.") {
            const std::size_t want = tag == "VBDA"   ? bda_bytes(kVideoBda, std::size(kVideoBda))
                                     : tag == "TEXT" ? kTextBytes
                                     : tag == "VGA." ? kFrameBytes
                                                     : 1 + 256 * 3;
            if (body.size() != want) return std::nullopt;
            (tag == "VBDA"   ? image.video_bda
             : tag == "TEXT" ? image.text
             : tag == "VGA." ? image.frame
                             : image.dac) = body;
        } else if (tag == "WIND") {
            Reader w(body);
            WindowPlace p;
            std::int32_t v[5] = {};
            for (std::int32_t& x : v)
                if (!w.get(x)) return std::nullopt;
            if (!w.done() || v[2] < 1 || v[3] < 1 || v[2] > 1 << 15 || v[3] > 1 << 15)
                return std::nullopt;
            p = {v[0], v[1], v[2], v[3], v[4] != 0};
            image.window = p;
        } else if (tag == "PROG") {
            Reader p(body);
            std::uint16_t n = 0;
            if (!p.get(n) || !p.done() || n < 1 || n > process::kMaxPrograms) return std::nullopt;
            image.programs = n;
        } else if (tag == "KBDA") {
            if (body.size() != bda_bytes(kKeyboardBda, std::size(kKeyboardBda)))
                return std::nullopt;
            image.keyboard_bda = body;
        }
        // A section of another kind is one this machine does not continue.
    }
    return image;
}

} // namespace

std::string machine_image(Machine& m, Handing way) {
    Writer w;
    const Machine::PendingKeys keys = m.pending_keys();
    w.begin("KEYS");
    w.put(static_cast<std::uint32_t>(keys.typeahead.size()));
    for (const std::uint16_t word : keys.typeahead)
        w.put(word);
    w.put(keys.next_due_in_us);
    w.put(static_cast<std::uint32_t>(keys.script.steps().size()));
    for (const KeyScript::Step& s : keys.script.steps()) {
        w.put(s.pause_us);
        w.put(s.word);
    }
    w.end();
    w.begin("KBDA");
    put_bda(w, m, kKeyboardBda);
    w.end();
    // The screen as the program leaves it: the mode and cursor, the text
    // pages, the frame of mode 13h, the DAC.
    w.begin("VBDA");
    put_bda(w, m, kVideoBda);
    w.end();
    w.begin("TEXT");
    w.bytes(m.memory.at(kTextSeg, 0), kTextBytes);
    w.end();
    if (*m.memory.at(kBdaSeg, kBdaVideoMode) == 0x13) {
        w.begin("VGA.");
        w.bytes(m.memory.at(kVgaSeg, 0), kFrameBytes);
        w.end();
    }
    // Where the window is, for the child's to open in its place.
    if (const auto place = m.display.window_place()) {
        w.begin("WIND");
        for (const int v :
             {place->x, place->y, place->width, place->height, place->fullscreen ? 1 : 0})
            w.put(static_cast<std::int32_t>(v));
        w.end();
    }
    // How many programs are loaded: the one handing it on and those below.
    w.begin("PROG");
    w.put(static_cast<std::uint16_t>(
        way == Handing::back && m.programs_loaded > 1 ? m.programs_loaded - 1 : m.programs_loaded));
    w.end();
    w.begin("DAC.");
    w.put(m.dac.mask());
    for (int i = 0; i < 256; ++i) {
        const VgaDac::Entry e = m.dac.entry(i);
        w.put(e.r);
        w.put(e.g);
        w.put(e.b);
    }
    w.end();
    return w.take();
}

bool continue_machine(Machine& m, std::string_view bytes, Handing way) {
    std::optional<Image> image = parse(bytes);
    if (!image) return false;
    if (image->programs && way == Handing::to_child) m.programs_loaded = *image->programs + 1u;
    if (!image->keyboard_bda.empty()) set_bda(m, kKeyboardBda, image->keyboard_bda);
    if (!image->video_bda.empty()) set_bda(m, kVideoBda, image->video_bda);
    if (!image->text.empty()) std::memcpy(m.memory.at(kTextSeg, 0), image->text.data(), kTextBytes);
    if (!image->frame.empty())
        std::memcpy(m.memory.at(kVgaSeg, 0), image->frame.data(), kFrameBytes);
    if (!image->dac.empty()) {
        const auto* d = reinterpret_cast<const std::uint8_t*>(image->dac.data());
        m.dac.write_port(0x3C6, d[0]);
        for (int i = 0; i < 256; ++i)
            m.dac.set_entry(i, {d[1 + 3 * i], d[2 + 3 * i], d[3 + 3 * i]});
    }
    if (image->keys) m.continue_keys(std::move(*image->keys));
    if (image->window) m.display.open_window_at(*image->window);
    return true;
}

namespace {

// What the file at path is now (its identity, size and time), to tell
// whether it is still the file whose bytes are known.
std::optional<Machine::KnownMachineFile::Stamp> stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Machine::KnownMachineFile::Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec,
                                            st.st_mtim.tv_nsec};
}

void remember(Machine& m, const std::string& path, std::string bytes) {
    m.known_machine_file = {path, std::move(bytes), stamp_of(path)};
}

} // namespace

void save_machine_file(Machine& m, const std::string& path, Handing way) {
    std::string image = machine_image(m, way);
    const Machine::KnownMachineFile& known = m.known_machine_file;
    if (known.stamp && known.path == path && known.bytes == image && stamp_of(path) == known.stamp)
        return;
    if (host_files::write(path, image, "the machine handed to a program"))
        remember(m, path, std::move(image));
    else
        m.known_machine_file = {};
}

bool load_machine_file(Machine& m, const std::string& path, Handing way) {
    auto bytes = host_files::read(path, kMaxImageBytes, "the machine handed to a program");
    if (!bytes) return false;
    const bool ok = continue_machine(m, *bytes, way);
    remember(m, path, std::move(*bytes));
    return ok;
}

} // namespace hostpc

#include "runtime/state.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>

#include "dos/names.h"
#include "host/files.h"
#include "host/notes.h"
#include "memory/memory_map.h"
#include "runtime/machine.h"
#include "text/cp437.h"

namespace hostpc {

using namespace memory_map;
using nlohmann::json;

namespace {

// The file's identity when it was read: a program reads the state file at
// its start and end and around every child, and mostly finds it as it was.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileIdentity identity_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The last state read, and the file it was read from; a file of the same
// identity (every writer replaces the file by a rename, and a change in
// place moves its modification time) holds the same state.
struct LastRead {
    std::string path;
    FileIdentity id;
    json doc;
};
// Never destroyed: the state is written at exit, after static destructors.
LastRead& last_read() {
    static auto& last = *new LastRead;
    return last;
}

// What a state file may hold: a few fields, in far less than this, nested
// a few levels deep. A deeper file is no state file (and a nesting of any
// depth would cost the parser's and the copies' stack).
constexpr std::size_t kMaxStateBytes = 1 << 20;
constexpr int kMaxDepth = 16;

bool nesting_within(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_depth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// The state in text: a JSON object (an empty text is one with no fields:
// /dev/null, or a file just made). Nothing when the text is no state.
std::optional<json> parse_state(const std::string& text) {
    if (text.empty()) return json::object();
    if (!nesting_within(text, kMaxDepth)) return std::nullopt;
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    return doc;
}

// The state the file holds: fields, or none when nothing is there yet (every
// field keeps its default). Nothing, with why saying so, when the file is
// no state file: a document of another kind, a file too large, no regular
// file, or a link that leads nowhere. Such a file is never written.
std::optional<json> read_file(const std::string& path, std::string& why) {
    LastRead& last = last_read();
    struct stat st {};
    why.clear();
    if (!last.path.empty() && last.path == path && ::stat(path.c_str(), &st) == 0 &&
        identity_of(st) == last.id)
        return last.doc;
    const auto text = host_files::read(path, kMaxStateBytes, why, &st);
    if (!text) {
        if (why.empty() && host_files::dangling_link(path)) why = "is a link that leads nowhere";
        if (why.empty()) return json::object();
        return std::nullopt;
    }
    std::optional<json> doc = parse_state(*text);
    if (!doc) {
        why = "cannot be read as JSON";
        return std::nullopt;
    }
    if (S_ISREG(st.st_mode)) last = {path, identity_of(st), *doc};
    return doc;
}

// The one note on a state file that is none: it is not used, and not written.
void note_no_state(const Machine& m, const std::string& path, const std::string& why) {
    if (m.config.started_by_program) return; // the program that started this one said it
    notes::standard().say("the state file " + path + " " + why + "; not used, and left as it is");
}

// A field of the type asked for; a number only when it is an integer that
// the type holds (a fraction, or a number of any size, is no such field).
template <class T> bool get(const json& doc, const char* key, T& out) {
    const auto it = doc.find(key);
    if (it == doc.end()) return false;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (it->is_number_unsigned()) {
            const auto v = it->get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
            out = static_cast<T>(v);
            return true;
        }
        if (!it->is_number_integer()) return false;
        const auto v = it->get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            return false;
        out = static_cast<T>(v);
        return true;
    }
    try {
        out = it->get<T>();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// DOS names are code page 437; JSON text is UTF-8. Each way, a name that
// has no form in the other is none.
std::string utf8_of(const std::string& cp437_text) {
    std::string out;
    for (const char c : cp437_text) {
        char buf[4];
        out.append(buf,
                   static_cast<std::size_t>(cp437::to_utf8(static_cast<std::uint8_t>(c), buf)));
    }
    return out;
}

} // namespace

// The DOS drives' state: the current drive as a letter, each file drive's
// current directory in DOS form (\SUB\DIR), Ctrl-Break checking. What a
// parent process handed over in the environment comes first.
void load_dos_state(Machine& m, const json& doc) {
    dosfs::FileSystem& f = m.files;
    std::string drive;
    if (!m.config.current_drive && get(doc, "current_drive", drive) && drive.size() >= 1) {
        const int d = (drive[0] | 0x20) - 'a';
        if (f.drive(d)) f.current = d;
    }
    if (const auto it = doc.find("directories"); it != doc.end() && it->is_object())
        for (const auto& [key, value] : it->items()) {
            if (key.empty() || !value.is_string()) continue;
            const int d = (key[0] | 0x20) - 'a';
            if (d < 0 || d > 25 || m.config.drive_dirs[static_cast<std::size_t>(d)]) continue;
            if (const auto dir = dosfs::host_to_cp437(value.get<std::string>())) f.set_cwd(d, *dir);
        }
    bool brk = false;
    if (!m.config.ctrl_break && get(doc, "ctrl_break", brk)) f.ctrl_break = brk;
}

void save_dos_state(Machine& m, json& doc) {
    const dosfs::FileSystem& f = m.files;
    doc["current_drive"] = std::string(1, static_cast<char>('A' + f.current));
    json dirs = json::object();
    for (int d = 0; d < 26; ++d)
        if (f.drives[static_cast<std::size_t>(d)].kind == dosfs::DriveKind::files)
            dirs[std::string(1, static_cast<char>('A' + d))] = utf8_of(f.dos_cwd(d));
    doc["directories"] = dirs;
    doc["ctrl_break"] = f.ctrl_break;
}

void load_state(Machine& m) {
    if (m.config.state_file.empty()) return;
    std::string why;
    const std::optional<json> read = read_file(m.config.state_file, why);
    if (!read) {
        // The machine goes on without it (a child gets the state another way).
        note_no_state(m, m.config.state_file, why);
        m.config.state_file.clear();
        return;
    }
    const json& doc = *read;
    load_dos_state(m, doc);
    if (const auto it = doc.find("cursor_shape"); it != doc.end() && it->is_object()) {
        int start = 6, end = 7;
        get(*it, "start", start);
        get(*it, "end", end);
        *m.memory.at(kBdaSeg, kBdaCursorShape) = static_cast<std::uint8_t>(end);
        *m.memory.at(kBdaSeg, kBdaCursorShape + 1) = static_cast<std::uint8_t>(start);
    }
}

void save_state(Machine& m) {
    if (m.config.state_file.empty()) return;
    std::string why;
    const std::optional<json> read = read_file(m.config.state_file, why);
    if (!read) { // made no state file since it was read
        note_no_state(m, m.config.state_file, why);
        return;
    }
    const json& before = *read;
    json doc = before;
    doc["cursor_shape"] = {{"start", *m.memory.at(kBdaSeg, kBdaCursorShape + 1)},
                           {"end", *m.memory.at(kBdaSeg, kBdaCursorShape)}};
    doc["video_mode"] = *m.memory.at(kBdaSeg, kBdaVideoMode);
    save_dos_state(m, doc);
    // A child that changed nothing leaves the file as it found it: no write
    // and no rename at the end of every program its parent starts.
    if (doc == before) return;
    // Every text in it is UTF-8 (read so, or made so above); a byte that is
    // not would stop the dump, and with it the program's end.
    host_files::write(m.config.state_file,
                      doc.dump(2, ' ', false, json::error_handler_t::replace) + '\n',
                      "the state file");
}

} // namespace hostpc

// DIR and VOL: a directory listing as DOS 5 writes it, with its switches
// (also taken from DIRCMD), and the volume label.
#include <algorithm>
#include <cstdlib>

#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/paths.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "parser.h"
#include "runtime/machine.h"
#include "shell.h"

namespace hostcmd {
namespace {

// cmd_dir fills one of these from DIRCMD and the command line together, and list only reads it. A
// later switch overwrites what an earlier one set.
struct Options {
    bool wide = false, page = false, subdirs = false, bare = false, lower = false;
    bool all = false;                // /A: hidden and system entries too
    // Masks of FA_ bits. An entry is listed when it has every bit of must and no bit of must_not,
    // so two zeros let everything through.
    unsigned must = 0, must_not = 0; // /A:attributes
    std::string order;               // /O:order, "" unsorted
};

// Reads the switches; false, with DOS's message, for one it does not know.
bool read_switches(const std::vector<std::string>& switches, Options& o) {
    for (const std::string& raw : switches) {
        // split_switches hands these over in upper case, without the slash and never empty, so
        // front() is valid. A leading minus turns a setting off: /-W on the command line undoes a
        // /W in DIRCMD.
        const bool off = raw.front() == '-';
        std::string s = off ? raw.substr(1) : raw;
        if (s.empty()) return false;
        const char c = s[0];
        std::string arg = s.substr(1);
        if (!arg.empty() && arg[0] == ':') arg.erase(0, 1);
        bool* flag = c == 'W'   ? &o.wide
                     : c == 'P' ? &o.page
                     : c == 'S' ? &o.subdirs
                     : c == 'B' ? &o.bare
                     : c == 'L' ? &o.lower
                                : nullptr;
        // The one-letter switches take no argument, so /WX falls through to the final return
        // false.
        if (flag && s.size() == 1) {
            *flag = !off;
        } else if (c == 'A') {
            o.all = !off;
            // Each /A starts its masks again, so those of an earlier /A do not linger.
            o.must = o.must_not = 0;
            bool neg = false;
            for (char a : arg) {
                // The two tables run in parallel: the position of a letter in kLetters picks its
                // bit in kBits, so they must keep the same order.
                static constexpr std::string_view kLetters = "RHSDA";
                static constexpr unsigned kBits[] = {dos::FA_RDONLY, dos::FA_HIDDEN, dos::FA_SYSTEM,
                                                     dos::FA_DIREC, dos::FA_ARCH};
                if (a == '-') {
                    // A minus holds for the next letter only. /AH-D puts FA_HIDDEN in must and
                    // FA_DIREC in must_not.
                    neg = true;
                    continue;
                }
                const auto k = kLetters.find(a);
                if (k == std::string_view::npos) return false;
                (neg ? o.must_not : o.must) |= kBits[k];
                neg = false;
            }
        } else if (c == 'O') {
            // A bare /O means "GN", directories first and then by name; /-O goes back to the order
            // in which the entries are found.
            o.order = off ? "" : arg.empty() ? "GN" : arg;
            for (char k : o.order)
                if (std::string_view("NESDG-").find(k) == std::string_view::npos) return false;
        } else {
            return false;
        }
    }
    return true;
}

// /P: a pause after each screenful of lines.
class Pager {
  public:
    Pager(bool on, std::string dir) : on_(on), dir_(std::move(dir)) {}
    void line(const std::string& text) {
        dos::printf("%s\n", text.c_str());
        // The count starts again after each pause, and the prompt and the "(continuing" line are
        // not part of it.
        if (on_ && ++lines_ >= 23) {
            dos::printf("Press any key to continue . . .\n");
            read_key();
            dos::printf("\n(continuing %s)\n", dir_.c_str());
            lines_ = 0;
        }
    }
    // list calls this on entering each directory it shows, so that the text after a pause names
    // the right one.
    void set_dir(std::string dir) { dir_ = std::move(dir); }

  private:
    bool on_;
    std::string dir_;
    int lines_ = 0;
};

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Splits at the first dot. A leading dot does not count, so "." and ".." stay whole in base with
// an empty ext.
void split_name(const std::string& n, std::string& base, std::string& ext) {
    const auto dot = n.find('.');
    if (dot == std::string::npos || dot == 0) {
        base = n;
        ext.clear();
    } else {
        base = n.substr(0, dot);
        ext = n.substr(dot + 1);
    }
}

// Turns the order into keys, each with its own reverse flag: "-SN" gives S reversed, then N
// ascending. The first key that tells two entries apart decides; full ties keep the order found,
// because the sort is stable.
void sort_entries(std::vector<Match>& v, const std::string& order) {
    std::vector<std::pair<char, bool>> keys;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == '-') continue;
        keys.emplace_back(order[i], i > 0 && order[i - 1] == '-');
    }
    std::stable_sort(v.begin(), v.end(), [&](const Match& a, const Match& b) {
        for (const auto& [k, rev] : keys) {
            int c = 0;
            std::string ab, ae, bb, be;
            switch (k) {
            case 'N':
                split_name(upper(a.name), ab, ae);
                split_name(upper(b.name), bb, be);
                c = ab.compare(bb);
                break;
            case 'E':
                split_name(upper(a.name), ab, ae);
                split_name(upper(b.name), bb, be);
                c = ae.compare(be);
                break;
            case 'S':
                c = a.size < b.size ? -1 : a.size > b.size;
                break;
            case 'D': {
                // The date takes the high 16 bits, so the time matters only between entries of the
                // same day.
                const std::uint32_t x = (std::uint32_t{a.date} << 16) | a.time;
                const std::uint32_t y = (std::uint32_t{b.date} << 16) | b.time;
                c = x < y ? -1 : x > y;
                break;
            }
            case 'G': {
                const bool x = a.attrib & dos::FA_DIREC, y = b.attrib & dos::FA_DIREC;
                c = x == y ? 0 : x ? -1 : 1;
                break;
            }
            default:
                break;
            }
            if (c != 0) return rev ? c > 0 : c < 0;
        }
        // Equal entries must compare false both ways, or the comparison would break the strict
        // ordering std::stable_sort requires.
        return false;
    });
}

std::string volume_label(int drive) {
    const std::string root = std::string(1, static_cast<char>('A' + drive)) + ":\\*.*";
    dos::ffblk ff;
    if (dos::findfirst(root.c_str(), &ff, dos::FA_LABEL) != 0) return "";
    std::string label = ff.ff_name;
    // The label comes back shaped like a file name, so the dot between its two parts is dropped:
    // "MYVOLUME.DSK" reads "MYVOLUMEDSK".
    std::erase(label, '.');
    return label;
}

std::string volume_line(int drive) {
    const std::string label = volume_label(drive);
    const std::string letter(1, static_cast<char>('A' + drive));
    return label.empty() ? " Volume in drive " + letter + " has no label"
                         : " Volume in drive " + letter + " is " + label;
}

std::string bytes_free(int drive) {
    // Drives count from 0 for A here, but _dos_getdiskfree takes 1 for A and 0 for the current
    // drive, hence the added one. A failure gives "", and cmd_dir then leaves the line out.
    dos::diskfree_t df{};
    if (dos::_dos_getdiskfree(static_cast<unsigned>(drive + 1), &df) != 0) return "";
    char buf[64];
    dos::sprintf(buf, "%28lu bytes free",
                 static_cast<unsigned long>(df.avail_clusters) * df.sectors_per_cluster *
                     df.bytes_per_sector);
    return buf;
}

// list keeps one of these per directory and adds it to the one for the whole run. Directories
// count in files but add nothing to bytes.
struct Totals {
    int files = 0;
    unsigned long bytes = 0;
};

std::string summary(const Totals& t) {
    char buf[64];
    dos::sprintf(buf, "%9d file(s) %10lu bytes", t.files, t.bytes);
    return buf;
}

// Lists the matches of base in the directory dir ("C:\SUB"); with /S,
// then each subdirectory. Adds to the totals.
void list(const std::string& dir, const std::string& base, const Options& o, Pager& pager,
          Totals& total, int depth) {
    const std::string prefix = dir.back() == '\\' ? dir : dir + "\\";
    std::vector<Match> entries;
    const unsigned attrib = o.all ? 0x37u : static_cast<unsigned>(dos::FA_DIREC);
    for (Match& m : find_matches(prefix + base, attrib)) {
        if ((m.attrib & o.must) != o.must || (m.attrib & o.must_not)) continue;
        if (o.bare && (m.name == "." || m.name == "..")) continue;
        entries.push_back(std::move(m));
    }
    if (!o.order.empty()) sort_entries(entries, o.order);
    Totals here;
    // With /S a directory without matches is passed over, heading included. Without /S the heading
    // appears even when nothing matches, and cmd_dir writes "File not found" below it.
    if (!entries.empty() || !o.subdirs) {
        pager.set_dir(dir);
        if (!o.bare) {
            if (o.subdirs || depth == 0) {
                if (depth > 0 || o.subdirs) pager.line("");
                pager.line(" Directory of " + dir);
                pager.line("");
            }
        }
        std::string row;
        int in_row = 0;
        for (const Match& m : entries) {
            const bool is_dir = m.attrib & dos::FA_DIREC;
            std::string name = o.lower ? lowered(m.name) : m.name;
            ++here.files;
            if (!is_dir) here.bytes += m.size;
            if (o.bare) {
                pager.line(o.subdirs ? prefix + name : name);
            } else if (o.wide) {
                std::string cell = is_dir ? "[" + name + "]" : name;
                // Five cells of 16 fill an 80-column row. Taking the larger size pads short names
                // without ever cutting a long one.
                cell.resize(std::max<std::size_t>(cell.size(), 16), ' ');
                row += cell;
                if (++in_row == 5) {
                    pager.line(row);
                    row.clear();
                    in_row = 0;
                }
            } else {
                std::string b, e;
                split_name(name, b, e);
                char size[16];
                // Both forms are nine characters wide, which keeps the date column aligned.
                if (is_dir)
                    dos::sprintf(size, "%s", "<DIR>    ");
                else
                    dos::sprintf(size, "%9lu", static_cast<unsigned long>(m.size));
                // DOS packs the date as year since 1980, month and day in 7, 4 and 5 bits, and the
                // time as hour, minute and two-second units in 5, 6 and 5. Date 7279 prints as
                // 03-15-94 and time 28832 as 2:05p; hour 0 shows as 12 a.m.
                const unsigned d = m.date, t = m.time, h = t >> 11;
                char line[96];
                dos::sprintf(line, "%-8s %-3s %s %02u-%02u-%02u  %2u:%02u%c", b.c_str(), e.c_str(),
                             size, (d >> 5) & 15, d & 31, ((d >> 9) + 80) % 100,
                             h % 12 == 0 ? 12 : h % 12, (t >> 5) & 63, h < 12 ? 'a' : 'p');
                pager.line(line);
            }
        }
        // Writes the last wide row when it has fewer than five cells; in_row stays 0 in the other
        // formats.
        if (in_row) pager.line(row);
        if (!o.bare && !entries.empty()) pager.line(summary(here));
    }
    total.files += here.files;
    total.bytes += here.bytes;
    if (!o.subdirs) return;
    // A second search, because base may match files only, as *.TXT would. It includes hidden and
    // system directories whatever /A says. "." and ".." must be skipped, or the recursion would
    // circle back into the same tree.
    for (const Match& m :
         find_matches(prefix + "*.*", dos::FA_DIREC | dos::FA_HIDDEN | dos::FA_SYSTEM))
        if ((m.attrib & dos::FA_DIREC) && m.name != "." && m.name != "..")
            list(prefix + upper(m.name), base, o, pager, total, depth + 1);
}

} // namespace

void cmd_dir(const std::string& tail) {
    std::string line = tail;
    // DIRCMD goes first so that the switches typed by the user are read later and win.
    if (const char* dircmd = dos::getenv("DIRCMD")) line = std::string(dircmd) + " " + tail;
    const Words w = split_switches(line);
    Options o;
    if (!read_switches(w.switches, o)) {
        // read_switches does not tell which switch failed, so each is tried alone to name the
        // first bad one.
        for (const std::string& s : w.switches) {
            Options one;
            if (!read_switches({s}, one)) {
                dos::printf("Invalid switch - /%s\n", s.c_str());
                return;
            }
        }
    }
    if (w.args.size() > 1) {
        dos::printf("Too many parameters - %s\n", w.args[1].c_str());
        return;
    }
    std::string pattern = w.args.empty() ? "*.*" : w.args[0];
    if (pattern.back() == '\\' || pattern.back() == ':' || pattern.back() == '/')
        pattern += "*.*";
    else if (!has_wildcards(pattern) && is_directory(pattern))
        pattern += "\\*.*";
    else if (base_part(pattern).find('.') == std::string::npos)
        pattern += ".*"; // DIR NAME lists NAME.*
    hostpc::dosfs::Resolved r;
    const int e =
        hostpc::dosfs::resolve(hostpc::machine().files, pattern, r, hostpc::dosfs::Last::pattern);
    // Only a bad drive ends the command here. Other errors wait until the volume line and heading
    // are out, then give "File not found".
    if (e == hostpc::dosfs::kInvalidDrive) {
        dos::printf("Invalid drive specification\n");
        return;
    }
    std::string dir = current_dir();
    if (!e) {
        dir = std::string(1, static_cast<char>('A' + r.drive)) + ":\\";
        // The last element of r.dos is the pattern, so it stays out of the path: drive 2 with SUB
        // and *.TXT gives "C:\SUB".
        for (std::size_t i = 0; i + 1 < r.dos.size(); ++i)
            dir += (i ? "\\" : "") + r.dos[i];
    }
    Pager pager(o.page, dir);
    if (!o.bare) {
        pager.line("");
        // After a failed resolve the current drive is used instead of r.drive.
        pager.line(volume_line(e ? hostpc::machine().files.current : r.drive));
    }
    if (e) {
        if (!o.bare) {
            pager.line(" Directory of " + dir);
            pager.line("");
        }
        pager.line("File not found");
        return;
    }
    Totals total;
    list(dir, r.dos.back(), o, pager, total, 0);
    if (total.files == 0) {
        if (o.subdirs && !o.bare) pager.line("");
        pager.line("File not found");
        return;
    }
    if (o.bare) return;
    if (o.subdirs) {
        pager.line("");
        pager.line("Total files listed:");
        pager.line(summary(total));
    }
    if (const std::string free = bytes_free(r.drive); !free.empty()) pager.line(free);
}

void cmd_vol(const Words& w) {
    const std::string arg = w.args.empty() ? "" : w.args[0];
    int drive = hostpc::machine().files.current;
    if (!arg.empty()) {
        // Setting bit 0x20 folds upper case to lower, so "C:" and "c:" both give drive 2; the
        // range check then rejects anything but a letter.
        const char l = static_cast<char>(arg[0] | 0x20);
        if (arg.size() != 2 || arg[1] != ':' || l < 'a' || l > 'z' ||
            !hostpc::machine().files.drive(l - 'a')) {
            dos::printf("Invalid drive specification\n");
            return;
        }
        drive = l - 'a';
    }
    dos::printf("\n%s\n", volume_line(drive).c_str());
}

} // namespace hostcmd

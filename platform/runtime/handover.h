// The machine a child program continues. On DOS a program and the one it
// starts share one PC; here each is a host process, so the parent hands
// its child what of the machine goes on in it (the keys still to come, in
// the host's type-ahead, the script and the BIOS buffer; the screen: the
// video mode and cursor, the text pages, the frame of mode 13h and the
// DAC; how many programs are loaded under it), and takes back what the
// child leaves. It travels as a file of tagged sections, each of
// a bounded size; a file that is no such image changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace hostpc {

class Machine;

// Which way an image goes: to a program starting on the machine, which
// is loaded above the programs the image counts, or back to the program
// that started it, which knows its own place.
enum class Handing { to_child, back };

// The machine's image, as a child continues it (to_child), or as the
// program that started this one takes it back (back: the count of programs
// is then the parent's own, so that a child that changed nothing gives back
// the very bytes it was handed).
std::string machine_image(Machine& m, Handing way = Handing::to_child);
// The image put into the machine. False, changing nothing, when it is none.
bool continue_machine(Machine& m, std::string_view image, Handing way = Handing::to_child);

// The same through the file at path (the parent's HOSTPC_DOS_MACHINE). A
// save that would write the bytes the file is known to hold (written or
// read by this program, and still the same file) writes nothing.
void save_machine_file(Machine& m, const std::string& path, Handing way);
bool load_machine_file(Machine& m, const std::string& path, Handing way = Handing::to_child);

} // namespace hostpc

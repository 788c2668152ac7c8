// The drive, directory and attribute services of DOS (functions 0Eh, 3Bh
// and 43h) over the DOS drives they are handed.
#pragma once

#include <string_view>

namespace hostpc::dosfs {

class FileSystem;

// Make drive letter (0 = A:) current; false (nothing changed) when it is
// no drive of the machine.
bool select_drive(FileSystem& fs, int letter);
// Make a DOS directory current on its drive; false when it names none.
bool change_directory(FileSystem& fs, std::string_view path);
// The attributes of a DOS file or directory: 0, or the DOS error.
int file_attributes(FileSystem& fs, std::string_view name, unsigned& attrib);
// Set them (neither the directory nor the volume bit, nor on a root): 0,
// or the DOS error.
int set_file_attributes(FileSystem& fs, std::string_view name, unsigned attrib);

} // namespace hostpc::dosfs

// Files by name: their existence, access and attributes.
#pragma once

namespace dos {

// amode 0: the file or directory exists; 2: it may be written (it is not
// read-only); 4: it may be read (every file may); 6: both. 0, or -1.
int access(const char* path, int amode);
// DOS function 43h: func 0 gives the attributes, func 1 sets them to attrib
// and gives them; -1 when the path is not found or the change is refused.
int _chmod(const char* path, int func, int attrib = 0);

} // namespace dos

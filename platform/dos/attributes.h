// DOS attributes of host files: the user.DOSATTRIB extended attribute
// (written as ASCII "0x21", read in that form and in Samba's binary
// forms), otherwise derived from the file: directory 10h, file 20h, plus
// read-only 01h when the owner may not write.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>

namespace hostpc::dosfs {

class FileSystem;

// The attribute byte in a user.DOSATTRIB value, if it holds one.
std::optional<std::uint8_t> parse_dosattrib(std::span<const std::uint8_t> value);

// The attributes of the host file at path with the status st.
std::uint8_t attributes_of(FileSystem& fs, const std::string& path, const struct stat& st);
// Set them (the directory bit follows the file itself). 0 or a DOS error.
int set_attributes(FileSystem& fs, const std::string& path, std::uint8_t attrib);

} // namespace hostpc::dosfs

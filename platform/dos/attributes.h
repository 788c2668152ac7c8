// DOS attributes of host files: the user.DOSATTRIB extended attribute
// (written as ASCII "0x21", read in that form, in Samba's binary forms and
// as a single byte), otherwise derived from the file: directory 10h, file 20h, plus
// read-only 01h when the owner may not write.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>

#include "host/xattr.h"

namespace hostpc::dosfs {

class FileSystem;

// The attribute byte in a user.DOSATTRIB value, if it holds one.
std::optional<std::uint8_t> parse_dosattrib(std::span<const std::uint8_t> value);

// The attributes of the host file at path with the status st.
std::uint8_t attributes_of(FileSystem& fs, const std::string& path, const struct stat& st);
// The attribute byte that user.DOSATTRIB of the host file at path (not
// followed through a link) holds, if any. Reads only: threads may call it.
std::optional<std::uint8_t> stored_attributes(const std::string& path);
// The same for the file open as fd.
std::optional<std::uint8_t> stored_attributes_of(int fd);
// The same for the entry name of the directory open as dir (dir_path is
// the directory's whole host path), read as how says.
std::optional<std::uint8_t> stored_attributes_at(int dir, const std::string& name,
                                                 const std::string& dir_path,
                                                 host_files::EntryXattr how);
// The attributes of the file at path with status st and that stored byte.
std::uint8_t attributes_from(const FileSystem& fs, const std::string& path, const struct stat& st,
                             std::optional<std::uint8_t> stored);
// The same for the entry name of the host directory dir_path: its whole
// path is made only where it is looked up (attributes kept in memory).
std::uint8_t entry_attributes_from(const FileSystem& fs, const std::string& dir_path,
                                   const std::string& name, const struct stat& st,
                                   std::optional<std::uint8_t> stored);
// Whether a file may not be changed (written, emptied, renamed or
// removed): read-only to DOS (its attributes, as above), or to the host
// (its owner may not write it, or the user may not). fd, when not -1, is
// the file open: its own attributes are read, through any link that led
// to it; else path names the entry itself. A symbolic link, which has no
// permissions of its own, is never read-only.
bool read_only(const FileSystem& fs, const std::string& path, const struct stat& st, int fd = -1);
// Set them (the directory bit follows the file itself). 0 or a DOS error.
int set_attributes(FileSystem& fs, const std::string& path, std::uint8_t attrib);

} // namespace hostpc::dosfs

// DOS 8.3 names: which host names are valid DOS names, the aliases of
// those that are not, and wildcard patterns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hostpc::dosfs {

// A character DOS allows in a file name (CP437 code).
bool valid_name_char(std::uint8_t c);
// Upper case as DOS compares names (ASCII letters only).
std::string upper(std::string_view s);

// The CP437 form of a host (UTF-8) name, when every character has one.
std::optional<std::string> host_to_cp437(std::string_view host);

// Whether a CP437 name is a valid 8.3 name: 1 to 8 name characters, an
// optional dot and 1 to 3 extension characters, all of them allowed.
bool valid_83(std::string_view name);

// The DOS names of the entries of one directory, given its host names in
// byte order: a valid 8.3 name stays as it is (case kept), unless it
// equals an earlier one without regard to case or is a device's name
// (dos/devices.h: CON.TXT, nul); every other name gets an
// alias NAME~N.EXT numbered over the directory in that order.
std::vector<std::string> dos_names(std::span<const std::string> sorted_host_names);

// A search pattern in the 11-byte FCB form: name and extension padded
// with blanks, '*' filling its part with '?'.
using FcbName = std::array<char, 11>;
FcbName fcb_form(std::string_view name);
// DOS wildcard match: '?' matches any character, blank padding included.
bool fcb_match(const FcbName& pattern, const FcbName& name);

// A name in the NAME.EXT form of a find record from 11 FCB bytes: blanks
// dropped, the dot only when there is an extension.
std::string from_fcb(const FcbName& name);

} // namespace hostpc::dosfs

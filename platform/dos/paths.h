// DOS names to host paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostpc::dosfs {

// DOS error codes the file services report.
enum DosError : int {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kInvalidDrive = 15,
};

// The host path of a DOS file name (drive letter, '\' or '/', relative to
// the current directory), or the DOS error when it has none.
std::optional<std::string> host_path(std::string_view dos_name, int* error = nullptr);

} // namespace hostpc::dosfs

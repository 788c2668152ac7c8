#include "dos/paths.h"

namespace hostpc::dosfs {

std::optional<std::string> host_path(std::string_view name, int* error) {
    // Drive C: is the host's working directory.
    if (name.size() >= 2 && name[1] == ':') {
        if (name[0] != 'c' && name[0] != 'C') {
            if (error) *error = kInvalidDrive;
            return std::nullopt;
        }
        name.remove_prefix(2);
    }
    if (name.empty()) {
        if (error) *error = kFileNotFound;
        return std::nullopt;
    }
    std::string host;
    if (name[0] == '\\' || name[0] == '/') host = ".";
    for (char c : name) host += c == '\\' ? '/' : c;
    return host;
}

} // namespace hostpc::dosfs

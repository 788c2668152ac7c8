// Loads the libchafa plug-in (see front/term_chafa.h).
#include <string>

#include "front/plugin.h"
#include "front/term_chafa.h"

namespace hostpc {

const HostpcChafaApi* chafa_api(const std::string& override_path, const char** error) {
    const auto& p = load_plugin<HostpcChafaApi>(override_path, "hostpc-chafa.so",
                                                "hostpc_chafa_api", "libchafa", RTLD_NOW);
    if (!p.api && error) *error = p.error.c_str();
    return p.api;
}

} // namespace hostpc

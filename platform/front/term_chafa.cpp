// Loads the libchafa plug-in (see front/term_chafa.h).
#include <dlfcn.h>

#include <string>

#include "dos/env.h"
#include "front/term_chafa.h"

namespace hostpc {

const HostpcChafaApi* chafa_api(const std::string& override_path, const char** error) {
    static const HostpcChafaApi* api = nullptr;
    static std::string load_error;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string path = !override_path.empty()
                                     ? override_path
                                     : std::string(dosenv::programs_dir()) + "/hostpc-chafa.so";
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            using Entry = const HostpcChafaApi*();
            if (auto* entry = reinterpret_cast<Entry*>(dlsym(handle, "hostpc_chafa_api")))
                api = entry();
            else
                load_error = "the libchafa plug-in lacks its entry point";
        } else {
            load_error = std::string("cannot load the libchafa plug-in: ") + dlerror();
        }
    }
    if (!api && error) *error = load_error.c_str();
    return api;
}

} // namespace hostpc

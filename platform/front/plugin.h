// The suite's plug-ins (the window's SDL code, libchafa's symbols): a
// shared object that gives the program one plain table of functions
// through one entry point, loaded once in a process, on first use.
#pragma once

#include <dlfcn.h>

#include <string>

#include "dos/env.h"

namespace hostpc {

template <class Api> struct Plugin {
    const Api* api = nullptr; // null when it cannot be loaded
    std::string error;        // then why
};

// The plug-in at named, else the suite's own file in the programs'
// directory; entry is its entry point, what names it in an error, flags
// are dlopen's binding (RTLD_LAZY or RTLD_NOW). The first call loads it,
// and later calls give what the first one found.
template <class Api>
const Plugin<Api>& load_plugin(const std::string& named, const char* file, const char* entry,
                               const char* what, int flags) {
    static const Plugin<Api> loaded = [&] {
        Plugin<Api> p;
        const std::string path =
            !named.empty() ? named : std::string(dosenv::programs_dir()) + "/" + file;
        void* handle = dlopen(path.c_str(), flags | RTLD_LOCAL);
        if (!handle) {
            p.error = std::string("cannot load the ") + what + " plug-in: " + dlerror();
            return p;
        }
        using Entry = const Api*();
        if (auto* get = reinterpret_cast<Entry*>(dlsym(handle, entry)))
            p.api = get();
        else
            p.error = std::string("the ") + what + " plug-in lacks its entry point";
        return p;
    }();
    return loaded;
}

} // namespace hostpc

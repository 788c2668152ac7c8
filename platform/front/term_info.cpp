#include "front/term_info.h"

#include <dlfcn.h>

#include <type_traits>

// Last: it defines a macro for every capability's long name.
#include <term.h>

namespace hostpc::term {

namespace {

// The calls taken from the library, typed as its header declares them.
struct TermInfoApi {
    decltype(&::setupterm) setup = nullptr;
    decltype(&::tigetflag) flag = nullptr;
    decltype(&::tigetnum) number = nullptr;
    decltype(&::tigetstr) string = nullptr;
    decltype(&::set_curterm) set_current = nullptr;
    decltype(&::del_curterm) free_entry = nullptr;
};

// The library once loaded stays: it is asked again at the switch to mode 13h.
bool load(const char* library, TermInfoApi& api) {
    void* lib = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return false;
    auto take = [lib](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        return fn != nullptr;
    };
    return take(api.setup, "setupterm") && take(api.flag, "tigetflag") &&
           take(api.number, "tigetnum") && take(api.string, "tigetstr") &&
           take(api.set_current, "set_curterm") && take(api.free_entry, "del_curterm");
}

} // namespace

TermInfoColours terminfo_colours_of(const std::string& term, const char* library) {
    // A name with a path in it would be looked for outside the folders.
    if (term.empty() || term.find('/') != std::string::npos || term[0] == '.') return {};
    TermInfoApi api;
    if (!load(library, api)) return {};
    // With a place for the error, setupterm neither prints nor ends the
    // program; descriptor -1: no terminal is looked at.
    int error = 0;
    if (api.setup(term.c_str(), -1, &error) != 0 || error != 1) return {};
    TermInfoColours c;
    if (const int colours = api.number("colors"); colours > 0) c.colours = colours;
    // RGB is a flag, or a number (bits per colour), or a string (the bits
    // of red, green and blue); tmux's Tc is a flag.
    for (const char* name : {"RGB", "Tc"}) {
        const char* s = api.string(name);
        c.direct |= api.flag(name) > 0 || api.number(name) > 0 ||
                    (s != nullptr && s != reinterpret_cast<const char*>(-1));
    }
    api.free_entry(api.set_current(nullptr));
    return c;
}

} // namespace hostpc::term

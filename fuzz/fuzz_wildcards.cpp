// DOS wildcard matching on any pattern and name: the FCB form of both,
// the match, and what must hold of it. "*.*" and "????????.???" match
// every name; a name without wildcards matches itself; a pattern matches
// a name exactly when it matches each of the name's characters; a valid
// name shown from its FCB form reads back to it.
//
// Input: the pattern, a NUL, the name.
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/names.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hostpc::dosfs;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = std::min(in.find('\0'), in.size());
    const std::string_view pattern = in.substr(0, cut);
    const std::string_view name = cut < in.size() ? in.substr(cut + 1) : in;

    const FcbName p = fcb_form(pattern), n = fcb_form(name);
    const bool match = fcb_match(p, n);
    if (!fcb_match(fcb_form("*.*"), n) || !fcb_match(fcb_form("????????.???"), n))
        fuzz::fail("the match-all patterns miss a name");
    if (name.find_first_of("*?") == std::string_view::npos && !fcb_match(n, n))
        fuzz::fail("a name does not match itself");
    bool each = true;
    for (std::size_t i = 0; i < p.size(); ++i)
        each = each && (p[i] == '?' || p[i] == n[i]);
    if (each != match) fuzz::fail("the match disagrees with the characters");
    // A valid 8.3 name shown from its FCB form reads back to the same form.
    if (valid_83(name) && fcb_form(from_fcb(n)) != n) fuzz::fail("a shown name does not read back");
    return 0;
}

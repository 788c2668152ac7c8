// The front ends' plug-in loader for programs linked statically (the
// suite's helper programs). A static program cannot load the SDL plug-in,
// which calls back into a dynamically linked program; these definitions
// take the place of front/sdl_plugin.cpp, which the linker then leaves in
// the library. Such a program shows its text in the terminal and sounds
// no tone.
#include <cstdio>

#include "front/audio.h"
#include "front/front.h"
#include "front/term_chafa.h"

namespace hostpc {

bool windows_available() {
    return false;
}

std::unique_ptr<Front> open_window(Machine&, std::string* error) {
    if (error) *error = "this program is built without the window";
    return nullptr;
}

std::unique_ptr<ToneOutput> open_audio(bool required) {
    if (required)
        std::fprintf(::stderr, "hostpc: HOSTPC_AUDIO=sdl, but this program has no sound\n");
    return nullptr;
}

// No libchafa either: the terminal shows mode 13h as kitty, iTerm2 or sixel pictures only.
const HostpcChafaApi* chafa_api(const char** error) {
    if (error) *error = "this program is built without libchafa";
    return nullptr;
}

} // namespace hostpc

// The window and the speaker's sound come from a plug-in (hostpc-sdl.so,
// beside the suite's helper programs) that is loaded the first time a
// program opens a window or sounds a tone. A program that never shows
// graphics or sound -- most of the suite -- starts without SDL2 and the
// libraries it loads, and stays small. The plug-in is a plain C table of
// functions (front/sdl_api.h): the window front end here makes its frames
// and reads its events, the plug-in only shows them and reports the host's.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bios/keys.h"
#include "front/audio.h"
#include "front/front.h"
#include "front/plugin.h"
#include "front/render.h"
#include "front/screen.h"
#include "front/sdl_api.h"
#include "text/cp437.h"

namespace hostpc {
namespace {

// The plug-in named by HOSTPC_SDL_PLUGIN, else the suite's own.
const HostpcSdlApi* plugin(const std::string& named, std::string* error) {
    // Lazy binding: of the functions the plug-in imports (with the
    // system's shared libSDL2, tens of thousands, with its libraries') a
    // window calls a few hundred; resolving them as they are first called
    // saves up to a few milliseconds of the window's start.
    const auto& p =
        load_plugin<HostpcSdlApi>(named, "hostpc-sdl.so", "hostpc_sdl_api", "SDL", RTLD_LAZY);
    if (!p.api && error) *error = p.error;
    return p.api;
}

// The plug-in's modifiers are the key table's.
static_assert(unsigned{HOSTPC_SDL_SHIFT} == keys::kShift &&
              unsigned{HOSTPC_SDL_CTRL} == keys::kCtrl && unsigned{HOSTPC_SDL_ALT} == keys::kAlt);

// Keys whose plain and shifted forms are characters: those come as text
// input (so the host's keyboard layout decides the character).
bool is_text_key(std::uint8_t scan) {
    const auto w = keys::word_for_scan(scan, 0);
    return w && (*w & 0xFF) >= 0x20 && (*w & 0xFF) < 0x7F;
}

// The window: the screen rendered as the VGA puts it out, given to the
// plug-in when it changed; the plug-in's events as keys.
class WindowFront final : public Front {
  public:
    WindowFront(const HostpcSdlApi& api, HostpcSdlWindow* window) : api_(api), window_(window) {}
    ~WindowFront() override { api_.close_window(window_); }
    WindowFront(const WindowFront&) = delete;
    WindowFront& operator=(const WindowFront&) = delete;

    void present(const ScreenCapture& screen) override {
        // A capture this window showed already has nothing new; drawn
        // again, it is the frame made of it.
        const bool same = screen.serial == shown_serial_ && !frame_.argb.empty();
        if (!force_ && same) return;
        force_ = false;
        shown_serial_ = screen.serial;
        if (!same) render_screen(screen, frame_);
        api_.present(window_, frame_.argb.data(), frame_.width, frame_.height);
    }

    void redraw() override { force_ = true; }

    void pump(InputEvents& out) override {
        std::array<HostpcSdlEvent, 64> events;
        for (;;) {
            const int n = api_.events(window_, events.data(), static_cast<int>(events.size()));
            for (int i = 0; i < n; ++i)
                handle(events[static_cast<std::size_t>(i)], out);
            if (n < static_cast<int>(events.size())) break;
        }
        out.push_back({InputEvent::Kind::shift_state, api_.shift_state(window_)});
    }

    bool delivers_keys() const override { return true; }

    void wait_event(std::int64_t timeout_us) override {
        api_.wait_event(window_, std::max(1, static_cast<int>((timeout_us + 999) / 1000)));
    }

    void suspend() override { api_.show(window_, 0); }

    bool place(WindowPlace& out) const override {
        HostpcSdlPlace p{};
        api_.place(window_, &p);
        out = {p.x, p.y, p.width, p.height, p.fullscreen != 0};
        return true;
    }

    void resume(const ScreenCapture&) override {
        api_.show(window_, 1);
        force_ = true;
    }

  private:
    void handle(const HostpcSdlEvent& e, InputEvents& out) {
        switch (e.kind) {
        case HOSTPC_SDL_CLOSE:
            out.push_back({InputEvent::Kind::close});
            break;
        case HOSTPC_SDL_EXPOSED:
            out.push_back({InputEvent::Kind::resize});
            break;
        case HOSTPC_SDL_LOST:
            out.push_back({InputEvent::Kind::display_lost});
            break;
        case HOSTPC_SDL_CTRL_BREAK:
            out.push_back({InputEvent::Kind::ctrl_break});
            break;
        case HOSTPC_SDL_KEY: {
            const auto scan = static_cast<std::uint8_t>(e.scan);
            if (is_text_key(scan) && !(e.mods & (keys::kCtrl | keys::kAlt))) break; // comes as text
            if (const auto w = keys::word_for_scan(scan, e.mods))
                out.push_back({InputEvent::Kind::key, *w});
            break;
        }
        case HOSTPC_SDL_TEXT:
            if (const auto c = cp437::from_unicode(static_cast<char32_t>(e.code_point)))
                out.push_back({InputEvent::Kind::key, keys::word_for_char(*c)});
            break;
        default:
            break;
        }
    }

    const HostpcSdlApi& api_;
    HostpcSdlWindow* window_;
    bool force_ = true;
    std::uint64_t shown_serial_ = 0;
    Frame frame_;
};

// The speaker heard through the plug-in.
class PluginTone final : public ToneOutput {
  public:
    PluginTone(const HostpcSdlApi& api, HostpcSdlTone* tone) : api_(api), tone_(tone) {}
    ~PluginTone() override { api_.close_tone(tone_); }
    PluginTone(const PluginTone&) = delete;
    PluginTone& operator=(const PluginTone&) = delete;
    void set_tone(std::uint32_t divisor) override { api_.set_tone(tone_, divisor); }

  private:
    const HostpcSdlApi& api_;
    HostpcSdlTone* tone_;
};

} // namespace

std::unique_ptr<Front> open_window(const Config& config, std::string* error,
                                   const WindowPlace* place) {
    const HostpcSdlApi* api = plugin(config.sdl_plugin, error);
    if (!api) return nullptr;
    char why[256] = "";
    HostpcSdlPlace at{};
    if (place) at = {place->x, place->y, place->width, place->height, place->fullscreen ? 1 : 0};
    HostpcSdlWindow* window = api->open_window(place ? &at : nullptr, why, sizeof why);
    if (!window) {
        if (error) *error = why;
        return nullptr;
    }
    return window_front(*api, window);
}

std::unique_ptr<Front> window_front(const HostpcSdlApi& api, HostpcSdlWindow* window) {
    return std::make_unique<WindowFront>(api, window);
}

std::unique_ptr<ToneOutput> open_audio(const Config& config, bool required) {
    std::string error;
    const HostpcSdlApi* api = plugin(config.sdl_plugin, &error);
    if (!api) {
        if (required) std::fprintf(::stderr, "hostpc: HOSTPC_AUDIO=sdl, but %s\n", error.c_str());
        return nullptr;
    }
    HostpcSdlTone* tone = api->open_tone(required ? 1 : 0);
    if (!tone) return nullptr;
    return std::make_unique<PluginTone>(*api, tone);
}

void HostTone::set_tone(std::uint32_t divisor) {
    if (divisor && !output_ && !failed_) {
        output_ = open_audio(config_, required_);
        failed_ = !output_;
    }
    if (output_) output_->set_tone(divisor);
}

std::unique_ptr<ToneOutput> tone_output(const Config& config) {
    if (config.audio == AudioFrontKind::none) return std::make_unique<SilentTone>();
    return std::make_unique<HostTone>(config, config.audio == AudioFrontKind::sdl);
}

} // namespace hostpc

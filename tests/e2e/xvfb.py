"""A virtual X display for tests that open a real window."""

import os
import shutil
import subprocess


class Xvfb:
    def __init__(self, size="1280x1024x24"):
        self.size = size
        self.proc = None
        self.display = None

    @staticmethod
    def available():
        return shutil.which("Xvfb") is not None and shutil.which("import") is not None

    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", self.size, "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)

    def env(self):
        return {"DISPLAY": self.display, "XDG_RUNTIME_DIR": os.environ.get("XDG_RUNTIME_DIR", "/tmp")}

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


class Desktop:
    """Acts on the windows of a display as a person would: finds a window by
    its title, types into it, closes it."""

    def __init__(self, display_name):
        from Xlib import display
        self.d = display.Display(display_name)

    def close(self):
        self.d.close()

    def find(self, title, timeout=10.0):
        import time
        end = time.time() + timeout
        while time.time() < end:
            for w in self.d.screen().root.query_tree().children:
                try:
                    if w.get_wm_name() == title and w.get_attributes().map_state:
                        return w
                except Exception:
                    pass
            time.sleep(0.02)
        return None

    def remap_key(self, old_keysym, new_keysym):
        """Makes the key that types old_keysym type new_keysym instead, as
        another keyboard layout would; returns its key code."""
        from Xlib import XK
        XK.load_keysym_group("xkb")  # the dead keys' names
        code = self.d.keysym_to_keycode(XK.string_to_keysym(old_keysym))
        per_code = len(self.d.get_keyboard_mapping(code, 1)[0])
        self.d.change_keyboard_mapping(code, [(XK.string_to_keysym(new_keysym),) * per_code])
        self.d.sync()
        return code

    def press(self, window, key, modifiers=()):
        """Points at the window and presses a key, named by its keysym or
        given by its key code (with modifier keys held)."""
        from Xlib import X, XK
        from Xlib.ext import xtest
        geo = window.get_geometry()
        pos = window.translate_coords(self.d.screen().root, 0, 0)
        xtest.fake_input(self.d, X.MotionNotify, x=-pos.x + geo.width // 2, y=-pos.y + geo.height // 2)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        codes = [self.d.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = key if isinstance(key, int) else self.d.keysym_to_keycode(XK.string_to_keysym(key))
        for c in codes:
            xtest.fake_input(self.d, X.KeyPress, c)
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.d, X.KeyRelease, c)
        self.d.sync()

    def request_close(self, window):
        """What a window manager sends when the close button is pressed."""
        from Xlib import X
        from Xlib.protocol import event
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        ev = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(ev, event_mask=X.NoEventMask)
        self.d.sync()

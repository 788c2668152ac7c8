"""Installing the built suite into a scratch prefix, and running what was
installed there as a user would: from another directory, with a PATH that
knows nothing of the build tree."""

import os
import shutil
import subprocess
import tempfile

from suite import run

BUILD = os.environ.get("SUITE_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
SOURCE = os.environ.get("SUITE_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))

# The programs as installed, by build target (see cmake/Install.cmake).
PROGRAMS = {"vuepic": "vuepic", "update": "tessera-update", "numhex": "numhex",
            "karet": "karet", "volspy": "volspy"}


def _libdir():
    """The library directory under a prefix the build installs into (lib/<triplet>)."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_INSTALL_LIBDIR:"):
                return line.split("=", 1)[1].strip()
    return "lib"


LIBDIR = _libdir()


def built(target):
    return os.path.exists(os.path.join(BUILD, "bin", target))


def install(prefix):
    r = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)


class ScratchPrefix:
    """A test class mixin: the suite installed once into a temporary prefix
    (cls.prefix, inside cls.tmp), removed after the class's tests."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        cls.tmp = cls._tmp.name
        cls.prefix = os.path.join(cls.tmp, "prefix")
        install(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()


def run_installed(prefix, name, args, cwd, env=None, input=None):
    """Runs prefix/bin/name with a plain host PATH (no build tree in it);
    with no prefix, name as the PATH finds it."""
    full = {"PATH": "/usr/bin:/bin"}
    full.update(env or {})
    program = os.path.join(prefix, "bin", name) if prefix else name
    return run([program, *args], env=full, cwd=cwd, input=input)

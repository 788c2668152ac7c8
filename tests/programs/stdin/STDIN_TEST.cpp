// Test program for standard input: each argument is one read, done in
// turn, and each prints one line of what it gave.
//   line      fgets of one line:            line:TEXT (the line feed dropped)
//   char      getc up to the line feed:     char:TEXT
//   number    scanf of a number:            number:N, or number:none
//   block N   one fread of N bytes:         block:COUNT:HASH, HASH the
//                                           FNV-1a (32 bits) of the bytes
//   lines     fgets to the end:             lines:COUNT:HASH over every line
//   run CMD   system(CMD), a child sharing the input: run:RESULT
// At the end of the input a read prints its name and ":end".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos/stdio.h"
#include "dos/stdlib.h"

namespace {

std::uint32_t fnv1a(std::uint32_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}
constexpr std::uint32_t kFnvStart = 2166136261u;

void strip(char* s) {
    const std::size_t n = std::strlen(s);
    if (n && s[n - 1] == '\n') s[n - 1] = '\0';
}

} // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* what = argv[i];
        if (std::strcmp(what, "line") == 0) {
            char buf[256];
            if (!dos::fgets(buf, sizeof buf, dos::stdin)) {
                dos::printf("line:end\n");
                continue;
            }
            strip(buf);
            dos::printf("line:%s\n", buf);
        } else if (std::strcmp(what, "char") == 0) {
            char buf[256];
            std::size_t n = 0;
            int c = dos::getc(dos::stdin);
            if (c == EOF) {
                dos::printf("char:end\n");
                continue;
            }
            for (; c != EOF && c != '\n'; c = dos::getc(dos::stdin))
                if (n + 1 < sizeof buf) buf[n++] = static_cast<char>(c);
            buf[n] = '\0';
            dos::printf("char:%s\n", buf);
        } else if (std::strcmp(what, "number") == 0) {
            int v = 0;
            const int r = dos::scanf("%d", &v);
            if (r == EOF)
                dos::printf("number:end\n");
            else if (r == 0)
                dos::printf("number:none\n");
            else
                dos::printf("number:%d\n", v);
        } else if (std::strcmp(what, "block") == 0 && i + 1 < argc) {
            const std::size_t size = std::strtoul(argv[++i], nullptr, 10);
            if (size == 0 || size > (std::size_t{16} << 20)) return 2;
            auto buf = std::make_unique<std::uint8_t[]>(size);
            const std::size_t got = dos::fread(buf.get(), 1, size, dos::stdin);
            if (got == 0 && dos::feof(dos::stdin)) {
                dos::printf("block:end\n");
                continue;
            }
            dos::printf("block:%zu:%08x\n", got,
                        static_cast<unsigned>(fnv1a(kFnvStart, buf.get(), got)));
        } else if (std::strcmp(what, "lines") == 0) {
            char buf[1024];
            std::size_t count = 0;
            std::uint32_t h = kFnvStart;
            while (dos::fgets(buf, sizeof buf, dos::stdin)) {
                ++count;
                h = fnv1a(h, reinterpret_cast<std::uint8_t*>(buf), std::strlen(buf));
            }
            dos::printf("lines:%zu:%08x\n", count, static_cast<unsigned>(h));
        } else if (std::strcmp(what, "run") == 0 && i + 1 < argc) {
            dos::printf("run:%d\n", dos::system(argv[++i]));
        } else {
            dos::printf("usage: stdin_test_program [line|char|number|block N|lines|run CMD]...\n");
            return 2;
        }
    }
    return 0;
}

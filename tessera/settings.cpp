// Settings files, the debug log and the version banner: plain text files
// of lines, read through and appended to, never rewritten.
#include "TESSERA.h"
#include "dos/stdio.h"
#include "dos/string.h"

namespace tessera {

using namespace dos;

FILE* SETUP_FILE = nullptr;
char sting[100] = "";
char debug_on[9] = "";
ofstream Setup_files;
std::uint8_t DUMP[1024] = {};

namespace {

// fgets reads at most this many characters of a line, its line feed included.
constexpr int kLineChars = 98;

// The word at sting + offset goes into value. The word can be no longer than
// what is left of the line, so a buffer of 99 - offset bytes always holds it;
// the library's own debug_on holds 8 characters, and a longer word is cut
// there. An offset outside the line selects no word.
void take_word(std::int16_t offset, char* value) {
    if (offset < 0 || static_cast<std::size_t>(offset) > strlen(sting)) return;
    const int room =
        value == debug_on ? static_cast<int>(sizeof debug_on) - 1 : kLineChars - offset;
    if (room <= 0) return;
    char format[8];
    sprintf(format, "%%%ds", room);
    sscanf(sting + offset, format, value);
}

// The body that ini_read and ini_mod share: every line, its blanks gone,
// that holds the search text sets the value again.
void scan_lines(const char* search, std::int16_t offset, char* value) {
    while (fgets(sting, kLineChars + 1, SETUP_FILE)) {
        Stripspaces(sting);
        if (strstr(sting, search)) take_word(offset, value);
    }
}

} // namespace

void Stripspaces(char* text) {
    if (!text) return;
    // Each blank is closed up in turn: the other characters keep their order.
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != ' ') *out++ = *in;
    *out = '\0';
}

std::int16_t ini_read(const char* name, const char* search, std::int16_t offset, char* value) {
    SETUP_FILE = fopen(name, "r");
    if (!SETUP_FILE) return 1;
    scan_lines(search, offset, value);
    fclose(SETUP_FILE);
    return 0;
}

std::int16_t ini_mod(const char* name, const char* search, std::int16_t offset, char* value,
                     const char* new_text) {
    SETUP_FILE = fopen(name, "r+");
    if (!SETUP_FILE) return 1;
    scan_lines(search, offset, value);
    fputs(new_text, SETUP_FILE); // the whole file has been read: this is its end
    fclose(SETUP_FILE);
    return 0;
}

void ini_write(const char* name, const char* first, const char* second) {
    Setup_files.open(name, ios::app);
    Setup_files << first << second;
    Setup_files.close();
}

std::int16_t debugging(const char* name, const char* first, const char* second,
                       std::int32_t number) {
    if (stricmp(debug_on, "on") != 0 && stricmp(debug_on, "true") != 0) return 1;
    SETUP_FILE = fopen(name, "ab");
    if (!SETUP_FILE) return 1;
    fprintf(SETUP_FILE, "\n%s%s %ld", first, second, static_cast<long>(number));
    fclose(SETUP_FILE);
    return 1;
}

void check_TS_version() {
    printf("\n\nTS Version: ");
    printf("3.1.3");
    printf("Location: Header.\n");
    printf("\nSigned: TS.\n");
}

} // namespace tessera

#include "dos/ofstream.h"

#include <cstring>

namespace dos {

void ofstream::open(const char* name, int mode) {
    if (file_) {
        failed_ = true;
        return;
    }
    const bool binary = mode & ios::binary;
    const char* m = (mode & ios::app) ? (binary ? "ab" : "a") : (binary ? "wb" : "w");
    file_ = fopen(name, m);
    failed_ = file_ == nullptr;
}

void ofstream::close() {
    if (!file_) {
        failed_ = true;
        return;
    }
    if (fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
}

ofstream& ofstream::operator<<(const char* text) {
    if (file_ && !failed_ && text) {
        if (fwrite(text, 1, std::strlen(text), file_) != std::strlen(text) && *text) failed_ = true;
    }
    return *this;
}

ofstream& ofstream::operator<<(char c) {
    if (file_ && !failed_ && fputc(static_cast<unsigned char>(c), file_) == EOF) failed_ = true;
    return *this;
}

} // namespace dos

// The runtime's output file stream: a file opened for output or append,
// text written to it, closed again. It writes through the DOS streams in
// text mode, so each line feed reaches the file as CR LF.
#pragma once

#include "dos/stdio.h"

namespace dos {

struct ios {
    enum open_mode : int {
        in = 0x01,
        out = 0x02,
        ate = 0x04,
        app = 0x08,
        trunc = 0x10,
        binary = 0x80
    };
};

class ofstream {
  public:
    ofstream() = default;
    ofstream(const ofstream&) = delete;
    ofstream& operator=(const ofstream&) = delete;
    ~ofstream() {
        if (file_) close();
    }

    // out: create the file or empty it; app: write at its end, creating it
    // when missing. Fails (and marks the stream failed) while the stream is
    // still open or when the file cannot be opened; a later open that
    // succeeds clears the failure.
    void open(const char* name, int mode = ios::out);
    // Flush and release the file; a stream that is not open is marked failed.
    void close();
    bool is_open() const { return file_ != nullptr; }
    bool fail() const { return failed_; }
    bool good() const { return !failed_; }
    explicit operator bool() const { return !failed_; }

    // Writes the text up to its terminator; nothing while the stream is failed.
    ofstream& operator<<(const char* text);
    ofstream& operator<<(char c);

  private:
    FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace dos

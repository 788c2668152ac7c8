// The platform's notes to the user: control characters shown escaped, each
// note once a run, at most twenty, and the count of the rest at the end.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/notes.h"

namespace {

using hostpc::notes::Notes;

std::string said(std::FILE* f) {
    std::string out;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        out += static_cast<char>(c);
    return out;
}

TEST(Notes, ControlCharactersAreShownEscaped) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"HOSTPC_NOTES=\x1b]0;x\x07", "HOSTPC_NOTES=\\e]0;x\\x07"},
        {"a\tb\r\nc\x7f", "a\\tb\\r\\nc\\x7f"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"}, // CSI as UTF-8 (C1)
        {"\x9b"
         "2J \xff",
         "\\x9b2J \\xff"},                                       // bytes that are no UTF-8
        {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"}, // overlong, surrogate
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"C:\\DIR\\SUB", "C:\\DIR\\SUB"},
        {"\xe2\x82", "\\xe2\\x82"}, // cut short at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostpc::notes::escaped(c.text), c.shown) << c.shown;
}

TEST(Notes, EachOnceAtMostTwentyThenHowManyMore) {
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    Notes notes(f);
    notes.say("same");
    notes.say("same");
    notes.say("two lines", "then\x1b[2J");
    for (int i = 0; i < 25; ++i)
        notes.say("note " + std::to_string(i));
    notes.say("note 24"); // held already: counted once
    notes.end_of_run();
    std::string expected = "hostpc: same\nhostpc: two lines\n    then\\e[2J\n";
    for (int i = 0; i < 18; ++i)
        expected += "hostpc: note " + std::to_string(i) + "\n";
    expected += "hostpc: 7 more notes not shown\n";
    EXPECT_EQ(said(f), expected);

    // The next run starts afresh; a run within the limit says no count.
    std::FILE* g = std::tmpfile();
    Notes again(g);
    again.say("same");
    again.end_of_run();
    again.say("same");
    again.end_of_run();
    EXPECT_EQ(said(g), "hostpc: same\nhostpc: same\n");
    std::fclose(f);
    std::fclose(g);
}

} // namespace

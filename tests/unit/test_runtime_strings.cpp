// The runtime's text functions beyond the host's own: strtok and stricmp.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dos/string.h"

namespace {

// Pins down how dos::strtok cuts text into words and how dos::stricmp orders it. The helper takes
// its string by value because strtok writes zeros into the buffer; the first call passes the text,
// later calls pass null to go on from there, and each word is copied out before the buffer dies.
std::vector<std::string> tokens(std::string text, const char* delim) {
    std::vector<std::string> out;
    for (char* t = dos::strtok(text.data(), delim); t; t = dos::strtok(nullptr, delim))
        out.emplace_back(t);
    return out;
}

TEST(Strtok, SplitsOnRunsOfAnyDelimiter) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tokens("PKZIP -u  OLD.ZIP\tNEW.TXT", " \t"),
              (V{"PKZIP", "-u", "OLD.ZIP", "NEW.TXT"}));
    EXPECT_EQ(tokens(";;a;;b;", ";"), (V{"a", "b"}));
    EXPECT_EQ(tokens("", " "), V{});
    EXPECT_EQ(tokens("   ", " "), V{});
    EXPECT_EQ(tokens("whole", ""), V{"whole"});
}

TEST(Strtok, WritesZerosInPlaceAndMayChangeDelimitersBetweenCalls) {
    char line[] = "KEY=a value;next";
    char* key = dos::strtok(line, "=");
    char* value = dos::strtok(nullptr, ";");
    char* rest = dos::strtok(nullptr, ";");
    EXPECT_EQ(key, line);
    EXPECT_STREQ(key, "KEY");
    EXPECT_EQ(value, line + 4);
    EXPECT_STREQ(value, "a value");
    EXPECT_STREQ(rest, "next");
    EXPECT_EQ(dos::strtok(nullptr, ";"), nullptr);
    EXPECT_EQ(dos::strtok(nullptr, ";"), nullptr); // and stays at the end
}

TEST(Stricmp, IgnoresTheCaseOfLettersOnly) {
    EXPECT_EQ(dos::stricmp("Pkzip.EXE", "PKZIP.exe"), 0);
    // Comparing raw bytes would put 'a' after 'A'; with case ignored, 'c' before 'd' decides.
    EXPECT_LT(dos::stricmp("abc", "ABD"), 0);
    EXPECT_GT(dos::stricmp("b", "A"), 0);
    // These two differ by 0x20, just as a capital and its small letter do.
    EXPECT_NE(dos::stricmp("[", "{"), 0); // not letters: no case to ignore
}

} // namespace

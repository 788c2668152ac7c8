// The command interpreter's reading of a line: pipelines and
// redirections, batch parameters, IF and FOR, wildcard renaming, devices,
// dates and times.
#include <gtest/gtest.h>

#include "parser.h"

using namespace hostcmd;

namespace {

struct PipelineCase {
    const char* line;
    std::vector<std::vector<std::string>> stages; // text, input, output, ">>" when appending
    bool syntax_error = false;
};

TEST(CommandParser, PipelinesAndRedirections) {
    const PipelineCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"dir", {{"dir", "", "", ""}}},
        {"numhex 255 > OUT.TXT", {{"numhex 255 ", "", "OUT.TXT", ""}}},
        {"echo hi>>log.txt", {{"echo hi", "", "log.txt", ">>"}}},
        {"sort<in.txt>out.txt", {{"sort", "in.txt", "out.txt", ""}}},
        {"type a | more", {{"type a ", "", "", ""}, {" more", "", "", ""}}},
        {"a | b | c > x", {{"a ", "", "", ""}, {" b ", "", "", ""}, {" c ", "", "x", ""}}},
        // The last of each kind counts.
        {"echo > a > b", {{"echo  ", "", "b", ""}}},
        // Between quotes, | < and > are text.
        {"echo \"a|b>c\" x", {{"echo \"a|b>c\" x", "", "", ""}}},
        {"type \"x|frob\"", {{"type \"x|frob\"", "", "", ""}}},
        {"> new.txt", {{"", "", "new.txt", ""}}},
        {"dir |", {}, true},
        {"| more", {}, true},
        {"echo hi >", {}, true},
        {"sort <", {}, true},
    };
    for (const PipelineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Pipeline p = parse_pipeline(c.line);
        EXPECT_EQ(p.syntax_error, c.syntax_error);
        if (c.syntax_error) continue;
        ASSERT_EQ(p.stages.size(), c.stages.size());
        for (std::size_t i = 0; i < c.stages.size(); ++i) {
            EXPECT_EQ(p.stages[i].text, c.stages[i][0]);
            EXPECT_EQ(p.stages[i].input, c.stages[i][1]);
            EXPECT_EQ(p.stages[i].output, c.stages[i][2]);
            EXPECT_EQ(p.stages[i].append, c.stages[i][3] == ">>");
        }
    }
}

TEST(CommandParser, BatchParametersAndVariables) {
    const std::vector<std::string> params = {"T.BAT", "one", "two"};
    BatchContext ctx;
    ctx.params = params;
    ctx.variable = [](std::string_view name) -> std::optional<std::string> {
        if (name == "PATH") return std::string("C:\\BIN");
        return std::nullopt;
    };
    const std::pair<const char*, const char*> cases[] = {
        {"echo %0 %1 %2 %3.", "echo T.BAT one two ."},
        {"echo %path% %Path%", "echo C:\\BIN C:\\BIN"},
        {"echo %UNSET%x", "echo x"},
        {"echo 100%%", "echo 100%"},
        {"for %%f in (*.txt) do echo %%f", "for %f in (*.txt) do echo %f"},
        {"echo 50% off", "echo 50 off"}, // a lone % is dropped
        {"echo %", "echo "},
        {"echo %1%2", "echo onetwo"},
    };
    for (const auto& [line, want] : cases)
        EXPECT_EQ(expand_batch_line(line, ctx), want) << line;
    // The replacement is not read again.
    const std::vector<std::string> tricky = {"X", "%2", "%PATH%"};
    ctx.params = tricky;
    EXPECT_EQ(expand_batch_line("%1 %2", ctx), "%2 %PATH%");

    EXPECT_EQ(split_parameters(" a,b;c=d\te  f "),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

TEST(CommandParser, IfForms) {
    auto c = parse_if("not errorlevel 3 echo low");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, IfCommand::Kind::errorlevel);
    EXPECT_TRUE(c->negate);
    EXPECT_EQ(c->level, 3);
    EXPECT_EQ(c->command, "echo low");

    c = parse_if("EXIST C:\\DIR\\NUL goto there");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, IfCommand::Kind::exist);
    EXPECT_EQ(c->left, "C:\\DIR\\NUL");
    EXPECT_EQ(c->command, "goto there");

    c = parse_if("\"%1\"==\"\" goto none");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, IfCommand::Kind::equal);
    EXPECT_EQ(c->left, "\"%1\"");
    EXPECT_EQ(c->right, "\"\"");
    EXPECT_EQ(c->command, "goto none");

    c = parse_if("a == b echo spaced");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->left, "a");
    EXPECT_EQ(c->right, "b");

    for (const char* bad : {"", "errorlevel", "errorlevel x echo", "errorlevel 1", "exist",
                            "exist a", "a==b", "a b==c echo", "noequals echo"})
        EXPECT_FALSE(parse_if(bad)) << bad;
}

TEST(CommandParser, ForForm) {
    auto c = parse_for("%f in (*.txt, a.bat;b) do echo %f");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->variable, 'f');
    EXPECT_EQ(c->set, (std::vector<std::string>{"*.txt", "a.bat", "b"}));
    EXPECT_EQ(c->command, "echo %f");
    EXPECT_EQ(substitute_for(c->command, 'f', "A.TXT"), "echo A.TXT");
    EXPECT_EQ(substitute_for("%F %f%f", 'f', "x"), "%F xx"); // the variable's case counts

    c = parse_for("%a IN(1 2) DO x");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->set, (std::vector<std::string>{"1", "2"}));

    for (const char* bad : {"", "f in (a) do x", "%f on (a) do x", "%f in a do x", "%f in (a do x",
                            "%f in (a) x", "%f in (a) do", "%% in (a) do x"})
        EXPECT_FALSE(parse_for(bad)) << bad;
}

TEST(CommandParser, WildcardRenamingAndDevices) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"NOTE.TXT", "*.BAK", "NOTE.BAK"},      {"NOTE.TXT", "?.*", "N.TXT"},
        {"NOTE.TXT", "??X*.*", "NOXE.TXT"},     {"NOTE.TXT", "NEW", "NEW"},
        {"NOTE", "*.TXT", "NOTE.TXT"},          {"A.B", "*.???", "A.B"},
        {"NOTE.TXT", "X?????YZ.?", "XOTEYZ.T"},
    };
    for (const auto& [name, pattern, want] : cases)
        EXPECT_EQ(apply_pattern(name, pattern), want) << name << " " << pattern;

    EXPECT_EQ(device_of("NUL"), Device::nul);
    EXPECT_EQ(device_of("c:\\sub\\nul.txt"), Device::nul);
    EXPECT_EQ(device_of("con"), Device::con);
    EXPECT_EQ(device_of("LPT1"), Device::prn);
    EXPECT_EQ(device_of("a:aux"), Device::prn);
    EXPECT_EQ(device_of("COM4.DAT"), Device::prn);
    EXPECT_EQ(device_of("LPT3"), Device::prn);
    EXPECT_EQ(device_of("COM5"), Device::none);
    EXPECT_EQ(device_of("LPT"), Device::none);
    EXPECT_EQ(device_of("NULL"), Device::none);
    EXPECT_EQ(device_of("CONFIG.SYS"), Device::none);
}

TEST(CommandParser, DatesAndTimes) {
    auto d = parse_date("2-29-2024");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, 2024);
    EXPECT_EQ(day_of_week(*d), 4); // a Thursday
    d = parse_date("12/31/99");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, 1999);
    EXPECT_EQ(parse_date("1.2.03")->year, 2003);
    for (const char* bad : {"", "2-29-2023", "13-1-90", "0-1-90", "1-32-90", "1-1-1979", "1-1-2100",
                            "1-1", "1-1-90-1", "a-b-c", "1--90"})
        EXPECT_FALSE(parse_date(bad)) << bad;

    auto t = parse_time("13:45:10.50");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->hour, 13);
    EXPECT_EQ(t->hundredths, 50);
    EXPECT_EQ(parse_time("1:45p")->hour, 13);
    EXPECT_EQ(parse_time("12:00a")->hour, 0);
    EXPECT_EQ(parse_time("12:00pm")->hour, 12);
    EXPECT_EQ(parse_time("7")->minute, 0);
    for (const char* bad : {"", "24:00", "13:00p", "0:00a", "1:60", "1:2:60", "1:2:3.100", "x"})
        EXPECT_FALSE(parse_time(bad)) << bad;
}

} // namespace

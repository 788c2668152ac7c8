// BIOS key words: names, characters, modifiers, and the scripted keys.
#include <gtest/gtest.h>

#include "bios/keyboard.h"
#include "bios/keys.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "machine_test.h"

using namespace hostpc;

TEST(KeyWords, ByName) {
    struct Case {
        const char* name;
        std::uint16_t word;
    } const cases[] = {
        {"Enter", 0x1C0D},      {"esc", 0x011B},
        {"Tab", 0x0F09},        {"Shift+Tab", 0x0F00},
        {"Backspace", 0x0E08},  {"Space", 0x3920},
        {"F1", 0x3B00},         {"Shift+F1", 0x5400},
        {"Ctrl+F10", 0x6700},   {"Alt+F12", 0x8C00},
        {"F11", 0x8500},        {"Up", 0x4800},
        {"Ctrl+Left", 0x7300},  {"PgDn", 0x5100},
        {"Del", 0x5300},        {"a", 0x1E61},
        {"A", 0x1E41},          {"Ctrl+C", 0x2E03},
        {"ctrl+c", 0x2E03},     {"Alt+X", 0x2D00},
        {"Alt+1", 0x7800},      {"!", 0x0221},
        {"+", 0x0D2B},          {"Shift+=", 0x0D2B},
        {"Ctrl+Enter", 0x1C0A}, {"Ctrl+Alt+Del", 0xA300},
    };
    for (const Case& c : cases) {
        const auto w = keys::word_for_name(c.name);
        ASSERT_TRUE(w.has_value()) << c.name;
        EXPECT_EQ(*w, c.word) << c.name;
    }
    for (const char* bad : {"", "Hyper+A", "F13", "Enter+", "Ctrl+"})
        EXPECT_FALSE(keys::word_for_name(bad)) << bad;
}

TEST(KeyWords, ByCharacter) {
    struct Case {
        std::uint8_t c;
        std::uint16_t word;
    } const cases[] = {{'0', 0x0B30},  {'z', 0x2C7A},  {'Z', 0x2C5A},    {'?', 0x353F},
                       {' ', 0x3920},  {'\r', 0x1C0D}, {'\x1b', 0x011B}, {'\b', 0x0E08},
                       {'\t', 0x0F09}, {0x03, 0x2E03}, {0x1A, 0x2C1A},   {0x7F, 0x0E7F},
                       {0x82, 0x0082}};
    for (const Case& c : cases)
        EXPECT_EQ(keys::word_for_char(c.c), c.word) << int(c.c);
}

TEST(KeyScripts, KeysAndPauses) {
    std::string error;
    const KeyScript s = KeyScript::parse(" a  500ms Enter 20ms 30ms Bogus F2 ", &error);
    EXPECT_EQ(error, "Bogus");
    KeyScript copy = s;
    std::vector<std::pair<std::int64_t, std::uint16_t>> got;
    while (copy.pending()) {
        got.emplace_back(copy.front().pause_us, copy.front().word);
        copy.pop();
    }
    const std::vector<std::pair<std::int64_t, std::uint16_t>> want = {
        {0, 0x1E61}, {500000, 0x1C0D}, {50000, 0x3C00}};
    EXPECT_EQ(got, want);

    // A pause of more than an hour is no pause, however many digits it has.
    const KeyScript big =
        KeyScript::parse("3600000ms a 3600001ms 99999999999999999999ms Enter", &error);
    EXPECT_EQ(error, "Bogus 3600001ms 99999999999999999999ms");
    ASSERT_TRUE(big.pending());
    EXPECT_EQ(big.front().pause_us, 3'600'000'000);
}

class BiosKeyboard : public MachineTest {};

TEST_F(BiosKeyboard, BufferHoldsFifteenKeysInOrder) {
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(m->keyboard.push(static_cast<std::uint16_t>(0x1E00 + i)));
    EXPECT_FALSE(m->keyboard.push(0x3000)); // full: the key is lost
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(m->keyboard.pop(), 0x1E00 + i);
    EXPECT_FALSE(m->keyboard.pop());
    // Wrapping round the end of the buffer keeps the order.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i)
            m->keyboard.push(static_cast<std::uint16_t>(i));
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(m->keyboard.pop(), i);
    }
}

TEST_F(BiosKeyboard, ScriptedKeysArriveAfterTheirPauses) {
    m->key_script = KeyScript::parse("x 250ms y");
    const std::int64_t t0 = m->clock.now_us();
    EXPECT_EQ(m->next_key(true, true), 0x2D78);
    EXPECT_EQ(m->next_key(true, true), 0x1579);
    EXPECT_EQ(m->clock.now_us() - t0, 250000); // the virtual clock waited exactly the pause
    EXPECT_FALSE(m->next_key(false, false));
}

TEST_F(BiosKeyboard, Int16hTakesAndLooks) {
    m->keyboard.push(0x2E03);
    dos::REGS r{};
    r.h.ah = 0x01;
    dos::int86(0x16, &r, &r);
    EXPECT_EQ(r.x.ax, 0x2E03);
    EXPECT_EQ(r.x.flags & 0x40, 0); // ZF clear: a key waits
    r.h.ah = 0x00;
    dos::int86(0x16, &r, &r);
    EXPECT_EQ(r.x.ax, 0x2E03);
    r.h.ah = 0x01;
    dos::int86(0x16, &r, &r);
    EXPECT_NE(r.x.flags & 0x40, 0);
}

TEST_F(BiosKeyboard, CtrlBreakDropsTheTypedKeysAndLeavesWordZero) {
    for (int i = 0; i < 20; ++i)
        m->type(static_cast<std::uint16_t>(0x1E61)); // 15 wait, 5 in type-ahead
    m->ctrl_break();
    EXPECT_NE(*m->memory.at(0x40, 0x71) & 0x80, 0); // the BIOS break flag
    EXPECT_EQ(m->keyboard.pop(), 0x0000);
    m->poll();
    EXPECT_FALSE(m->keyboard.pop()); // nothing typed before the break comes after it
}

// The key path as a program reads it: keys typed on the host (faster than
// the program takes them) or scripted, through the BIOS buffer, to getch.
class KeyPath : public MachineTest {
  protected:
    // The keys by name, from one of the two sources: typed ahead all at
    // once, or the script of HOSTPC_KEYS.
    void give(bool scripted, const std::vector<std::string>& names) {
        m = &boot(Config::for_tests());
        std::string script;
        for (const std::string& n : names) {
            if (scripted)
                script += n + ' ';
            else
                m->type(*keys::word_for_name(n));
        }
        m->key_script = KeyScript::parse(script);
    }
};

TEST_F(KeyPath, TwentyKeysTypedAreTwentyTakenInOrder) {
    std::vector<std::string> names;
    std::string want;
    for (char c = 'a'; c < 'a' + 20; ++c) {
        names.emplace_back(1, c);
        want += c;
    }
    for (const bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "scripted" : "typed");
        give(scripted, names);
        std::string got;
        for (int i = 0; i < 20; ++i)
            got += static_cast<char>(dos::getch());
        EXPECT_EQ(got, want);
        EXPECT_FALSE(m->next_key(false, false)); // and nothing more
    }
}

TEST_F(KeyPath, AnExtendedKeyIsZeroThenItsScanCode) {
    struct Case {
        const char* name;
        int scan;
    } const cases[] = {
        {"Up", 0x48},   {"Down", 0x50}, {"Left", 0x4B},     {"Right", 0x4D},     {"F1", 0x3B},
        {"F10", 0x44},  {"F11", 0x85},  {"F12", 0x86},      {"Home", 0x47},      {"Del", 0x53},
        {"PgDn", 0x51}, {"Ins", 0x52},  {"Shift+F1", 0x54}, {"Ctrl+Left", 0x73}, {"Alt+X", 0x2D},
    };
    for (const bool scripted : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (scripted ? " scripted" : " typed"));
            // Between two plain keys, so that nothing of it is lost or left over.
            give(scripted, {"a", c.name, "b"});
            EXPECT_EQ(dos::getch(), 'a');
            EXPECT_EQ(dos::getch(), 0);
            EXPECT_EQ(dos::kbhit(), 1); // its second half waits
            EXPECT_EQ(dos::getch(), c.scan);
            EXPECT_EQ(dos::getch(), 'b');
        }
}

// Host notes: what the user is told of a name given on the command line
// that a DOS open or search did not find.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dir.h"
#include "dos/host_notes.h"
#include "dos/stdio.h"
#include "dosfs_test.h"

// GCC 12 warns wrongly about string concatenation at -O3 (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

using namespace hostpc::dosfs;

namespace {

class HostNotes : public DriveTest {
  protected:
    void SetUp() override {
        DriveTest::SetUp();
        m->files.map(2, ""); // D: alone, over root
        m->files.notes = true;
        char tmpl[] = "/tmp/outside-XXXXXX";
        outside = mkdtemp(tmpl);
    }
    void TearDown() override {
        m->files.notes = false; // nothing more to say when the machine shuts down
        std::filesystem::remove_all(outside);
        DriveTest::TearDown();
    }
    // Runs the program "prog" with args: each argument is opened as a DOS
    // file, and the notes it leaves are returned.
    std::vector<std::string> run(const std::vector<std::string>& args) {
        m->files.arguments = std::vector<std::string>{"prog"};
        m->files.arguments->insert(m->files.arguments->end(), args.begin(), args.end());
        for (const std::string& a : args)
            if (dos::FILE* f = dos::fopen(a.c_str(), "rb")) dos::fclose(f);
        std::vector<std::string> said;
        for (const auto& n : host_notes(m->files, *m->files.arguments, root.string()))
            said.push_back("hostpc: " + n.text + "\n    " + n.then);
        return said;
    }
    std::filesystem::path outside;
};

TEST_F(HostNotes, ALongNameIsToldItsAlias) {
    file("My Long Picture Name.pcx", "x");
    dir("Holiday Pictures");
    file("Holiday Pictures/Beach at noon.pcx", "x");
    struct Case {
        std::string typed, dos, instead;
    } cases[] = {
        {"My Long Picture Name.pcx", "MYLONG~1.PCX", "MYLONG~1.PCX"},
        {"D:\\My Long Picture Name.pcx", "D:\\MYLONG~1.PCX", "'D:\\MYLONG~1.PCX'"},
        {"Holiday Pictures/Beach at noon.pcx", "HOLIDA~1\\BEACHA~1.PCX",
         "'HOLIDA~1\\BEACHA~1.PCX'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto notes = run({c.typed});
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "hostpc: \"" + c.typed + "\" was not found: DOS names it " + c.dos +
                                " (D: is " + root.string() + "). Type instead:\n    prog " +
                                c.instead);
        m->files.not_found.clear();
    }
}

TEST_F(HostNotes, AHostFileOutsideEveryDriveIsToldHowToMapIt) {
    std::ofstream(outside / "TESTCARD.PCX") << "x";
    std::ofstream(outside / "Long name.pcx") << "x";
    const std::string card = (outside / "TESTCARD.PCX").string();
    // Relative to the directory it was typed in (root), through "..".
    const std::string relative = "../" + outside.filename().string() + "/Long name.pcx";
    const auto notes = run({"-a", card, relative});
    ASSERT_EQ(notes.size(), 2u);
    const std::string told =
        "\" was not found: that host file lies outside every DOS drive (D: "
        "is " +
        root.string() + "). Type instead:\n    HOSTPC_DRIVE_C=" + outside.string() + " prog -a ";
    EXPECT_EQ(notes[0], "hostpc: \"" + card + told + "TESTCARD.PCX '" + relative + "'");
    EXPECT_EQ(notes[1], "hostpc: \"" + relative + told + card + " LONGNA~1.PCX");
}

TEST_F(HostNotes, NoNoteWhereThereIsNothingToTell) {
    file("PIC.PCX", "x");
    file("Long name.pcx", "x");
    dos::ffblk ff;
    // Found; missing everywhere; a pattern that matched nothing; a DOS
    // path with no host form; a long name in a directory DOS does not know.
    EXPECT_EQ(run({"pic.pcx", "NOPE.PCX", "C:\\NOPE.PCX", "nowhere/Long name.pcx"}),
              std::vector<std::string>{});
    m->files.arguments = std::vector<std::string>{"prog", "*.zip"};
    EXPECT_NE(dos::findfirst("*.ZIP", &ff, 0), 0);
    EXPECT_TRUE(host_notes(m->files, *m->files.arguments, root.string()).empty());
    // Not on the command line; and with notes off, nothing is kept.
    m->files.not_found.clear();
    EXPECT_EQ(dos::fopen("Long name.pcx", "rb"), nullptr);
    EXPECT_TRUE(m->files.not_found.empty());
    m->files.notes = false;
    m->files.arguments = std::vector<std::string>{"prog", "Long name.pcx"};
    EXPECT_EQ(dos::fopen("Long name.pcx", "rb"), nullptr);
    EXPECT_TRUE(m->files.not_found.empty());
}

TEST_F(HostNotes, ANameTheProgramMadeByItsEndGetsNone) {
    m->files.arguments = std::vector<std::string>{"prog", "new.txt"};
    ASSERT_EQ(dos::fopen("new.txt", "rb"), nullptr);
    ASSERT_EQ(m->files.not_found.size(), 1u);
    dos::FILE* f = dos::fopen("new.txt", "wb");
    ASSERT_NE(f, nullptr);
    dos::fclose(f);
    EXPECT_TRUE(host_notes(m->files, *m->files.arguments, root.string()).empty());
}

} // namespace

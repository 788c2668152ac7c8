// DOS paths, 8.3 names and aliases, directories and drives.
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "dos/attributes.h"
#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/names.h"
#include "dos/ofstream.h"
#include "dos/paths.h"
#include "dos/stdio.h"
#include "dosfs_test.h"

// GCC 12 warns wrongly about string concatenation at -O3 (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

using namespace hostpc::dosfs;

TEST(DosPath, ParsesAsDos) {
    std::array<std::vector<std::string>, 26> cwds;
    cwds[2] = {"WORK", "SUB"};
    struct Case {
        const char* name;
        int error;
        int drive;
        std::vector<std::string> parts;
    } cases[] = {
        {"file.txt", 0, 2, {"WORK", "SUB", "FILE.TXT"}},
        {"\\file.txt", 0, 2, {"FILE.TXT"}},
        {"/a/b\\c", 0, 2, {"A", "B", "C"}},
        {"..\\x", 0, 2, {"WORK", "X"}},
        {"..\\..\\x", 0, 2, {"X"}},
        {"..\\..\\..\\x", kPathNotFound, 0, {}},
        {"\\..", kPathNotFound, 0, {}},
        {"d:x", 0, 3, {"X"}},
        {"D:\\.\\Y\\.", 0, 3, {"Y"}},
        {"1:\\x", kInvalidDrive, 0, {}},
        {"verylongname.text", 0, 2, {"WORK", "SUB", "VERYLONG.TEX"}},
        {"\\a.b.c", kFileNotFound, 0, {}},
        {"\\a.b.c\\x", kPathNotFound, 0, {}},
        {"\\a.b\\c", 0, 2, {"A.B", "C"}},
        {"\\a<b", kFileNotFound, 0, {}},
        {"\\a b", kFileNotFound, 0, {}},
        {"\\[x]", kFileNotFound, 0, {}},
        {"\\*.txt", kFileNotFound, 0, {}},
        {"C:\\", 0, 2, {}},
        // 63 characters of directory are the most DOS keeps.
        {"\\AAAAAAA\\BBBBBBB\\CCCCCCC\\DDDDDDD\\EEEEEEE\\FFFFFFF\\GGGGGGG\\HHHHHHH\\F.TXT",
         0,
         2,
         {"AAAAAAA", "BBBBBBB", "CCCCCCC", "DDDDDDD", "EEEEEEE", "FFFFFFF", "GGGGGGG", "HHHHHHH",
          "F.TXT"}},
        {"\\AAAAAAA\\BBBBBBB\\CCCCCCC\\DDDDDDD\\EEEEEEE\\FFFFFFF\\GGGGGGG\\HHHHHHH\\I\\F.TXT",
         kPathNotFound,
         0,
         {}},
    };
    for (const Case& c : cases) {
        DosPath p;
        EXPECT_EQ(parse_dos_path(c.name, 2, cwds, p), c.error) << c.name;
        if (c.error) continue;
        EXPECT_EQ(p.drive, c.drive) << c.name;
        EXPECT_EQ(p.parts, c.parts) << c.name;
    }
    DosPath p;
    EXPECT_EQ(parse_dos_path("\\sub\\*.t?t", 2, cwds, p, true), 0);
    EXPECT_EQ(p.parts.back(), "*.T?T");
    EXPECT_EQ(parse_dos_path("\\s*b\\x", 2, cwds, p, true), kPathNotFound);
}

TEST(DosNames, AliasesAreDeterministic) {
    // Host names in byte order, and the DOS name each one gets.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {".bashrc", "BASHRC~1"},
        {"AUX", "AUX~1"},         // a device's name: the file is reached by its alias
        {"CON.TXT", "CON~1.TXT"}, // in any extension
        {"FOO.TXT", "FOO.TXT"},
        {"Foo.txt", "FOO~1.TXT"}, // clashes with FOO.TXT when upper-cased
        {"My Documents", "MYDOCU~1"},
        {"NULL.TXT", "NULL.TXT"}, // only begins like one
        {"README", "README"},
        {"a.b.c", "AB~1.C"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"archive2.tar.gz", "ARCHIV~2.GZ"},
        {"a\xc0\xae"
         "b",
         "A__B~1"},                         // an overlong '.' is no dot: no UTF-8 at all
        {"caf\xc3\xa9.txt", "caf\x82.txt"}, // é is 82h in CP437
        {"com1.log", "COM1~1.LOG"},
        {"file[1].txt", "FILE_1~1.TXT"},
        {"foo.", "FOO~1"},
        {"longfilename.html", "LONGFI~1.HTM"},
        {"mixed.Txt", "mixed.Txt"},
        {"nul", "NUL~1"},
        {"x\xe2\x82\xac.txt", "X_~1.TXT"}, // the euro sign has no CP437 code
        {"\xff\xfe", "__~1"},              // not UTF-8 at all
    };
    std::vector<std::string> hosts;
    for (const auto& c : cases)
        hosts.push_back(c.first);
    ASSERT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    const auto names = dos_names(hosts);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(names[i], cases[i].second) << cases[i].first;

    // An alias never takes a real 8.3 name of the directory.
    const std::vector<std::string> taken = {"LONGFI~1.TXT", "longfilename1.txt",
                                            "longfilename2.txt"};
    EXPECT_EQ(dos_names(taken),
              (std::vector<std::string>{"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~3.TXT"}));

    // Past nine the stem gives way to the number.
    std::vector<std::string> many;
    for (int i = 10; i < 22; ++i)
        many.push_back("longname" + std::to_string(i) + ".txt");
    EXPECT_EQ(dos_names(many).back(), "LONGN~12.TXT");
}

TEST(DosNames, WildcardsMatchAsDos) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "FOO.TXT", true},  {"*.*", "README", true},  {"*", "README", true},
        {"*", "FOO.TXT", false},   {"*.ZIP", "a.zip", true}, {"*.ZIP", "A.ZI", false},
        {"F?O.*", "FOO.C", true},  {"F?O.*", "FO.C", false}, {"????????.???", "AB", true},
        {"A*B.*", "AXYZ.Q", true}, // everything after '*' in a part is ignored
        {"*.*", ".", true},        {"*.*", "..", true},      {"FOO.TXT", "foo.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fcb_match(fcb_form(c.pattern), fcb_form(c.name)), c.match)
            << c.pattern << " " << c.name;
    FcbName label;
    std::memcpy(label.data(), "VTech 1070 ", 11);
    EXPECT_EQ(from_fcb(label), "VTech 10.70");
}

TEST(DosAttributes, ReadsTheForms) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint8_t> attrib;
    } cases[] = {
        {{'0', 'x', '2', '1'}, 0x21},
        {{'0', 'x', '2', '\0'}, 0x02},
        {{'0', 'X', '6'}, 0x06},
        // The byte alone (setfattr -v 0x21).
        {{0x21}, 0x21},
        {{0x01}, 0x01},
        // Samba 4: empty hex text, version 5, DosInfo5 with flags 11h, attrib 22h.
        {{0, 0, 5, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x22},
        // Version 1: a 16-bit attribute.
        {{0, 0, 1, 0, 1, 0, 0x03, 0}, 0x03},
        {{0, 0, 9, 0, 9, 0, 0, 0}, std::nullopt},
        {{'0', 'x'}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_dosattrib(c.bytes), c.attrib);
}

TEST(DosPath, FnsplitAsTheRuntime) {
    struct Case {
        const char* path;
        const char *drive, *dir, *name, *ext;
        int flags;
    } cases[] = {
        {"C:\\UTILS\\UPDATE.EXE", "C:", "\\UTILS\\", "UPDATE", ".EXE",
         dos::DRIVE | dos::DIRECTORY | dos::FILENAME | dos::EXTENSION},
        {"  *.ZIP", "", "", "*", ".ZIP", dos::FILENAME | dos::EXTENSION | dos::WILDCARDS},
        {"d:/a/b/", "d:", "/a/b/", "", "", dos::DRIVE | dos::DIRECTORY},
        {"LONGFILENAME.TEXTS", "", "", "LONGFILE", ".TEX", dos::FILENAME | dos::EXTENSION},
        {"a.b.c", "", "", "a.b", ".c", dos::FILENAME | dos::EXTENSION},
        {"", "", "", "", "", 0},
    };
    for (const Case& c : cases) {
        char drive[dos::MAXDRIVE], dir[dos::MAXDIR], name[dos::MAXFILE], ext[dos::MAXEXT];
        EXPECT_EQ(dos::fnsplit(c.path, drive, dir, name, ext), c.flags) << c.path;
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(ext, c.ext);
    }
}

TEST_F(DriveTest, PathsStayInsideTheDrive) {
    file("Sub/Inner.txt", "x");
    file("long name.text", "y");
    dir("Sub/Deeper");
    ASSERT_EQ(symlink("/etc", (root / "Sub/out").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", (root / "pw").c_str()), 0);
    ASSERT_EQ(symlink("Sub/Inner.txt", (root / "in").c_str()), 0);
    int e = 0;
    EXPECT_EQ(host_path(hostpc::machine().files, "D:\\SUB\\INNER.TXT", &e),
              (root / "Sub/Inner.txt").string());
    EXPECT_EQ(host_path(hostpc::machine().files, "\\sub\\deeper\\..\\inner.txt", &e),
              (root / "Sub/Inner.txt").string());
    EXPECT_EQ(host_path(hostpc::machine().files, "LONGNA~1.TEX", &e),
              (root / "long name.text").string());
    // A host absolute path inside the drive is that drive's file.
    EXPECT_EQ(host_path(hostpc::machine().files, (root / "long name.text").string(), &e),
              (root / "long name.text").string());
    // Links out of the drive lead nowhere.
    EXPECT_EQ(open_file(hostpc::machine().files, "\\SUB\\OUT\\PASSWD", O_RDONLY, &e), -1);
    EXPECT_EQ(e, kPathNotFound);
    EXPECT_EQ(open_file(hostpc::machine().files, "\\PW", O_RDONLY, &e), -1);
    const int fd = open_file(hostpc::machine().files, "\\IN", O_RDONLY, &e);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_FALSE(host_path(hostpc::machine().files, "\\..\\etc\\passwd", &e));
    EXPECT_EQ(e, kPathNotFound);
    EXPECT_FALSE(host_path(hostpc::machine().files, "Q:\\X", &e));
    EXPECT_EQ(e, kInvalidDrive);
}

TEST_F(DriveTest, DirectoriesAndDrives) {
    dir("One/Two");
    char buf[80];
    EXPECT_STREQ(dos::getcwd(buf, sizeof buf), "D:\\");
    EXPECT_EQ(dos::chdir("one"), 0);
    EXPECT_EQ(dos::chdir("TWO"), 0);
    EXPECT_STREQ(dos::getcwd(buf, sizeof buf), "D:\\One\\Two"); // the names as listed
    EXPECT_EQ(dos::getcwd(buf, 10), nullptr);
    EXPECT_EQ(m->files.current_host_directory(), (root / "One/Two").string());
    EXPECT_EQ(dos::chdir("THREE"), -1);
    EXPECT_EQ(dos::chdir(".."), 0);
    EXPECT_EQ(dos::chdir(".."), 0);
    EXPECT_EQ(dos::chdir(".."), -1); // above the root
    EXPECT_EQ(dos::chdir("D:\\ONE"), 0);
    EXPECT_EQ(dos::_chdrive(5), -1); // E: is not mapped
    EXPECT_EQ(dos::_getdrive(), 4);
    EXPECT_EQ(dos::_chdrive(3), 0);
    EXPECT_STREQ(dos::getcwd(buf, sizeof buf), "C:\\");
    EXPECT_EQ(dos::chdir("D:TWO"), 0); // relative to D:'s own directory
    EXPECT_EQ(m->files.dos_cwd(3), "\\One\\Two");
    EXPECT_EQ(dos::setcbrk(1), 1);
    EXPECT_EQ(dos::getcbrk(), 1);

    const auto env = m->files.child_environment();
    for (const char* want :
         {"HOSTPC_DOS_DRIVE=C", "HOSTPC_DOS_DIR_D=\\One\\Two", "HOSTPC_DOS_BREAK=1"})
        EXPECT_NE(std::find(env.begin(), env.end(), want), env.end()) << want;
    EXPECT_NE(std::find(env.begin(), env.end(), "HOSTPC_DRIVE_D=" + root.string()), env.end());
}

TEST_F(DriveTest, DeepDirectoriesStopAt63Characters) {
    std::string path;
    for (int i = 0; i < 9; ++i) {
        path += (i ? "/" : "") + std::string(7, static_cast<char>('A' + i));
        dir(path);
    }
    int depth = 0;
    for (int i = 0; i < 9; ++i)
        if (dos::chdir(std::string(7, static_cast<char>('A' + i)).c_str()) == 0) ++depth;
    EXPECT_EQ(depth, 8); // 8 names of 7 and 7 backslashes make 63; a 9th passes it
    char buf[80];
    EXPECT_EQ(std::strlen(dos::getcwd(buf, sizeof buf)), 3u + 63);
}

TEST_F(DriveTest, AttributesThroughTheExtendedAttribute) {
    file("plain.txt");
    file("ro.txt");
    dir("folder");
    chmod((root / "ro.txt").c_str(), 0444);
    unsigned a = 0;
    EXPECT_EQ(dos::_dos_getfileattr("PLAIN.TXT", &a), 0u);
    EXPECT_EQ(a, 0x20u);
    EXPECT_EQ(dos::_dos_getfileattr("RO.TXT", &a), 0u);
    EXPECT_EQ(a, 0x21u);
    EXPECT_EQ(dos::_dos_getfileattr("FOLDER", &a), 0u);
    EXPECT_EQ(a, 0x10u);
    EXPECT_EQ(dos::_dos_getfileattr("NONE.TXT", &a), 2u);
    EXPECT_EQ(dos::_dos_setfileattr("PLAIN.TXT", 0x06), 0u);
    EXPECT_EQ(dos::_dos_getfileattr("plain.txt", &a), 0u);
    EXPECT_EQ(a, 0x06u);
    char value[16] = {};
    const ssize_t n = getxattr((root / "plain.txt").c_str(), "user.DOSATTRIB", value, sizeof value);
    if (n >= 0 || errno != ENOTSUP) {
        EXPECT_STREQ(value, "0x06");
    }
    // Samba's binary form, written by another program, reads as well.
    const std::uint8_t samba[] = {0, 0, 5, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 0x03, 0, 0, 0};
    if (setxattr((root / "folder").c_str(), "user.DOSATTRIB", samba, sizeof samba, 0) == 0) {
        EXPECT_EQ(dos::_dos_getfileattr("FOLDER", &a), 0u);
        EXPECT_EQ(a, 0x13u);
    }
}

TEST_F(DriveTest, NamesChangeAsDosChangesThem) {
    file("Keep.txt", "k");
    file("Sub/Inner.txt", "i");
    dir("Empty");
    ASSERT_EQ(symlink("/tmp", (root / "out").c_str()), 0);
    // A read-only file stays; a directory is not a file.
    ASSERT_EQ(chmod((root / "Keep.txt").c_str(), 0444), 0);
    EXPECT_EQ(remove_file(hostpc::machine().files, "KEEP.TXT"), kAccessDenied);
    EXPECT_EQ(remove_file(hostpc::machine().files, "SUB"), kAccessDenied);
    EXPECT_EQ(remove_file(hostpc::machine().files, "NOSUCH.TXT"), kFileNotFound);
    EXPECT_EQ(remove_file(hostpc::machine().files, "SUB\\INNER.TXT"), 0);
    EXPECT_FALSE(std::filesystem::exists(root / "Sub/Inner.txt"));
    EXPECT_EQ(dos::remove("SUB\\INNER.TXT"), -1); // seen gone at once

    // A rename replaces nothing and stays on its drive; it may move a file
    // (one that is no longer read-only).
    ASSERT_EQ(chmod((root / "Keep.txt").c_str(), 0644), 0);
    EXPECT_EQ(rename_entry(hostpc::machine().files, "KEEP.TXT", "SUB\\MOVED.TXT"), 0);
    EXPECT_EQ(slurp("Sub/MOVED.TXT"), "k");
    file("Other.txt", "o");
    EXPECT_EQ(rename_entry(hostpc::machine().files, "OTHER.TXT", "SUB\\MOVED.TXT"), kAccessDenied);
    EXPECT_EQ(rename_entry(hostpc::machine().files, "OTHER.TXT", "C:\\OTHER.TXT"), kNotSameDevice);
    EXPECT_EQ(rename_entry(hostpc::machine().files, "NOSUCH", "X"), kFileNotFound);
    EXPECT_EQ(rename_entry(hostpc::machine().files, "OUT", "X"),
              kFileNotFound); // a link out of the drive

    // Directories: made under their DOS names, removed only when empty and
    // not current on their drive.
    EXPECT_EQ(make_directory(hostpc::machine().files, "new.directory"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root / "NEW.DIR"));
    EXPECT_EQ(dos::mkdir("NEW.DIR"), -1);
    EXPECT_EQ(make_directory(hostpc::machine().files, "NOSUCH\\X"), kPathNotFound);
    EXPECT_EQ(make_directory(hostpc::machine().files, "OUT\\X"), kPathNotFound);
    EXPECT_EQ(remove_directory(hostpc::machine().files, "SUB"), kAccessDenied); // not empty
    EXPECT_EQ(remove_directory(hostpc::machine().files, "OTHER.TXT"), kPathNotFound);
    EXPECT_EQ(remove_directory(hostpc::machine().files, "\\"), kAccessDenied);
    EXPECT_EQ(remove_directory(hostpc::machine().files, "OUT"), kPathNotFound);
    ASSERT_EQ(dos::chdir("EMPTY"), 0);
    EXPECT_EQ(remove_directory(hostpc::machine().files, "\\EMPTY"), kCurrentDirectory);
    ASSERT_EQ(dos::chdir("\\"), 0);
    EXPECT_EQ(dos::rmdir("EMPTY"), 0);
    EXPECT_FALSE(std::filesystem::exists(root / "Empty"));
    EXPECT_TRUE(std::filesystem::exists("/tmp"));

    dos::diskfree_t df{};
    EXPECT_EQ(dos::_dos_getdiskfree(4, &df), 0u);
    EXPECT_EQ(df.bytes_per_sector, 512u);
    EXPECT_GT(df.total_clusters, 0u);
    EXPECT_LE(df.avail_clusters, df.total_clusters);
    EXPECT_EQ(dos::_dos_getdiskfree(5, &df), static_cast<unsigned>(kInvalidDrive)); // E:
}

namespace {

// Whether a stream opened with mode (and closed again at once).
bool opens(const char* name, const char* mode) {
    dos::FILE* f = dos::fopen(name, mode);
    if (f) dos::fclose(f);
    return f != nullptr;
}

// The fd of open_file, closed again; -1 and the DOS error in *error otherwise.
int opened(const char* name, int flags, int* error) {
    const int fd = open_file(hostpc::machine().files, name, flags, error);
    if (fd >= 0) ::close(fd);
    return fd;
}

} // namespace

TEST_F(DriveTest, ReadOnlyFilesAreNeverChanged) {
    // Read-only to DOS (the attribute, whatever the host mode says) or to
    // the host (no write permission, whatever the attribute says).
    const struct {
        const char* how;
        unsigned attrib;
        mode_t mode;
    } kinds[] = {{"DOS attribute", 0x21, 0644}, {"host mode", 0x20, 0444}};
    // Every way a program changes a file, each true when it did.
    const struct {
        const char* what;
        std::function<bool()> change;
    } changes[] = {
        {"fopen w", [] { return opens("RO.TXT", "w"); }},
        {"fopen wb", [] { return opens("RO.TXT", "wb"); }},
        {"fopen a", [] { return opens("RO.TXT", "a"); }},
        {"fopen ab", [] { return opens("RO.TXT", "ab"); }},
        {"fopen r+", [] { return opens("RO.TXT", "r+"); }},
        {"ofstream",
         [] {
             dos::ofstream out;
             out.open("RO.TXT");
             out << "new";
             out.close();
             return !out.fail();
         }},
        {"open O_TRUNC",
         [] {
             int e = 0;
             return opened("RO.TXT", O_WRONLY | O_TRUNC, &e) >= 0 || e != kAccessDenied;
         }},
        {"open O_CREAT", [] { return opened("RO.TXT", O_RDWR | O_CREAT, nullptr) >= 0; }},
        {"remove", [] { return dos::remove("RO.TXT") == 0; }},
        {"rename",
         [] {
             return rename_entry(hostpc::machine().files, "RO.TXT", "NEW.TXT") != kAccessDenied;
         }},
        {"rename onto",
         [] {
             return rename_entry(hostpc::machine().files, "OTHER.TXT", "RO.TXT") != kAccessDenied;
         }},
    };
    for (const auto& k : kinds)
        for (const auto& c : changes) {
            std::filesystem::remove(root / "RO.TXT");
            file("RO.TXT", "keep");
            file("OTHER.TXT", "other");
            ASSERT_EQ(dos::_dos_setfileattr("RO.TXT", k.attrib), 0u);
            ASSERT_EQ(chmod((root / "RO.TXT").c_str(), k.mode), 0);
            errno = 0;
            EXPECT_FALSE(c.change()) << k.how << ": " << c.what;
            EXPECT_EQ(slurp("RO.TXT"), "keep") << k.how << ": " << c.what;
            EXPECT_FALSE(std::filesystem::exists(root / "NEW.TXT")) << k.how << ": " << c.what;
            EXPECT_EQ(slurp("OTHER.TXT"), "other") << k.how << ": " << c.what;
            // Read as ever.
            EXPECT_TRUE(opens("RO.TXT", "rb")) << k.how << ": " << c.what;
            ASSERT_EQ(chmod((root / "RO.TXT").c_str(), 0644), 0);
            ASSERT_EQ(dos::_dos_setfileattr("RO.TXT", 0x20), 0u);
        }
    // The error is DOS's access denied, and errno the C library's.
    ASSERT_EQ(dos::_dos_setfileattr("RO.TXT", 0x21), 0u);
    int e = 0;
    errno = 0;
    EXPECT_EQ(open_file(hostpc::machine().files, "RO.TXT", O_WRONLY, &e), -1);
    EXPECT_EQ(e, kAccessDenied);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(remove_file(hostpc::machine().files, "RO.TXT"), kAccessDenied);
    // Once writable, every change is made.
    ASSERT_EQ(dos::_dos_setfileattr("RO.TXT", 0x20), 0u);
    EXPECT_TRUE(opens("RO.TXT", "a"));
    EXPECT_EQ(rename_entry(hostpc::machine().files, "RO.TXT", "NEW.TXT"), 0);
    EXPECT_EQ(dos::remove("NEW.TXT"), 0);
    // A file this open makes is written, whatever the mode it is given.
    EXPECT_TRUE(opens("MADE.TXT", "w"));
}

TEST_F(DriveTest, OnlyRegularFilesAndDirectoriesOpen) {
    // A FIFO without a writer or reader, a socket, a character device: none
    // opens, and none makes the open wait.
    ASSERT_EQ(mkfifo((root / "FIFO.TXT").c_str(), 0666), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (root / "SOCK.TXT").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::vector<const char*> names{"FIFO.TXT", "SOCK.TXT"};
    // /dev/zero's numbers: an endless read if it were opened (a node needs the right to make it).
    if (mknod((root / "ZERO.DEV").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0)
        names.push_back("ZERO.DEV");
    ASSERT_EQ(symlink("FIFO.TXT", (root / "LINK.TXT").c_str()), 0);
    names.push_back("LINK.TXT");
    for (const char* name : names) {
        for (const char* mode : {"rb", "r", "wb", "ab", "r+"})
            EXPECT_FALSE(opens(name, mode)) << name << " " << mode;
        for (const int flags : {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_APPEND}) {
            int e = 0;
            errno = 0;
            EXPECT_EQ(opened(name, flags, &e), -1) << name << " " << flags;
            EXPECT_EQ(e, kAccessDenied) << name << " " << flags;
            EXPECT_EQ(errno, EACCES) << name << " " << flags;
        }
    }
    ::close(sock);
    // Nothing was made in their place.
    struct stat st {};
    ASSERT_EQ(lstat((root / "FIFO.TXT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Files and directories open as before.
    file("PLAIN.TXT", "x");
    dir("SUB");
    EXPECT_TRUE(opens("PLAIN.TXT", "rb"));
    EXPECT_GE(opened("SUB", O_RDONLY | O_DIRECTORY, nullptr), 0);
}

TEST_F(DriveTest, DeviceNamesAreTheDevicesNotFiles) {
    // In any directory and with any extension, as DOS takes them: what is
    // written to NUL, the printer or the serial port is dropped, and reading
    // them gives the end of the file at once. No host file is made or
    // touched, though one of the name is there.
    dir("SUB");
    file("SUB/NUL", "keep");
    for (const char* name : {"NUL", "nul.txt", "SUB\\NUL", "D:\\SUB\\NUL.DAT", "PRN", "LPT1",
                             "LPT2", "LPT3", "AUX", "COM1", "COM2", "COM3", "COM4.LOG"}) {
        for (const char* mode : {"w", "wb", "a", "r+"}) {
            dos::FILE* f = dos::fopen(name, mode);
            ASSERT_NE(f, nullptr) << name << " " << mode;
            EXPECT_EQ(dos::fputs("gone\n", f), 0) << name << " " << mode;
            EXPECT_EQ(dos::fclose(f), 0) << name << " " << mode;
        }
        dos::FILE* f = dos::fopen(name, "rb");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(dos::fgetc(f), EOF) << name;
        dos::fclose(f);
        dos::ofstream out;
        out.open(name);
        out << "gone";
        out.close();
        EXPECT_FALSE(out.fail()) << name;
    }
    // The drive holds what it held.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        names.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SUB", "SUB/NUL"}));
    EXPECT_EQ(slurp("SUB/NUL"), "keep");
    // Names that only begin like a device are files.
    EXPECT_TRUE(opens("NULL.TXT", "w"));
    EXPECT_TRUE(opens("COM5", "w"));
    EXPECT_TRUE(opens("LPT", "w"));
    EXPECT_TRUE(std::filesystem::exists(root / "NULL.TXT"));
    EXPECT_TRUE(std::filesystem::exists(root / "COM5"));
}

TEST_F(DriveTest, ConIsTheConsole) {
    // CON written shows on the screen, and makes no file.
    dos::FILE* f = dos::fopen("CON", "w");
    ASSERT_NE(f, nullptr);
    dos::fputs("to con ", f);
    dos::fclose(f);
    dos::ofstream out;
    out.open("con.txt");
    out << "and on";
    out.close();
    EXPECT_FALSE(out.fail());
    EXPECT_FALSE(std::filesystem::exists(root / "CON"));
    EXPECT_FALSE(std::filesystem::exists(root / "CON.TXT"));
    std::string row;
    for (int col = 0; col < 13; ++col)
        row += static_cast<char>(*m->memory.at(0xB800, static_cast<std::uint16_t>(col * 2)));
    EXPECT_EQ(row, "to con and on");
}

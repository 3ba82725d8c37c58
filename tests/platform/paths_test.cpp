// Machine roots and the mapping of Windows paths to host paths and back.
#include <filesystem>
#include <functional>
#include <initializer_list>

#include "support/machine.h"

namespace fs = std::filesystem;

namespace {

using kavtest::utf16;
using kavtest::utf8;

// Checks how Windows paths turn into host paths below the machine root and back, and how file
// calls treat paths that are too long or malformed. mapped() cuts off the root, so expectations
// read "/C/..." wherever the root lies; expectMapped() feeds whole tables through it and
// windowsOf() drives the other direction. The tests of the file calls run each bad path through
// the table from file_calls(). Host folders have to exist before a lookup that should pick up
// their spelling, since a name found on the host takes the host's case and a missing one stays as
// given.
class PathsTest : public kavtest::MachineTest {
protected:
    // Host path below the root as "/C/...", or "" when the path is refused.
    std::string mapped(const std::u16string& windowsPath) const {
        std::string h = host(windowsPath);
        // A refused path comes back empty and leaves here, because the root check below would
        // report it as a failure.
        if (h.empty())
            return h;
        // The cut below drops root().size() characters without looking at them, so this check is
        // what proves that they were the root.
        EXPECT_EQ(h.compare(0, root().size(), root()), 0) << h;
        return h.substr(root().size());
    }
    // Windows paths and the host paths below the root they map to ("" when refused).
    struct MapCase {
        const char16_t* windows;
        const char* host;
    };
    void expectMapped(std::initializer_list<MapCase> cases) const {
        for (const MapCase& c : cases)
            EXPECT_EQ(mapped(c.windows), c.host) << utf8(c.windows);
    }
    // The capacity counts characters including the NUL, while the returned length leaves the NUL
    // out. Resizing to that length cuts the unused tail, and a returned 0 becomes "".
    std::u16string windowsOf(const std::string& hostPath, DWORD capacity = 512) const {
        std::u16string out(capacity, u'\0');
        DWORD n = KavPlat_WindowsPathOf(hostPath.c_str(), out.data(), capacity);
        out.resize(n);
        return out;
    }
};

TEST_F(PathsTest, MapsWindowsPathsBelowTheRoot) {
    // The spelling made here is what the rows with other case must find: "Program files\kelpo
    // DATA\setup.ini" has to come back with the case of these host names.
    fs::create_directories(root() + "/C/Program Files/Kelpo Data");
    writeHostFile(root() + "/C/Program Files/Kelpo Data/Setup.INI", "x");
    // Names without a root start in C:\Windows\System32, so "..\Fonts" gives /C/Windows/Fonts, and
    // further ".." steps stop at the drive. A trailing dot or blank is dropped from "Temp. ", but
    // behind "\\?\" the dot of "Temp." belongs to the name. "New Folder" is on no host folder and
    // keeps its spelling, while "windows" before it takes the host's "Windows".
    expectMapped({
        {u"C:\\Windows\\System32", "/C/Windows/System32"},
        {u"c:/windows/system32", "/C/Windows/System32"},
        {u"C:\\WINDOWS\\Fonts\\", "/C/Windows/Fonts"},
        {u"C:\\", "/C"},
        {u"d:\\data\\x.bin", "/D/data/x.bin"},
        {u"\\\\?\\C:\\Windows\\Temp", "/C/Windows/Temp"},
        {u"\\??\\c:\\windows", "/C/Windows"},
        {u"//?/c:/windows/temp", "/C/Windows/Temp"},
        {u"\\SystemRoot\\System32\\spool", "/C/Windows/System32/spool"},
        {u"\\systemroot", "/C/Windows"},
        {u"\\Windows\\Temp", "/C/Windows/Temp"},
        {u"C:\\Windows\\..\\..\\..\\Windows\\.\\Temp", "/C/Windows/Temp"},
        {u"kavrodhm.dll", "/C/Windows/System32/kavrodhm.dll"},
        {u"..\\Fonts", "/C/Windows/Fonts"},
        {u"..\\..\\..\\..", "/C"},
        {u"spool\\DRIVERS\\X64\\3\\", "/C/Windows/System32/spool/drivers/x64/3"},
        {u"C:drv.dll", "/C/Windows/System32/drv.dll"},
        {u"C:\\windows\\New Folder\\Sub", "/C/Windows/New Folder/Sub"},
        {u"C:\\Program files\\kelpo DATA\\setup.ini", "/C/Program Files/Kelpo Data/Setup.INI"},
        {u"C:\\Windows\\Temp. ", "/C/Windows/Temp"},
        {u"\\\\?\\C:\\Windows\\Temp.", "/C/Windows/Temp."},
        // A share of the network lies in the root's share folder, ".." stops at the share.
        {u"\\\\server\\share\\file", "/UNC/server/share/file"},
        {u"//Server/Forms/", "/UNC/Server/Forms"},
        {u"\\\\server\\share\\..\\..\\x", "/UNC/server/share/x"},
        {u"\\\\server", ""},
        {u"\\\\server\\", ""},
        {u"\\\\\\share", ""},
        {u"\\\\?\\UNC\\server\\share", ""},
        {u"\\\\.\\pipe\\spool", ""},
        {u"", ""},
    });
}

TEST_F(PathsTest, TheFirstOfSeveralCaseMatchesWinsAndAnExactMatchIsKept) {
    fs::create_directories(root() + "/C/dup/Name");
    fs::create_directories(root() + "/C/dup/NAME");
    // Neither entry equals "name", so byte order decides: "A" (0x41) sorts before "a" (0x61),
    // which puts NAME ahead of Name whatever order the directory lists them in.
    EXPECT_EQ(mapped(u"C:\\dup\\name"), "/C/dup/NAME");
    EXPECT_EQ(mapped(u"C:\\dup\\Name"), "/C/dup/Name");
}

// A path that exists as given is answered in one lookup, one that misses by the walk
// over its names: both must answer alike for names in two cases, files and links in
// the middle of a path, missing names, and names renamed or replaced between lookups.
TEST_F(PathsTest, NamesInTwoCasesLinksFilesAndMissingNamesMapAsTheWalkFindsThem) {
    const std::string lk = root() + "/C/lk";
    // Only "Both" gets a "Sub". "BOTH\sub" must therefore choose "Both" ("B" sorts before "b") and
    // find it, while "both\Sub" stays in the exact lower-case folder, where "Sub" is missing and
    // is kept as typed. This needs a host file system that tells case apart.
    fs::create_directories(lk + "/Both/Sub");
    fs::create_directories(lk + "/both");
    // The folder TWIN and the file Twin differ in case only. "Twin\f" has to stay on the file
    // although nothing can lie below it; "twin\F" has no exact match and takes TWIN, the first in
    // byte order.
    fs::create_directories(lk + "/TWIN");
    writeHostFile(lk + "/Twin", "file");
    writeHostFile(lk + "/TWIN/f", "x");
    fs::create_directories(lk + "/target");
    writeHostFile(lk + "/target/Inner.txt", "x");
    fs::create_directory_symlink("target", lk + "/link");
    // The link's target does not exist, so a lookup that follows links sees nothing here. The name
    // is still an entry of its folder and must be matched as one, even with "\x" behind it.
    fs::create_symlink("nowhere", lk + "/dangle");
    // These bytes are UTF-8 for a small e with acute. The table asks for the capital letter
    // U+00C9, so ignoring case has to work beyond ASCII.
    fs::create_directories(lk + "/caf\xc3\xa9");
    fs::create_directories(root() + "/UNC/Srv/Docs");
    expectMapped({
        // Two host names in different case: the exact one, else the first in byte order.
        {u"C:\\lk\\both", "/C/lk/both"},
        {u"C:\\lk\\BOTH\\sub", "/C/lk/Both/Sub"},
        {u"C:\\lk\\both\\Sub", "/C/lk/both/Sub"},
        {u"C:\\lk\\BOTH\\New", "/C/lk/Both/New"},
        // An exact name that is a file hides the folder of the other case.
        {u"C:\\lk\\Twin\\f", "/C/lk/Twin/f"},
        {u"C:\\lk\\twin\\F", "/C/lk/TWIN/f"},
        // A link is a name of its folder; behind it the target's names are matched.
        {u"C:\\lk\\LINK\\inner.TXT", "/C/lk/link/Inner.txt"},
        {u"C:\\lk\\link\\Inner.txt", "/C/lk/link/Inner.txt"},
        {u"C:\\lk\\Dangle", "/C/lk/dangle"},
        {u"C:\\lk\\DANGLE\\x", "/C/lk/dangle/x"},
        // Once a name is missing the rest is kept as given.
        {u"C:\\lk\\none\\SUB\\File", "/C/lk/none/SUB/File"},
        {u"C:\\LK\\Both\\sub\\none\\x", "/C/lk/Both/Sub/none/x"},
        {u"C:\\lk\\CAF\u00c9", "/C/lk/caf\xc3\xa9"},
        {u"\\\\?\\c:\\lk\\both\\sub. ", "/C/lk/both/sub. "},
        {u"e:\\lk\\both", "/E/lk/both"},
        {u"\\\\SRV\\docs\\a", "/UNC/Srv/Docs/a"},
        {u"\\\\Srv\\Docs", "/UNC/Srv/Docs"},
    });

    // The same Windows name after the host entry is renamed, then replaced by an entry of
    // the exact case, then by a file where a folder was.
    fs::create_directories(lk + "/swap/NAME");
    EXPECT_EQ(mapped(u"C:\\lk\\swap\\Name\\x"), "/C/lk/swap/NAME/x");
    // The first lookup has already seen NAME. An answer remembered from it would be wrong now, so
    // each change to the folder is followed by the same question.
    fs::rename(lk + "/swap/NAME", lk + "/swap/name");
    EXPECT_EQ(mapped(u"C:\\lk\\swap\\Name\\x"), "/C/lk/swap/name/x");
    // Both "name" and "Name" exist from here on, and the exact one must win over the entry found a
    // moment ago.
    fs::create_directories(lk + "/swap/Name");
    EXPECT_EQ(mapped(u"C:\\lk\\swap\\Name\\x"), "/C/lk/swap/Name/x");
    EXPECT_EQ(GetFileAttributesW(u"C:\\lk\\SWAP\\name"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    // Both folders have to go, otherwise a remaining one would still match and the file made next
    // would not be the only candidate.
    fs::remove(lk + "/swap/Name");
    fs::remove(lk + "/swap/name");
    writeHostFile(lk + "/swap/naMe", "file");
    // Mapping deals with names only: "x" is appended below "naMe" although that is a file now.
    EXPECT_EQ(mapped(u"C:\\lk\\swap\\Name\\x"), "/C/lk/swap/naMe/x");
    EXPECT_EQ(mapped(u"C:\\lk\\SWAP\\name"), "/C/lk/swap/naMe");
    EXPECT_EQ(GetFileAttributesW(u"C:\\lk\\SWAP\\name") & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(PathsTest, MapsHostPathsBackToWindowsPaths) {
    EXPECT_EQ(windowsOf(root() + "/C/Windows"), u"C:\\Windows");
    EXPECT_EQ(windowsOf(root() + "/C/Windows/../Windows/Temp/"), u"C:\\Windows\\Temp");
    EXPECT_EQ(windowsOf(root() + "/C"), u"C:\\");
    // The drive folder is matched without case and the letter comes back as a capital. Nothing was
    // created at "d/x", so the host path need not exist.
    EXPECT_EQ(windowsOf(root() + "/d/x"), u"D:\\x");
    // Only what lies in a drive's folder has a Windows path. A file beside those folders, the root
    // itself and a path outside it all give "".
    EXPECT_EQ(windowsOf(root() + "/registry.db"), u"");
    EXPECT_EQ(windowsOf(root()), u"");
    EXPECT_EQ(windowsOf("/"), u"");
    // This path begins with the root's characters but lies in a neighbouring folder whose name is
    // one letter longer. Comparing the text alone, without asking for a separator after the root,
    // would accept it.
    EXPECT_EQ(windowsOf(root() + "x/C/Windows"), u"");
    // Too small a buffer gives 0, never a cut path.
    EXPECT_EQ(windowsOf(root() + "/C/Windows", 10), u"");
    // "C:\Windows" has 10 characters and needs 11 with its NUL, so 10 above is the largest
    // capacity that fails and 11 the smallest that works.
    EXPECT_EQ(windowsOf(root() + "/C/Windows", 11), u"C:\\Windows");

    char small[8];
    // The host path ends in "/C/Windows", which alone is longer than these 8 bytes, so the call
    // fails however short the root is.
    EXPECT_EQ(KavPlat_HostPathOf(u"C:\\Windows", small, sizeof small), 0u);
    EXPECT_EQ(KavPlat_HostPathOf(nullptr, small, sizeof small), 0u);
}

TEST_F(PathsTest, SetMachineRootRefusesAMissingDirectory) {
    std::string before = KavPlat_GetMachineRoot();
    EXPECT_EQ(before, root());
    EXPECT_FALSE(KavPlat_SetMachineRoot((root() + "/no-such-dir").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // The path exists this time but is no directory, which must be refused as well.
    writeHostFile(root() + "/plain-file", "x");
    EXPECT_FALSE(KavPlat_SetMachineRoot((root() + "/plain-file").c_str()));
    EXPECT_FALSE(KavPlat_SetMachineRoot(nullptr));
    EXPECT_EQ(std::string(KavPlat_GetMachineRoot()), before);
}

TEST_F(PathsTest, CreateMachineRootKeepsTheCurrentRootAndExistingContent) {
    std::string other = root() + "/second machine";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    EXPECT_EQ(std::string(KavPlat_GetMachineRoot()), root());
    for (const char* sub : {"C/Windows/System32/spool/drivers/x64/3", "C/Windows/System32/spool/PRINTERS",
                            "C/Windows/Fonts", "C/Windows/Temp"})
        EXPECT_TRUE(fs::is_directory(other + "/" + sub)) << sub;

    writeHostFile(other + "/C/Windows/keep.txt", "kept");
    // Creating over an existing machine may add what is missing but must not empty it; the file
    // written just before is the witness.
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    EXPECT_EQ(readHostFile(other + "/C/Windows/keep.txt"), "kept");

    // Work on the other machine, then come back.
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    EXPECT_EQ(std::string(KavPlat_GetMachineRoot()), other);
    // The same Windows path means another host file on each machine. CREATE_NEW makes a new file
    // or fails, so the checks after the switch back can tell on which machine it was made.
    HANDLE h =
        CreateFileW(u"C:\\Windows\\Temp\\there.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_TRUE(hostFileExists(other + "/C/Windows/Temp/there.txt"));
    EXPECT_FALSE(hostFileExists(root() + "/C/Windows/Temp/there.txt"));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\there.txt"), INVALID_FILE_ATTRIBUTES);
}

// Every file call: the name is its argument, and true means success.
struct NamedCall {
    const char* name;
    std::function<bool(LPCWSTR)> call;
};

// Each entry turns its call's own failure value into a bool, so one loop can test them all. Calls
// with two paths appear twice, with the tested path once as source and once as target; the other
// path is a good one, and a test creates src.txt first so that only the tested path can be at
// fault.
std::vector<NamedCall> file_calls() {
    return {
        {"CreateFileW",
         [](LPCWSTR p) {
             HANDLE h = CreateFileW(p, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             bool ok = h != INVALID_HANDLE_VALUE;
             if (ok)
                 CloseHandle(h);
             return ok;
         }},
        {"GetFileAttributesW", [](LPCWSTR p) { return GetFileAttributesW(p) != INVALID_FILE_ATTRIBUTES; }},
        {"GetFileAttributesExW",
         [](LPCWSTR p) {
             WIN32_FILE_ATTRIBUTE_DATA d;
             return GetFileAttributesExW(p, GetFileExInfoStandard, &d) != FALSE;
         }},
        {"DeleteFileW", [](LPCWSTR p) { return DeleteFileW(p) != FALSE; }},
        {"CreateDirectoryW", [](LPCWSTR p) { return CreateDirectoryW(p, nullptr) != FALSE; }},
        {"RemoveDirectoryW", [](LPCWSTR p) { return RemoveDirectoryW(p) != FALSE; }},
        {"CopyFileW to", [](LPCWSTR p) { return CopyFileW(u"C:\\Windows\\src.txt", p, FALSE) != FALSE; }},
        {"CopyFileW from", [](LPCWSTR p) { return CopyFileW(p, u"C:\\Windows\\dst.txt", FALSE) != FALSE; }},
        {"MoveFileW to", [](LPCWSTR p) { return MoveFileW(u"C:\\Windows\\src.txt", p) != FALSE; }},
        {"MoveFileW from", [](LPCWSTR p) { return MoveFileW(p, u"C:\\Windows\\dst.txt") != FALSE; }},
        {"FindFirstFileW",
         [](LPCWSTR p) {
             WIN32_FIND_DATAW d;
             HANDLE h = FindFirstFileW(p, &d);
             bool ok = h != INVALID_HANDLE_VALUE;
             if (ok)
                 FindClose(h);
             return ok;
         }},
    };
}

// A path of the given length below C:\Windows\Temp, made of folders of 50 characters.
std::u16string path_of_length(size_t length) {
    // These 15 characters are the start, so the length asked for must be at least 16, or the
    // subtraction below wraps.
    std::u16string p = u"C:\\Windows\\Temp";
    // The strict comparison leaves room for the separator after the loop. For 260 the size goes
    // 15, 66, 117, 168, 219 and stops, as 270 is too much; a separator and 40 letters then fill it
    // up. No name exceeds 50 characters, so only the whole length can be refused.
    while (p.size() + 51 < length)
        p += u"\\" + std::u16string(50, u'd');
    p += u"\\";
    p += std::u16string(length - p.size(), u'f');
    return p;
}

TEST_F(PathsTest, EveryFileCallRefusesAPathOfMaxPathOrMore) {
    writeHostFile(host(u"C:\\Windows\\src.txt"), "source");
    // MAX_PATH is 260 and counts the NUL, which makes 260 characters the first length over the
    // limit.
    for (size_t length : {size_t(260), size_t(261), size_t(1000), size_t(40000)}) {
        std::u16string p = path_of_length(length);
        ASSERT_EQ(p.size(), length);
        for (const NamedCall& c : file_calls()) {
            // Clearing the code first keeps one left by the previous call from satisfying the
            // check.
            SetLastError(0);
            EXPECT_FALSE(c.call(p.c_str())) << c.name << " " << length;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE)) << c.name << " " << length;
        }
    }
    // "MoveFileW to" would have taken the source away had it got through.
    EXPECT_TRUE(hostFileExists(host(u"C:\\Windows\\src.txt")));
}

TEST_F(PathsTest, APathOneBelowTheLimitWorksAndTheLiteralPrefixLiftsTheLimit) {
    std::u16string p = path_of_length(259);
    std::u16string folder = p.substr(0, p.rfind(u'\\'));
    // Made on the host directly, so the first file call to meet the long path is the CreateFileW
    // below.
    fs::create_directories(host(folder));
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);

    std::u16string longPath = u"\\\\?\\" + path_of_length(400);
    // The prefixed "C:\Windows\Temp" takes 19 characters, so index 19 is the separator after it.
    // Searching from 20 finds the one at 70, which ends the first 50-letter folder. Results in the
    // loop are ignored because the shorter path has already made the first four folders.
    std::u16string longFolder = longPath.substr(0, longPath.rfind(u'\\'));
    // Make the folders one by one with the literal prefix.
    for (size_t at = longFolder.find(u'\\', 20); at != std::u16string::npos;
         at = longFolder.find(u'\\', at + 1))
        CreateDirectoryW(longFolder.substr(0, at).c_str(), nullptr);
    // No separator follows the last folder, so the loop leaves it out and it is made here, with
    // its result checked.
    ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr)) << GetLastError();
    h = CreateFileW(longPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
    EXPECT_NE(GetFileAttributesW(longPath.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PathsTest, NullEmptyAndInvalidNamesFailWithACode) {
    writeHostFile(host(u"C:\\Windows\\src.txt"), "source");
    for (const NamedCall& c : file_calls()) {
        SetLastError(0);
        EXPECT_FALSE(c.call(nullptr)) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name;
        SetLastError(0);
        EXPECT_FALSE(c.call(u"")) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND)) << c.name;
        SetLastError(0);
        // The share is well formed and maps below the root, but this machine has no such folder,
        // so the code is that of a missing path and not of a bad name.
        EXPECT_FALSE(c.call(u"\\\\server\\share\\x.txt")) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND)) << c.name;
        // A colon counts as bad once it stands behind the drive's. In "Win*\x" the wildcard is in
        // a folder's name, which FindFirstFileW must refuse too, although it takes wildcards in
        // the last name.
        for (const char16_t* bad :
             {u"C:\\Windows\\a<b", u"C:\\Windows\\a|b", u"C:\\Windows\\a:b", u"C:\\Win*\\x"}) {
            SetLastError(0);
            EXPECT_FALSE(c.call(bad)) << c.name << " " << utf8(bad);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME)) << c.name << " " << utf8(bad);
        }
    }
    EXPECT_EQ(readHostFile(host(u"C:\\Windows\\src.txt")), "source");
}

} // namespace

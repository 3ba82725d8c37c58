/*
 * Sets up one emulated machine per process on first use and gives fuzz entries the helpers to fill
 * it, clean it and frame their inputs. machine() pulls in root(), which owns the temporary folder,
 * then installs the driver files and the printer, and keeps the opened handles in a function-local
 * static. The clearing helpers delete registry trees and spool files under that root, so
 * successive inputs share one machine without sharing state. records() and splitName() cut raw
 * input into stored values, and appendRecord() and joinName() build the same layout.
 */
#include "fuzz/fuzz_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/resource_service.h"
#include "driver_files.h"
#include "settings/setting_access.h"
#include "support/own_module.h"
#include "support/printers.h"

namespace kav_fuzz {
namespace {

// The machine root, removed when the process ends normally.
struct Root {
    std::string path;
    bool made = false;
    Root() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavrod-fuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string and
        // holds the real folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        // Set before the root is made, so that the destructor also removes a folder whose setup
        // failed halfway.
        path = pattern;
        made = KavPlat_CreateMachineRoot(path.c_str()) && KavPlat_SetMachineRoot(path.c_str());
    }
    ~Root() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

Root& root() {
    static Root r;
    return r;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "kav_fuzz: cannot make the fuzz machine: %s\n", what);
    std::abort();
}

Machine makeMachine() {
    // Must come first: hostPath() below resolves the driver directory through the root set here.
    if (!machineRoot())
        fail("no machine root");
    std::vector<std::string> installed;
    std::string error;
    if (!kavrod::install_driver_files(KAV_DRIVER_FILES_DIR, hostPath(KAVPLAT_DRIVER_DIRECTORY), installed,
                                      error))
        fail(error.c_str());
    if (!kavtest::installPrinter(kPrinter, u"KAVC3520.DDD"))
        fail("the sample printer cannot be added");
#ifdef KAV_KERNEL
    static constexpr char16_t ownPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
    static constexpr char16_t ownPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif
    resource_startToUse(kavtest::ownModule(), ownPath);
#ifndef KAV_KERNEL
    if (!ddm_AccessInit(kavtest::ownModule()))
        fail("the settings-access library does not load");
#endif
    Machine m;
    std::u16string name = kPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &m.printer, &defaults))
        fail("the sample printer does not open");
    m.description = cddd_Open(m.printer);
    if (m.description == nullptr)
        fail("the sample printer's description does not open");
    std::u16string prnid = u"PRNID";
    // Written directly, not through putPrnid(): that calls machine(), whose static is still being
    // initialised by this function, and re-entering it is undefined.
    if (SetPrinterDataW(m.printer, prnid.data(), REG_BINARY, const_cast<LPBYTE>(kPrnid), sizeof kPrnid) !=
        ERROR_SUCCESS)
        fail("the printer identifier cannot be stored");
    return m;
}

} // namespace

bool machineRoot() {
    return root().made;
}

Machine& machine() {
    static Machine m = makeMachine();
    return m;
}

std::string hostPath(std::u16string_view windowsPath) {
    std::u16string path(windowsPath);
    char buffer[4096];
    const DWORD n = KavPlat_HostPathOf(path.c_str(), buffer, sizeof buffer);
    return n ? std::string(buffer, n) : std::string();
}

void writeHostFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::u16string> subkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[256];
    // 256 units hold the longest registry key name, 255 characters, and its terminator.
    for (DWORD i = 0; RegEnumKeyW(key, i, name, 256) == ERROR_SUCCESS; ++i)
        names.emplace_back(name);
    return names;
}

void deleteKeyTree(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyW(root, path.c_str(), &key) != ERROR_SUCCESS)
        return;
    // The names are gathered before anything is deleted, since deleting during an index-based
    // enumeration would shift the remaining subkeys and skip some. Children go first because
    // RegDeleteKeyW refuses a key that still has subkeys.
    const std::vector<std::u16string> children = subkeyNames(key);
    RegCloseKey(key);
    for (const std::u16string& child : children)
        deleteKeyTree(root, path + u"\\" + child);
    RegDeleteKeyW(root, path.c_str());
}

// This takes PRNID away too, so an entry that relies on the identifier calls putPrnid()
// afterwards.
void clearPrinterData() {
    deleteKeyTree(HKEY_LOCAL_MACHINE,
                  std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kPrinter +
                      u"\\PrinterDriverData");
}

void clearUserKeys() {
    std::u16string user = kUserRoot, machineTemplate = kTemplateRoot;
    // Both root constants end in a backslash, which is dropped to name the key itself.
    user.pop_back();
    machineTemplate.pop_back();
    deleteKeyTree(HKEY_CURRENT_USER, user);
    deleteKeyTree(HKEY_LOCAL_MACHINE, machineTemplate);
}

void clearJobs() {
    deleteKeyTree(HKEY_LOCAL_MACHINE,
                  std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kPrinter +
                      u"\\Jobs");
    const std::string spool = hostPath(u"C:\\Windows\\System32\\spool\\PRINTERS");
    std::error_code ec;
    if (!spool.empty())
        for (const auto& entry : std::filesystem::directory_iterator(spool, ec))
            std::filesystem::remove_all(entry.path(), ec);
}

bool putPrinterData(const std::u16string& name, DWORD type, std::span<const uint8_t> bytes) {
    // SetPrinterDataW takes a non-const name pointer, hence the copy.
    std::u16string valueName = name;
    return SetPrinterDataW(machine().printer, valueName.data(), type, const_cast<LPBYTE>(bytes.data()),
                           DWORD(bytes.size())) == ERROR_SUCCESS;
}

void putPrnid() {
    putPrinterData(u"PRNID", REG_BINARY, kPrnid);
}

std::u16string decimal(unsigned value) {
    std::u16string text;
    for (char c : std::to_string(value))
        text += char16_t(c);
    return text;
}

// The spans point into data, so they are valid only as long as the input is. For example, 05 02 00
// AA BB 07 gives slot 5 with AA BB, and the lone 07 is ignored as too short for a header.
std::vector<Record> records(const uint8_t* data, size_t size) {
    std::vector<Record> out;
    // at never passes size, so the unsigned subtraction cannot wrap.
    for (size_t at = 0; size - at >= 3;) {
        const uint8_t slot = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        // With 01 FF 00 AA the header asks for 255 bytes but one is left, so the record gets just
        // AA.
        if (length > size - at)
            length = size - at;
        out.push_back(Record{slot, std::span<const uint8_t>(data + at, length)});
        at += length;
    }
    return out;
}

void appendRecord(std::vector<uint8_t>& out, uint8_t slot, std::span<const uint8_t> bytes) {
    // The cap keeps the 16-bit length field equal to the number of bytes that follow.
    const size_t length = bytes.size() < 0xFFFF ? bytes.size() : 0xFFFF;
    out.push_back(slot);
    out.push_back(uint8_t(length));
    out.push_back(uint8_t(length >> 8));
    out.insert(out.end(), bytes.begin(), bytes.begin() + long(length));
}

// 41 00 00 00 09 gives the name "A" and the data 09. Without a 0 unit, 41 00 42 gives "A" and no
// data, the odd last byte being dropped.
NamedBytes splitName(std::span<const uint8_t> bytes) {
    NamedBytes out;
    size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        const char16_t c = char16_t(bytes[at] | (bytes[at + 1] << 8));
        if (c == 0) {
            out.bytes = bytes.subspan(at + 2);
            return out;
        }
        out.name += c;
    }
    return out;
}

// splitName() returns the same pair only if the name holds no 0 unit, as it stops at the first
// one.
std::vector<uint8_t> joinName(std::u16string_view name, std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    for (char16_t c : name) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

} // namespace kav_fuzz

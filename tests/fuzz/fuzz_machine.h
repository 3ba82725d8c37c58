// The emulated machine of a fuzz process, and the framing of inputs that stand for
// several stored values.
//
// Each process (a libFuzzer run, one of its -fork children, a replay test) makes one
// machine root of its own in a temporary folder, removed at exit, so that machine
// settings have their defaults whatever the environment says and nothing touches the
// user's root. A fuzz entry puts its input where the library's reader looks (a
// registry value, printer data, a file) and calls that reader; it clears what the
// previous input left, so that an input does the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/printer_description.h"
#include "winapi/windows.h"

namespace kav_fuzz {

// The sample printer of `kavrod install`, of the model KAVC3520.DDD.
inline constexpr char16_t kPrinter[] = u"KAV C3520";
// Its per-user registry root (item 33 of the model) and machine template root (item 30).
inline constexpr char16_t kUserRoot[] = u"Software\\Solvi Dalmor\\KAV Printer Driver\\";
inline constexpr char16_t kTemplateRoot[] = u"SOFTWARE\\Solvi Dalmor\\KAV Printer Driver\\";
// The printer identifier the entries store, so that the user key has one name.
inline constexpr BYTE kPrnid[16] = {0x4B, 0x41, 0x56, 0x20, 0x46, 0x55, 0x5A, 0x5A,
                                    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

// Stops the process when a condition an entry checks does not hold: the fuzzer and the
// replay take the abort as a finding.
inline void require(bool condition) {
    if (!condition)
        std::abort();
}

// Makes the machine root of the process on first use (nothing else). FALSE when it
// cannot be made.
bool machineRoot();

struct Machine {
    HANDLE printer = nullptr;     // the sample printer, opened with all access
    Finfo* description = nullptr; // its description, open for the life of the process
};

// The machine root with the driver files installed, the sample printer (its identifier
// kPrnid) and the library services started (the resource service on the executable's
// own module and, in the user-mode library, the settings access), made on first use. Aborts when it cannot be
// made: no input could be judged without it.
Machine& machine();

// Host path of a Windows path of the machine ("" when it cannot be mapped).
std::string hostPath(std::u16string_view windowsPath);
// Writes a host file (its folders made), replacing what was there.
void writeHostFile(const std::string& path, std::span<const uint8_t> bytes);

// The names of the subkeys of an open key, in registry order.
std::vector<std::u16string> subkeyNames(HKEY key);
// Deletes a registry key with everything below it (nothing when it is missing).
void deleteKeyTree(HKEY root, const std::u16string& path);
// Removes every printer data value of the sample printer.
void clearPrinterData();
// Removes the per-user keys of the model and its machine template keys.
void clearUserKeys();
// Removes the sample printer's job records and every spool file of the machine, so that
// printed inputs leave nothing behind.
void clearJobs();
// Printer data of the sample printer as given; FALSE when the write fails.
bool putPrinterData(const std::u16string& name, DWORD type, std::span<const uint8_t> bytes);
// Stores kPrnid as the printer's identifier again (after clearPrinterData).
void putPrnid();
// A number in decimal, as value and key names carry them.
std::u16string decimal(unsigned value);

// Inputs that stand for several values are a list of records: a u8 slot, a u16le
// length and that many bytes (the last record is cut at the end of the input). Each
// entry says what its slots are.
struct Record {
    uint8_t slot;
    std::span<const uint8_t> bytes;
};
std::vector<Record> records(const uint8_t* data, size_t size);
// Appends a record (bytes beyond 65535 are not kept), for the seed writer.
void appendRecord(std::vector<uint8_t>& out, uint8_t slot, std::span<const uint8_t> bytes);

// A record's bytes that start with a UTF-16LE name ended by a 0 unit: the name and the
// bytes after it (a name without its end takes all bytes, and no data follows).
struct NamedBytes {
    std::u16string name;
    std::span<const uint8_t> bytes;
};
NamedBytes splitName(std::span<const uint8_t> bytes);
// The opposite, for the seed writer.
std::vector<uint8_t> joinName(std::u16string_view name, std::span<const uint8_t> bytes);

} // namespace kav_fuzz

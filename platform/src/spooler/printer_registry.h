// Where the spooler keeps printers and printer drivers in the machine's registry, and
// the small helpers its printer calls share: scoped keys, typed value reads and the
// layout of the blocks that GetPrinterW and GetPrinterDriverW hand back.
//
// A printer is the key HKLM "SYSTEM\CurrentControlSet\Control\Print\Printers\<name>"
// with its PRINTER_INFO_2 fields as values (value names below); its printer data are
// the values of its subkey "PrinterDriverData", stored as the caller gave them.
// A driver is the key HKLM "...\Print\Environments\Windows x64\Drivers\Version-3\<name>"
// whose "Driver", "Data File" and "Configuration File" are file names in the driver
// directory.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"
#include "registry/registry_internal.h"

namespace kavplat::spooler {

inline constexpr const char16_t* kDriversKeyPath =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
inline constexpr const char16_t* kPrinterDataKeyName = u"PrinterDriverData";
// The one environment of a machine and its driver version.
inline constexpr const char16_t* kEnvironment = u"Windows x64";
constexpr DWORD kDriverVersion = 3;

// Values of a printer's key.
inline constexpr const char16_t* kValueName = u"Name";
inline constexpr const char16_t* kValueShareName = u"Share Name";
inline constexpr const char16_t* kValuePort = u"Port";
inline constexpr const char16_t* kValuePrinterDriver = u"Printer Driver";
inline constexpr const char16_t* kValueDescription = u"Description"; // the comment
inline constexpr const char16_t* kValueLocation = u"Location";
inline constexpr const char16_t* kValueSeparatorFile = u"Separator File";
inline constexpr const char16_t* kValuePrintProcessor = u"Print Processor";
inline constexpr const char16_t* kValueDatatype = u"Datatype";
inline constexpr const char16_t* kValueParameters = u"Parameters";
inline constexpr const char16_t* kValueAttributes = u"Attributes";
inline constexpr const char16_t* kValuePriority = u"Priority";
inline constexpr const char16_t* kValueDefaultPriority = u"Default Priority";
inline constexpr const char16_t* kValueStartTime = u"StartTime";
inline constexpr const char16_t* kValueUntilTime = u"UntilTime";
inline constexpr const char16_t* kValueStatus = u"Status";
inline constexpr const char16_t* kValueDefaultDevMode = u"Default DevMode"; // REG_BINARY

// Values of a driver's key.
inline constexpr const char16_t* kValueDriver = u"Driver";
inline constexpr const char16_t* kValueDataFile = u"Data File";
inline constexpr const char16_t* kValueConfigFile = u"Configuration File";
inline constexpr const char16_t* kValueVersion = u"Version";

// Longest printer name AddPrinterW takes, in characters.
constexpr size_t kMaxPrinterNameLength = KAVPLAT_MAX_PRINTER_NAME;
// Longest key name of one level (driver names), in characters.
constexpr size_t kMaxKeyNameLength = 255;

// A registry key closed when the scope ends.
struct ScopedKey {
    HKEY key = nullptr;
    ScopedKey() = default;
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ~ScopedKey();
};

// HKLM-relative paths of a printer's and a driver's key.
std::u16string printer_key_path(std::u16string_view printerName);
std::u16string driver_key_path(std::u16string_view driverName);

// Typed reads of a value. ERROR_FILE_NOT_FOUND also when the value has another type
// (a string is REG_SZ or REG_EXPAND_SZ, read up to its first NUL; a DWORD is REG_DWORD
// of exactly 4 bytes).
LONG read_string(HKEY key, const char16_t* name, std::u16string& text);
LONG read_dword(HKEY key, const char16_t* name, DWORD& value);
// A QWORD is REG_QWORD of exactly 8 bytes.
LONG read_qword(HKEY key, const char16_t* name, uint64_t& value);
LONG read_binary(HKEY key, const char16_t* name, std::vector<BYTE>& bytes);

// Every value of a key read at once (one read of the registry), for a call that reads
// many of them; the typed reads as above.
class KeyValues {
public:
    LONG load(HKEY key);
    // The key `path` below HKEY_LOCAL_MACHINE, read as a handle opened with KEY_READ
    // reads it, without one: every value, or only the value `name` when it is not NULL.
    // A missing key or value is ERROR_FILE_NOT_FOUND; `found` tells where the path ended:
    // its whole key, only the key above it, or neither.
    enum class Found { Neither, Parent, Key };
    LONG load_path(std::u16string_view path, const char16_t* name, Found& found);
    // The same as one of the reads of registry::read_paths.
    LONG load_path(const registry::PathRead& read, std::u16string_view path, const char16_t* name,
                   Found& found);
    std::optional<std::u16string> string(const char16_t* name) const;
    // Leaves value as it was when the key has no such DWORD (then false); a QWORD likewise.
    bool dword(const char16_t* name, DWORD& value) const;
    bool qword(const char16_t* name, uint64_t& value) const;
    // The value a successful load_path of one name read.
    const registry::StoredValue& only() const { return values_.front(); }
    // As read_default_devmode.
    void default_devmode(std::vector<BYTE>& devmode) const;

private:
    const registry::StoredValue* find(const char16_t* name) const;
    static std::span<const BYTE> as_bytes(const std::string& data);
    std::vector<registry::StoredValue> values_;
};
// The printer's "Attributes" (PRINTER_ATTRIBUTE_*); 0 when they cannot be read.
DWORD printer_attributes(std::u16string_view printerName);
// A string read that gives nothing for a missing value.
std::optional<std::u16string> optional_string(HKEY key, const char16_t* name);

// Values of one key written together, in the order added, in one registry write (all
// or none of them).
class ValueBatch {
public:
    // REG_SZ with its NUL.
    void string(const char16_t* name, std::u16string_view text);
    void dword(const char16_t* name, DWORD value);
    void qword(const char16_t* name, uint64_t value);
    LONG write(HKEY key) const;

private:
    std::vector<registry::StoredValue> values_;
};

// One value written alone, as ValueBatch writes it.
LONG write_string(HKEY key, const char16_t* name, std::u16string_view text);
LONG write_dword(HKEY key, const char16_t* name, DWORD value);
LONG write_qword(HKEY key, const char16_t* name, uint64_t value);

// A server name that means this machine: NULL or "".
bool is_local_server(LPCWSTR name);
// NULL or the machine's environment (case ignored).
bool is_own_environment(LPCWSTR environment);
// Whether a driver of that name is registered with all three of its files.
bool driver_registered(std::u16string_view driverName);
// A devmode is at least this long: its size fields end here.
constexpr size_t kMinDevmodeSize = 72; // offsetof(DEVMODEW, dmFields)
// ... and at most this long: dmSize and dmDriverExtra are WORDs.
constexpr size_t kMaxDevmodeSize = 2 * 0xFFFF;
// The bytes of a devmode (dmSize + dmDriverExtra), or 0 when its header is not one.
size_t devmode_size(std::span<const BYTE> header);
// The printer's default devmode from its key; empty when it has none, or when the
// stored one's size fields do not fit its bytes.
void read_default_devmode(HKEY printerKey, std::vector<BYTE>& devmode);

// The full path of a driver file as GetPrinterDriverW gives it: a stored bare name lies
// in the driver directory; a stored path is handed out as it is.
std::u16string driver_file_path(const std::u16string& stored);

// Lays out the answer of a Get* call: a fixed structure and, behind it, the pieces its
// pointers point to. One layout gives both the size query's answer and the stored
// block, so the two cannot drift apart.
class InfoBlock {
public:
    explicit InfoBlock(size_t fixedSize) : size_(fixedSize) {}
    // Offsets from the block's start; strings get their NUL.
    size_t add_string(std::u16string_view text);
    size_t add_bytes(std::span<const BYTE> bytes, size_t alignment);
    uint64_t size() const { return size_; }
    // Copies the pieces into a buffer of at least size() bytes (any alignment).
    void store_pieces(LPBYTE buffer) const;

private:
    struct Piece {
        size_t offset;
        std::vector<BYTE> bytes;
    };
    uint64_t size_;
    std::vector<Piece> pieces_;
};

} // namespace kavplat::spooler

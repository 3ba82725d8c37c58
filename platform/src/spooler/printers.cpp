// Printers and printer drivers: AddPrinterW, GetPrinterW (levels 1 and 2),
// AddPrinterDriverW and GetPrinterDriverW (level 2) and GetPrinterDriverDirectoryW,
// over the keys described in printer_registry.h. Every value is written by one Reg*
// call, which is one registry transaction.
#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>

#include "byte_order.h"
#include "spooler/config_library.h"
#include "spooler/forms_database.h"
#include "spooler/printer_handle.h"
#include "spooler/printer_registry.h"
#include "winapi/files.h"
#include "winapi/gdi_records.h"
#include "winapi/printer_driver.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

// Serialises AddPrinterW and AddPrinterDriverW inside the process; across processes the
// registry's create-or-open of the printer's key decides which one made it.
std::mutex& g_addMutex = *new std::mutex;

// Written by write_printer when the caller of AddPrinterW gives no print processor, or an empty
// one. The datatype below is treated the same way.
constexpr const char16_t* kDefaultPrintProcessor = u"WinPrint";
constexpr const char16_t* kDefaultDatatype = u"RAW";

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// What a printer's key holds; a field the key lacks stays empty.
struct PrinterRecord {
    // Never empty after a successful read_printer: the name the printer was looked up by stands in
    // when the key has none.
    std::u16string name;
    std::optional<std::u16string> shareName, port, driver, comment, location, sepFile, printProcessor,
        datatype, parameters;
    std::vector<BYTE> devmode; // empty: no default devmode
    DWORD attributes = 0, priority = 0, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
};

// Fills the record that both levels of GetPrinterW answer from. Returns a Win32 error code and
// leaves the last error to the caller. On failure the record may still be blank, so it must not be
// used.
DWORD read_printer(std::u16string_view printerName, PrinterRecord& record) {
    ScopedKey k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printerName).c_str(), 0, KEY_READ, &k.key);
    // A missing key is reported as a bad printer name, because the caller asked about a printer
    // and not about a registry key. Other registry errors pass through unchanged.
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_PRINTER_NAME; // deleted since the handle was opened
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    // The printer's values as one moment of its key holds them.
    KeyValues values;
    // The fields below come from this one load and not from separate queries, so a writer working
    // at the same time cannot mix old and new values in one record.
    if ((e = values.load(k.key)) != ERROR_SUCCESS)
        return DWORD(e);
    record.name = values.string(kValueName).value_or(u"");
    if (record.name.empty())
        record.name = printerName;
    record.shareName = values.string(kValueShareName);
    record.port = values.string(kValuePort);
    record.driver = values.string(kValuePrinterDriver);
    record.comment = values.string(kValueDescription);
    record.location = values.string(kValueLocation);
    record.sepFile = values.string(kValueSeparatorFile);
    record.printProcessor = values.string(kValuePrintProcessor);
    record.datatype = values.string(kValueDatatype);
    record.parameters = values.string(kValueParameters);
    values.dword(kValueAttributes, record.attributes);
    values.dword(kValuePriority, record.priority);
    values.dword(kValueDefaultPriority, record.defaultPriority);
    values.dword(kValueStartTime, record.startTime);
    values.dword(kValueUntilTime, record.untilTime);
    values.dword(kValueStatus, record.status);
    values.default_devmode(record.devmode);
    return ERROR_SUCCESS;
}

// Copies the fixed structure and the pieces into the caller's buffer, or fails the
// size query. The caller's buffer need not be aligned: everything goes in by memcpy.
template <typename Info>
BOOL answer(const InfoBlock& block, Info info, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
    // The size is reported through a DWORD. A larger block would be cut to its low 32 bits and
    // pass the check against cbBuf with a wrong number.
    if (block.size() > 0xFFFFFFFFu)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = DWORD(block.size());
    // The needed size is already stored at this point, so a caller can query, allocate and call
    // again. A null buffer comes with cbBuf 0, which the entry points check, so a size query ends
    // here, before anything is written.
    if (block.size() > cbBuf)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    // Clears the gaps that alignment leaves between the pieces, so the caller's old bytes do not
    // show through as part of the answer.
    std::memset(buffer, 0, size_t(block.size()));
    std::memcpy(buffer, &info, sizeof info);
    block.store_pieces(buffer);
    return TRUE;
}

// A pointer into the caller's buffer (none for the size query, which stores nothing).
LPWSTR string_at(LPBYTE buffer, std::optional<size_t> offset) {
    // Turns an offset within the block into an address within the caller's buffer. It runs before
    // the size check in answer(), so the address may lie beyond a buffer that is too small. It
    // must not be dereferenced here; in that case answer() fails and the structure holding it is
    // not copied out.
    return buffer && offset ? reinterpret_cast<LPWSTR>(buffer + *offset) : nullptr;
}

// Every string is added to the block before the structure is filled in, because the structure
// needs their offsets. answer() then stores both together.
BOOL answer_level1(const PrinterRecord& r, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
    InfoBlock block(sizeof(PRINTER_INFO_1W));
    // The description is "name,driver,location" and keeps both commas when a part is missing:
    // "Office" with driver "Generic" and no location gives "Office,Generic,".
    std::u16string description = r.name;
    description += u',';
    description += r.driver.value_or(u"");
    description += u',';
    description += r.location.value_or(u"");
    const size_t descriptionAt = block.add_string(description);
    const size_t nameAt = block.add_string(r.name);
    // At level 1 a missing comment becomes an empty string, whereas level 2 gives a null pointer
    // for it.
    const size_t commentAt = block.add_string(r.comment.value_or(u""));
    PRINTER_INFO_1W info{};
    info.Flags = PRINTER_ENUM_ICON8;
    info.pDescription = string_at(buffer, descriptionAt);
    info.pName = string_at(buffer, nameAt);
    info.pComment = string_at(buffer, commentAt);
    return answer(block, info, buffer, cbBuf, pcbNeeded);
}

// Unlike level 1, this level keeps "value missing" apart from "value empty": a field the key lacks
// comes back as a null pointer, and an empty one as a pointer to an empty string.
BOOL answer_level2(const PrinterRecord& r, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
    InfoBlock block(sizeof(PRINTER_INFO_2W));
    // Adds nothing to the block for a missing field. The empty offset it returns is what string_at
    // later turns into a null pointer.
    auto add = [&block](const std::optional<std::u16string>& text) -> std::optional<size_t> {
        if (!text)
            return std::nullopt;
        return block.add_string(*text);
    };
    std::optional<size_t> devmodeAt;
    if (!r.devmode.empty())
        devmodeAt = block.add_bytes(r.devmode, 8);
    const size_t nameAt = block.add_string(r.name);
    const auto shareAt = add(r.shareName), portAt = add(r.port), driverAt = add(r.driver),
               commentAt = add(r.comment), locationAt = add(r.location), sepAt = add(r.sepFile),
               processorAt = add(r.printProcessor), datatypeAt = add(r.datatype),
               parametersAt = add(r.parameters);
    PRINTER_INFO_2W info{};
    info.pServerName = nullptr;
    info.pPrinterName = string_at(buffer, nameAt);
    info.pShareName = string_at(buffer, shareAt);
    info.pPortName = string_at(buffer, portAt);
    info.pDriverName = string_at(buffer, driverAt);
    info.pComment = string_at(buffer, commentAt);
    info.pLocation = string_at(buffer, locationAt);
    // Follows the same rule as string_at: null when there is no default devmode, and null during a
    // size query, where there is no buffer to point into.
    info.pDevMode = buffer && devmodeAt ? reinterpret_cast<DEVMODEW*>(buffer + *devmodeAt) : nullptr;
    info.pSepFile = string_at(buffer, sepAt);
    info.pPrintProcessor = string_at(buffer, processorAt);
    info.pDatatype = string_at(buffer, datatypeAt);
    info.pParameters = string_at(buffer, parametersAt);
    info.pSecurityDescriptor = nullptr;
    info.Attributes = r.attributes;
    info.Priority = r.priority;
    info.DefaultPriority = r.defaultPriority;
    info.StartTime = r.startTime;
    info.UntilTime = r.untilTime;
    info.Status = r.status;
    info.cJobs = 0;
    info.AveragePPM = 0;
    return answer(block, info, buffer, cbBuf, pcbNeeded);
}

// Why AddPrinterW refuses a name, 0 when it takes it: a name is a key of its own level
// that no remote name ("\\server\printer") or suffixed name ("printer,Job 4") is
// mistaken for.
DWORD printer_name_fault(std::u16string_view name) {
    // The first fault found decides the answer, so a name with several gets one code: "a\b,c" is
    // reported for its comma and not for its backslash.
    if (name.empty())
        return KAVPLAT_PRINTER_NAME_EMPTY;
    if (name.size() > kMaxPrinterNameLength)
        return KAVPLAT_PRINTER_NAME_TOO_LONG;
    if (name.find(u',') != std::u16string_view::npos)
        return KAVPLAT_PRINTER_NAME_COMMA;
    if (name.find(u'\\') != std::u16string_view::npos)
        return KAVPLAT_PRINTER_NAME_BACKSLASH;
    return 0;
}

bool valid_printer_name(std::u16string_view name) {
    return printer_name_fault(name) == 0;
}

// Looser than the rule for printers: a comma is allowed here. A backslash is not, since the name
// becomes one registry key and a backslash would start another level below it.
bool valid_driver_name(std::u16string_view name) {
    return !name.empty() && name.size() <= kMaxKeyNameLength && name.find(u'\\') == std::u16string_view::npos;
}

// The file name part of a driver file argument: what follows its last separator.
std::u16string_view file_name_of(std::u16string_view path) {
    // "C:\drv\a.dll" gives "a.dll", a bare "a.dll" stays as it is, and "C:\drv\" gives an empty
    // name, which AddPrinterDriverW refuses. The result is a view into the argument, so it lives
    // only as long as that string.
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool driver_file_exists(std::u16string_view name) {
    // Joined without a separator, which relies on KAVPLAT_DRIVER_DIRECTORY ending in a backslash.
    const std::u16string path = std::u16string(KAVPLAT_DRIVER_DIRECTORY) + std::u16string(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A directory of that name does not count as a driver file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes the fields of a new printer into its (new) key; devmodeSize is the checked
// size of info.pDevMode.
LONG write_printer(HKEY key, const PRINTER_INFO_2W& info, std::u16string_view name, size_t devmodeSize) {
    // One row per text value: the registry value's name, the caller's text, and what to write when
    // that text is null or empty.
    struct Text {
        const char16_t* value;
        LPCWSTR text;
        const char16_t* fallback;
    };
    const Text texts[] = {
        {kValueShareName, info.pShareName, nullptr},
        {kValuePort, info.pPortName, nullptr},
        {kValuePrinterDriver, info.pDriverName, nullptr},
        {kValueDescription, info.pComment, nullptr},
        {kValueLocation, info.pLocation, nullptr},
        {kValueSeparatorFile, info.pSepFile, nullptr},
        {kValuePrintProcessor, info.pPrintProcessor, kDefaultPrintProcessor},
        {kValueDatatype, info.pDatatype, kDefaultDatatype},
        {kValueParameters, info.pParameters, nullptr},
    };
    // From here on e holds the first error. Each later step runs only while e is still
    // ERROR_SUCCESS, so one failed write skips the rest and its code is returned. AddPrinterW then
    // removes the key.
    LONG e = write_string(key, kValueName, name);
    for (const Text& t : texts) {
        // Null and empty text are treated alike. Without a fallback no value is written at all, so
        // GetPrinterW at level 2 later returns a null pointer for that field.
        const LPCWSTR text = (t.text && *t.text) ? t.text : t.fallback;
        if (e == ERROR_SUCCESS && text)
            e = write_string(key, t.value, text);
    }
    // Two of these are not taken as the caller gave them. The attributes are forced to say local
    // and not network, so NETWORK alone is stored as LOCAL alone, and the status starts at 0
    // whatever info.Status says.
    const struct {
        const char16_t* value;
        DWORD number;
    } numbers[] = {
        {kValueAttributes, (info.Attributes | PRINTER_ATTRIBUTE_LOCAL) & ~DWORD(PRINTER_ATTRIBUTE_NETWORK)},
        {kValuePriority, info.Priority},
        {kValueDefaultPriority, info.DefaultPriority},
        {kValueStartTime, info.StartTime},
        {kValueUntilTime, info.UntilTime},
        {kValueStatus, 0},
    };
    for (const auto& n : numbers) {
        if (e == ERROR_SUCCESS)
            e = write_dword(key, n.value, n.number);
    }
    // Copies devmodeSize bytes from the caller's record, so that size must have been worked out
    // from this same record beforehand.
    if (e == ERROR_SUCCESS && info.pDevMode)
        e = RegSetValueExW(key, kValueDefaultDevMode, 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(info.pDevMode), DWORD(devmodeSize));
    // The subkey for printer data is created even though it starts out empty. The handle is closed
    // at the end of this block, and remove_printer_key later has to delete this subkey before the
    // printer's key.
    if (e == ERROR_SUCCESS) {
        ScopedKey data;
        e = RegCreateKeyExW(key, kPrinterDataKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &data.key, nullptr);
    }
    return e;
}

// The new printer meets its driver's configuration library: the library's default
// record becomes the printer's default devmode, unless the caller gave one, and the
// library initialises the printer. A library or an entry that is missing is skipped.
void initialize_with_driver(const std::u16string& printerName, std::u16string_view driverName,
                            bool takeDefaultDevmode) {
    ConfigLibrary library;
    // Nothing here is reported back: AddPrinterW has already made and opened the printer, and a
    // driver that cannot be loaded does not undo that.
    if (library.load_of_driver(driverName) != ERROR_SUCCESS)
        return;
    std::u16string name = printerName; // the entries take a writable name
    auto convert = library.entry<PFN_DrvConvertDevMode>("DrvConvertDevMode");
    if (takeDefaultDevmode && convert != nullptr) {
        // The size first, then the record into a buffer of that size.
        LONG needed = 0;
        // Clears the last error first, so that an old ERROR_INSUFFICIENT_BUFFER left by an earlier
        // call is not taken for the library's answer to the size query.
        SetLastError(ERROR_SUCCESS);
        // The size comes from driver code, so it is kept within the two limits before it is used
        // for an allocation. A negative or tiny value fails the lower one.
        if (!convert(name.data(), nullptr, nullptr, &needed, CDM_DRIVER_DEFAULT) &&
            GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed >= LONG(kMinDevmodeSize) &&
            needed <= LONG(kMaxDevmodeSize)) {
            // The vector holds whole DEVMODEW elements to give the library an aligned buffer, and
            // the count is rounded up: a size one byte above sizeof(DEVMODEW) gives two elements.
            // The elements start out zeroed.
            std::vector<DEVMODEW> buffer((size_t(needed) + sizeof(DEVMODEW) - 1) / sizeof(DEVMODEW));
            LONG size = needed;
            if (convert(name.data(), nullptr, buffer.data(), &size, CDM_DRIVER_DEFAULT)) {
                // Spans the size first asked for, not the rounded-up buffer and not whatever the
                // second call left in size.
                const auto bytes =
                    std::span<const BYTE>(reinterpret_cast<const BYTE*>(buffer.data()), size_t(needed));
                // The length the record itself states, which may be shorter than the buffer. Zero
                // means the record is not usable; that, or a length beyond the buffer, leaves the
                // printer without a default devmode.
                const size_t length = devmode_size(bytes);
                ScopedKey k;
                if (length != 0 && length <= bytes.size() &&
                    RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printerName).c_str(), 0, KEY_WRITE,
                                  &k.key) == ERROR_SUCCESS)
                    RegSetValueExW(k.key, kValueDefaultDevMode, 0, REG_BINARY, bytes.data(), DWORD(length));
            }
        }
    }
    // Called after the default devmode has been stored, so a library that reads the printer's
    // settings during the event finds it there. The event's result does not matter to the caller.
    if (auto event = library.entry<PFN_DrvPrinterEvent>("DrvPrinterEvent"))
        event(name.data(), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0);
}

// The printers of a driver, in the order of their keys.
std::vector<std::u16string> printers_of_driver(std::u16string_view driverName) {
    // The whole list is gathered before anything is done with it, so registry changes made by the
    // driver during an upgrade cannot shift the indexes of this enumeration. If the printers key
    // cannot be opened, the list is empty.
    std::vector<std::u16string> printers;
    ScopedKey k;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKeyPath, 0, KEY_READ, &k.key) != ERROR_SUCCESS)
        return printers;
    WCHAR key[kMaxKeyNameLength + 1];
    for (DWORD index = 0;; ++index) {
        // Must be set again on every turn: RegEnumKeyExW takes the buffer's capacity in it and
        // overwrites it with the length of the name, which would make the next longer name fail.
        DWORD length = DWORD(std::size(key));
        // Any error ends the loop, the normal end of the enumeration included, and the printers
        // found so far are kept.
        if (RegEnumKeyExW(k.key, index, key, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::u16string printer(key, length);
        std::u16string driver;
        // Driver names are compared without regard to case. A printer whose driver cannot be read
        // is passed over.
        if (driver_of_printer(printer, driver) == ERROR_SUCCESS && iequals(driver, driverName))
            printers.push_back(printer);
    }
    return printers;
}

// A driver registered again: its (new) configuration library upgrades each printer of
// the driver. The old files were replaced in the driver directory, which is therefore
// the old driver's directory too.
void upgrade_printers(std::u16string_view driverName) {
    ConfigLibrary library;
    // A library that cannot be loaded, or that has no upgrade entry, leaves the printers as they
    // are. The driver's registration stands either way.
    if (library.load_of_driver(driverName) != ERROR_SUCCESS)
        return;
    auto upgrade = library.entry<PFN_DrvUpgradePrinter>("DrvUpgradePrinter");
    if (upgrade == nullptr)
        return;
    std::u16string directory = KAVPLAT_DRIVER_DIRECTORY;
    directory.pop_back(); // without its final backslash, as GetPrinterDriverDirectoryW gives it
    // Each name is a copy of its own because the structure takes writable pointers. The directory
    // string is shared by all the calls.
    for (std::u16string printer : printers_of_driver(driverName)) {
        DRIVER_UPGRADE_INFO_1W info{printer.data(), directory.data()};
        upgrade(1, reinterpret_cast<LPBYTE>(&info));
    }
}

// The subkey goes first, since RegDeleteKeyW does not delete a key that still has subkeys. Both
// results are ignored: when write_printer failed early, the subkey was never made.
void remove_printer_key(const std::u16string& path) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (path + u'\\' + kPrinterDataKeyName).c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

} // namespace
} // namespace kavplat::spooler

using namespace kavplat;
using namespace kavplat::spooler;

KAVPLAT_API BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                                    LPDWORD pcbNeeded) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    if (Level != 1 && Level != 2)
        return fail(ERROR_INVALID_LEVEL);
    // A null buffer is allowed only with cbBuf 0, which is how a caller asks for the size alone.
    if (!pcbNeeded || (!pPrinter && cbBuf))
        return fail(ERROR_INVALID_PARAMETER);
    PrinterRecord record;
    // Reads the registry again on each call, so the answer shows the printer as it is now and not
    // as it was when the handle was opened.
    DWORD e = read_printer(printer->printerName, record);
    if (e != ERROR_SUCCESS)
        return fail(e);
    return Level == 1 ? answer_level1(record, pPrinter, cbBuf, pcbNeeded)
                      : answer_level2(record, pPrinter, cbBuf, pcbNeeded);
}

KAVPLAT_API BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level,
                                          LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    if (!is_own_environment(pEnvironment))
        return fail(ERROR_INVALID_ENVIRONMENT);
    if (Level != 2)
        return fail(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || (!pDriverInfo && cbBuf))
        return fail(ERROR_INVALID_PARAMETER);
    // The printer's driver and the driver's files, in one registry read.
    KeyValues printerValues, driverValues;
    std::optional<std::u16string> driverName;
    // The spooler's own verdict, kept apart from the registry's error e. The callback sets it and
    // returns success, and after the read it takes precedence over e.
    DWORD failure = ERROR_SUCCESS;
    LONG e = registry::read_paths(HKEY_LOCAL_MACHINE, [&](const registry::PathRead& read) {
        KeyValues::Found found = KeyValues::Found::Neither;
        LONG r =
            printerValues.load_path(read, printer_key_path(printer->printerName), kValuePrinterDriver, found);
        // Two cases share ERROR_FILE_NOT_FOUND. If the printer's key itself is gone, the printer
        // is invalid. If the key is there but has no driver value, control falls to the last
        // branch and the driver is reported as unknown.
        if (r == ERROR_FILE_NOT_FOUND && found != KeyValues::Found::Key)
            failure = ERROR_INVALID_PRINTER_NAME; // deleted since the handle was opened
        else if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
            failure = DWORD(r);
        else if (!(driverName = printerValues.string(kValuePrinterDriver)) || !valid_driver_name(*driverName))
            failure = ERROR_UNKNOWN_PRINTER_DRIVER;
        if (failure != ERROR_SUCCESS)
            return LONG(ERROR_SUCCESS);
        // The second path depends on the driver name just read from the first. Reading both in one
        // pass keeps the printer and its driver's files consistent with each other.
        r = driverValues.load_path(read, driver_key_path(*driverName), nullptr, found);
        if (r == ERROR_FILE_NOT_FOUND)
            failure = ERROR_UNKNOWN_PRINTER_DRIVER;
        return r == ERROR_FILE_NOT_FOUND ? LONG(ERROR_SUCCESS) : r;
    });
    if (failure == ERROR_SUCCESS)
        failure = DWORD(e);
    if (failure != ERROR_SUCCESS)
        return fail(failure);
    // The order is driver, data, configuration, and the indexes 0 to 2 are used in that order for
    // the paths below.
    std::u16string files[3];
    const char16_t* values[3] = {kValueDriver, kValueDataFile, kValueConfigFile};
    for (int i = 0; i < 3; ++i) {
        files[i] = driverValues.string(values[i]).value_or(u"");
        if (files[i].empty())
            return fail(ERROR_UNKNOWN_PRINTER_DRIVER); // a driver without its files is none
    }
    InfoBlock block(sizeof(DRIVER_INFO_2W));
    const size_t nameAt = block.add_string(*driverName);
    const size_t environmentAt = block.add_string(kEnvironment);
    // The registry holds bare file names, as AddPrinterDriverW stores them. The full paths are put
    // together here for the caller.
    const size_t driverAt = block.add_string(driver_file_path(files[0]));
    const size_t dataAt = block.add_string(driver_file_path(files[1]));
    const size_t configAt = block.add_string(driver_file_path(files[2]));
    DRIVER_INFO_2W info{};
    info.cVersion = kDriverVersion;
    info.pName = string_at(pDriverInfo, nameAt);
    info.pEnvironment = string_at(pDriverInfo, environmentAt);
    info.pDriverPath = string_at(pDriverInfo, driverAt);
    info.pDataFile = string_at(pDriverInfo, dataAt);
    info.pConfigFile = string_at(pDriverInfo, configAt);
    return answer(block, info, pDriverInfo, cbBuf, pcbNeeded);
}

KAVPLAT_API BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                   LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!is_local_server(pName))
        return fail(ERROR_INVALID_NAME);
    if (!is_own_environment(pEnvironment))
        return fail(ERROR_INVALID_ENVIRONMENT);
    if (Level != 1)
        return fail(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || (!pDriverDirectory && cbBuf))
        return fail(ERROR_INVALID_PARAMETER);
    std::u16string_view directory = KAVPLAT_DRIVER_DIRECTORY;
    directory.remove_suffix(1); // without its final backslash, as Windows answers
    // A size in bytes that counts the terminator: a directory of 10 characters needs (10 + 1) * 2
    // = 22 bytes.
    const size_t needed = (directory.size() + 1) * sizeof(WCHAR);
    *pcbNeeded = DWORD(needed);
    if (needed > cbBuf)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    // The answer is a plain string without a structure in front. The view no longer ends at the
    // literal's terminator once its last character is dropped, so the terminating zero is written
    // separately. Both writes go by bytes, so the buffer need not be aligned.
    std::memcpy(pDriverDirectory, directory.data(), directory.size() * sizeof(WCHAR));
    std::memset(pDriverDirectory + directory.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    return TRUE;
}

// Replaces the whole attribute value with the one given, without forcing the local and network
// bits as write_printer does for a new printer.
KAVPLAT_API BOOL KavPlat_SetPrinterAttributes(LPCWSTR printerName, DWORD attributes) {
    if (printerName == nullptr || *printerName == 0)
        return fail(ERROR_INVALID_PRINTER_NAME);
    ServiceRights service; // a hook of the host, as the machine settings are
    ScopedKey k;
    // Opens without creating, so an unknown name is an error and does not leave a new key behind.
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printerName).c_str(), 0, KEY_WRITE, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return fail(ERROR_INVALID_PRINTER_NAME);
    if (e == ERROR_SUCCESS)
        e = write_dword(k.key, kValueAttributes, attributes);
    return e == ERROR_SUCCESS ? TRUE : fail(DWORD(e));
}

// Tells which rule a name breaks, using the same check as AddPrinterW, which itself answers only
// ERROR_INVALID_PRINTER_NAME.
KAVPLAT_API DWORD KavPlat_PrinterNameFault(LPCWSTR name) {
    return printer_name_fault(wview(name));
}

KAVPLAT_API HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
    if (!is_local_server(pName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!pPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Judged before ServiceRights is taken below, which then stays in force until the function
    // returns, the driver library's calls included.
    if (!user_is_administrator()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    ServiceRights service;
    PRINTER_INFO_2W info;
    // Copied out because the caller's buffer need not be aligned. The strings and the devmode are
    // not copied with it; they are still reached through the caller's pointers.
    std::memcpy(&info, pPrinter, sizeof info);
    const std::u16string name(wview(info.pPrinterName));
    if (!valid_printer_name(name)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    if (!info.pPortName || !*info.pPortName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!driver_registered(wview(info.pDriverName))) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return nullptr;
    }
    size_t devmodeSize = 0;
    if (info.pDevMode) {
        // Only the smallest valid header is read at first, as the record's full size is known only
        // from its contents. A size of 0 refuses the record before the registry is touched.
        BYTE header[kMinDevmodeSize];
        std::memcpy(header, info.pDevMode, sizeof header);
        if ((devmodeSize = devmode_size(header)) == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    {
        // Covers making and filling the key, and ends before the printer is opened and the
        // driver's library is run.
        std::lock_guard<std::mutex> lock(g_addMutex);
        const std::u16string path = printer_key_path(name);
        ScopedKey k;
        DWORD disposition = 0;
        LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &k.key, &disposition);
        if (e != ERROR_SUCCESS) {
            SetLastError(DWORD(e));
            return nullptr;
        }
        // An existing key means the name is taken. This is checked before any value is written, so
        // the existing printer keeps its settings.
        if (disposition != REG_CREATED_NEW_KEY) {
            SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
            return nullptr;
        }
        e = write_printer(k.key, info, name, devmodeSize);
        if (e != ERROR_SUCCESS) {
            // No half-made printer stays behind.
            RegCloseKey(k.key);
            // The handle is closed already, so k must not keep it until the end of the block.
            // Closing comes before the delete so that this function holds no handle to the key it
            // removes.
            k.key = nullptr;
            remove_printer_key(path);
            SetLastError(DWORD(e));
            return nullptr;
        }
    }
    std::u16string openName = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(openName.data(), &h, &defaults))
        return nullptr;
    // What the library's calls leave as the last error is not AddPrinterW's.
    const DWORD error = GetLastError();
    // The default devmode is asked of the driver only when the caller gave none; otherwise the one
    // stored by write_printer stays.
    initialize_with_driver(name, wview(info.pDriverName), info.pDevMode == nullptr);
    SetLastError(error);
    return h;
}

// Registers the driver, or replaces the files of a driver of that name. Only the file
// name of each path is kept: the files must lie in the driver directory.
KAVPLAT_API BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    if (!is_local_server(pName))
        return fail(ERROR_INVALID_NAME);
    if (Level != 2)
        return fail(ERROR_INVALID_LEVEL);
    if (!pDriverInfo)
        return fail(ERROR_INVALID_PARAMETER);
    if (!user_is_administrator())
        return fail(ERROR_ACCESS_DENIED);
    ServiceRights service;
    DRIVER_INFO_2W info;
    // As in AddPrinterW, the copy allows an unaligned buffer, while its strings still belong to
    // the caller.
    std::memcpy(&info, pDriverInfo, sizeof info);
    if (!is_own_environment(info.pEnvironment))
        return fail(ERROR_INVALID_ENVIRONMENT);
    const std::u16string name(wview(info.pName));
    if (info.cVersion != kDriverVersion || !valid_driver_name(name))
        return fail(ERROR_INVALID_PARAMETER);
    const std::u16string_view files[3] = {file_name_of(wview(info.pDriverPath)),
                                          file_name_of(wview(info.pDataFile)),
                                          file_name_of(wview(info.pConfigFile))};
    // All three names are checked before the registry is touched, so a bad third file leaves an
    // existing registration unchanged.
    for (std::u16string_view file : files) {
        if (file.empty() || file == u"." || file == u"..")
            return fail(ERROR_INVALID_PARAMETER);
        if (!driver_file_exists(file))
            return fail(ERROR_FILE_NOT_FOUND);
    }

    bool replaced = false;
    {
        std::lock_guard<std::mutex> lock(g_addMutex);
        // Must be asked before the values are written, since afterwards the driver counts as
        // registered in either case. Only a replacement upgrades printers.
        replaced = driver_registered(name);
        ScopedKey k;
        // Opens the key or creates it, and does not ask which: registering a driver again is
        // allowed, unlike adding a printer twice.
        LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, driver_key_path(name).c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k.key, nullptr);
        if (e == ERROR_SUCCESS)
            e = write_dword(k.key, kValueVersion, kDriverVersion);
        if (e == ERROR_SUCCESS)
            e = write_string(k.key, kValueDataFile, files[1]);
        if (e == ERROR_SUCCESS)
            e = write_string(k.key, kValueConfigFile, files[2]);
        // "Driver" last: a driver counts as registered once all three files are there.
        if (e == ERROR_SUCCESS)
            e = write_string(k.key, kValueDriver, files[0]);
        if (e != ERROR_SUCCESS)
            return fail(DWORD(e));
    }
    // The library runs without the lock: it may call the spooler itself.
    if (replaced) {
        // Kept across the upgrade, so that what the library's calls leave as the last error does
        // not reach the caller.
        const DWORD error = GetLastError();
        upgrade_printers(name);
        SetLastError(error);
    }
    return TRUE;
}

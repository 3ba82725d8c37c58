// Helpers of the printer calls: key paths, typed value reads and the answer layout.
#include "spooler/printer_registry.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "byte_order.h"
#include "kavplat_text.h"
#include "spooler/forms_database.h"
#include "winapi/gdi_records.h"
#include "winapi/registry.h"

namespace kavplat::spooler {
namespace {

// A value's type and bytes, read in one registry call (so a value another process
// rewrites meanwhile is read whole, before or after).
LONG read_value(HKEY key, const char16_t* name, DWORD& type, std::vector<BYTE>& bytes) {
    registry::StoredValue v;
    const LONG e = registry::key_value(key, name, v);
    if (e != ERROR_SUCCESS)
        return e;
    // The outputs are written on success alone, so a failed read leaves the caller's type and
    // bytes as they were.
    type = v.type;
    bytes.assign(v.data.begin(), v.data.end());
    return ERROR_SUCCESS;
}

// A value of one type and exactly `size` bytes; ERROR_FILE_NOT_FOUND for any other.
LONG read_fixed(HKEY key, const char16_t* name, DWORD wantedType, size_t size, std::vector<BYTE>& bytes) {
    DWORD type = REG_NONE;
    LONG e = read_value(key, name, type, bytes);
    if (e != ERROR_SUCCESS)
        return e;
    // On a mismatch bytes already holds the value that was read, so callers must go by the result
    // and not by the contents.
    return type == wantedType && bytes.size() == size ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// A string value's text: REG_SZ or REG_EXPAND_SZ, up to its first NUL.
LONG string_of(DWORD type, std::span<const BYTE> bytes, std::u16string& text) {
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_FILE_NOT_FOUND;
    text.clear();
    uint16_t c = 0;
    // The loop ends at the first NUL or when kav_get_u16le finds no further unit, so a value
    // stored without a NUL is read too. The bytes 41 00 42 00 00 00 43 00 give "AB".
    for (size_t i = 0; kav_get_u16le(bytes, i, &c) && c != 0; i += 2)
        text += char16_t(c);
    return ERROR_SUCCESS;
}

// The default record's bytes as far as its header says, or none.
void trim_devmode(std::vector<BYTE>& devmode);

} // namespace

// Callers fill key through its address, so one object should take one open: a second would
// overwrite the first handle and leave it unclosed.
ScopedKey::~ScopedKey() {
    if (key)
        RegCloseKey(key);
}

// The name is joined as it is. A backslash in it would lead to a deeper key, so names must be
// checked beforehand, as check_printer_name does for OpenPrinterW.
std::u16string printer_key_path(std::u16string_view printerName) {
    std::u16string path = kPrintersKeyPath;
    path += u'\\';
    path += printerName;
    return path;
}

std::u16string driver_key_path(std::u16string_view driverName) {
    std::u16string path = kDriversKeyPath;
    path += u'\\';
    path += driverName;
    return path;
}

LONG read_string(HKEY key, const char16_t* name, std::u16string& text) {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    LONG e = read_value(key, name, type, bytes);
    if (e != ERROR_SUCCESS)
        return e;
    // string_of checks the type before it clears text, so text stays unchanged on failure.
    return string_of(type, bytes, text);
}

LONG KeyValues::load(HKEY key) {
    return registry::key_values(key, values_);
}

// Names match without regard to case. The pointer goes into values_ and must not be kept across
// another load.
const registry::StoredValue* KeyValues::find(const char16_t* name) const {
    for (const registry::StoredValue& v : values_)
        if (iequals(v.name, name))
            return &v;
    return nullptr;
}

std::optional<std::u16string> KeyValues::string(const char16_t* name) const {
    const registry::StoredValue* v = find(name);
    std::u16string text;
    // A missing value and one of another type both give nullopt, while a stored empty string gives
    // an empty text.
    if (v == nullptr || string_of(v->type, as_bytes(v->data), text) != ERROR_SUCCESS)
        return std::nullopt;
    return text;
}

LONG KeyValues::load_path(std::u16string_view path, const char16_t* name, Found& found) {
    // Set before the read, so that found has a value even if read_paths fails without running the
    // callback.
    found = Found::Neither;
    return registry::read_paths(HKEY_LOCAL_MACHINE, [&](const registry::PathRead& read) {
        return load_path(read, path, name, found);
    });
}

LONG KeyValues::load_path(const registry::PathRead& read, std::u16string_view path, const char16_t* name,
                          Found& found) {
    size_t levels = 0;
    const LONG e = read(path, name, values_, levels);
    // The number of keys named in the path.
    // "SYSTEM\CurrentControlSet\Control\Print\Printers\P\PrinterDriverData" has 6 backslashes, so
    // depth is 7: 7 levels reached mean Key, 6 mean Parent (the printer is there, its data key is
    // not), and fewer mean Neither. GetPrinterDataW tells a deleted printer from a missing value
    // by this.
    const size_t depth = size_t(std::count(path.begin(), path.end(), u'\\')) + 1;
    found = levels == depth ? Found::Key : levels + 1 == depth ? Found::Parent : Found::Neither;
    return e;
}

bool KeyValues::dword(const char16_t* name, DWORD& value) const {
    const registry::StoredValue* v = find(name);
    if (v == nullptr || v->type != REG_DWORD || v->data.size() != 4)
        return false;
    kav_get_u32le(as_bytes(v->data), 0, &value);
    return true;
}

bool KeyValues::qword(const char16_t* name, uint64_t& value) const {
    const registry::StoredValue* v = find(name);
    uint32_t low = 0, high = 0;
    if (v == nullptr || v->type != REG_QWORD || v->data.size() != 8 ||
        !kav_get_u32le(as_bytes(v->data), 0, &low) || !kav_get_u32le(as_bytes(v->data), 4, &high))
        return false;
    // The halves are gathered in locals, so value changes only once both are read. The high half
    // is widened before the shift, since shifting 32 bits by 32 is undefined. Low 1 and high 2
    // give 0x0000000200000001.
    value = uint64_t(high) << 32 | low;
    return true;
}

void KeyValues::default_devmode(std::vector<BYTE>& devmode) const {
    const registry::StoredValue* v = find(kValueDefaultDevMode);
    if (v == nullptr || v->type != REG_BINARY) {
        devmode.clear();
        return;
    }
    const std::span<const BYTE> bytes = as_bytes(v->data);
    // The record is copied before it is trimmed, so the loaded values stay as they were read.
    devmode.assign(bytes.begin(), bytes.end());
    trim_devmode(devmode);
}

std::span<const BYTE> KeyValues::as_bytes(const std::string& data) {
    return {reinterpret_cast<const BYTE*>(data.data()), data.size()};
}

LONG read_dword(HKEY key, const char16_t* name, DWORD& value) {
    std::vector<BYTE> bytes;
    LONG e = read_fixed(key, name, REG_DWORD, 4, bytes);
    // value is written on success alone, so a caller may preset a default.
    if (e == ERROR_SUCCESS)
        kav_get_u32le(bytes, 0, &value);
    return e;
}

// A result of 0 does not tell a printer without attributes from one that cannot be read.
DWORD printer_attributes(std::u16string_view printerName) {
    ScopedKey k;
    DWORD attributes = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printerName).c_str(), 0, KEY_READ, &k.key) !=
            ERROR_SUCCESS ||
        read_dword(k.key, kValueAttributes, attributes) != ERROR_SUCCESS)
        return 0;
    return attributes;
}

LONG read_qword(HKEY key, const char16_t* name, uint64_t& value) {
    std::vector<BYTE> bytes;
    LONG e = read_fixed(key, name, REG_QWORD, 8, bytes);
    uint32_t low = 0, high = 0;
    if (e == ERROR_SUCCESS && kav_get_u32le(bytes, 0, &low) && kav_get_u32le(bytes, 4, &high))
        value = uint64_t(high) << 32 | low;
    return e;
}

LONG read_binary(HKEY key, const char16_t* name, std::vector<BYTE>& bytes) {
    DWORD type = REG_NONE;
    LONG e = read_value(key, name, type, bytes);
    if (e != ERROR_SUCCESS)
        return e;
    // With another type, bytes still holds that value's data; read_default_devmode clears it for
    // this reason.
    return type == REG_BINARY ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

std::optional<std::u16string> optional_string(HKEY key, const char16_t* name) {
    std::u16string text;
    if (read_string(key, name, text) != ERROR_SUCCESS)
        return std::nullopt;
    return text;
}

void ValueBatch::string(const char16_t* name, std::u16string_view text) {
    std::string bytes;
    // Two bytes per unit, low byte first, with one more unit for the NUL: "A" is stored as 41 00
    // 00 00.
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    bytes.append(2, '\0');
    values_.push_back({name, REG_SZ, std::move(bytes)});
}

void ValueBatch::dword(const char16_t* name, DWORD value) {
    BYTE bytes[4];
    kav_put_u32le(bytes, 0, value);
    values_.push_back({name, REG_DWORD, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)});
}

void ValueBatch::qword(const char16_t* name, uint64_t value) {
    BYTE bytes[8];
    kav_put_u32le(bytes, 0, uint32_t(value));
    kav_put_u32le(bytes, 4, uint32_t(value >> 32));
    values_.push_back({name, REG_QWORD, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)});
}

// Writing does not empty the batch, so the same values can be written again.
LONG ValueBatch::write(HKEY key) const {
    return registry::put_values(key, values_);
}

LONG write_string(HKEY key, const char16_t* name, std::u16string_view text) {
    ValueBatch batch;
    batch.string(name, text);
    return batch.write(key);
}

LONG write_dword(HKEY key, const char16_t* name, DWORD value) {
    ValueBatch batch;
    batch.dword(name, value);
    return batch.write(key);
}

LONG write_qword(HKEY key, const char16_t* name, uint64_t value) {
    ValueBatch batch;
    batch.qword(name, value);
    return batch.write(key);
}

bool is_local_server(LPCWSTR name) {
    return !name || !*name;
}

bool is_own_environment(LPCWSTR environment) {
    return !environment || iequals(environment, kEnvironment);
}

bool driver_registered(std::u16string_view driverName) {
    // These tests come before the path is built: a backslash would name a key further down, and an
    // empty name would leave the path ending at the drivers' own key.
    if (driverName.empty() || driverName.size() > kMaxKeyNameLength ||
        driverName.find(u'\\') != std::u16string_view::npos)
        return false;
    ScopedKey k;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, driver_key_path(driverName).c_str(), 0, KEY_READ, &k.key) !=
        ERROR_SUCCESS)
        return false;
    std::u16string file;
    // The first value that is missing, not a string or empty decides the answer. The names alone
    // are checked, not whether the files exist on disk.
    for (const char16_t* value : {kValueDriver, kValueDataFile, kValueConfigFile}) {
        if (read_string(k.key, value, file) != ERROR_SUCCESS || file.empty())
            return false;
    }
    return true;
}

// Ties the header's plain number to the real structure: dmSize and dmDriverExtra lie just before
// dmFields, so kMinDevmodeSize bytes are enough for devmode_size to read both.
static_assert(kMinDevmodeSize == offsetof(DEVMODEW, dmFields));

size_t devmode_size(std::span<const BYTE> header) {
    if (header.size() < kMinDevmodeSize)
        return 0;
    uint16_t dmSize = 0, extra = 0;
    kav_get_u16le(header, offsetof(DEVMODEW, dmSize), &dmSize);
    kav_get_u16le(header, offsetof(DEVMODEW, dmDriverExtra), &extra);
    // The WORDs are added as int, so the sum does not wrap at 16 bits. It may exceed the span
    // passed in, because OpenPrinterW passes the header alone; a caller must make sure that the
    // bytes are there.
    return dmSize < kMinDevmodeSize ? 0 : dmSize + extra;
}

namespace {

void trim_devmode(std::vector<BYTE>& devmode) {
    const size_t size = devmode_size(devmode);
    // A record may be cut but not filled up: with sizes adding up to 320, 400 stored bytes are cut
    // to 320, while 300 stored bytes are dropped altogether.
    if (size == 0 || size > devmode.size())
        devmode.clear();
    else
        devmode.resize(size);
}

} // namespace

void read_default_devmode(HKEY printerKey, std::vector<BYTE>& devmode) {
    if (read_binary(printerKey, kValueDefaultDevMode, devmode) != ERROR_SUCCESS) {
        devmode.clear();
        return;
    }
    trim_devmode(devmode);
}

std::u16string driver_file_path(const std::u16string& stored) {
    if (stored.find(u'\\') != std::u16string::npos)
        return stored;
    // No separator is put in between, so the directory text has to end with one.
    return std::u16string(KAVPLAT_DRIVER_DIRECTORY) + stored;
}

size_t InfoBlock::add_string(std::u16string_view text) {
    // The zeroed extra unit is the NUL: "AB" takes 6 bytes and an empty text takes 2. The copy is
    // skipped for an empty text, whose data pointer may be null.
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(WCHAR), 0);
    if (!text.empty())
        std::memcpy(bytes.data(), text.data(), text.size() * sizeof(WCHAR));
    return add_bytes(bytes, alignof(WCHAR));
}

size_t InfoBlock::add_bytes(std::span<const BYTE> bytes, size_t alignment) {
    // Rounds the end of the block up to the alignment, which must not be 0: size 13 with alignment
    // 4 gives (13 + 3) / 4 * 4 = 16. The offset is taken after this and before the piece's length
    // is added.
    size_ = (size_ + alignment - 1) / alignment * alignment;
    const size_t offset = size_t(size_);
    pieces_.push_back({offset, std::vector<BYTE>(bytes.begin(), bytes.end())});
    size_ += bytes.size();
    return offset;
}

// Writes the pieces alone. The fixed structure at the front and the padding between pieces are
// left as they are in the buffer, so the caller has to fill in the structure with the offsets it
// was given.
void InfoBlock::store_pieces(LPBYTE buffer) const {
    for (const Piece& p : pieces_) {
        if (!p.bytes.empty())
            std::memcpy(buffer + p.offset, p.bytes.data(), p.bytes.size());
    }
}

} // namespace kavplat::spooler

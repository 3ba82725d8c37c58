// The fax address blob "DFAX001" of a job, its accessors, and the fax number command of
// a destination with its code groups. The blob comes in the command stream, so it is
// taken only when it holds every entry its count names; the accessors then trust the
// count. Passwords of the entries never reach the trace log.
#include <cstdio>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "common/password_scramble.h"
#include "fax/fax_control.h"
#include "fax/fax_settings.h"
#include "printer_data/non_device_data.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/string_convert.h"

namespace {

constexpr WORD kSpeedDial = 1;
constexpr WORD kBoxConfidential = 1;
constexpr WORD kBoxRelay = 2;
constexpr WORD kLine2 = 2;
constexpr WORD kLine1 = 1;
constexpr size_t kRelayNumberDigits = 2;
constexpr WORD kMaxBoxNumber = 9999; // box numbers are written as 4 digits

WORD l_count(const BYTE* blob) {
    uint16_t v = 0;
    kav_get_u16le({blob, DFAX_HEADER_SIZE}, offsetof(DFaxHeader, wCount), &v);
    return v;
}

std::u16string l_text(const BYTE* entry, size_t offset, size_t bytes) {
    return faxset_TextAt(entry + offset, bytes / 2);
}

// A text that goes into the command verbatim: printable, and none of the characters that
// quote or delimit the command and its code groups.
bool l_isCodeText(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '{' || c == '}')
            return false;
    return true;
}

bool l_codeText(const std::u16string& wide, std::string& ansi) {
    return faxset_ToAnsi(wide, ansi) && l_isCodeText(ansi);
}

// A password of "@FAEN=": scrambled, then base64.
bool l_encoded(const std::string& plain, std::string& out) {
    out.clear();
    if (plain.empty())
        return true;
    const int capacity = KRPEncryptAndBinToB64BuffSize(int(plain.size()));
    if (capacity <= 0)
        return false;
    std::string buffer(size_t(capacity), '\0');
    int length = 0;
    if (KRPEncryptAndBinToB64(reinterpret_cast<const BYTE*>(plain.data()), int(plain.size()), buffer.data(),
                              &length, capacity) != KRP_OK)
        return false;
    out.assign(buffer.data(), size_t(length));
    return true;
}

// The line prefix and line kind of the entry's line choice.
void l_line(const FaxLineKitInfo* kit, WORD choice, std::u16string& prefix, WORD& kind) {
    WORD setting = 0;
    if (kit == nullptr) {
        prefix.clear();
    } else if (choice == kLine2) {
        prefix = kit->szLine2Prefix;
        setting = kit->wLine2Kind;
    } else if (choice == kLine1) {
        prefix = kit->szLine1Prefix;
        setting = kit->wLine1Kind;
    } else {
        prefix.clear();
        setting = kit->wOtherLineKind;
    }
    kind = setting == 0 ? 2 : 1;
}

// The code text of a full number; false when a group cannot be made or a limit breaks
// (*overLimit then tells which).
bool l_fullNumberCode(int kind, const BYTE* e, const FaxLineKitInfo* kit, std::string& code,
                      bool& overLimit) {
    overLimit = false;
    std::u16string prefix;
    WORD lineKind = 0;
    l_line(kit, kav_u16le({e, DFAX_ENTRY_SIZE}, offsetof(DFaxEntry, wLine)), prefix, lineKind);
    std::string number;
    if (!l_codeText(prefix + l_text(e, offsetof(DFaxEntry, szNumber), sizeof(DFaxEntry::szNumber)), number))
        return false;
    size_t counted = number.size();
    code = number;
    char group[64];
    const WORD box = kav_u16le({e, DFAX_ENTRY_SIZE}, offsetof(DFaxEntry, wBoxKind));
    if (box == kBoxRelay) {
        char relay[FAX_RELAY_CODE_LIMIT + 1];
        const std::u16string stations =
            l_text(e, offsetof(DFaxEntry, szRelayStations), sizeof(DFaxEntry::szRelayStations));
        const WORD number = kav_u16le({e, DFAX_ENTRY_SIZE}, offsetof(DFaxEntry, wRelayBox));
        if (number > kMaxBoxNumber || !GetRelayShortNumberCode(stations.c_str(), relay))
            return false;
        std::snprintf(group, sizeof group, "%d%04d%d", 1, number,
                      kav_u16le({e, DFAX_ENTRY_SIZE}, offsetof(DFaxEntry, wRelayFlag)) == 1 ? 1 : 0);
        const std::string text = std::string("{") + group + relay + "}";
        code += text;
        counted += text.size();
    } else if (box == kBoxConfidential) {
        std::string password;
        const WORD number = kav_u16le({e, DFAX_ENTRY_SIZE}, offsetof(DFaxEntry, wConfidentialBox));
        if (number > kMaxBoxNumber ||
            !l_codeText(l_text(e, offsetof(DFaxEntry, szBoxPassword), sizeof(DFaxEntry::szBoxPassword)),
                        password))
            return false;
        std::snprintf(group, sizeof group, "%d%04d", 4, number);
        std::string written = password;
        if (kind == FAX_COMMAND_FAEN && !l_encoded(password, written))
            return false;
        code += std::string("{") + group + written + "}";
        counted += 2 + std::strlen(group) + password.size();
    }
    std::snprintf(group, sizeof group, "{2%d}", lineKind == 2 ? 0 : 1);
    code += group;
    counted += std::strlen(group);
    const WORD mode = kav_u16le({e, DFAX_ENTRY_SIZE}, offsetof(DFaxEntry, wCommMode));
    if (mode > 2)
        return false;
    std::snprintf(group, sizeof group, "{3%d}", mode * 2);
    code += group;
    counted += std::strlen(group);
    if (counted > FAX_CODE_NUMBER_LIMIT) {
        overLimit = true;
        return false;
    }

    std::string fcode, pcode;
    if (!l_codeText(l_text(e, offsetof(DFaxEntry, szFCode), sizeof(DFaxEntry::szFCode)), fcode) ||
        !l_codeText(l_text(e, offsetof(DFaxEntry, szPCode), sizeof(DFaxEntry::szPCode)), pcode))
        return false;
    size_t sub = 0;
    if (!fcode.empty()) {
        code += "{5" + fcode + "}";
        sub += fcode.size() + 3;
    }
    if (!pcode.empty()) {
        std::string written = pcode;
        if (kind == FAX_COMMAND_FAEN && !l_encoded(pcode, written))
            return false;
        code += "{6" + written + "}";
        sub += pcode.size() + 3;
    }
    if (sub > FAX_CODE_SUB_LIMIT) {
        overLimit = true;
        return false;
    }
    return true;
}

} // namespace

// ---- the blob ---------------------------------------------------------------------------

LPBYTE CreateFaxAddressInfoFromMem(HANDLE hPrinter, DWORD size, LPCVOID memory, LPWORD count) {
    if (count != nullptr)
        *count = 0;
    LPBYTE stored = nullptr;
    DWORD storedSize = 0;
    if (memory == nullptr) {
        if (!nonDev_LoadFaxData_v1(hPrinter, &stored, &storedSize))
            return nullptr;
        memory = stored;
        size = storedSize;
    }
    std::span<const uint8_t> in(static_cast<const uint8_t*>(memory), size);
    uint16_t n = 0;
    const bool valid = size >= DFAX_HEADER_SIZE &&
                       std::memcmp(in.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES) == 0 &&
                       kav_get_u16le(in, offsetof(DFaxHeader, wCount), &n) && size >= dfax_BlobSize(n);
    LPBYTE blob = nullptr;
    if (valid) {
        blob = static_cast<LPBYTE>(GlobalAlloc(GPTR, dfax_BlobSize(n)));
        if (blob != nullptr)
            std::memcpy(blob, in.data(), dfax_BlobSize(n));
    }
    if (stored != nullptr)
        GlobalFree(stored);
    if (blob != nullptr && count != nullptr)
        *count = n;
    return blob;
}

int GetFaxAddressHeaderInfo(LPCVOID blob, LPVOID header) {
    if (blob == nullptr || header == nullptr)
        return 0;
    std::memcpy(header, blob, DFAX_HEADER_SIZE);
    return 1;
}

int GetAddressDataPointer(int kind, LPCVOID blob, WORD index, LPCVOID* pointer) {
    if (pointer != nullptr)
        *pointer = nullptr;
    if (blob == nullptr || pointer == nullptr)
        return 0;
    const BYTE* bytes = static_cast<const BYTE*>(blob);
    if (kind == 0) {
        *pointer = bytes;
        return 1;
    }
    if (kind != 1 || index >= l_count(bytes))
        return 0;
    *pointer = bytes + DFAX_HEADER_SIZE + size_t(DFAX_ENTRY_SIZE) * index;
    return 1;
}

int GetFaxAddressData(LPCVOID blob, WORD index, LPVOID entry) {
    LPCVOID at = nullptr;
    if (entry == nullptr || !GetAddressDataPointer(1, blob, index, &at))
        return 0;
    std::memcpy(entry, at, DFAX_ENTRY_SIZE);
    return 1;
}

int GetFaxAddressInfo(LPCVOID blob, WORD index, LPVOID info) {
    if (info == nullptr || !GetFaxAddressData(blob, index, info))
        return 0;
    const BYTE* header = static_cast<const BYTE*>(blob);
    BYTE* out = static_cast<BYTE*>(info);
    std::memcpy(out + FAX_ADDRESSINFO_COMMENT1, header + offsetof(DFaxHeader, szComment1),
                sizeof(DFaxHeader::szComment1));
    std::memcpy(out + FAX_ADDRESSINFO_COMMENT2, header + offsetof(DFaxHeader, szComment2),
                sizeof(DFaxHeader::szComment2));
    return 1;
}

int DeleteFaxAddressInfo(LPVOID blob) {
    if (blob != nullptr)
        GlobalFree(blob);
    return 1;
}

// ---- the fax number command -----------------------------------------------------------

int GetRelayShortNumberCode(LPCWSTR stations, LPSTR out) {
    if (out != nullptr)
        out[0] = 0;
    std::string list;
    if (stations == nullptr || out == nullptr || !faxset_ToAnsi(stations, list))
        return 0;
    std::string code;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string number =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (number.empty() || number.size() > kRelayNumberDigits)
            return 0;
        for (char c : number)
            if (c < '0' || c > '9')
                return 0;
        code += std::string(4 - number.size(), '0') + number;
        if (code.size() > FAX_RELAY_CODE_LIMIT)
            return 0;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::memcpy(out, code.c_str(), code.size() + 1);
    return 1;
}

int GetFANUString(int kind, LPCVOID entry, const FaxLineKitInfo* lineKit, DWORD bufferSize, BOOL jobAttribute,
                  LPBYTE buffer, LPDWORD length) {
    if (length != nullptr)
        *length = 0;
    if (entry == nullptr || length == nullptr || (kind != FAX_COMMAND_FANU && kind != FAX_COMMAND_FAEN))
        return 0;
    const BYTE* e = static_cast<const BYTE*>(entry);
    std::string code;
    if (kav_u16le({e, DFAX_ENTRY_SIZE}, offsetof(DFaxEntry, wNumberKind)) == kSpeedDial) {
        std::string number;
        if (!l_codeText(l_text(e, offsetof(DFaxEntry, szNumber), sizeof(DFaxEntry::szNumber)), number))
            return 0;
        code = "'" + number + "'";
    } else {
        bool overLimit = false;
        if (!l_fullNumberCode(kind, e, lineKit, code, overLimit)) {
            if (overLimit)
                *length = DWORD(-1);
            return 0;
        }
    }
    std::string line = jobAttribute ? "@PJL SET JOBATTR=\"" : "";
    line += kind == FAX_COMMAND_FAEN ? "@FAEN=" : "@FANU=";
    line += code;
    if (jobAttribute)
        line += "\"";
    line += "\r\n";
    // The line is written with its terminating zero.
    if (buffer == nullptr || bufferSize < line.size() + 1)
        return 0;
    std::memcpy(buffer, line.c_str(), line.size() + 1);
    *length = DWORD(line.size());
    return 1;
}

int faxLibWideCharToMultiByte(LPCWSTR wide, LPSTR* out, LPDWORD length) {
    if (out != nullptr)
        *out = nullptr;
    if (wide == nullptr || out == nullptr || length == nullptr)
        return 0;
    LPSTR converted = nullptr;
    if (!qdlib_WideCharToMultiByte(wide, &converted, length, 0) || converted == nullptr)
        return 0;
    *out = converted;
    return 1;
}

int faxLibMultiByteToWideChar(LPCSTR ansi, LPWSTR* out, LPDWORD length) {
    if (out != nullptr)
        *out = nullptr;
    if (ansi == nullptr || out == nullptr || length == nullptr)
        return 0;
    LPWSTR converted = nullptr;
    DWORD characters = 0;
    if (!qdlib_MultiByteToWideChar(ansi, &converted, &characters, 0) || converted == nullptr)
        return 0;
    *out = converted;
    *length = characters > 0 ? characters - 1 : 0;
    return 1;
}

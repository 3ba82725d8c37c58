// Our device configuration library. It stands in for a printer on the network: its
// answers come from the answers file of the selected port (docs/device-config.md). The
// driver loads and frees it around every call, so a device's state (mode, language,
// port) lives in the registry of the machine, under a key per device handle.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "winapi/windows.h"

#define QDZADC_EXPORT extern "C" __attribute__((visibility("default")))

typedef ULONG_PTR QDZADC_DEVICE;

namespace {

constexpr char16_t kRootKey[] = u"Software\\KavAdc";
constexpr char16_t kNextValue[] = u"NextDevice";
constexpr DWORD kMaxFile = 64 * 1024;
constexpr size_t kTextBytes = 256;

std::u16string l_wide(const char* text) {
    const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (chars <= 0)
        return {};
    std::u16string out(size_t(chars), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), chars);
    out.pop_back();
    return out;
}

std::u16string l_deviceKey(QDZADC_DEVICE device) {
    return std::u16string(kRootKey) + u"\\Device" + l_wide(std::to_string(device).c_str());
}

bool l_setValue(QDZADC_DEVICE device, const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, l_deviceKey(device).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG e = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return e == ERROR_SUCCESS;
}

// A value of the device; false when the device or the value is unknown.
bool l_getValue(QDZADC_DEVICE device, const char16_t* name, std::u16string& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, l_deviceKey(device).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char16_t buffer[512] = {};
    DWORD size = sizeof buffer - sizeof(char16_t), type = 0;
    const LONG e = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (e != ERROR_SUCCESS || type != REG_SZ)
        return false;
    value = buffer;
    return true;
}

// The whole of a small file of the machine; false when it is missing or too large.
bool l_readFile(const std::u16string& path, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxFile;
    if (ok) {
        bytes.assign(size, '\0');
        DWORD got = 0;
        ok = size == 0 || (ReadFile(file, bytes.data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(file);
    return ok;
}

// The value of key in a "key=value" text; false when it has none.
bool l_lookup(std::string_view text, std::string_view key, std::string& value) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos && line.substr(0, equals) == key) {
            value = std::string(line.substr(equals + 1));
            return true;
        }
    }
    return false;
}

// The driver directory's configuration file names the folder of the answers files.
bool l_answersFolder(const char* configuration, std::u16string& folder) {
    if (configuration == nullptr || configuration[0] == 0 || std::strpbrk(configuration, "\\/:") != nullptr)
        return false;
    std::string text, value;
    if (!l_readFile(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + l_wide(configuration), text) ||
        !l_lookup(text, "answers", value) || value.empty())
        return false;
    folder = l_wide(value.c_str());
    if (folder.back() != u'\\')
        folder += u'\\';
    return true;
}

// The answers file of a port: its characters other than letters, digits, '.', '-' and
// '_' become '_', then ".txt".
std::u16string l_answersFile(const std::u16string& folder, const std::u16string& port) {
    std::u16string name;
    for (char16_t c : port) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'-' || c == u'_';
        name += plain ? c : u'_';
    }
    return folder + name + u".txt";
}

// The answer of an attribute at an index: "NAME[INDEX]=" and, for index 0, "NAME=".
bool l_answer(QDZADC_DEVICE device, const char* name, DWORD index, std::string& value) {
    std::u16string folder, port;
    if (name == nullptr || !l_getValue(device, u"Answers", folder) || !l_getValue(device, u"Port", port))
        return false;
    std::string text;
    if (!l_readFile(l_answersFile(folder, port), text))
        return false;
    const std::string indexed = std::string(name) + "[" + std::to_string(index) + "]";
    return l_lookup(text, indexed, value) || (index == 0 && l_lookup(text, name, value));
}

// An integer answer: decimal or 0x hexadecimal digits, a '-' first only where a sign is
// allowed, and nothing else (no blanks, no '+', no bytes after the digits). Numbers beyond
// 32 bits fail here; the caller checks its own range.
bool l_number(const std::string& text, bool allowSign, long long& value) {
    size_t at = 0;
    const bool negative = allowSign && !text.empty() && text[0] == '-';
    if (negative)
        ++at;
    unsigned base = 10;
    if (text.size() - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    if (at >= text.size())
        return false;
    unsigned long long magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

} // namespace

QDZADC_EXPORT QDZADC_DEVICE QDZADC_OpenDevice(LPCSTR configuration1, LPCSTR configuration2, DWORD) {
    std::u16string folder;
    std::string check;
    if (!l_answersFolder(configuration1, folder) || configuration2 == nullptr ||
        std::strpbrk(configuration2, "\\/:") != nullptr ||
        !l_readFile(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + l_wide(configuration2), check))
        return 0;
    HKEY root = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRootKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &root,
                        nullptr) != ERROR_SUCCESS)
        return 0;
    DWORD next = 0, size = sizeof next, type = 0;
    if (RegQueryValueExW(root, kNextValue, nullptr, &type, reinterpret_cast<BYTE*>(&next), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        next = 0;
    ++next;
    if (next == 0)
        next = 1;
    RegSetValueExW(root, kNextValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next), sizeof next);
    RegCloseKey(root);
    const QDZADC_DEVICE device = next;
    return l_setValue(device, u"Answers", folder) ? device : 0;
}

QDZADC_EXPORT int QDZADC_CloseDevice(QDZADC_DEVICE device) {
    std::u16string folder;
    if (!l_getValue(device, u"Answers", folder))
        return 1;
    return RegDeleteKeyW(HKEY_CURRENT_USER, l_deviceKey(device).c_str()) == ERROR_SUCCESS ? 0 : 1;
}

QDZADC_EXPORT int QDZADC_SetAttribute(QDZADC_DEVICE device, LPCSTR name, LPCVOID value) {
    std::u16string folder;
    if (name == nullptr || value == nullptr || !l_getValue(device, u"Answers", folder))
        return 1;
    const std::string_view attribute = name;
    if (attribute == "_QDZADC_LangId" || attribute == "_QDZADC_Mode") {
        DWORD number = 0;
        std::memcpy(&number, value, sizeof number);
        if (attribute == "_QDZADC_Mode" && number != 1 && number != 2)
            return 1;
        return l_setValue(device, attribute == "_QDZADC_Mode" ? u"Mode" : u"Language",
                          l_wide(std::to_string(number).c_str()))
                   ? 0
                   : 1;
    }
    if (attribute == "_QDZADC_EWSTryAddress") {
        const char* text = static_cast<const char*>(value);
        if (std::strlen(text) >= kTextBytes)
            return 1;
        return l_setValue(device, u"TryAddress", l_wide(text)) ? 0 : 1;
    }
    return 1;
}

// Selecting the printer of a port: a port without an answers file has no device.
QDZADC_EXPORT int QDZADC_SelectDevice(QDZADC_DEVICE device, HWND, LPCSTR port, LPCSTR, LPCSTR) {
    std::u16string folder, mode;
    if (port == nullptr || !l_getValue(device, u"Answers", folder) || !l_getValue(device, u"Mode", mode))
        return 1;
    std::string text;
    const std::u16string widePort = l_wide(port);
    if (!l_readFile(l_answersFile(folder, widePort), text))
        return 1;
    return l_setValue(device, u"Port", widePort) ? 0 : 1;
}

QDZADC_EXPORT int QDZADC_GetValueBoolean(QDZADC_DEVICE device, LPCSTR name, DWORD index, BOOL* value) {
    std::string text;
    if (value == nullptr || !l_answer(device, name, index, text))
        return 1;
    if (text == "true" || text == "1")
        *value = TRUE;
    else if (text == "false" || text == "0")
        *value = FALSE;
    else
        return 1;
    return 0;
}

// A test double of the library lacks this export (tests/CMakeLists.txt).
#ifndef KAVADC_WITHOUT_INTEGERS
QDZADC_EXPORT int QDZADC_GetValueInteger(QDZADC_DEVICE device, LPCSTR name, DWORD index, LONG* value) {
    std::string text;
    long long number = 0;
    if (value == nullptr || !l_answer(device, name, index, text) || !l_number(text, true, number) ||
        number < INT32_MIN || number > INT32_MAX)
        return 1;
    *value = LONG(number);
    return 0;
}
#endif

QDZADC_EXPORT int QDZADC_GetValueUInteger(QDZADC_DEVICE device, LPCSTR name, DWORD index, DWORD* value) {
    std::string text;
    long long number = 0;
    if (value == nullptr || !l_answer(device, name, index, text) || !l_number(text, false, number) ||
        number > UINT32_MAX)
        return 1;
    *value = DWORD(number);
    return 0;
}

// Texts go into the caller's 256 bytes; a longer answer fills them without an end, as a
// printer's over-long answer would, and the caller refuses it.
QDZADC_EXPORT int QDZADC_GetValueString(QDZADC_DEVICE device, LPCSTR name, DWORD index, LPSTR value) {
    std::string text;
    if (value == nullptr || !l_answer(device, name, index, text))
        return 1;
    const size_t n = text.size() < kTextBytes ? text.size() + 1 : kTextBytes;
    std::memcpy(value, text.c_str(), n);
    return 0;
}

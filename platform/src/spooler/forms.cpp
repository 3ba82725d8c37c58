// The forms calls: EnumFormsW, GetFormW, AddFormW and SetFormW (level 1) over the
// forms database in the machine's registry (layout in forms_database.h). Every
// handle may read the forms; adding one needs administer rights, changing one those
// rights or an administrator user.
#include <algorithm>
#include <cstring>
#include <vector>

#include "spooler/forms_database.h"
#include "internal.h"
#include "spooler/printer_handle.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

// Serialises the check-then-write of AddFormW and SetFormW inside the process.
std::mutex& g_formsMutex = *new std::mutex;

struct Form {
    std::u16string name;
    FormRecord record;
};

// Closes a key when the scope ends.
struct KeyHolder {
    HKEY key = nullptr;
    ~KeyHolder() {
        if (key)
            RegCloseKey(key);
    }
};

// The forms in database order. A value that is not a valid form record is skipped;
// a missing Forms key is an empty database.
DWORD read_forms(std::vector<Form>& forms) {
    forms.clear();
    KeyHolder k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKeyPath, 0, KEY_READ, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    // One read of the whole key: a form at a time would be a registry transaction each.
    std::vector<RegistryValue> values;
    if ((e = registry_values(k.key, values)) != ERROR_SUCCESS)
        return DWORD(e);
    for (RegistryValue& value : values) {
        Form form;
        if (value.type == REG_BINARY && !value.name.empty() &&
            decode_form(
                std::span<const BYTE>(reinterpret_cast<const BYTE*>(value.data.data()), value.data.size()),
                form.record)) {
            form.name = std::move(value.name);
            forms.push_back(std::move(form));
        }
    }
    return ERROR_SUCCESS;
}

size_t form_info_size(const Form& form) {
    return sizeof(FORM_INFO_1W) + (form.name.size() + 1) * sizeof(WCHAR);
}

// Stores FORM_INFO_1W records at `buffer` and the names behind the whole array. The
// caller's buffer need not be aligned: records go in by memcpy.
void store_forms(const Form* forms, size_t count, LPBYTE buffer) {
    BYTE* names = buffer + count * sizeof(FORM_INFO_1W);
    for (size_t i = 0; i < count; ++i) {
        const Form& f = forms[i];
        FORM_INFO_1W info{};
        info.Flags = f.record.flags;
        info.pName = reinterpret_cast<LPWSTR>(names);
        info.Size = f.record.size;
        info.ImageableArea = f.record.imageable;
        std::memcpy(buffer + i * sizeof(FORM_INFO_1W), &info, sizeof info);
        const size_t bytes = f.name.size() * sizeof(WCHAR);
        std::memcpy(names, f.name.data(), bytes);
        std::memset(names + bytes, 0, sizeof(WCHAR));
        names += bytes + sizeof(WCHAR);
    }
}

// Checks handle and level, the checks every forms call starts with.
std::shared_ptr<PrinterHandle> start_call(HANDLE hPrinter, DWORD level) {
    auto printer = find_printer(hPrinter);
    if (!printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    return printer;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The form a caller passes (possibly unaligned), as the record to store.
FORM_INFO_1W read_caller_form(const BYTE* pForm) {
    FORM_INFO_1W info;
    std::memcpy(&info, pForm, sizeof info);
    return info;
}

} // namespace
} // namespace kavplat::spooler

using namespace kavplat;
using namespace kavplat::spooler;

KAVPLAT_API BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                                   LPDWORD pcReturned) {
    if (!start_call(hPrinter, Level))
        return FALSE;
    if (!pcbNeeded || !pcReturned || (!pForm && cbBuf))
        return fail(ERROR_INVALID_PARAMETER);
    std::vector<Form> forms;
    DWORD e = read_forms(forms);
    if (e != ERROR_SUCCESS)
        return fail(e);
    uint64_t needed = 0;
    for (const Form& f : forms)
        needed += form_info_size(f);
    if (needed > 0xFFFFFFFFu)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = DWORD(needed);
    *pcReturned = 0;
    if (needed > cbBuf)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (!forms.empty())
        store_forms(forms.data(), forms.size(), pForm);
    *pcReturned = DWORD(forms.size());
    return TRUE;
}

KAVPLAT_API BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                                 LPDWORD pcbNeeded) {
    if (!start_call(hPrinter, Level))
        return FALSE;
    if (!pFormName || !pcbNeeded || (!pForm && cbBuf))
        return fail(ERROR_INVALID_PARAMETER);
    std::vector<Form> forms;
    DWORD e = read_forms(forms);
    if (e != ERROR_SUCCESS)
        return fail(e);
    for (const Form& f : forms) {
        if (!iequals(f.name, pFormName))
            continue;
        const size_t needed = form_info_size(f);
        *pcbNeeded = DWORD(needed);
        if (needed > cbBuf)
            return fail(ERROR_INSUFFICIENT_BUFFER);
        store_forms(&f, 1, pForm);
        return TRUE;
    }
    return fail(ERROR_INVALID_FORM_NAME);
}

// Appends a user form; the caller's flags are not taken (a form added here is always
// FORM_USER).
KAVPLAT_API BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
    auto printer = start_call(hPrinter, Level);
    if (!printer)
        return FALSE;
    if (!pForm)
        return fail(ERROR_INVALID_PARAMETER);
    if (!printer->may_administer())
        return fail(ERROR_ACCESS_DENIED);
    const FORM_INFO_1W info = read_caller_form(pForm);
    const std::u16string_view name = wview(info.pName);
    const FormRecord record{info.Size, info.ImageableArea, FORM_USER};
    if (name.empty() || !form_record_valid(record))
        return fail(ERROR_INVALID_PARAMETER);
    const std::u16string nameText(name);

    std::lock_guard<std::mutex> lock(g_formsMutex);
    KeyHolder k;
    LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFormsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &k.key, nullptr);
    if (e != ERROR_SUCCESS)
        return fail(DWORD(e));
    e = RegQueryValueExW(k.key, nameText.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_SUCCESS)
        return fail(ERROR_FILE_EXISTS);
    if (e != ERROR_FILE_NOT_FOUND)
        return fail(DWORD(e));
    const auto bytes = encode_form(record);
    e = RegSetValueExW(k.key, nameText.c_str(), 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    return e == ERROR_SUCCESS ? TRUE : fail(DWORD(e));
}

// Changes a form in place (its position and name stay; pForm->pName is not used).
// Built-in forms cannot be changed: ERROR_INVALID_PARAMETER.
KAVPLAT_API BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
    auto printer = start_call(hPrinter, Level);
    if (!printer)
        return FALSE;
    if (!pFormName || !pForm)
        return fail(ERROR_INVALID_PARAMETER);
    // The local machine's administrators change forms through any handle of theirs.
    if (!printer->may_administer() && !user_is_administrator())
        return fail(ERROR_ACCESS_DENIED);
    const FORM_INFO_1W info = read_caller_form(pForm);

    std::lock_guard<std::mutex> lock(g_formsMutex);
    KeyHolder k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKeyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return fail(ERROR_INVALID_FORM_NAME);
    if (e != ERROR_SUCCESS)
        return fail(DWORD(e));
    BYTE stored[kFormRecordSize];
    DWORD type = REG_NONE, size = sizeof stored;
    FormRecord current;
    e = RegQueryValueExW(k.key, pFormName, nullptr, &type, stored, &size);
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_MORE_DATA || !*pFormName ||
        (e == ERROR_SUCCESS &&
         (type != REG_BINARY || !decode_form(std::span<const BYTE>(stored, size), current))))
        return fail(ERROR_INVALID_FORM_NAME);
    if (e != ERROR_SUCCESS)
        return fail(DWORD(e));
    if (current.flags == FORM_BUILTIN)
        return fail(ERROR_INVALID_PARAMETER);
    const FormRecord record{info.Size, info.ImageableArea, current.flags};
    if (!form_record_valid(record))
        return fail(ERROR_INVALID_PARAMETER);
    const auto bytes = encode_form(record);
    e = RegSetValueExW(k.key, pFormName, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    return e == ERROR_SUCCESS ? TRUE : fail(DWORD(e));
}

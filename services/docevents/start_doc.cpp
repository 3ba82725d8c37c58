// STARTDOC: the job data the graphics library cannot find in kernel mode, collected into
// the printer's document-event record: the settings record as the application uses it,
// the document, user, computer and printer names, the printer data, the non-device data
// with the fax addresses, the hidden-mark state and the accounting identity.
#include <cstring>
#include <span>
#include <string_view>

#include "byte_order.h"
#include "ddd/printer_description.h"
#include "doc_event_escape.h"
#include "doc_events.h"
#include "stamps/stamps.h"
#include "hidden_mark/hidden_mark.h"
#include "printer_data/non_device_data.h"
#include "printer_data/printer_data_store.h"
#include "printer_data/user_temp_files.h"
#include "qdlib/capabilities.h"
#include "settings/setting_access.h"

namespace {

DocEventEscapeFunc S_escapeForTest = nullptr;

constexpr WORD kDocumentPropertyFile = 374;
constexpr WORD kHiddenMark = 1339;
constexpr WORD kModelName = 259;
constexpr DWORD kDefaultUserNameBytes = 1024;
constexpr char16_t kUnknownUser[] = u"UnknownUser";

// Copies at most maxChars characters of text (stopping at its NUL) into room characters
// of UTF-16 little-endian at offset, terminated and zero-filled behind.
void l_putText(LPBYTE block, size_t offset, size_t room, LPCWSTR text, size_t maxChars) {
    const std::span<BYTE> field{block + offset, room * 2};
    std::memset(field.data(), 0, field.size());
    if (text == nullptr)
        return;
    const size_t limit = maxChars < room - 1 ? maxChars : room - 1;
    for (size_t i = 0; i < limit && text[i] != 0; ++i)
        kav_put_u16le(field, i * 2, WORD(text[i]));
}

bool l_blank(LPCWSTR name) {
    for (; *name != 0; ++name)
        if (*name != u' ' && *name != u'\u3000')
            return false;
    return true;
}

// The Winlogon default user into buffer: TRUE when it exists, is a string of at most
// 1024 bytes and fits the buffer.
bool l_defaultUserName(LPWSTR buffer, DWORD chars) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    WCHAR value[kDefaultUserNameBytes / 2 + 1] = {};
    DWORD type = 0, size = kDefaultUserNameBytes;
    const LONG e =
        RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (e != ERROR_SUCCESS || type != REG_SZ)
        return false;
    size_t n = size / 2;
    while (n > 0 && value[n - 1] == 0)
        --n;
    if (n + 1 > chars)
        return false;
    std::memcpy(buffer, value, n * 2);
    buffer[n] = 0;
    return true;
}

// The document name of the STARTDOC input: it holds the address of the application's
// document information.
const DOCINFOW* l_docInfo(ULONG cbIn, PVOID pvIn) {
    if (pvIn == nullptr || cbIn < sizeof(DOCINFOW*))
        return nullptr;
    return *static_cast<DOCINFOW* const*>(pvIn);
}

// The document-property file of setting 374, only when it is one the driver made in the
// user's temporary folder; else empty.
bool l_propertyFile(TVKDEVMODE* devmode, WCHAR (&path)[MAX_PATH + 1]) {
    path[0] = 0;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(kDocumentPropertyFile, devmode, nullptr, &type, &size, &slot) != DDM_OK || type != 6 ||
        slot == 0)
        return false;
    const auto* text = reinterpret_cast<LPCWSTR>(slot);
    const size_t limit = size / 2 < MAX_PATH ? size / 2 : MAX_PATH;
    size_t n = 0;
    for (; n < limit && text[n] != 0; ++n)
        path[n] = text[n];
    path[n] = 0;
    return n > 0 && _RegTempFile_IsOwnFile(path);
}

// Step 9: the non-device data from the document-property file, else the printer's,
// else the defaults; the fax addresses come with it, the hidden-mark data when wanted.
void l_loadNonDeviceData(HANDLE hPrinter, DocEventData* data, bool hiddenMark) {
    LPBYTE fax = nullptr, marks = nullptr;
    DWORD marksSize = 0;
    WCHAR path[MAX_PATH + 1];
    LPVOID nonDev = &data->devmode.nonDev;
    LPBYTE* wantMarks = hiddenMark ? &marks : nullptr;
    LPDWORD wantSize = hiddenMark ? &marksSize : nullptr;
    const bool fromFile =
        l_propertyFile(&data->devmode.tvk, path) &&
        nonDev_LoadNonDevDat(hPrinter, nullptr, path, nullptr, &fax, nonDev, wantMarks, wantSize);
    if (!fromFile &&
        !nonDev_LoadNonDevDat(hPrinter, nullptr, nullptr, nullptr, &fax, nonDev, wantMarks, wantSize))
        nonDev_SetDefaultData(hPrinter, nonDev);
    if (fax != nullptr) {
        const SIZE_T size = GlobalSize(fax);
        if (size > 0 && size <= 0xFFFFFFFFu) {
            data->pFaxBlob = fax;
            data->dwFaxBlobSize = DWORD(size);
        } else {
            GlobalFree(fax);
        }
    }
    if (marks != nullptr) {
        data->pKWZData = marks;
        data->dwKWZDataSize = marksSize;
    }
}

// Step 6: the extended hidden-mark data an application gave the graphics library.
void l_fetchExtendedHiddenMark(HDC hdc, DocEventData* data) {
    const WORD askSize = 0, askData = 1;
    DWORD size = 0;
    if (docev_Escape(hdc, DOCESC_GETKWZDATA, sizeof askSize, &askSize, sizeof size, &size) <= 0 || size == 0)
        return;
    auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, size));
    if (block == nullptr)
        return;
    if (docev_Escape(hdc, DOCESC_GETKWZDATA, sizeof askData, &askData, size, block) <= 0) {
        GlobalFree(block);
        return;
    }
    if (data->pExtKWZData != nullptr)
        GlobalFree(data->pExtKWZData);
    data->pExtKWZData = block;
    data->dwExtKWZDataSize = size;
    if (data->pKWZData != nullptr)
        GlobalFree(data->pKWZData);
    data->pKWZData = nullptr;
    data->dwKWZDataSize = 0;
}

// Step 10 with hidden marks wanted: the hidden-mark data from the extended data when the
// non-device data gave none; FALSE when it cannot be copied.
bool l_hiddenMarkFromExtended(DocEventData* data) {
    if (data->pKWZData != nullptr || data->pExtKWZData == nullptr)
        return true;
    auto* copy = static_cast<LPBYTE>(GlobalAlloc(GPTR, data->dwExtKWZDataSize));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, data->pExtKWZData, data->dwExtKWZDataSize);
    data->pKWZData = copy;
    data->dwKWZDataSize = data->dwExtKWZDataSize;
    return true;
}

// The hidden-mark status for the printer of the client data and the record's model.
int l_hiddenMarkStatus(Finfo* handle, DocEventData* data) {
    WCHAR printer[CSDX_PRINTER_CHARS] = {};
    for (size_t i = 0; i + 1 < CSDX_PRINTER_CHARS; ++i)
        printer[i] = WCHAR(kav_u16le(std::span<const BYTE>(data->abCSDX), CSDX_PRINTER_OFFSET + i * 2));
    WCHAR model[TVK_MODELNAME_CHARS + 1] = {};
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(kModelName, &data->devmode.tvk, nullptr, &type, &size, &slot) == DDM_OK && type == 6 &&
        slot != 0) {
        const auto* text = reinterpret_cast<LPCWSTR>(slot);
        for (size_t i = 0; i < TVK_MODELNAME_CHARS && i < size / 2 && text[i] != 0; ++i)
            model[i] = text[i];
    }
    return local_FillKWZSTATUS(handle, printer, model, data);
}

// Steps 5 to 15 with the description file open.
int l_collect(HANDLE hPrinter, HDC hdc, DocEventData* data, Finfo* handle) {
    if (!pd_GetPrinterData(hPrinter, &data->printerData, handle))
        return -1;
    DWORD chars = DOCEV_USER_CHARS;
    if (!GetUserName(data->szUserName, &chars))
        return -1;
    if (!docev_Ask(hdc, DOCESC_GETPESCSTATUS, DOCEV_PESCSTATUS_SIZE, data->abPEscStatus))
        return -1;
    l_fetchExtendedHiddenMark(hdc, data);
    RegFile_DeleteTmpFile();
    DWORD hiddenMarkSetting = 0;
    const bool hiddenMark =
        data->pExtKWZData != nullptr ||
        (ddm_GetNumber(kHiddenMark, &data->devmode.tvk, &data->printerData, &hiddenMarkSetting) &&
         hiddenMarkSetting != 0);
    l_loadNonDeviceData(hPrinter, data, hiddenMark);
    int result = 1;
    if (hiddenMark) {
        if (!l_hiddenMarkFromExtended(data))
            result = -1;
        if (!l_hiddenMarkStatus(handle, data))
            return -1;
    }
    if (!docev_Ask(hdc, DOCESC_GETISFAX, sizeof data->dwFaxFlag, &data->dwFaxFlag))
        return -1;
    if (result == 1 && PrinterStartDocProc(hPrinter, hdc, &data->devmode.tvk, &data->printerData, handle,
                                           data->dwFaxFlag) == -1)
        result = -1;
    if (!docev_Send(hdc, DOCESC_SETDEVMODE, TVKDEVMODE_FULL_SIZE, &data->devmode))
        result = -1;
    HeaderFooterStartDocProc(data->abHeaderFooter, hPrinter, hdc, &data->devmode.tvk, &data->printerData,
                             data->szDocName, handle);
    return result;
}

} // namespace

int docev_Escape(HDC hdc, int escape, DWORD inputSize, LPCVOID input, DWORD outputSize, LPVOID output) {
    if (S_escapeForTest != nullptr)
        return S_escapeForTest(hdc, escape, int(inputSize), static_cast<LPCSTR>(input), int(outputSize),
                               static_cast<LPSTR>(output));
    return ExtEscape(hdc, escape, int(inputSize), static_cast<LPCSTR>(input), int(outputSize),
                     static_cast<LPSTR>(output));
}

void DocEvent_SetEscapeForTest(DocEventEscapeFunc escape) {
    S_escapeForTest = escape;
}

int GetUserName(LPWSTR buffer, LPDWORD size) {
    const DWORD chars = *size;
    int result = 1;
    DWORD n = chars;
    if (!GetUserNameW(buffer, &n) || std::u16string_view(buffer) == u"SYSTEM") {
        buffer[0] = 0;
        // A process without a name of its own takes the machine's default user; with none
        // the owner is unknown, as the spooler side names it too.
        if (!l_defaultUserName(buffer, chars))
            buffer[0] = 0;
    }
    if (l_blank(buffer) && chars > sizeof kUnknownUser / 2 - 1) {
        std::memcpy(buffer, kUnknownUser, sizeof kUnknownUser);
        *size = sizeof kUnknownUser / 2 - 1;
    } else if (l_blank(buffer)) {
        result = 0;
    } else {
        *size = DWORD(std::u16string_view(buffer).size());
    }
    return result;
}

int local_FillCSDX(HANDLE hPrinter, const DOCINFOW* info, LPBYTE clientData) {
    std::memset(clientData, 0, CSDX_SIZE);
    WCHAR computer[CSDX_COMPUTER_CHARS] = {};
    DWORD chars = CSDX_COMPUTER_CHARS;
    if (!GetComputerNameW(computer, &chars))
        return 0;
    l_putText(clientData, CSDX_COMPUTER_OFFSET, CSDX_COMPUTER_CHARS, computer, CSDX_COMPUTER_CHARS - 1);
    if (info != nullptr && info->lpszDocName != nullptr)
        l_putText(clientData, CSDX_DOCUMENT_OFFSET, CSDX_DOCUMENT_CHARS, info->lpszDocName,
                  DOCEV_NAME_CHARS - 1);
    WCHAR user[CSDX_USER_CHARS] = {};
    chars = CSDX_USER_CHARS;
    if (!GetUserName(user, &chars))
        return 0;
    l_putText(clientData, CSDX_USER_OFFSET, CSDX_USER_CHARS, user, CSDX_USER_CHARS - 1);
    DWORD needed = 0;
    GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
    if (needed == 0)
        return 0;
    auto* block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
    if (block == nullptr)
        return 0;
    int result = 0;
    if (GetPrinterW(hPrinter, 2, block, needed, &needed)) {
        l_putText(clientData, CSDX_PRINTER_OFFSET, CSDX_PRINTER_CHARS,
                  reinterpret_cast<PRINTER_INFO_2W*>(block)->pPrinterName, CSDX_PRINTER_CHARS - 1);
        result = 1;
    }
    GlobalFree(block);
    return result;
}

int local_FillKWZSTATUS(Finfo* handle, LPCWSTR printerName, LPCWSTR modelName, DocEventData* data) {
    DWORD capabilities[2] = {};
    if (!qdLib_GetDDDCapabilities(handle->mainContext, capabilities))
        return 1;
    const int available = kwz_ctrl_IsAvailable(capabilities, modelName);
    if (available <= 0)
        return 1;
    KWZHandle* library = nullptr;
    if (kwz_ctrl_GetHandle(printerName, modelName, 0, &library) != KWZ_DONE)
        return 0;
    KWZJobData job{};
    job.pSettings = data->pKWZData;
    job.dwSettingsSize = data->dwKWZDataSize;
    job.pExtended = data->pExtKWZData;
    job.dwExtendedSize = data->dwExtKWZDataSize;
    DWORD copies = 0;
    const bool counted = kwz_ctrl_GetNumOfSerial(library, &job, &copies) == KWZ_DONE;
    if (counted) {
        data->adwKWZStatus[0] = DWORD(available);
        data->adwKWZStatus[1] = copies;
    }
    kwz_ctrl_ReleaseHandle(library);
    return counted ? 1 : 0;
}

int DocEventStartDoc(HANDLE hPrinter, HDC hdc, ULONG cbIn, PVOID pvIn) {
    DocEventData* data = hdc != nullptr ? GetDocEventData(hPrinter) : nullptr;
    if (data == nullptr)
        return -1;
    ResetDocEventData(data);
    data->dwStartDocFlag = 1;
    if (!docev_Send(hdc, DOCESC_STARTDOCFLAG, sizeof data->dwStartDocFlag, &data->dwStartDocFlag))
        return -1;
    if (!docev_Ask(hdc, DOCESC_GETDEVMODE, TVKDEVMODE_FULL_SIZE, &data->devmode))
        return -1;
    data->szDocName[0] = 0;
    const DOCINFOW* info = l_docInfo(cbIn, pvIn);
    if (info != nullptr && info->lpszDocName != nullptr) {
        size_t n = 0;
        for (; n < DOCEV_NAME_CHARS - 1 && info->lpszDocName[n] != 0; ++n)
            data->szDocName[n] = info->lpszDocName[n];
        data->szDocName[n] = 0;
    }
    if (info != nullptr && !local_FillCSDX(hPrinter, info, data->abCSDX))
        return -1;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return -1;
    const int result = l_collect(hPrinter, hdc, data, handle);
    cddd_Close(handle);
    return result;
}

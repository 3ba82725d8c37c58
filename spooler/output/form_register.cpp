// The form-registration file: while a job registers a form, its KELPO goes to the printer
// and into "<form directory>\<form name>.vfd". Directory and name come from the job's
// settings record, which the submitting user fills: both are checked before anything is
// made, and only plain local directories are made.
#include <cstring>

#include "common/resource_service.h"
#include "context/inidriver.h"
#include "output/spool_buffer.h"
#include "output/job_output.h"
#include "qdlib/qdlib.h"
#include "qdlib/wide_length.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"

namespace {

constexpr WORD kSettingFormDirectory = 1829;
constexpr WORD kSettingFormName = 338;
constexpr UINT kStringDirectoryFailed = 2;
constexpr WCHAR kWarningCaption[] = u"警告";
constexpr WCHAR kBuiltinDirectoryText[] =
    u"フォームファイルの保存先を作成できませんでした。\n\n[OK]を押すとフォームを保存せずに印刷を続けます。\n"
    u"[キャンセル]を押すと印刷を中止します。";
constexpr WCHAR kFormExtension[] = u".vfd";
constexpr int kTextChars = 512;

bool l_isSeparator(WCHAR c) {
    return c == u'\\' || c == u'/' || c == 0xA5;
}

// Characters no Windows file name may hold.
bool l_hasReservedCharacter(LPCWSTR text) {
    for (size_t i = 0; text[i] != 0; ++i) {
        const WCHAR c = text[i];
        if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return true;
    }
    return false;
}

// A text setting of the job's settings record, cut to out's capacity; empty when it
// cannot be read.
void l_readText(INIDRIVER* ctx, WORD id, LPWSTR out, size_t capacity) {
    out[0] = 0;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (CoreDDM_GetValue(id, &ctx->devmode.tvk, &ctx->printerData, &type, &size, &slot) != COREDDM_OK ||
        type != DDM_TYPE_STRING || slot == 0)
        return;
    size_t chars = size / sizeof(WCHAR);
    if (chars > capacity - 1)
        chars = capacity - 1;
    std::memcpy(out, reinterpret_cast<const void*>(slot), chars * sizeof(WCHAR));
    out[chars] = 0;
}

// The box when no form file can be written: true when the user goes on without it.
bool l_goOnWithoutForm() {
    WCHAR text[kTextChars];
    if (qdlib_LoadString(driver_get_hInstance(), kStringDirectoryFailed, text, kTextChars) <= 0)
        std::memcpy(text, kBuiltinDirectoryText, sizeof kBuiltinDirectoryText);
    return MessageBoxW(GetActiveWindow(), text, kWarningCaption,
                       MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) == IDOK;
}

bool l_makeDirectory(LPCWSTR path) {
    return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The form file's path: the directory's short form, "\" unless it ends with one, the
// name and ".vfd"; false when it does not fit MAX_PATH characters.
bool l_formFilePath(LPCWSTR directory, LPCWSTR name, WCHAR (&path)[MAX_PATH]) {
    const DWORD chars = GetShortPathNameW(directory, path, MAX_PATH);
    if (chars == 0 || chars >= MAX_PATH)
        return false;
    size_t n = chars;
    const bool slash = n == 0 || path[n - 1] != u'\\';
    const size_t nameChars = qdlib_WideLength(name);
    const size_t extChars = sizeof kFormExtension / sizeof(WCHAR) - 1;
    if (n + (slash ? 1 : 0) + nameChars + extChars >= MAX_PATH)
        return false;
    if (slash)
        path[n++] = u'\\';
    std::memcpy(path + n, name, nameChars * sizeof(WCHAR));
    n += nameChars;
    std::memcpy(path + n, kFormExtension, sizeof kFormExtension);
    return true;
}

} // namespace

// Makes every level of the directory: the prefixes that end before a separator, then
// the whole path unless it ends with one. A drive "X:" and a UNC prefix "\\server\share"
// are never made themselves.
BOOL _CreateFormDirectory(LPCWSTR directory) {
    if (directory == nullptr || directory[0] == 0)
        return FALSE;
    const size_t length = qdlib_WideLength(directory);
    if (length >= MAX_PATH)
        return FALSE;
    size_t skip = 0;
    if (((directory[0] >= u'a' && directory[0] <= u'z') || (directory[0] >= u'A' && directory[0] <= u'Z')) &&
        directory[1] == u':') {
        skip = 2;
    } else if (l_isSeparator(directory[0]) && l_isSeparator(directory[1])) {
        skip = 2;
        for (int part = 0; part < 2; ++part) {
            while (skip < length && !l_isSeparator(directory[skip]))
                ++skip;
            if (part == 0 && skip < length)
                ++skip;
        }
    }
    WCHAR prefix[MAX_PATH];
    for (size_t i = skip; i < length; ++i) {
        if (!l_isSeparator(directory[i]) || i == skip || l_isSeparator(directory[i - 1]))
            continue;
        std::memcpy(prefix, directory, i * sizeof(WCHAR));
        prefix[i] = 0;
        if (!l_makeDirectory(prefix))
            return FALSE;
    }
    if (length > skip && !l_isSeparator(directory[length - 1]) && !l_makeDirectory(directory))
        return FALSE;
    return TRUE;
}

int jobOutput_changeSpool_forFormRegister(INIDRIVER* ctx) {
    JobData* state = ctx != nullptr ? ctx->pJobData.get() : nullptr;
    if (state == nullptr || state->direction != JOBDATA_DIRECTION_PRINTER)
        return -1;
    WCHAR directory[MAX_PATH];
    WCHAR name[MAX_PATH];
    l_readText(ctx, kSettingFormDirectory, directory, MAX_PATH);
    l_readText(ctx, kSettingFormName, name, MAX_PATH);
    const bool safe = directory[0] != 0 && path_isSafeFormDirectory(directory) &&
                      !l_hasReservedCharacter(directory) && path_isSafeFormName(name) &&
                      !l_hasReservedCharacter(name);
    WCHAR path[MAX_PATH];
    if (!safe || !_CreateFormDirectory(directory) || !l_formFilePath(directory, name, path))
        return l_goOnWithoutForm() ? 0 : -1;
    state->messageId = JOBDATA_MESSAGE_FORMFILE;
    return jobData_startOutputPrinterAndFile(state, path);
}

int jobOutput_stopSpool_forFormRegister(INIDRIVER* ctx) {
    JobData* state = ctx != nullptr ? ctx->pJobData.get() : nullptr;
    if (state == nullptr)
        return -1;
    if (state->direction != JOBDATA_DIRECTION_PRINTER_AND_FILE)
        return 0; // no form file is written
    const int result = jobData_finishOutputPrinterAndFile(state);
    state->messageId = 0;
    return result;
}

// The file choice of the push buttons: the common file dialog with its parameters from an
// open-file table, the checks of the chosen path and its parts written into settings, the
// folder names between percent signs and the messages of refused choices.
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "winapi/common_dialogs.h"
#include "winapi/files.h"
#include "winapi/spooler.h"

namespace {

// Runs the common open or save dialog for a push button and stores the chosen path in settings. A
// constant table per button supplies string ids, limits, setting ids and checks.
// uiButtonOpenFileDialog builds the start state from it and hands each choice to
// uiButtonSetDataOpenFile, which tests lengths, then characters, then the table's own check, and
// writes only when all of them pass. A refused choice leads back to the dialog. The replaceable
// checks sit in g_checks and are reached through fixed forwarding functions, so the constant
// tables can name them before one is installed.
constexpr int kShortChars = 127;
constexpr int kCaptionId = 265;
// This id selects the branch of uiButtonErrMsgWindow that formats the table's limits into the
// text; other ids are shown as plain resource strings.
constexpr int kFormLengthMessage = 448;

// Indexed by the UI_FILE_CHECK_ values. A null slot accepts every path.
uiOpenFileCheckFunc g_checks[3] = {nullptr, nullptr, nullptr};

// The slot is read at each call, so a check installed after the table was set up still takes
// effect. The path and the dialog's offsets are passed on unchanged.
BOOL l_favoritesCheck(uiMsgInfo* info, LPCWSTR path, WORD name, WORD extension) {
    return g_checks[UI_FILE_CHECK_FAVORITES] == nullptr ||
           g_checks[UI_FILE_CHECK_FAVORITES](info, path, name, extension);
}
BOOL l_monitorCheck(uiMsgInfo* info, LPCWSTR path, WORD name, WORD extension) {
    return g_checks[UI_FILE_CHECK_MONITOR_PROFILE] == nullptr ||
           g_checks[UI_FILE_CHECK_MONITOR_PROFILE](info, path, name, extension);
}
BOOL l_imageCheck(uiMsgInfo* info, LPCWSTR path, WORD name, WORD extension) {
    return g_checks[UI_FILE_CHECK_IMAGE_PROFILE] == nullptr ||
           g_checks[UI_FILE_CHECK_IMAGE_PROFILE](info, path, name, extension);
}

// UI_NONE and 0 both mean no string and give an empty one. The buffer is zero-filled and one
// character longer than chars, so a failed load also gives an empty string and a longer text is
// cut: with 127, at most 127 characters come back.
std::u16string l_string(HWND dialog, int id, int chars) {
    if (id == UI_NONE || id == 0)
        return {};
    std::vector<WCHAR> text(size_t(chars) + 1, 0);
    LoadStringW(uiGetDlgHInst(dialog), UINT(id), text.data(), chars + 1);
    return text.data();
}

// For a string setting the slot receives the address of the text, not the text itself, so the text
// is copied into a string of its own. Id 0, a failed read, another type and a null address all
// give an empty string, which callers treat as not set.
std::u16string l_stringSetting(const uiMsgInfo* info, WORD id) {
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    if (id == 0 || ddm_GetValue(id, info->devmode, info->printerData, &type, &size, &slot) != DDM_OK ||
        type != DDM_TYPE_STRING || slot == 0)
        return {};
    return reinterpret_cast<LPCWSTR>(slot);
}

std::u16string l_defaultString(const uiMsgInfo* info, WORD id) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (id == 0 || info->ddd == nullptr || cdmGetDefaultData(info->ddd, id, &type, &size, &slot) != 1)
        return {};
    std::u16string text;
    if (type == DDM_TYPE_STRING && slot != 0)
        text = reinterpret_cast<LPCWSTR>(slot);
    // Data handed out by cdmGetDefaultData is released here whatever its type. The text must be
    // copied before this call, because slot may point into what is released.
    cdmDmIdDefaultDataFree(id, &slot, type);
    return text;
}

// The check of a text: blanks only are refused, and so is any character of the block.
bool l_textAccepted(const std::u16string& text, const uiOpenFileStrCheck& check) {
    // Starts as true, so an empty text counts as blanks only and is refused. 0x3000 is the
    // ideographic space, the full-width blank of East Asian text.
    bool blanksOnly = true;
    for (char16_t c : text)
        blanksOnly = blanksOnly && (c == u' ' || c == 0x3000);
    if (blanksOnly)
        return false;
    // One character in common is enough to refuse: if the block were "*?", the text "a?b" would
    // fail at its second character. A null block refuses nothing.
    if (check.refused != nullptr)
        for (char16_t c : text)
            if (std::char_traits<char16_t>::find(
                    check.refused, std::char_traits<char16_t>::length(check.refused), c) != nullptr)
                return false;
    return true;
}

// Id 0 counts as success, so a table leaves out a part of the path by giving 0 as its setting. The
// slot carries the address of the text, and the size is in bytes with the terminator: "abc" is
// written with (3 + 1) * 2 = 8.
BOOL l_writeText(uiMsgInfo* info, WORD id, const std::u16string& text) {
    if (id == 0)
        return TRUE;
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(text.c_str());
    return ddm_SetValue(id, info->devmode, info->printerData, DDM_TYPE_STRING,
                        DWORD((text.size() + 1) * sizeof(WCHAR)), &slot) == DDM_OK;
}

} // namespace

// An index outside the three slots is ignored. Passing null returns a slot to accepting every
// path.
void uiButton_SetFileCheck(int which, uiOpenFileCheckFunc check) {
    if (which >= 0 && which < 3)
        g_checks[which] = check;
}

// Limits the name and the folder separately, then leaves the last word to l_favoritesCheck.
const uiOpenFileTbl BtnOpenFileTblFileRead = {4707,
                                              4708,
                                              1,
                                              128,
                                              128,
                                              128,
                                              UI_NONE,
                                              0,
                                              0,
                                              UI_NONE,
                                              36886,
                                              4709,
                                              UI_OFN_DEFAULT_FLAGS,
                                              4711,
                                              l_favoritesCheck,
                                              0,
                                              0,
                                              0,
                                              UI_OFN_CHECK_DIR_LENGTH | UI_OFN_CHECK_NAME_LENGTH,
                                              {},
                                              {}};
// Has no check function, unlike the table for reading, so a path to save to is accepted once the
// name and folder lengths pass.
const uiOpenFileTbl BtnOpenFileTblFileWrite = {4707,
                                               4708,
                                               1,
                                               128,
                                               128,
                                               128,
                                               UI_NONE,
                                               0,
                                               375,
                                               UI_NONE,
                                               36886,
                                               4710,
                                               UI_OFN_DEFAULT_FLAGS,
                                               4711,
                                               nullptr,
                                               0,
                                               0,
                                               375,
                                               UI_OFN_CHECK_DIR_LENGTH | UI_OFN_CHECK_NAME_LENGTH,
                                               {},
                                               {}};
// The one table here with UI_OFN_CUT_EXTENSION: the name is measured and stored without its
// extension.
const uiOpenFileTbl BtnOpenFileTblFormDir = {449,
                                             450,
                                             1,
                                             8,
                                             127,
                                             0,
                                             kFormLengthMessage,
                                             0,
                                             0,
                                             UI_NONE,
                                             0,
                                             726,
                                             UI_OFN_DEFAULT_FLAGS,
                                             451,
                                             nullptr,
                                             1829,
                                             338,
                                             0,
                                             UI_OFN_CHECK_DIR_LENGTH | UI_OFN_CHECK_NAME_LENGTH |
                                                 UI_OFN_CUT_EXTENSION,
                                             {},
                                             {}};
// Measures the whole path instead of name and folder, so the lengths of the two parts alone do not
// refuse a choice.
const uiOpenFileTbl BtnOpenFileTblProDirMoni = {467,
                                                468,
                                                1,
                                                0,
                                                0,
                                                128,
                                                380,
                                                0,
                                                0,
                                                470,
                                                0,
                                                386,
                                                UI_OFN_DEFAULT_FLAGS,
                                                469,
                                                l_monitorCheck,
                                                0,
                                                0,
                                                1832,
                                                UI_OFN_CHECK_PATH_LENGTH,
                                                {},
                                                {}};
// Matches the monitor table except for the check function and one id; a change to the shared
// values belongs in both.
const uiOpenFileTbl BtnOpenFileTblProDirImag = {467,
                                                468,
                                                1,
                                                0,
                                                0,
                                                128,
                                                380,
                                                0,
                                                0,
                                                470,
                                                0,
                                                386,
                                                UI_OFN_DEFAULT_FLAGS,
                                                469,
                                                l_imageCheck,
                                                0,
                                                0,
                                                1833,
                                                UI_OFN_CHECK_PATH_LENGTH,
                                                {},
                                                {}};

const uiButtonTbl ButtonUedFileRead = {UI_BTN_OPEN_FILE, &BtnOpenFileTblFileRead};
// The kind decides which common dialog runs: UI_BTN_SAVE_FILE leads to GetSaveFileNameW, the kind
// of the other buttons here to GetOpenFileNameW.
const uiButtonTbl ButtonUedFileWrite = {UI_BTN_SAVE_FILE, &BtnOpenFileTblFileWrite};
const uiButtonTbl ButtonProDirectoryMoni = {UI_BTN_OPEN_FILE, &BtnOpenFileTblProDirMoni};
const uiButtonTbl ButtonProDirectoryImag = {UI_BTN_OPEN_FILE, &BtnOpenFileTblProDirImag};
const uiButtonTbl ButtonFormDirectory = {UI_BTN_OPEN_FILE, &BtnOpenFileTblFormDir};

// Builds the text before the first percent sign followed by the folder named between the first
// two. Returns 1 on success; on 0 with valid pointers out is an empty string. out must have room
// for UI_DIR_CHARS characters, because the result is measured against that and the caller passes
// no size.
int uiButtonParseDirString(LPCWSTR text, LPWSTR out) {
    if (text == nullptr || out == nullptr)
        return 0;
    out[0] = 0;
    const std::u16string s = text;
    const size_t open = s.find(u'%');
    if (open == std::u16string::npos)
        return 0;
    const size_t close = s.find(u'%', open + 1);
    // "%%" encloses no name and is refused like a single percent sign. For "%ICM%" open is 0 and
    // close is 4, so the name is the 3 characters from position 1.
    if (close == std::u16string::npos || close == open + 1)
        return 0;
    const std::u16string name = s.substr(open + 1, close - open - 1);
    WCHAR folder[UI_DIR_CHARS] = {};
    if (name == u"SYSTEM") {
        if (GetSystemDirectoryW(folder, UI_DIR_CHARS) == 0)
            return 0;
    } else if (name == u"ICM") {
        if (GetWindowsDirectoryW(folder, UI_DIR_CHARS) == 0)
            return 0;
    } else if (name == u"DRIVER") {
        // The spooler names the folder of this machine's drivers.
        DWORD needed = 0;
        // The spooler takes the size of the buffer in bytes, while the two folder calls above take
        // characters; UI_DIR_CHARS here would offer it only half of the buffer.
        if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder,
                                        &needed))
            return 0;
    } else {
        // The names are compared exactly, so a lower-case spelling ends here as an unknown name.
        return 0;
    }
    const std::u16string result = s.substr(0, open) + folder;
    // A result of exactly UI_DIR_CHARS characters is refused too, since the copy below needs one
    // more place for the terminator.
    if (result.size() >= UI_DIR_CHARS)
        return 0;
    std::char_traits<char16_t>::copy(out, result.c_str(), result.size() + 1);
    return 1;
}

// An id of UI_NONE or 0 shows nothing and returns 0, so a table without a message refuses a choice
// silently.
int uiButtonErrMsgWindow(uiMsgInfo* info, const uiOpenFileTbl* table, HWND dialog, int messageId) {
    if (table == nullptr || messageId == UI_NONE || messageId == 0)
        return 0;
    (void)info;
    if (messageId == kFormLengthMessage) {
        LPWSTR text = nullptr;
        // The limits of the table fill the places in the message. The halving is an integer
        // division: a limit of 127 appears as 63.
        if (!uiMakeMsg(nullptr, &text, 0, UINT(messageId), 1, table->maxDir, table->maxDir, table->maxDir / 2,
                       table->maxName))
            return 0;
        // The finished text is passed directly, with UI_NONE in place of a string id. It belongs
        // to this function and may be freed only after the window has returned.
        uiMsgWindow(dialog, kCaptionId, nullptr, MB_OK | MB_ICONEXCLAMATION, UI_NONE, text);
        qdlib_MemFree(text);
        return 1;
    }
    return uiMsgWindow(dialog, kCaptionId, nullptr, MB_OK | MB_ICONEXCLAMATION, messageId, nullptr) > 0 ? 1
                                                                                                        : 0;
}

// Returns 0 when the choice was stored, 1 when it was refused and -1 on bad arguments or a failed
// write; the caller takes 1 as a reason to ask again and -1 as the end. The settings are written
// after the last check, so a refused choice leaves them untouched.
int uiButtonSetDataOpenFile(HWND dialog, uiMsgInfo* info, const uiOpenFileTbl* table, LPCWSTR path,
                            WORD nameOffset, WORD extensionOffset) {
    if (info == nullptr || table == nullptr || path == nullptr)
        return -1;
    const std::u16string full = path;
    // An offset equal to the length is allowed and gives an empty name; a larger one would make
    // substr throw.
    if (nameOffset > full.size())
        return -1;
    std::u16string name = full.substr(nameOffset);
    // The extension offset points behind the dot. For "C:\forms\a4.frm" the offsets are 9 and 12,
    // full[11] is the dot, and the name is the 12 - 1 - 9 = 2 characters "a4". A file without an
    // extension fails the comparison with nameOffset and keeps its whole name.
    if ((table->checkFlags & UI_OFN_CUT_EXTENSION) && extensionOffset > nameOffset &&
        extensionOffset <= full.size() && full[extensionOffset - 1] == u'.')
        name = full.substr(nameOffset, extensionOffset - 1 - nameOffset);
    std::u16string dir = full.substr(0, nameOffset);
    // "C:\forms\" becomes "C:\forms", but "C:\" keeps its separator, because "C:" alone means the
    // current folder of that drive. A single separator stays as well.
    if (dir.size() > 1 && (dir.back() == u'\\' || dir.back() == u'/') && !(dir.size() == 3 && dir[1] == u':'))
        dir.pop_back();

    // Measured after the cuts above, so an extension that is not stored does not count against
    // maxName.
    const DWORD nameBytes = uiCom_GetStringLength(name.c_str());
    const DWORD dirBytes = uiCom_GetStringLength(dir.c_str());
    const DWORD pathBytes = uiCom_GetStringLength(full.c_str());
    if (((table->checkFlags & UI_OFN_CHECK_NAME_LENGTH) && nameBytes > DWORD(table->maxName)) ||
        ((table->checkFlags & UI_OFN_CHECK_DIR_LENGTH) && dirBytes > DWORD(table->maxDir)) ||
        ((table->checkFlags & UI_OFN_CHECK_PATH_LENGTH) && pathBytes > DWORD(table->maxPath))) {
        uiButtonErrMsgWindow(info, table, dialog, table->lengthMessageId);
        return 1;
    }
    if ((table->checkFlags & UI_OFN_CHECK_NAME_CHARS) && !l_textAccepted(name, table->nameCheck)) {
        uiButtonErrMsgWindow(info, table, dialog, table->nameCheck.messageId);
        return 1;
    }
    if ((table->checkFlags & UI_OFN_CHECK_DIR_CHARS) && !l_textAccepted(dir, table->dirCheck)) {
        uiButtonErrMsgWindow(info, table, dialog, table->dirCheck.messageId);
        return 1;
    }
    // The table's check sees the full path with the dialog's offsets, not the shortened name and
    // folder.
    if (table->check != nullptr && !table->check(info, path, nameOffset, extensionOffset)) {
        uiButtonErrMsgWindow(info, table, dialog, table->refusedMessageId);
        return 1;
    }
    if (!l_writeText(info, table->nameSettingId, name) || !l_writeText(info, table->dirSettingId, dir) ||
        !l_writeText(info, table->pathSettingId, full))
        return -1;
    return 0;
}

// Returns 1 when a choice was stored, 2 when the user cancelled and -1 on an error.
int uiButtonOpenFileDialog(HWND dialog, uiMsgInfo* info, const UiIdTbl*, const uiButtonTbl* button) {
    if (info == nullptr || button == nullptr || button->kindTable == nullptr)
        return -1;
    const auto* table = static_cast<const uiOpenFileTbl*>(button->kindTable);
    // The folder: the one the setting names when it exists, else the table's.
    std::u16string dir = l_stringSetting(info, table->dirSettingId);
    if (dir.empty() || !uiComExistDir(dir.c_str())) {
        // The table's folder is a resource string or, with initialDirId at UI_NONE, the default of
        // a setting. If it holds no folder name that can be expanded, the text is used as it
        // stands.
        const std::u16string source = table->initialDirId != UI_NONE
                                          ? l_string(dialog, table->initialDirId, 260)
                                          : l_defaultString(info, table->initialDirDefaultId);
        WCHAR expanded[UI_DIR_CHARS] = {};
        dir = !source.empty() && uiButtonParseDirString(source.c_str(), expanded) ? std::u16string(expanded)
                                                                                  : source;
    }
    if (dir.size() >= UI_DIR_CHARS)
        dir.resize(UI_DIR_CHARS - 1);
    WCHAR file[UI_DIR_CHARS] = {};
    const std::u16string initial = l_stringSetting(info, table->initialNameId);
    // The buffer is zeroed and its last place is never copied to, so even a cut name stays
    // terminated.
    std::char_traits<char16_t>::copy(file, initial.c_str(),
                                     std::min<size_t>(initial.size(), UI_DIR_CHARS - 1));
    const std::u16string title = l_string(dialog, table->titleId, kShortChars);
    const std::u16string extension = l_string(dialog, table->defaultExtensionId, kShortChars);
    // The dialog expects pairs of name and pattern, each closed by a zero, and one more zero after
    // the last pair, as in "Forms", 0, "*.frm", 0, 0. The zeros are pushed one by one because
    // appending a literal would stop at the first.
    std::u16string filter = l_string(dialog, table->filterNameId, kShortChars);
    filter.push_back(0);
    filter += l_string(dialog, table->filterPatternId, kShortChars);
    filter.push_back(0);
    filter.push_back(0);

    // The structure is filled anew in each round because the dialog writes results into it. file
    // stays outside the loop, so a refused path is offered again for correction.
    for (;;) {
        OPENFILENAMEW ofn{};
        ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
        ofn.hwndOwner = dialog;
        ofn.hInstance = uiGetDlgHInst(dialog);
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = table->filterIndex;
        ofn.lpstrFile = file;
        ofn.nMaxFile = UI_DIR_CHARS;
        ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
        ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
        // All bits set stands for the default flags; any other value, 0 included, is used as
        // given.
        ofn.Flags = table->flags == 0xFFFFFFFFu ? UI_OFN_DEFAULT_FLAGS : table->flags;
        ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
        const BOOL chosen =
            button->kind == UI_BTN_SAVE_FILE ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        // Cancelling and failing both return FALSE. Only the extended error tells them apart: 0
        // means the user closed the dialog.
        if (!chosen)
            return CommDlgExtendedError() == 0 ? 2 : -1;
        const int r = uiButtonSetDataOpenFile(dialog, info, table, file, ofn.nFileOffset, ofn.nFileExtension);
        if (r == 0)
            return 1;
        if (r == -1)
            return -1;
    }
}

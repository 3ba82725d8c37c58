// The accounting identity of a job at the start of its document: asked through the
// accounting popup, or through the outside accounting component when the settings name
// it and it can be created.
#include <cstring>
#include <string>
#include <vector>

#include "accounting_component.h"
#include "common/password_scramble.h"
#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "doc_events.h"
#include "helpers/ui_common.h"
#include "printer_data/current_user.h"
#include "qdlib/capabilities.h"
#include "settings/setting_access.h"

namespace {

// Control starts in PrinterStartDocProc, which reads the accounting settings and takes one of
// three routes: the component, the popup dialog, or straight on with nothing asked. The component
// route builds its field texts and permitted character ranges from string resources, prompts, then
// parses the returned buffer into three settings. Both asking routes write their outcome to the
// caller's devmode, the popup through a scratch copy and the component directly. The int results
// share one meaning, where 1 lets the caller go on and 0 or -1 reports that no complete identity
// was obtained.
constexpr WORD kAccountingMode = 5163;
constexpr WORD kPopupAdministrator = 5164;
constexpr WORD kPopupUser = 5165;
constexpr WORD kUserIdType = 5183;
constexpr WORD kUseComponent = 5186;
constexpr WORD kFaxUserIdKind = 381;
constexpr WORD kUserId = 5174;
constexpr WORD kAccountId = 5176;
constexpr WORD kPassword = 5175;
constexpr DWORD kScrambledPasswords = 0x40000000;
constexpr DWORD kAnswerBytes = KAV_ACCOUNTING_ANSWER_BYTES;
constexpr int kStringChars = 512;

bool l_setNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD value) {
    return ddm_SetNumber(id, devmode, printerData, value) != 0;
}

// A resource string in the active code page (at most 512 characters); FALSE when missing.
bool local_LoadMultiByteString(UINT id, std::string& out) {
    WCHAR text[kStringChars + 1] = {};
    const int n = LoadStringW(resource_get_hInstance(), id, text, kStringChars + 1);
    // The buffer has room for 512 characters and a terminator, so a longer resource is cut there.
    // An empty resource gives 0 and counts as missing, which means a successful load never yields
    // an empty string.
    if (n <= 0)
        return false;
    char bytes[kStringChars * 2 + 1] = {};
    const int m = WideCharToMultiByte(CP_ACP, 0, text, n, bytes, sizeof bytes - 1, nullptr, nullptr);
    if (m <= 0)
        return false;
    out.assign(bytes, size_t(m));
    return true;
}

// The list's strings joined by ",".
bool local_GetCodeRange(std::initializer_list<UINT> ids, std::string& out) {
    out.clear();
    for (UINT id : ids) {
        std::string part;
        if (!local_LoadMultiByteString(id, part))
            return false;
        if (!out.empty())
            out += ',';
        out += part;
    }
    return true;
}

// Pairs "a,b,c,d" become "a-b,c-d"; a pair whose start is above its end goes, a pair
// with equal ends keeps one value.
std::string l_pairRanges(const std::string& joined) {
    std::vector<std::string> values;
    size_t from = 0;
    for (;;) {
        const size_t comma = joined.find(',', from);
        values.push_back(joined.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    std::string out;
    for (size_t i = 0; i < values.size(); i += 2) {
        std::string item = values[i];
        if (i + 1 < values.size()) {
            const unsigned long start = std::strtoul(values[i].c_str(), nullptr, 16);
            const unsigned long end = std::strtoul(values[i + 1].c_str(), nullptr, 16);
            if (start > end)
                continue;
            if (start != end)
                item += "-" + values[i + 1];
        }
        if (!out.empty())
            out += ',';
        out += item;
    }
    return out;
}

// In the double-byte list the first comma and then every second one go with the two
// characters behind them (the lead bytes of the trail ranges).
std::string l_dropLeadBytes(const std::string& joined) {
    std::string out;
    bool drop = true;
    for (size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] != ',') {
            out += joined[i];
            continue;
        }
        if (drop)
            i += 2;
        else
            out += ',';
        // Only commas flip the switch, so dropping and keeping alternate whatever the length of
        // the values between them.
        drop = !drop;
    }
    return out;
}

bool local_Make1b2bCodeRange(std::initializer_list<UINT> singleByte, std::initializer_list<UINT> doubleByte,
                             std::string& out) {
    std::string prefix, one, two;
    if (!local_LoadMultiByteString(9266, prefix) || !local_GetCodeRange(singleByte, one) ||
        !local_GetCodeRange(doubleByte, two))
        return false;
    one = l_pairRanges(one);
    two = l_pairRanges(l_dropLeadBytes(two));
    // The prefix is joined on without a separator, and the comma appears only when both lists have
    // content, so no empty range arises at the seam.
    out = prefix + one + (!one.empty() && !two.empty() ? "," : "") + two;
    return true;
}

// Three NUL-terminated strings and a final NUL.
std::string local_StrCatMultiSZ(const std::string& a, const std::string& b, const std::string& c) {
    std::string out = a;
    out += '\0';
    out += b;
    out += '\0';
    out += c;
    out += '\0';
    out += '\0';
    return out;
}

bool local_SaveAltRWCInputString(WORD id, const std::string& value, bool scramble, TVKDEVMODE* devmode,
                                 PrinterData* printerData) {
    std::u16string wide(value.size() + 1, u'\0');
    // MultiByteToWideChar reports 0 for zero-length input as it does for failure, so an empty
    // value bypasses it and remains a legal answer.
    const int n = value.empty() ? 0
                                : MultiByteToWideChar(CP_ACP, 0, value.data(), int(value.size()), wide.data(),
                                                      int(wide.size()));
    if (!value.empty() && n <= 0)
        return false;
    wide.resize(size_t(n));
    LPWSTR scrambled = nullptr;
    if (scramble) {
        if (!qdlib_EncodeOrDecodeData(1, wide.c_str(), &scrambled))
            return false;
        wide = scrambled;
        // The encoder hands over a buffer that is released here, after its text has been copied
        // into wide.
        GlobalFree(scrambled);
    }
    // The slot points into wide, which therefore has to live until the call returns. The byte
    // count includes the terminator: "abc" is passed as 8 bytes.
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(wide.c_str());
    return ddm_SetValue(id, devmode, printerData, 6, DWORD((wide.size() + 1) * 2), &slot) == DDM_OK;
}

} // namespace

// Expects "name=value" items in the order user ID, account ID, password; the names themselves are
// not checked. With "x=ab", NUL, "y=", NUL, the first item has length 4, the next starts at offset
// 5, and its empty value is accepted. An empty item or one without "=" ends the loop. The result
// is 1 only when all three were stored, yet answers stored before a stop remain in the devmode.
int local_SaveAltRWCAnswers(const char* output, size_t size, TVKDEVMODE* devmode, PrinterData* printerData,
                            Finfo* handle) {
    const bool scramble = qdLib_CheckCapability_Indirect(handle->mainContext, kScrambledPasswords) != 0;
    const WORD ids[] = {kUserId, kAccountId, kPassword};
    size_t at = 0;
    int stored = 0;
    for (WORD id : ids) {
        // Each answer ends at its NUL or at the end of the buffer, never beyond.
        const char* item = output + at;
        const size_t length = at < size ? strnlen(item, size - at) : 0;
        const std::string text(item, length);
        const size_t equals = text.find('=');
        if (length == 0 || equals == std::string::npos)
            break;
        // Splitting at the first "=" lets a value contain further ones. Only the password is ever
        // scrambled, and only when the device reports the capability.
        if (!local_SaveAltRWCInputString(id, text.substr(equals + 1), id == kPassword && scramble, devmode,
                                         printerData))
            break;
        ++stored;
        at += length + 1;
    }
    return stored == 3 ? 1 : 0;
}

// Returns -1 when the component cannot be created, a resource is missing or a component call
// fails; otherwise it passes on the 1 or 0 of local_SaveAltRWCAnswers.
int local_CallAltRWC(HWND owner, TVKDEVMODE* devmode, PrinterData* printerData, Finfo* handle) {
    const HRESULT initialised = CoInitialize(nullptr);
    IKavAccounting* component = nullptr;
    int result = -1;
    if (SUCCEEDED(CoCreateInstance(CLSID_KavAccounting, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                   IID_IKavAccounting, reinterpret_cast<LPVOID*>(&component))) &&
        component != nullptr) {
        std::string names[3], texts[6], userIds, accountIds;
        bool loaded = true;
        for (int i = 0; i < 3; ++i)
            loaded = loaded && local_LoadMultiByteString(UINT(9263 + i), names[i]);
        // Entry i and entry i + 3 belong to the same field, as the three lists built below show.
        // ID 9266, skipped between the two loops, is the range prefix.
        for (int i = 0; i < 6; ++i)
            loaded = loaded && local_LoadMultiByteString(UINT(9267 + i), texts[i]);
        loaded = loaded && local_Make1b2bCodeRange({9235, 9220, 9221}, {9222}, userIds) &&
                 local_Make1b2bCodeRange({9235, 9220}, {9233}, accountIds);
        if (loaded) {
            const std::string a = local_StrCatMultiSZ(userIds, texts[0], texts[3]);
            const std::string b = local_StrCatMultiSZ(accountIds, texts[1], texts[4]);
            const std::string c = local_StrCatMultiSZ(accountIds, texts[2], texts[5]);
            const std::string all = local_StrCatMultiSZ(names[0], names[1], names[2]);
            std::vector<char> output(kAnswerBytes, '\0');
            // The chain stops at the first negative result, so the prompt appears only after all
            // three fields have been described.
            if (component->DescribeField(names[0].c_str(), a.data()) >= 0 &&
                component->DescribeField(names[1].c_str(), b.data()) >= 0 &&
                component->DescribeField(names[2].c_str(), c.data()) >= 0 &&
                component->Prompt(owner, all.data(), output.data(), kAnswerBytes) >= 0)
                result = local_SaveAltRWCAnswers(output.data(), output.size(), devmode, printerData, handle);
            // The answers hold the password: nothing of them stays behind.
            std::memset(output.data(), 0, output.size());
        }
        // The interface has to be released before COM is shut down for this thread.
        component->Release();
    }
    // CoUninitialize must balance each successful CoInitialize, including S_FALSE when COM was
    // already running here. A failed call, as with a different threading model, must not be
    // balanced.
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return result;
}

int PrinterStartDocProc(HANDLE hPrinter, HDC /*hdc*/, TVKDEVMODE* devmode, PrinterData* printerData,
                        Finfo* handle, DWORD faxFlag) {
    HWND owner = GetActiveWindow();
    HINSTANCE resources = uiGetDlgHInst(owner);
    if (resources == nullptr)
        return -1;
    DWORD mode = 0;
    ddm_GetNumber(kAccountingMode, devmode, printerData, &mode);
    // The mode selects which of the two popup settings is read here, and the same one is written
    // after a successful component prompt.
    const WORD popupId = mode != 0 ? kPopupUser : kPopupAdministrator;
    const BOOL administrator = mode != 0 ? FALSE : TRUE;
    DWORD popup = 0;
    ddm_GetNumber(popupId, devmode, printerData, &popup);
    DWORD useComponent = 0;
    // This is decided before the popup setting is tested, so an available component prompts even
    // when the popup is off. Once it is chosen, its failure is returned and the popup is not tried
    // instead.
    if (ddm_GetNumber(kUseComponent, devmode, printerData, &useComponent) && useComponent != 0) {
        BOOL available = FALSE;
        if (!uiCom_IsEnableAltRWC(handle, &available))
            return -1;
        if (available) {
            const int called = local_CallAltRWC(owner, devmode, printerData, handle);
            if (called != 1)
                return called;
            return l_setNumber(popupId, devmode, printerData, 1) &&
                           l_setNumber(kUserIdType, devmode, printerData, 0)
                       ? 1
                       : -1;
        }
    }
    // Only the low byte counts. Any value other than 1 there means nothing has to be asked, and
    // the document goes on.
    if ((popup & 0xFF) != 1)
        return 1;
    auto* copy = static_cast<TVKDEVMODE*>(GlobalAlloc(GPTR, TVKDEVMODE_FULL_SIZE));
    if (copy == nullptr)
        return -1;
    // The dialog receives this copy, so a cancel leaves the caller's devmode as it was. The caller
    // must supply at least TVKDEVMODE_FULL_SIZE bytes.
    std::memcpy(copy, devmode, TVKDEVMODE_FULL_SIZE);
    DWORD faxKind = 0;
    ddm_GetNumber(kFaxUserIdKind, devmode, printerData, &faxKind);
    uiRWCPopupData popupData{hPrinter,      copy, printerData, handle, faxFlag != 0 && faxKind != 1,
                             administrator, FALSE};
    const INT_PTR answer = DialogBoxParamW(resources, MAKEINTRESOURCEW(DOCEV_RWCPOPUP_DIALOG), owner,
                                           uiCom_GetRWCPopupProc(), reinterpret_cast<LPARAM>(&popupData));
    int result = -1;
    // 0 is Cancel, -1 a dialog that could not be shown: neither is a confirmation.
    if (answer != 0 && answer != -1) {
        std::memcpy(devmode, copy, TVKDEVMODE_FULL_SIZE);
        UserSettingInfo info{};
        // Saving the user's settings is an extra step: if they cannot be fetched, the confirmed
        // job still returns 1.
        if (GetCurrentUserSettingInfo(hPrinter, handle, printerData, &info))
            SaveCurrentUserSettingInfo(hPrinter, handle, &info, 0);
        result = 1;
    }
    GlobalFree(copy);
    return result;
}

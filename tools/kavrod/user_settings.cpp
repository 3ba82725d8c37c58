// kavrod print --set of printer-data settings. The settings of the user's own documents
// (the document part of the user's setting information: secure-print user ID, short and
// long password, e-mail notice and its address) are kept in the user's registry key as
// the document sheet's OK keeps them, so that the job's printer data carry them; they
// stay for the user's later jobs, as after the sheet. The short password is kept as typed
// and the long one scrambled and in base64, as the Secure Print dialog keeps them. Any
// other printer-data setting is printer-wide: a job never takes it from the application,
// so a --set of it is refused rather than dropped.
#include "user_settings.h"

#include <algorithm>

#include "common/password_scramble.h"
#include "printer_data/current_user.h"
#include "printer_data/printer_data_store.h"
#include "qdlib/qdlib_memory.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"

namespace kavrod {

namespace {

// The settings of the document part of the user's setting information.
constexpr WORD kUserDocumentSettings[] = {DDMID_JOBUSERID, DDMID_JOBPASSWORD, DDMID_MAILNOTICE,
                                          DDMID_MAILADDRESS, DDMID_JOBPASSWORDLONG};

// The passwords and what the Secure Print dialog takes for each: digits only, at most so many.
struct PasswordRule {
    WORD id;
    size_t digits;
    const char* what;
};
constexpr PasswordRule kPasswords[] = {
    {DDMID_JOBPASSWORD, 4, "the secure-print password"},
    {DDMID_JOBPASSWORDLONG, 12, "the long secure-print password"},
};

bool l_userDocument(WORD id) {
    return std::find(std::begin(kUserDocumentSettings), std::end(kUserDocumentSettings), id) !=
           std::end(kUserDocumentSettings);
}

const PasswordRule* l_password(WORD id) {
    for (const PasswordRule& rule : kPasswords)
        if (rule.id == id)
            return &rule;
    return nullptr;
}

// "--set password" of "--set password=4711": the option without its value.
std::string l_option(const SettingChange& change) {
    return "--set " + change.given.substr(0, change.given.find('='));
}

std::string l_settingWords(WORD id, std::u16string_view printer) {
    const std::string name = setting_name(id);
    return "setting " + std::to_string(id) + (name.empty() ? "" : " (" + name + ")") + " of printer " +
           in_quotes(printer);
}

// The long password as the setting holds it: scrambled and in base64; an empty one empty.
bool l_scrambled(const char16_t* text, std::u16string& out) {
    out.clear();
    if (text == nullptr || *text == 0)
        return true;
    LPWSTR coded = nullptr;
    if (!qdlib_EncodeOrDecodeData(1, text, &coded) || coded == nullptr)
        return false;
    out = coded;
    qdlib_MemFree(coded);
    return true;
}

// Copies one setting from the edited printer data into the stored one; the long password
// is scrambled on the way.
bool l_copySetting(WORD id, PrinterData* edited, PrinterData* stored) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, nullptr, edited, &type, &size, &slot) != DDM_OK)
        return false;
    if (type != DDM_TYPE_STRING)
        return ddm_SetValue(id, nullptr, stored, type, size, &slot) == DDM_OK;
    const auto* field = reinterpret_cast<const char16_t*>(slot);
    std::u16string text = field == nullptr ? std::u16string()
                                           : std::u16string(field, std::find(field, field + size / 2, u'\0'));
    if (id == DDMID_JOBPASSWORDLONG) {
        std::u16string coded;
        if (!l_scrambled(text.c_str(), coded))
            return false;
        text.swap(coded);
    }
    DDMSLOT value = reinterpret_cast<DDMSLOT>(text.c_str());
    return ddm_SetValue(id, nullptr, stored, DDM_TYPE_STRING, DWORD((text.size() + 1) * 2), &value) == DDM_OK;
}

} // namespace

bool user_settings_allowed(const std::vector<SettingChange>& changes, std::u16string_view printer,
                           std::string& error) {
    for (const SettingChange& change : changes) {
        const DDMFieldRange* range = ddm_FindFieldRange(change.id);
        if (range == nullptr || range->area != DDM_AREA_PRINTERDATA)
            continue;
        if (!l_userDocument(change.id)) {
            error = l_option(change) + ": " + l_settingWords(change.id, printer) +
                    " is a printer-wide setting of its printer data, which a job takes from the printer and "
                    "never from its own settings: kavrod print cannot give it (the printer's property sheet, "
                    "kavrod sheet --printer-sheet, changes it)";
            return false;
        }
        const PasswordRule* rule = l_password(change.id);
        if (rule == nullptr)
            continue;
        const std::string& text = change.value;
        if (text.size() > rule->digits ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            error = l_option(change) + ": " + rule->what + ", " + l_settingWords(change.id, printer) +
                    ", takes at most " + std::to_string(rule->digits) +
                    " digits 0-9, as the Secure Print dialog does; the value given is not such a password";
            return false;
        }
    }
    return true;
}

bool keep_user_settings(HANDLE hPrinter, Finfo* handle, PrinterData* edited,
                        const std::vector<SettingChange>& changes, std::u16string_view printer,
                        std::string& error) {
    if (std::none_of(changes.begin(), changes.end(),
                     [](const SettingChange& c) { return l_userDocument(c.id); }))
        return true;
    // The settings the user keeps now, with the given ones changed.
    PrinterData stored;
    if (!pd_GetPrinterData(hPrinter, &stored, handle)) {
        error = "the printer data of printer " + in_quotes(printer) +
                " can neither be read nor be built from its device description, so the user's settings of "
                "--set cannot be kept for the job";
        return false;
    }
    bool ok = true;
    for (const SettingChange& change : changes)
        if (ok && l_userDocument(change.id) && !l_copySetting(change.id, edited, &stored)) {
            error = l_option(change) + ": " + l_settingWords(change.id, printer) +
                    " cannot be written into the user's settings";
            ok = false;
        }
    UserSettingInfo info{};
    if (ok && !(GetCurrentUserSettingInfo(hPrinter, handle, &stored, &info) &&
                SaveCurrentUserSettingInfo(hPrinter, handle, &info, CU_PART_DOCUMENT))) {
        error = "the user's settings of printer " + in_quotes(printer) +
                " (its secure-print user ID and password, its e-mail notice) cannot be kept in the user's "
                "registry key, where the job takes them from: " +
                error_words(GetLastError());
        ok = false;
    }
    return ok;
}

} // namespace kavrod

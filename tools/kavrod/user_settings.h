// The settings of the printer data that kavrod print --set may give a job: only those of
// the user's own documents (the secure-print user ID and passwords, the e-mail notice of a
// printed job). A job takes every printer-data setting from the printer and the user's
// part of it, never from its settings record, so these are kept for the user before the
// job starts, as the document sheet's OK keeps them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kavrod.h"

namespace kavrod {

// Before the changes are written: a change of a printer-wide setting of the printer data is
// refused, and a password must be one the Secure Print dialog takes (digits, 4 in the short
// form, 12 in the long one); the words never repeat a password. False with a message.
bool user_settings_allowed(const std::vector<SettingChange>& changes, std::u16string_view printer,
                           std::string& error);

// After the changes are written into `edited` and checked: the user's document settings
// that they give are kept for the user (the long password scrambled, as the dialog keeps
// it), so that the job and the user's later jobs take them. False with a message.
bool keep_user_settings(HANDLE hPrinter, Finfo* handle, PrinterData* edited,
                        const std::vector<SettingChange>& changes, std::u16string_view printer,
                        std::string& error);

} // namespace kavrod

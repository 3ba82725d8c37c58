// Settings reads of the fax module, on the job's settings record and printer data, and
// the module's text helpers, which need no job.
#pragma once

#include <string>

#include "winapi/windows.h"

struct INIDRIVER;

// A number setting; 0 when it cannot be read.
DWORD faxset_Number(INIDRIVER* ctx, WORD id);
// A string setting, bounded by its field; empty when it cannot be read.
std::u16string faxset_Text(INIDRIVER* ctx, WORD id);
// Copies text into a fixed field of units characters and its zero (cut when longer).
void faxset_CopyText(const std::u16string& text, LPWSTR field, size_t units);
// A zero-terminated UTF-16 text of at most units characters at bytes (any alignment).
std::u16string faxset_TextAt(const BYTE* bytes, size_t units);
// The text in the ANSI code page; false when it cannot be converted.
bool faxset_ToAnsi(const std::u16string& text, std::string& ansi);

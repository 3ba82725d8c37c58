// Shared pieces of the job-control generator: the bounded output buffer, the state of
// one head, and the settings and description reads its parts use.
#pragma once

#include <string>

#include "job_control_head/vjcl_generator.h"

// Item-26 capability bits that the head reads.
#define VJCL_CAP_SECURITY_NAME_24 0x2u
#define VJCL_CAP_NLPP 0x4u
#define VJCL_CAP_HOAD 0x8u
#define VJCL_CAP_TRAY_BY_SOURCE 0x10u
#define VJCL_CAP_COPIES_A 0x10000u
#define VJCL_CAP_COPIES_B 0x20000u
#define VJCL_CAP_JOB_ATTRIBUTE 0x40000u
#define VJCL_CAP_CNAM 0x200000u
#define VJCL_CAP_OWNER_POPUP 0x2000000u
#define VJCL_CAP_BKTP 0x4000000u
#define VJCL_CAP_FAX_ENCODED 0x40000000u // "@FAEN=" with encoded passwords, else "@FANU="

// Bytes written into the caller's buffer; every write is checked against its size.
struct VjclOut {
    LPBYTE buffer;
    DWORD size;
    DWORD length;
};

// One head in the making.
struct VjclHead {
    DFileContext* model;
    DFileContext* base;
    VJCLHeadParam* param;
    DWORD item26;
    BOOL jobAttribute;
    BOOL fax;
    VjclOut out;
    struct DocumentHouse* library; // loaded on first use, freed at the end of the head
};

// Appends bytes; VJCL_ERR_COPY when they do not fit.
int vjcl_put(VjclOut& out, const void* bytes, size_t count);
int vjcl_putText(VjclOut& out, const std::string& text);
// Appends a wide text in the ANSI code page; VJCL_ERR_CONVERT when it cannot be converted.
int vjcl_putWide(VjclOut& out, const std::u16string& text);
// The wide text in the ANSI code page; false when it cannot be converted.
bool vjcl_toAnsi(const std::u16string& text, std::string& ansi);

// The universal exit, the end-of-job text and the delimiter.
inline constexpr char kVjclUniversalExit[] = "\x1b%-12345X";
extern const char kVjclDelimiter;
const char* vjcl_endOfJob(BOOL jobAttribute);
DWORD vjcl_item26(DFileContext* model);
BOOL vjcl_capability(DFileContext* model, DWORD bit);

// A setting as the settings access reads it: its type, size and value (a string as its
// UTF-16 text). 0, VJCL_ERR_UNKNOWN_ID or VJCL_ERR_SETTING_READ.
struct VjclValue {
    WORD type = 0;
    DWORD size = 0;
    DWORD number = 0;
    std::u16string text;
};
int vjcl_readSetting(const VJCLHeadParam* param, WORD id, VjclValue& value);
// A number setting, 0 when it cannot be read.
DWORD vjcl_number(const VJCLHeadParam* param, WORD id);
// A string setting, empty when it cannot be read.
std::u16string vjcl_string(const VJCLHeadParam* param, WORD id);
// A text from the settings cut at its first character that would end or break a command
// line or its quoting: a control character or a double quote.
std::u16string vjcl_cutUnsafe(const std::u16string& text);

// Conditions of a record: 1 pass, 0 skip, or a negative error.
int vjclUtil_CheckConditionsOf(const VJCLHeadParam* param, LPVOID record);
// TRUE when the record is a hard-coded one (its command begins with "%").
BOOL vjclUtil_IsHardCodeCommand(LPVOID record);
// The record's key for the cut test (empty: never cut, never remembered).
std::u16string vjclUtil_CutKey(LPVOID record, BOOL jobAttribute);

// Writes the record's command text (no delimiter); the bytes written or an error.
int local_WriteCommand(VjclHead& head, LPVOID record);
// Writes the hard-coded commands (each with its delimiter) and the fax codes.
int local_WriteHardCodeCommands(VjclHead& head);
void vjcl_freeDocumentHouse(VjclHead& head);

// The job-owner character test: single bytes 0x20-0x7E or 0xA1-0xDF, double bytes
// 0x8140-0xFCFC, at most 255 bytes.
bool vjcl_isJobOwnerText(const std::string& ansi);
// The user name of setting 8193: the logged-on user unless it is "SYSTEM" or "System",
// else the Winlogon default user, else "UnknownUser"; at most 64 characters.
std::u16string vjcl_userName();
// The user name of the head's parameters: the logged-on user unless it is "SYSTEM", else
// the Winlogon default user, else empty; at most 64 characters.
std::u16string vjcl_jobUserName();

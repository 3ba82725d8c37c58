// Settings that belong to one user of one printer, kept in the current user's registry
// hive under a key named after the printer's identifier.
//
// Every printer carries a 16-byte identifier "PRNID" in its printer data, made once
// from the time and the printer's name (MD5). The per-user key is the description's
// registry root of kind 1 followed directly by the identifier as 32 upper-case
// hexadecimal digits, optionally followed by "\" and a subkey. Below it live the
// user's part of the printer-wide settings ("UserSettingInfo"), the favorites, the
// stamps ("Stamps") and the per-paper margins ("Paper Margin").
//
// The registry is outside input: every stored value is read within its own size.
#pragma once

#include "printer_data.h"
#include "ddd/printer_description.h"
#include "settings_record.h"
#include "winapi/windows.h"

#define PRNID_SIZE 16u

// ---- Printer identifier -------------------------------------------------------------

// TRUE when printer data "PRNID" reads as exactly 16 bytes.
BOOL getPRNID(HANDLE hPrinter, LPBYTE prnid);
// TRUE without writing when "PRNID" already exists; otherwise writes it (REG_BINARY,
// 16 bytes) and answers whether the write succeeded.
BOOL setPRNID(HANDLE hPrinter, const BYTE* prnid);
// A new identifier: the MD5 digest of the 4-byte little-endian time() followed by the
// UTF-16 bytes of the printer's name (PRINTER_INFO_1) without its NUL. FALSE when the
// name cannot be read.
BOOL CrUsrReg_QdzCreatePRNID(HANDLE hPrinter, LPBYTE prnid);

// ---- Key and value access -----------------------------------------------------------

// root + 32 hex digits [+ "\" + subkey] as a new string (qdlib_MemFree) in *path.
BOOL local_CreatePRNIDKey(LPCWSTR root, const BYTE* prnid, LPCWSTR subkey, LPWSTR* path);
// Opens the per-user key [+ subkey] in HKEY_CURRENT_USER, creating it when it does not
// open. Makes sure of the identifier first (reads it, else creates and stores one);
// FALSE when that fails, the root string is missing or the key can be neither opened
// nor created.
BOOL OpenCurrentUser(HANDLE hPrinter, Finfo* handle, LPCWSTR subkey, PHKEY key);
// RegDeleteKeyW of the per-user key [+ subkey].
BOOL DeleteCurrentUser(HANDLE hPrinter, Finfo* handle, LPCWSTR subkey);
// Opens or creates the key and writes the value.
BOOL SaveCurrentUserData(HANDLE hPrinter, Finfo* handle, LPCVOID data, DWORD size, DWORD type, LPCWSTR subkey,
                         LPCWSTR valueName);
// Reads the whole value into new global memory (*data, GlobalFree; *size its bytes).
// 0 read; 1 no identifier yet, the key does not open or the value cannot be read (or
// is not of the type); -1 missing arguments, no root string or no memory. Never
// creates an identifier.
int local_LoadCurrentUserData(HANDLE hPrinter, Finfo* handle, LPBYTE* data, LPDWORD size, DWORD type,
                              LPCWSTR subkey, LPCWSTR valueName);
// The same into the caller's buffer of `capacity` bytes (at most 65535); a stored value
// larger than the capacity is refused with 1 and the buffer left unchanged.
int LoadCurrentUserData(HANDLE hPrinter, Finfo* handle, LPVOID buffer, DWORD capacity, DWORD type,
                        LPCWSTR subkey, LPCWSTR valueName);

// Stamp key kinds of GetCurrentUserStampKey.
#define CU_STAMP_KEY 0        // "Stamps"
#define CU_STAMP_OTHERS_KEY 1 // "Stamps\Others"

// The path (relative to HKEY_CURRENT_USER) of the user's stamp key of the kind as a new
// string (qdlib_MemFree). Makes sure of the identifier. FALSE for other kinds.
BOOL GetCurrentUserStampKey(HANDLE hPrinter, Finfo* handle, LPWSTR* path, WORD kind);
// The same for the subkey "Paper Margin".
BOOL GetCurrentUserPpMgnKey(HANDLE hPrinter, Finfo* handle, LPWSTR* path);
// Copies every value of the source key and, recursively, every subkey into the
// destination. 1 done, 0 failure.
int RegCopyAll(HKEY destination, HKEY source);

// ---- User setting info --------------------------------------------------------------

#define USER_SETTING_INFO_VERSION 3u
#define USER_SETTING_INFO_SIZE 980u
#define USER_SETTING_INFO_DOC_LENGTH 354u
#define USER_SETTING_INFO_PRN_LENGTH 548u

// Parts of SetCurrentUserSettingInfo and SaveCurrentUserSettingInfo.
#define CU_PART_ALL 0
#define CU_PART_PRINTER 1
#define CU_PART_DOCUMENT 2

#pragma pack(push, 1)
// The user's part of the printer-wide settings (version 3). The two parts hold
// printer-data settings at fixed offsets of the whole record.
struct UserSettingInfo {
    WORD wVersion;         // 0: 3
    WORD wDriverVersion;   // 2: setting 8203
    WORD wStructVersion;   // 4: setting 8204
    WORD wModelId;         // 6: setting 5137
    WCHAR szModelName[32]; // 8
    WORD wDocLength;       // 72: 354
    BYTE abDoc[USER_SETTING_INFO_DOC_LENGTH];
    WORD wPrnLength; // 428: 548
    WORD wZero;      // 430
    BYTE abPrn[USER_SETTING_INFO_PRN_LENGTH];
};
#pragma pack(pop)
static_assert(sizeof(UserSettingInfo) == USER_SETTING_INFO_SIZE);

// TRUE when an identifier exists and the key holds a "UserSettingInfo" that reads into
// 980 bytes. Never creates anything.
BOOL CurrentUserSettingInfoRegCheck(HANDLE hPrinter, Finfo* handle);
// The info from the printer data (rows of the three tables) and the model name.
BOOL GetCurrentUserSettingInfo(HANDLE hPrinter, Finfo* handle, PrinterData* printerData,
                               UserSettingInfo* info);
// Writes the rows of the part (CU_PART_*) back into the printer data.
BOOL SetCurrentUserSettingInfo(PrinterData* printerData, const UserSettingInfo* info, WORD part);
// Stores the info as "UserSettingInfo" (980 bytes); with part 1 or 2 the other part of
// the stored value is kept.
BOOL SaveCurrentUserSettingInfo(HANDLE hPrinter, Finfo* handle, UserSettingInfo* info, WORD part);
// Defaults, then the stored value upgraded over them (flag: setting 5178 becomes 7 after
// a version 1 or 2 record). TRUE unless the read fails for another reason than a missing
// value.
BOOL LoadCurrentUserSettingInfo(HANDLE hPrinter, Finfo* handle, UserSettingInfo* info, LPVOID unused,
                                BOOL flag);
// The defaults of both parts (header and part lengths left as they are); the
// capability flag clears the names 5150 and 5174.
BOOL SetDefaultCurrentUserSettingInfo(BOOL capabilityFlag, UserSettingInfo* info);
// Converts a stored record of version 1, 2 or 3 (storedSize bytes) into the info; FALSE
// for any other version or a record shorter than its version's layout.
BOOL VersionUpCurrentUserSettingInfo(const BYTE* stored, DWORD storedSize, UserSettingInfo* info, BOOL flag);

// The favorites store (UserIndex, UserSel%02d with DEVMODE, Name, Comment, Flag and
// PaperMargin) is declared below by its functions.

#ifndef KAV_KERNEL
// ---- Favorites ----------------------------------------------------------------------
//
// Below the user key: "Favorite" holds "UserIndex" (the favorite numbers, one WORD each,
// ended by 0 or by the list's capacity); "Favorite\UserSel%02d" holds "DEVMODE" (5364
// bytes), "Name" and "Comment" (REG_SZ) and "Flag" (REG_DWORD, 1 made by the user, 0 a
// preset of the description); its subkey "PaperMargin" holds "Num" and one 16-byte value
// per paper id ("%u") in stored order. Out text buffers take their capacity in
// characters (NUL included); a longer stored text is refused.

#define CU_FAVORITE_USER 1u       // "Flag" of a favorite made by the user
#define CU_FAVORITE_PRESET 0u     // "Flag" of a preset of the description
#define CU_PPMGN_NAME_LENGTH 256u // characters of a margin value name, NUL included

// Writes those of "DEVMODE", "Name", "Comment" and "Flag" whose argument is given;
// FALSE at the first failed write.
BOOL SaveCurrentUserUserSel(HANDLE hPrinter, Finfo* handle, WORD number, const TVKDEVMODE* record,
                            LPCWSTR name, LPCWSTR comment, const DWORD* flag);
// Reads those asked for. A record needs the description handle and is brought to the
// current layout. When the stored record names another model than `current` (compared
// without case, as the record upgrade does), a favorite made by the user fails; a preset
// makes the presets be created again for the current model (a list of `capacity`
// numbers, "UserIndex" rewritten) and the record of the number is read again.
BOOL LoadCurrentUserUserSel(HANDLE hPrinter, Finfo* handle, const TVKDEVMODE* current,
                            PrinterData* printerData, WORD number, TVKDEVMODE* record, LPWSTR name,
                            DWORD nameCapacity, LPWSTR comment, DWORD commentCapacity, LPDWORD flag,
                            WORD capacity);
// Writes "UserIndex" with count WORDs; TRUE for a NULL list.
BOOL SaveCurrentUserUserInfo(HANDLE hPrinter, Finfo* handle, const WORD* list, WORD count);
// Reads "UserIndex" into the list of `capacity` WORDs (the rest zero-filled); a stored
// list longer than the capacity is cut to it. TRUE for a NULL list.
BOOL LoadCurrentUserUserInfo(HANDLE hPrinter, Finfo* handle, WORD* list, WORD capacity);
// The lowest number from 1 up not in the list (read up to its 0 or its capacity); -1
// when every number up to the capacity is taken, for a NULL list or capacity 0.
int CreateFavoriteIndex(const WORD* list, WORD capacity);
// The first listed number whose "Name" equals the name and whose "Flag" equals the
// flag; -1 when none.
int local_SearchCurrentUserUserSel(HANDLE hPrinter, Finfo* handle, const TVKDEVMODE* current,
                                   const WORD* list, WORD capacity, LPCWSTR name, DWORD flag);
// Makes the presets of the description into favorites: items 1 to count - 1 of item
// 0x9018 (the last stands for the user's own favorites), each the device name's default
// record with the settings of its favorite record applied. A preset favorite of the same
// name keeps its number, else the next free number is appended to the list; "UserIndex"
// is rewritten with the whole list (capacity x 2 bytes).
BOOL CreateCurrentUserBaseSel(HANDLE hPrinter, Finfo* handle, LPCWSTR deviceName, WORD* list, WORD capacity);

// Copies the user's margins of every paper that differ from the defaults into the
// favorite's "PaperMargin" key (emptied first) and writes "Num".
BOOL SaveCurrentUserUserSelPpMgn(HANDLE hPrinter, Finfo* handle, WORD number, WORD orientation);
// Writes one paper's margins given in UI order.
BOOL SaveCurrentUserUserSelPpMgnbyPaperID(HANDLE hPrinter, Finfo* handle, WORD number, WORD orientation,
                                          LPCWSTR valueName, const DWORD* uiMargins);
BOOL SaveCurrentUserUserSelPpMgnNum(HANDLE hPrinter, Finfo* handle, WORD number, DWORD count);
// "Num", or 0 when it cannot be read.
DWORD GetCurrentUserUserSelPpMgnNum(HANDLE hPrinter, Finfo* handle, WORD number);
BOOL DeleteCurrentUserUserSelPpMgn(HANDLE hPrinter, Finfo* handle, WORD number);
// Opens or creates the favorite's "PaperMargin" key (the caller closes it).
BOOL OpenCurrentUserUserSelPpMgn(HANDLE hPrinter, Finfo* handle, PHKEY key, WORD number);
// The n-th value of the open key: its name into a buffer of CU_PPMGN_NAME_LENGTH
// characters and its margins in UI order; FALSE at the end or for a value that is not
// 16 bytes of REG_BINARY ("Num").
BOOL GetCurrentUserUserSelPpMgnbyIndex(HANDLE hPrinter, HKEY key, DWORD index, WORD orientation,
                                       LPWSTR valueName, DWORD* uiMargins);
// One value of the open key in UI order; FALSE when it is not 16 bytes.
BOOL GetCurrentUserUserSelPpMgnbyPaperID(HANDLE hPrinter, HKEY key, LPCWSTR valueName, WORD orientation,
                                         DWORD* uiMargins);
#endif

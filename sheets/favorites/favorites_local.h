// What the favorites files share among themselves: text helpers, the list's insertion
// and clearing, the character sets of names and comments, the edit list's entries.
#pragma once

#include <string>

#include "favorites/favorites.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"

inline constexpr int kFavCaption = 265;
inline constexpr int kFavNameField = 4712;
inline constexpr int kFavCommentField = 4713;
inline constexpr int kFavWord = 4714;
inline constexpr int kFavBadInput = 425;
inline constexpr int kFavTooMany = 482;
inline constexpr int kFavConfirmDelete = 484;
inline constexpr int kFavNameUsed = 4717;
inline constexpr int kFavFileRefused = 4716;
inline constexpr int kFavFileConflict = 4720;
inline constexpr int kFavFileWriteFailed = 4721;
inline constexpr int kFavCancelButton = 1091;

// Character sets: names take digits, letters and (so that names of several words can be
// typed) blank, comma and hyphen; comments also the blank and punctuation.
inline constexpr DWORD kFavNameSets[] = {9235, 9220, 9221, 9227, 0};
inline constexpr DWORD kFavTwoByteSets[] = {9222, 0};
inline constexpr DWORD kFavCommentSets[] = {9235, 9220, 9221, 9231, 0};
#define UI_FAV_EMPTY_VALID 0x202
#define UI_FAV_NOT_EMPTY 0x102

void uiFav_CopyText(LPWSTR out, size_t capacity, LPCWSTR text);
std::u16string uiFav_WindowText(HWND dialog, int id, int chars);
// Bytes of the text in the ANSI code page.
DWORD uiFav_AnsiBytes(LPCWSTR text);
std::u16string uiFav_LoadString(HWND dialog, int id, int chars);
// Message messageId formatted with up to three texts, caption 265: the box's answer.
int uiFav_Message(HWND dialog, UINT style, int messageId, const std::u16string& a1 = {},
                  const std::u16string& a2 = {}, const std::u16string& a3 = {});
void uiFav_ClearList(uiUserSelWorkArea* area);
// Puts the item at the list position (past the end: appended). FALSE: not taken.
BOOL uiFav_InsertItem(uiUserSelWorkArea* area, DWORD position, UserSelInfo* item);

// The item data of a line of the edit dialog's list.
struct UedAllList {
    TVKDEVMODE* record; // left NULL: the tree loads the favorite from the registry
    WCHAR name[UI_FAVORITE_NAME];
    LPWSTR comment; // owned
    DWORD flag;
    DWORD number;
    WORD presetEntry;
};
// Appends a line for a favorite read from a file (the edit dialog's list). 1, 0 failure.
int uiUed_AppendLine(HWND dialog, LPCWSTR name, LPCWSTR comment, DWORD number);
// The lowest favorite number that neither a line of the edit list nor "UserIndex" uses,
// 0 when none is free.
WORD local_GetNoUseUserSelIndex(HWND dialog);

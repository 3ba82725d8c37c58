// The sheets' non-device data: the non-device part of a settings record with its
// hidden-mark blob, stored in a document-property file or as printer data, and the
// sheet's fax address list, stored as a "DFAX001" blob beside it.
#pragma once

#include "fax_blob.h"
#include "winapi/windows.h"

struct Finfo;
struct uiComChainList;

#define UI_FAX_COMMENT1_CHARS 41u
#define UI_FAX_COMMENT2_CHARS 671u
// The most entries a blob with a 16-bit size holds: 1442 + 742 x 86 = 65254 bytes.
#define UI_FAX_MAX_ENTRIES ((DFAX_MAX_BLOB_SIZE - DFAX_HEADER_SIZE) / DFAX_ENTRY_SIZE)

// The fax address list block of a sheet (its uiData holds it): the blob's two comment
// texts and its entries, each a 742-byte block (qdlib_MemAlloc) in a chain list under the
// keys (0, 65535); index 0 of the list is the entry added first.
struct uiFaxAdrListInfo {
    WCHAR comment1[UI_FAX_COMMENT1_CHARS];
    WCHAR comment2[UI_FAX_COMMENT2_CHARS];
    uiComChainList* list;
};

// A new block with an empty list (qdlib_MemAlloc), or NULL.
uiFaxAdrListInfo* uiNonDev_AllocFaxAdrList();
// Frees the entries and the list of the block; the block itself stays (NULL is ignored).
void uiNonDev_FreeFaxAdrEntries(uiFaxAdrListInfo* block);

// Stores the 3816 bytes of non-device data and the hidden-mark blob in the file, or as
// printer data without one. With a fax list block its entries go along as a DFAX001 blob
// of 1442 + 742 n bytes, in the order they were added; a list of more than 86 entries
// does not fit the blob's 16-bit size and is refused (FALSE, with a trace line). FALSE
// also when both the printer and the file are missing, the data is missing or the block
// has no list. The storage kind is handed on; the store treats every kind alike.
BOOL uiNonDev_SaveNonDevDat(HANDLE hPrinter, Finfo* handle, LPCWSTR file, WORD storageKind,
                            uiFaxAdrListInfo* faxList, LPCVOID nonDevData, LPCVOID hiddenMark,
                            DWORD hiddenMarkSize);
// Reads them back; the hidden-mark blob comes as a new block (GlobalFree). With a fax list
// block a stored fax blob fills it: the two comments, and its entries added in the blob's
// order. A copy or an add that fails fails the load.
BOOL uiNonDev_LoadNonDevDat(HANDLE hPrinter, Finfo* handle, LPCWSTR file, WORD storageKind,
                            uiFaxAdrListInfo* faxList, LPVOID nonDevData, LPBYTE* hiddenMark,
                            LPDWORD hiddenMarkSize);

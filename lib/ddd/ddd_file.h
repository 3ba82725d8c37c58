// The device description reader: one open description file (model file or base file)
// as a context, with random access to its header, printer-information items, category
// tables and records, and the decoding of its stored strings.
//
// The whole file is copied into memory at open; every later read is a bounds-checked
// copy out of that block. A read that would go past the end of the copy fails with
// DDD_ERR_ARGUMENT, never touches memory outside it. All results are u16 codes:
// 0 success, 1 bad argument, file not open or read failure, 2 not found, 4 out of memory.
#pragma once

#include "winapi/windows.h"

#define DDD_OK 0
#define DDD_ERR_ARGUMENT 1
#define DDD_ERR_NOT_FOUND 2
#define DDD_ERR_MEMORY 4

// Format versions that gate structures of the file.
#define DDD_FORMAT_0100 0x0100u
#define DDD_FORMAT_0200 0x0200u
#define DDD_FORMAT_0300 0x0300u
#define DDD_FORMAT_0400 0x0400u
#define DDD_FORMAT_0500 0x0500u
#define DDD_FORMAT_1000 0x1000u
#define DDD_FORMAT_1600 0x1600u

// Header layout: title, version text, 4 bytes not interpreted, format version
// (big-endian), model name, base file name; the printer-information items follow.
#define DDD_HEADER_TITLE_OFFSET 0u
#define DDD_HEADER_TITLE_SIZE 64u
#define DDD_HEADER_VERSION_OFFSET 64u
#define DDD_HEADER_VERSION_SIZE 24u
#define DDD_HEADER_FORMAT_OFFSET 92u
#define DDD_HEADER_MODEL_OFFSET 96u
#define DDD_HEADER_MODEL_SIZE 64u
#define DDD_HEADER_BASE_OFFSET 160u
#define DDD_HEADER_BASE_SIZE 64u
#define DDD_PRINTERINFO_OFFSET 224u
// The category table lies at this offset plus the value of printer-information item 0.
#define DDD_CATEGORY_BASE_OFFSET 228u

// Printer-information items 0-39; row 40 ends the table.
#define DDD_PRINTERINFO_ITEMS 40u
#define DDD_PRINTERINFO_END 40u
// Item 35: file names of the resource libraries that strings may refer to.
#define DDD_PRINTERINFO_RESOURCE_LIBRARIES 35u

// Categories that have a data-offset table, in the order of the category table.
#define DDD_CATEGORY_COUNT 21u
extern const WORD DFILE_CategoryOrder[DDD_CATEGORY_COUNT];

// The string pool of a file pair holds this many buffers; a buffer is never smaller
// than the minimum size.
#define DFILE_STRING_BUFFERS 4u
#define DFILE_STRING_BUFFER_MIN 1024u
// Characters (with the NUL) of a string loaded from a resource library.
#define DFILE_RESOURCE_STRING_CHARS 512

// One buffer of the string pool.
struct DFileStringBuffer {
    DWORD capacity; // bytes allocated; 0 while there is no buffer
    LPBYTE buffer;  // qdlib_MemAlloc block, or NULL
    BOOL inUse;     // handed out by local_getStringBuffer and not given back yet
};

// String resources of one file pair, made with the model file's context and shared by
// the base file's context.
struct DFileAccel {
    DFileStringBuffer strings[DFILE_STRING_BUFFERS];
    BOOL resourceAvailable; // 1 at creation; 0 for good once loading library 1 failed
    HMODULE hResource;      // resource library 1, loaded on its first reference
    DWORD references;       // contexts that share this block; freed with the last one
};

// A file's copy with the id index of its data-offset tables, shared by the contexts that
// read the same unchanged file (ddd_reader.cpp).
struct DFileImage;

// The reader context of one open description file. A context starts zero-filled
// (DFileContext{}) and is empty again after DFILE_CloseFileX.
struct DFileContext {
    BOOL open;            // non-zero while the file is open
    LPBYTE data;          // the in-memory copy of the whole file (qdlib_MemAlloc)
    DWORD size;           // bytes in data
    DWORD position;       // read position; may stand past the end, reads there fail
    DWORD packedVersion;  // DFILE_PackVersion of the header's version text
    DWORD formatVersion;  // the header's format version
    DFileContext* parent; // the model file's context for a base file, else NULL
    DFileAccel* accel;    // string pool and resource library 1 of the pair
    DFileImage* image;    // owns data and its index when set; NULL: data is the context's own
                          // and lookups by id scan the tables
};

// A stored setting value in memory. Data that is owned was allocated for the value
// (qdlib_MemAlloc) and is freed with it; data that is not owned points into the file
// copy of its context and lives as long as the file is open.
struct DevmodeValue {
    WORD type;   // DDMValueType, or 128 for a reference to grouped values
    WORD size;   // bytes of data (per element once grouped values are expanded)
    LPVOID data; // NULL when size is 0
    WORD count;  // elements: 1 for a plain value with data, 0 without data
    BOOL owned;
};

// Value types that the reader treats specially.
#define DDD_VALUE_FLAG 1
#define DDD_VALUE_STRING 6
#define DDD_VALUE_LONG 10
#define DDD_VALUE_GROUPED 128

// Bytes of data a number value of the type travels with: 4 for types 1, 4, 5, 7 and 10;
// 2 for 2 and 3; 1 for 8; 0 for the others (strings, structures, unknown types).
inline WORD DFILE_DataSizeOfType(WORD type) {
    switch (type) {
        case 1:
        case 4:
        case 5:
        case 7:
        case 10:
            return 4;
        case 2:
        case 3:
            return 2;
        case 8:
            return 1;
        default:
            return 0;
    }
}

// One row of the static shape table of the printer-information items: count 0 means a
// u16 count stands at the item's start, element size 0 means each element is a u16
// length followed by that many bytes.
struct DDDPrinterInfoDef {
    DWORD id;
    WORD count;
    WORD elementSize;
};
extern const DDDPrinterInfoDef _def_PrinterInfo[DDD_PRINTERINFO_ITEMS + 1];

// ---- Opening and positioning -----------------------------------------------------

#ifndef KAV_KERNEL
// Opens the file for shared reading, maps a read-only view of the whole file and closes
// both handles; *view and *view2 receive the same address, *size (when given) the size.
// 1 on success, 0 on failure. The caller unmaps the view with UnmapViewOfFile.
BOOL MAPFILE(LPCWSTR path, LPVOID* view, LPVOID* view2, LPDWORD size);
#endif

// Opens one file into the context: a model file without parent (a new DFileAccel is
// made), a base file with the model file's context as parent (its DFileAccel is
// shared). Errors 1 (empty path, no context, parent not open, file not readable) and 4.
// A context that is still open is closed first. The user-mode library keeps the copy of
// a file for the process and shares it with later opens of the same path while the
// file's size, creation and last-write times stay the same; a file written within the
// last tenth of a second is read anew at each open, because a second write within the
// file system's clock tick would leave its times unchanged.
WORD DFILE_OpenFileX(LPVOID ignored, LPCWSTR path, DFileContext* context, DFileContext* parent);
// Indexes by id every data-offset table that lies whole inside the file (DFILE_OpenFileX
// does it; a context made otherwise may be given one, which then owns its copy through
// the index). A table cut by the end of the file is left out and scanned. Error 1 when
// the context is not open, 4 without memory (the context then has no index).
WORD DFILE_BuildIndex(DFileContext* context);
// Frees the copy and empties the context; the DFileAccel is released with the last
// context of the pair. 1 when the context was not open, else 0.
WORD DFILE_CloseFileX(DFileContext* context);

#define DFILE_SEEK_SET 0
#define DFILE_SEEK_ADD 1
// Mode 1 adds offset to the position, any other mode sets it. Error 1 when the context
// is not open or the sum does not fit 32 bits.
WORD DFILE_Seek(DFileContext* context, WORD mode, DWORD offset);
// Moves back n bytes; error 1 when that would go before offset 0.
WORD DFILE_SeekBack(DFileContext* context, WORD n);
// Copies n bytes from the position and advances it; error 1 for n = 0, no buffer, a
// closed context or fewer than n bytes left.
WORD DFILE_ReadFile(DFileContext* context, LPVOID buffer, DWORD n);

// Little-endian reads at the position (our helpers over DFILE_ReadFile's rules).
WORD DFILE_ReadU8(DFileContext* context, LPBYTE value);
WORD DFILE_ReadU16(DFileContext* context, LPWORD value);
WORD DFILE_ReadU32(DFileContext* context, LPDWORD value);
// Advances by n bytes that must lie inside the file (error 1 otherwise).
WORD DFILE_Skip(DFileContext* context, DWORD n);
// The n bytes at the position, inside the file copy, and advances past them; error 1
// when fewer are left. *bytes is NULL for n = 0.
WORD DFILE_ReferBytes(DFileContext* context, DWORD n, const BYTE** bytes);

// Position 224 + n.
WORD DFILE_GotoPrinterInfo(DFileContext* context, DWORD n);
// Positions at the first byte of printer-information item `id` and returns its shape
// row; NULL when the id is not in 0-39 or the walk runs out of the file.
const DDDPrinterInfoDef* ddd_GotoPrinterInfoDef(DFileContext* context, DWORD id);
// Positions at the category table (228 + the value of item 0).
WORD DFILE_GotoCategoryOffset(DFileContext* context);
// Positions at the category's data-offset table plus extra bytes (callers pass 4: the
// table's u16 count). Error 2 for a category without a table.
WORD DFILE_GotoDataOffsetTable(DFileContext* context, WORD category, DWORD extra);
// Position at the 7-byte entry {u8 file, u16 id, u32 offset}: the first entry with the
// id, or entry `index` (1-based). Error 2 when absent. By id, a table the context's
// index holds is searched in the index, any other is scanned; both end alike.
WORD DFILE_GotoDataOffsetByID(DFileContext* context, WORD category, WORD id);
WORD DFILE_GotoDataOffsetByIndex(DFileContext* context, WORD category, WORD index);

#define DFILE_GOTO_BY_ID 0
#define DFILE_GOTO_BY_INDEX 1
// The table selector that names the model file's tables (any other: the base file's),
// and the entry file byte that names the model file (any other: the base file).
#define DFILE_MODEL_FILE 2
// Finds an entry by index (mode 1) or id (other modes) in the model file's table
// (selector 2) or the base file's, positions the file the entry names at the record
// and gives the entry's file byte.
WORD DFILE_GotoData(WORD mode, DFileContext* model, DFileContext* base, WORD selector, WORD category,
                    WORD idOrIndex, LPBYTE file);
// Finds the option record (category 3 or 4) by id in the selector's table, as
// DFILE_GotoData does, and reads the id of item n (1-based) of its item list, or with
// n = 0 of its default item; *file (optional) gets the entry's file byte. Error 2 when n
// is past the list; 1 when the default item is 0 or past it, or the record ends early.
WORD DFILE_GetOptionItemId(DFileContext* model, DFileContext* base, WORD selector, WORD category, WORD id,
                           WORD itemNumber, LPWORD itemId, LPBYTE file);
// By id; with itemNumber n > 0 (categories 3 and 4 only) the n-th item of that option,
// found in category 13 or 14 of the tables of the file that holds the option.
WORD DFILE_GotoDataByID(DFileContext* model, DFileContext* base, WORD selector, WORD category, WORD id,
                        WORD itemNumber, LPBYTE file);
// The context that an entry's file byte names.
DFileContext* DFILE_ContextOfFile(DFileContext* model, DFileContext* base, BYTE file);

// ---- Strings ----------------------------------------------------------------------

// Reads *length stored bytes at the position and returns a new UTF-16 string (the
// resource library's string when the bytes end in a usable reference, else the
// bit-inverted ANSI text up to its first NUL); *length becomes its byte size with the
// NUL. Errors 1 (read failure, or a text whose UTF-16 size does not fit 16 bits) and 4
// (no string buffer or no memory). *string is NULL on failure.
WORD DFILE_ReadNegativeString(DFileContext* context, LPWSTR* string, LPWORD length);

// The code page of the stored texts: the system's ANSI code page.
UINT DFILE_AnsiCodePage();

// True when name is a bare file name: not empty, no '\\', '/' or ':' and no "..". Names
// of base files and resource libraries read from a file must pass it.
BOOL DFILE_IsPlainFileName(LPCWSTR name);
// out (MAX_PATH characters) = directory part of path (up to its last backslash) + name.
// FALSE when name is not a plain file name or the result would not fit.
BOOL DFILE_MakeSiblingPath(LPCWSTR path, LPCWSTR name, LPWSTR out);

// The string pool.
WORD local_initAccel(DFileContext* context);
void local_releaseAccel(DFileContext* context);
// A free buffer of at least wanted bytes (at least 1024), not cleared; NULL when all
// four are in use or memory runs out.
LPBYTE local_getStringBuffer(DFileContext* context, DWORD wanted);
void local_releaseStringBuffer(DFileContext* context, LPBYTE buffer);
// Loads resource library 1 when it is not loaded; on failure clears the pair's
// resource-available flag. TRUE when the library is loaded.
BOOL local_openResourceFileAccess(DFileContext* context);

// ---- Version texts ----------------------------------------------------------------

// Parses "any text:major<sep>minor<sep>build" (NUL-terminated). Error 1 for a missing
// ':', a missing separator or build, major or minor above 255 or build above 65535.
WORD DFILE_strToVersion(LPCSTR text, LPWORD major, LPWORD minor, LPWORD build);
// The big-endian u32 of four bytes; error 1 when a byte is above 0x7F.
WORD DFILE_strToDDDFormatVersion(const BYTE* bytes, LPDWORD formatVersion);
// ((major * 256 + minor) << 16) + build.
DWORD DFILE_PackVersion(WORD major, WORD minor, WORD build);

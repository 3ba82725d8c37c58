// Records of the device description in memory, one kind per category, with their
// readers (LOCAL_Get...Data), the sub-record and value readers, and their free functions
// (DFREE_...). The readers and free functions of the records walk one field table per
// record kind (ddd_record_fields.h).
//
// Every record and sub-record begins with DRecordHeader. Records are one zero-filled
// allocation each (DALLOC_AllocData) and own their strings, arrays, owned values and
// blocks. Values that are not owned, and the elements of grouped values, point into the
// in-memory copy of the file, so a record must be freed before its file is closed.
#pragma once

#include "ddd/ddd_file.h"

// Record kinds: for categories 3 to 23 the kind is the category number.
#define DDD_KIND_FILEINFO 1
#define DDD_KIND_DEVICE_OPTION 3
#define DDD_KIND_DOCUMENT_OPTION 4
#define DDD_KIND_TRAY 5
#define DDD_KIND_TRAY2 6
#define DDD_KIND_CONSTRAINTS 7
#define DDD_KIND_CONSTRAINTS2 8
#define DDD_KIND_IMCONDITION 9
#define DDD_KIND_PAPER 10
#define DDD_KIND_FONT 11
#define DDD_KIND_IMAGE 12
#define DDD_KIND_DEVICE_OPTION_ITEM 13
#define DDD_KIND_DOCUMENT_OPTION_ITEM 14
#define DDD_KIND_VJCL 15
#define DDD_KIND_TVK 16
#define DDD_KIND_SIZEDATA 17
#define DDD_KIND_ICON 18
#define DDD_KIND_PAPERTYPE 19
#define DDD_KIND_GROUPED 20
#define DDD_KIND_FAVORITE 21
#define DDD_KIND_ADCQUERY 22
#define DDD_KIND_TRAYINDEX 23
// Sub-record kinds (also the entry kinds of lists).
#define DDD_KIND_ID 515
#define DDD_KIND_ITEM 517
#define DDD_KIND_IMSTRUCT 518
#define DDD_KIND_POINT 519
#define DDD_KIND_STRDATA 520
#define DDD_KIND_CONDITION 521
#define DDD_KIND_ICONRAWDATA 522
#define DDD_KIND_GUIDATA 523
#define DDD_KIND_INDEXEDTRAY 526
#define DDD_KIND_TYPESIZEVALUE 527

// Flags of the readers: 0 reads the head only (images without bitmap, fonts without
// metric block, option items without their id lists), any other value everything.
#define DDD_READ_HEAD_ONLY 0
#define DDD_READ_ALL 1

// The common header of every record and sub-record in memory.
struct DRecordHeader {
    WORD id;               // record id from the file (not set in sub-records)
    WORD kind;             // DDD_KIND_...
    WORD fileSelector;     // set by a lookup: 2 = model file, other = base file
    DFileContext* context; // the file the record was read from
};

// A value slot: 4 bytes of inline data, or (type 6) the string. Pointer-sized, so that a
// string reference fits where the stored formats keep a 4-byte slot.
union DValueSlot {
    BYTE bytes[sizeof(void*)];
    DWORD dword;
    LPWSTR string;
};
static_assert(sizeof(DValueSlot) == sizeof(void*) && sizeof(DValueSlot) >= 4);
// Bytes of data an inline slot holds.
#define DDD_INLINE_VALUE_SIZE 4

// ---- Sub-records ------------------------------------------------------------------

struct ID { // 515
    DRecordHeader header;
    WORD id;
};

struct ITEM { // 517
    DRecordHeader header;
    WORD number;
    BYTE op;        // operator, read by the constraints engine and job-control head
    WORD settingId; // DDM id
    DevmodeValue value;
};

struct ImStruct { // 518
    DRecordHeader header;
    WORD first; // placement values, read by the previews
    WORD second;
    ID imageId; // an Image record
};

// POINT of the description (519): a width and a length in 0.1 mm. Named apart from the
// platform's POINT, which has two LONG coordinates.
struct DDD_POINT {
    DRecordHeader header;
    WORD width;
    WORD length;
};

struct StrData { // 520
    DRecordHeader header;
    WORD size; // byte size of string with its NUL; 0 without string
    LPWSTR string;
};

struct ConditionEntry { // 521
    DRecordHeader header;
    ITEM item;
    BYTE link;
};

struct IconRawData { // 522
    DRecordHeader header;
    WORD size;
    LPBYTE picture; // packed device-independent bitmap, owned; NULL when size is 0
};

struct IndexedTray { // 526
    DRecordHeader header;
    WORD values[3];
};

struct TypeSizeValue { // 527
    DRecordHeader header;
    WORD type;
    WORD size; // at most 4 for inline data; the byte size of the string for type 6
    DValueSlot value;
    BOOL owned; // the slot holds an owned string
};

// A list in memory: a count and one array of entries (NULL when the count is 0).
#define DDD_LIST(type, name)                                                                                 \
    WORD name##Count;                                                                                        \
    type* name

// ---- Records ------------------------------------------------------------------------

struct FileInfo { // 1
    DRecordHeader header;
    LPWSTR title;
    LPWSTR modelName;
    LPWSTR baseName;
    WORD major;
    WORD minor;
    WORD build;
    DWORD formatVersion;
};

struct Option { // 3, 4
    DRecordHeader header;
    WORD nameSize;
    LPWSTR name;
    WORD selectionMethod;
    WORD defaultItem; // 1-based position in the item list
    ID referenceId;
    DDD_LIST(ID, items); // ids of the option's items (categories 13 / 14)
    DDD_LIST(ID, list2);
    DDD_LIST(ID, list3);
    ID iconId;      // an Icon record; 0 = none
    WORD name2Size; // format 0x0400 on
    LPWSTR name2;
};

struct OptionItem { // 13, 14
    DRecordHeader header;
    WORD nameSize;
    LPWSTR name;
    WORD referenceCategory;
    ID referenceId;
    ID itemReferenceId;  // not read for the head only
    DDD_LIST(ID, list1); // not read for the head only
    DDD_LIST(ID, list2); // not read for the head only
    DevmodeValue value;  // the setting value that choosing the item stores
    ID iconId;
};

struct Tray { // 5, 6
    DRecordHeader header;
    WORD nameSize;
    LPWSTR name;
    WORD sizeId;     // a SizeData record
    DDD_POINT lower; // paper-size limits copied from that record
    DDD_POINT upper;
    WORD tvkArg; // printer-language tray argument
    DDD_LIST(ID, papers);
    DDD_LIST(ID, feeds);
    BYTE duplex;    // format 0x0200 on
    WORD name2Size; // format 0x0400 on
    LPWSTR name2;
};

struct Paper { // 10
    DRecordHeader header;
    WORD nameSize;
    LPWSTR name;
    WORD attribute;
    WORD sizeId;
    WORD imageableSizeId;
    WORD marginId;
    WORD portraitArg;
    WORD secondArg;
    BYTE duplex;         // format 0x0200 on
    WORD duplexSizeId;   // format 0x0200 on; 0 = none
    WORD additionalFlag; // format 0x0500 on
    // Point pairs (lower, upper) copied from the SizeData records, in this order.
    DDD_POINT sizeLower;
    DDD_POINT sizeUpper;
    DDD_POINT marginLower;
    DDD_POINT marginUpper;
    DDD_POINT imageableLower;
    DDD_POINT imageableUpper;
    DDD_POINT duplexLower;
    DDD_POINT duplexUpper;
};

struct SizeData { // 17
    DRecordHeader header;
    DDD_POINT lower;
    DDD_POINT upper;
};

struct PaperType { // 19
    DRecordHeader header;
    WORD nameSize;
    LPWSTR name;
    BYTE duplex;
    WORD name2Size; // format 0x0400 on
    LPWSTR name2;
};

struct Constraints { // 7, 8
    DRecordHeader header;
    ITEM item; // the constrained setting and value
    WORD code;
    WORD messageSize;
    LPWSTR message;
    DDD_LIST(ConditionEntry, conditions);
    DDD_LIST(ITEM, solutions);
};

struct ImCondition { // 9
    DRecordHeader header;
    DDD_LIST(ConditionEntry, conditions);
    ImStruct image;
};

struct TrayIndex { // 23
    DRecordHeader header;
    DDD_LIST(ConditionEntry, conditions);
    DDD_LIST(IndexedTray, trays);
};

struct VJCL { // 15
    DRecordHeader header;
    WORD attribute;
    DDD_LIST(ConditionEntry, conditions);
    WORD commandSize;
    LPWSTR command;
    WORD argumentSize;
    LPWSTR argument;
    WORD additionalFlag; // format 0x0500 on
};

struct TVK { // 16
    DRecordHeader header;
    DDD_LIST(ConditionEntry, conditions);
    BYTE first;
    BYTE second;
    WORD dataSize;
    LPBYTE data; // owned; NULL when dataSize is 0
};

struct Font { // 11
    DRecordHeader header;
    WORD nameSize;
    LPWSTR name;
    WORD secondSize;
    LPWSTR second;
    WORD substCount;
    LPWSTR* substNames; // TrueType faces the device font replaces; an entry is NULL for an empty string
    WORD names2Count;
    LPWSTR* names2;
    DWORD vfmSize;
    LPBYTE vfm; // device-font metric block, owned; not read for the head only
    WORD additionalFlag;
    DDD_LIST(TypeSizeValue, values); // format 0x0400 on
};

struct Image { // 12
    DRecordHeader header;
    BYTE imageKind; // 1 or 2
    WORD attribute1;
    WORD attribute2;
    DWORD bitmapSize;
    LPBYTE bitmap; // packed device-independent bitmap, owned; not read for the head only
};

struct Icon { // 18
    DRecordHeader header;
    IconRawData* raw; // owned
};

struct GroupedDevmodeValues { // 20
    DRecordHeader header;
    WORD attribute;
    WORD elementType; // DDMValueType
    WORD elementSize;
    WORD count;
    const BYTE* elements; // count x elementSize bytes inside the file copy, not owned
};

struct FavoriteEntry {
    WORD settingId;
    TypeSizeValue value;
};

struct Favorite { // 21
    DRecordHeader header;
    WORD nameSize;
    LPWSTR name;
    WORD count;
    FavoriteEntry* entries;
};

struct AdcQuery { // 22
    DRecordHeader header;
    WORD group;
    WORD code;
    WORD valueType;
    WORD valueSize; // 4 when the type is 1
    WORD handler;
    WORD flags;
    WORD targetId;
    DDD_LIST(StrData, strings);
    DDD_LIST(TypeSizeValue, values);
};

struct GUIData { // 523: one entry of a selection list
    DRecordHeader header;
    LPWSTR name;
    LPVOID value;      // owned copy of the value, or NULL
    WORD valueType;    // 0 for none, 3 for a record id
    IconRawData* icon; // owned copy, or NULL
};

// ---- Reading ------------------------------------------------------------------------

// A zero-filled record of the kind with kind and context set; NULL for an unknown kind
// or without memory.
LPVOID DALLOC_AllocData(DFileContext* context, WORD kind);

// Reads the record at the current position of `file` with the reader of its category
// (3-23, else error 1); trays and papers then get their points from their SizeData
// records through the model file's tables. *record is NULL on any failure.
WORD DFILE_GetData(DWORD flags, DFileContext* file, DFileContext* model, DFileContext* base, WORD category,
                   LPVOID* record);
// Copies the points of SizeData record `id` (model file's tables) into lower and upper.
WORD LOCAL_setSizeData(DFileContext* model, DFileContext* base, WORD id, DDD_POINT* lower, DDD_POINT* upper);

// The readers of the categories: (flags, context at the record, kind, out record).
WORD LOCAL_GetOptionData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetOptionItemData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetTrayData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetPaperData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetSizeData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetPaperTypeData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetConstraintsData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetImConditionData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetTrayIndexData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetVJCLData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetTVKData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetFontData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetImageData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetIconData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetGroupedDevmodeValues(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetFavoriteData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);
WORD LOCAL_GetAdcQueryData(DWORD flags, DFileContext* context, WORD kind, LPVOID* record);

// Sub-record readers. On failure nothing is left owned by the sub-record.
WORD DFILE_ReadID(DFileContext* context, ID* id);
WORD DFILE_ReadPOINT(DFileContext* context, DDD_POINT* point);
WORD DFILE_ReadITEM(DFileContext* context, ITEM* item);
WORD DFILE_ReadImStruct(DFileContext* context, ImStruct* imStruct);
WORD LOCAL_ReadStrData(DFileContext* context, StrData* strData);
WORD LOCAL_ReadCondition(DFileContext* context, ConditionEntry* condition);
WORD LOCAL_ReadIndexedTray(DFileContext* context, IndexedTray* tray);
WORD LOCAL_ReadTypeSizeValue(DFileContext* context, TypeSizeValue* value);
// A stored string field: u16 length, then the string; length 0 leaves no string.
WORD LOCAL_ReadStringField(DFileContext* context, LPWORD size, LPWSTR* string);

// A list of entry kind 515, 517, 518, 520, 521, 526 or 527 (another kind: error 1):
// *count entries in one new array (NULL for 0). On failure nothing is left allocated.
WORD LOCAL_ReadList(WORD kind, DFileContext* context, LPWORD count, LPVOID* array);
// The same for entries stored without the list's u32 length: u16 count, then the entries.
WORD LOCAL_ReadCountedList(WORD kind, DFileContext* context, LPWORD count, LPVOID* array);
// Frees what each entry of a list owns, then the array.
void LOCAL_FreeList(WORD kind, WORD count, LPVOID array);

// DEV values: u8 type, u16 size, data.
WORD LOCAL_ReadDEVValue_refer(DFileContext* context, DevmodeValue* value);
// The value in a 4-byte slot (at most 4 bytes of data, *size cut to match), or for a
// string the owned string in the slot.
WORD LOCAL_ReadDEVValue_toAnyType(DFileContext* context, LPWORD type, LPWORD size, DValueSlot* slot,
                                  LPBOOL owned);
// The value as an owned block the caller frees with qdlib_MemFree (NULL for size 0).
WORD DFILE_ReadDEVValue(DFileContext* context, LPWORD type, LPWORD size, LPVOID* data);
// Replaces a type-128 value by the grouped values it names (by index in the model file's
// category-20 table). Error 1 without context; nothing happens to another value.
WORD DFILE_ExpandGroupedDevmodeValues(DFileContext* model, DevmodeValue* value);

// ---- Freeing ------------------------------------------------------------------------
// Each frees what the record owns and the record: 1 when freed, 0 for NULL or a record
// of another kind.
BOOL DFREE_FreeFileInfo(LPVOID record);
BOOL DFREE_FreeOption(LPVOID record);
BOOL DFREE_FreeTray(LPVOID record);
BOOL DFREE_FreeConstraints(LPVOID record);
BOOL DFREE_FreeImCondition(LPVOID record);
BOOL DFREE_FreePaper(LPVOID record);
BOOL DFREE_FreeFont(LPVOID record);
BOOL DFREE_FreeImage(LPVOID record);
BOOL DFREE_FreeOptionItem(LPVOID record);
BOOL DFREE_FreeVJCL(LPVOID record);
BOOL DFREE_FreeTVK(LPVOID record);
BOOL DFREE_FreeSizeData(LPVOID record);
BOOL DFREE_FreeIcon(LPVOID record);
BOOL DFREE_FreeIconRawData(LPVOID record);
BOOL DFREE_FreeGUIData(LPVOID record);
BOOL DFREE_FreePaperType(LPVOID record);
BOOL DFREE_FreeGroupedDevmodeValues(LPVOID record);
BOOL DFREE_FreeFavorite(LPVOID record);
BOOL DFREE_FreeAdcQuery(LPVOID record);
BOOL DFREE_FreeTrayIndex(LPVOID record);
BOOL DFREE_FreeITEM(LPVOID record);
// Frees only owned data and clears the data reference; the value itself is not freed.
// 0 for NULL, else 1.
BOOL DFREE_FreeDevmodeValue(DevmodeValue* value);

// Frees what an ITEM embedded in another record or array owns (its value).
void LOCAL_ClearITEM(ITEM* item);
// The free function of a record kind (1, 3-23, 517, 522, 523), or NULL.
typedef BOOL (*DFreeFunction)(LPVOID record);
DFreeFunction DFREE_FunctionOfKind(WORD kind);

// ---- Lookup -------------------------------------------------------------------------

// The record with this id in the model file's table of the category (with a non-zero
// item number and category 3 or 4: item n of that option, kind 13 or 14). The record's
// file selector is set. *record is NULL on failure.
WORD DFILE_GetDataByIDX(DWORD flags, DFileContext* model, DFileContext* base, WORD category, WORD id,
                        WORD itemNumber, LPVOID* record);
// The header of the file as a FileInfo record (kind 1).
WORD ddd_GetFileInfo(DFileContext* context, FileInfo** info);
// Reads the header and keeps its packed version and format version in the context.
WORD ddd_VersionCheck(DFileContext* context);

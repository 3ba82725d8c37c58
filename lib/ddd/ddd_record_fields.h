// The description records as field tables: for each record kind one constexpr table of
// its fields in file order (how each is stored, the first format version that holds
// it, the entry kind of a list or the kind of a child record). One reader and one free
// function walk these tables for every kind (ddd_record_readers.cpp,
// ddd_record_free.cpp); the tables themselves are in ddd_record_fields.cpp.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "ddd/ddd_records.h"

// How a field is stored and held. `at` is the offset of the field's member in the
// record, `sizeAt` the offset of its size or count member, `extra` as said per type.
enum class DField : BYTE {
    String,        // u16 length and a stored string: size (WORD) and string (LPWSTR)
    Byte,          // u8 (BYTE)
    ByteAsWord,    // u8 held as a WORD
    Word,          // u16
    ValueSize,     // u16 size of a value; 4 whatever is stored when the type (sizeAt) is a flag
    Id,            // ID sub-record
    Point,         // POINT sub-record
    Item,          // ITEM sub-record, which owns its value
    ImStruct,      // ImStruct sub-record
    Value,         // DEV value held as a DevmodeValue
    List,          // u32 length, u16 count, entries of kind `extra`: count and array
    CountedList,   // u16 count and entries of kind `extra`, without the length: count and array
    NameList,      // u16 count, all u16 lengths, then all strings: count and LPWSTR array
    SettingValues, // u16 count, then per entry a u16 setting id and a DEV value: count and array
    Skip,          // `extra` bytes, not interpreted
    SkipSized,     // u16 S and S bytes, not interpreted
    Block,         // u16 or u32 size (the size member's width) and that many bytes, owned
    ChildBlock,    // u16 size and that many bytes in a child record of kind `extra`, whose
                   // table holds the block
    KindOneOrTwo,  // the byte member must be 1 or 2 for what follows to be read
    Bitmap,        // u32 T, the 14-byte bitmap file header (skipped), T - 14 bytes owned
    FileBytes,     // count (sizeAt) x element size (member at `extra`) bytes inside the
                   // file copy, not owned
    Owned,         // a block the record owns; not read from a file
    Child,         // a child record of kind `extra` the record owns; not read from a file
};

// What a read of the head only (DDD_READ_HEAD_ONLY) does with a field.
enum class DHeadOnly : BYTE {
    Read, // reads it as a whole read does
    Skip, // passes over its bytes: an ID's 2 bytes, a list by its length, a block by its size
    Stop, // ends the record here
};

struct DFieldDef {
    DField type;
    DHeadOnly headOnly;
    DWORD since; // the first format version that holds the field; 0 for every version
    WORD at;
    WORD sizeAt;
    WORD extra;
};

// A size record that a field names: after the read its two points are copied into the
// record (the SizeData record must exist; with zeroIsNone an id of 0 names none).
struct DSizeLink {
    WORD idAt;
    WORD lowerAt;
    WORD upperAt;
    bool zeroIsNone;
};

struct DRecordDef {
    WORD kind;
    WORD otherKind; // the second kind of the same record (3/4, 5/6, 7/8, 13/14), else kind
    size_t size;    // in memory
    DWORD since;    // the first format version whose files hold the record; 0 for every version
    WORD noMemory;  // the error when the record itself cannot be allocated
    bool fromFile;  // read from a file by category (3-23)
    std::span<const DFieldDef> fields;
    std::span<const DSizeLink> sizes;
    DFreeFunction free; // the record's DFREE_ function; NULL for sub-records freed by their owner
};

// The table of a record kind (1, 3-23, 515-527), or NULL.
const DRecordDef* local_recordDefOfKind(WORD kind);

// Frees what the fields of the table own, then the record: TRUE when freed, FALSE for
// NULL or a record of another kind.
BOOL local_freeRecord(const DRecordDef& def, LPVOID record);

// The member of a record at an offset of its table.
template <class T> T* local_fieldOf(LPVOID record, WORD at) {
    return reinterpret_cast<T*>(static_cast<LPBYTE>(record) + at);
}
// A pointer member of any pointer type, read and written as the address it holds.
inline LPVOID local_pointerAt(LPVOID record, WORD at) {
    LPVOID pointer = nullptr;
    std::memcpy(&pointer, static_cast<LPBYTE>(record) + at, sizeof pointer);
    return pointer;
}
inline void local_setPointerAt(LPVOID record, WORD at, LPVOID pointer) {
    std::memcpy(static_cast<LPBYTE>(record) + at, &pointer, sizeof pointer);
}

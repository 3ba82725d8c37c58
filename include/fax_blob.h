// The fax address blob "DFAX001": a 1442-byte header (magic, count, two comment texts)
// followed by one 742-byte entry per destination. Little-endian, texts UTF-16 and
// zero-terminated inside their fields.
#pragma once

#include <cstddef>

#include "winapi/base.h"

#define DFAX_MAGIC u"DFAX001"
#define DFAX_MAGIC_BYTES 16u // 8 UTF-16 units with the terminating zero
#define DFAX_HEADER_SIZE 1442u
#define DFAX_ENTRY_SIZE 742u
#define DFAX_MAX_BLOB_SIZE 65535u // handed over with a 16-bit size

#pragma pack(push, 1)

struct DFaxHeader {
    WCHAR szMagic[8];      // 0: "DFAX001"
    WORD wCount;           // 16: number of entries
    WCHAR szComment1[41];  // 18
    WCHAR szComment2[671]; // 100
};

struct DFaxEntry {
    WORD wNumberKind;          // 0: 1 speed-dial number, else a full number
    WCHAR szNumber[129];       // 2
    WORD wLine;                // 260
    WCHAR szRecipient[41];     // 262
    WCHAR szRecipient2[83];    // 344
    WORD wCommMode;            // 510
    WORD wBoxKind;             // 512: 1 confidential box, 2 relay broadcast
    WORD wConfidentialBox;     // 514
    WCHAR szBoxPassword[9];    // 516
    WORD wRelayBox;            // 534
    WORD wRelayFlag;           // 536
    WCHAR szRelayStations[60]; // 538
    WCHAR szFCode[21];         // 658
    WCHAR szPCode[21];         // 700
};

#pragma pack(pop)

static_assert(sizeof(DFaxHeader) == DFAX_HEADER_SIZE);
static_assert(offsetof(DFaxHeader, wCount) == 16);
static_assert(offsetof(DFaxHeader, szComment2) == 100);
static_assert(sizeof(DFaxEntry) == DFAX_ENTRY_SIZE);
static_assert(offsetof(DFaxEntry, szRecipient) == 262);
static_assert(offsetof(DFaxEntry, wCommMode) == 510);
static_assert(offsetof(DFaxEntry, szBoxPassword) == 516);
static_assert(offsetof(DFaxEntry, szRelayStations) == 538);
static_assert(offsetof(DFaxEntry, szPCode) == 700);

// The byte length of a blob of `count` entries.
constexpr DWORD dfax_BlobSize(DWORD count) {
    return DFAX_HEADER_SIZE + DFAX_ENTRY_SIZE * count;
}

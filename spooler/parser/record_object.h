// Record objects: a command-stream record read onto the job heap, its payload in the
// stream's layout and byte order, behind a header that names its output operation.
//
// The payload's 4-byte slots that carry the offset of a variable part keep the stream's
// value (a 64-bit pointer does not fit them); the parser checks each offset against the
// payload and keeps the resolved address in the header's part table, as it does for the
// variable parts that live in extension blocks.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

// An output operation: writes the record as KELPO; non-zero on success.
typedef BOOL (*TVKOutputOperation)(INIDRIVER* ctx, LPBYTE payload);

#define TVKOBJ_MAX_PARTS 3u

struct TVKOBJHEADER_MEM {
    TVKOBJHEADER_MEM* pPrev; // NULL in the first block
    TVKOBJHEADER_MEM* pNext; // first extension block, or NULL
    DWORD dwLength;          // payload bytes of this block
    WORD wOpcode;
    BYTE bPoolClass; // size class + 1 of a block the job's record pool may keep, else 0
    TVKOutputOperation pfnOutput;
    // The record's variable parts in table order (an in-payload offset made an address,
    // or an extension block); NULL when absent. Unused in extension blocks.
    LPBYTE apParts[TVKOBJ_MAX_PARTS];
};

// Variable pieces of the image records "CQ"/"Cq" and of the raster patterns "AP"/"Ap".
#define TVKOBJ_IMAGE_MASK 0u
#define TVKOBJ_IMAGE_PALETTE 1u
#define TVKOBJ_IMAGE_DATA 2u
#define TVKOBJ_PATTERN_DATA 0u

// The header of a record's first block, from its payload (inline: every stage of every
// record asks for it).
inline TVKOBJHEADER_MEM* TVKObjHeader(LPBYTE payload) {
    return reinterpret_cast<TVKOBJHEADER_MEM*>(payload - sizeof(TVKOBJHEADER_MEM));
}
// Piece i of a record (see apParts), or NULL.
LPBYTE TVKObjPart(LPBYTE payload, UINT i);

// A new zero-filled record of length payload bytes on the job heap; its payload, or
// NULL. When the heap is short while the image-link queue holds records, the queue is
// flushed and the allocation tried once more.
LPBYTE TVKAllocObj(INIDRIVER* ctx, DWORD length, WORD opcode, TVKOutputOperation output);
// A new zero-filled extension block appended after the record's last block; its payload,
// or NULL.
LPBYTE TVKAllocMore(INIDRIVER* ctx, LPBYTE payload, DWORD size);
// The same for a part that the caller fills whole: its bytes are not zero-filled, and a
// large part takes the job's kept block when that is large enough, else a block an
// earlier job of the process left, else fresh global memory.
LPBYTE TVKAllocPart(INIDRIVER* ctx, LPBYTE payload, DWORD size);
// Frees the record and all its extension blocks. NULL is ignored. Small blocks go to the
// job's record pool, which the next allocations of their size take before the heap; the
// largest block of a large record is kept for the next large part instead
// (TVKOBJ_KEPT_BYTES and more).
void TVKFreeObj(INIDRIVER* ctx, LPBYTE payload);

// Gives the job's large blocks (parts that TVKAllocPart took from global memory, the kept
// block among them) to the next job of the process, before the job heap goes.
void TVKReleaseLarge(INIDRIVER* ctx);

// Blocks of at least this many bytes are kept when freed: an image of a page would
// otherwise take fresh memory, which the kernel maps and zero-fills, for every record.
#define TVKOBJ_KEPT_BYTES (1u << 20)

// The record pool: per size class a list of free blocks, at most TVKOBJ_POOL_DEPTH each,
// so that the many small records of a page (a glyph is one) cost no heap call. The
// blocks are the job heap's and go with it.
#define TVKOBJ_POOL_CLASSES 4u
#define TVKOBJ_POOL_DEPTH 64u
struct TVKOBJPOOL {
    TVKOBJHEADER_MEM* apFree[TVKOBJ_POOL_CLASSES];
    WORD awCount[TVKOBJ_POOL_CLASSES];
};

// The single road of KELPO bytes out of the parser: non-zero when the job output took
// them.
BOOL _PutData(INIDRIVER* ctx, LPCVOID bytes, DWORD count);

// Reads the pattern data of a raster-pattern record ("AP"/"Ap"; the parser read the head
// and checked that its length field covers the rest of the record) into an extension
// block, part TVKOBJ_PATTERN_DATA. The colour stage calls it before it converts the
// pattern.
BOOL ParseReadRasterPatternData(INIDRIVER* ctx, LPBYTE payload);

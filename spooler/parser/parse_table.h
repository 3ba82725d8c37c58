// The parse table: one row per command-stream opcode the parser handles, in the fixed
// order of the search, and the parse handlers the rows name.
#pragma once

#include "parser/record_object.h"
#include "stream_reader.h"

struct INIDRIVER;
struct PARSETABLE;

// A parse handler: (job context, the record's header, its row) -> non-zero on success.
// The row gives the output operation and the offset fields of the common handler.
typedef BOOL (*ParseHandler)(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row);

struct PARSETABLE {
    WORD wOpcode;
    char szMnemonic[3];
    ParseHandler pfnParse; // NULL: accepted, the payload skipped, nothing output
    TVKOutputOperation pfnOutput;
    BYTE cOffsets;                    // payload fields holding an offset of a variable part
    BYTE abOffsets[TVKOBJ_MAX_PARTS]; // their payload offsets
};

#define PARSETABLE_ROWS 124u
extern const PARSETABLE ParseTable[PARSETABLE_ROWS + 1];

// The largest payload a record may declare: a record object is made whole on the job
// heap, so a length beyond any real record fails the job before memory is asked for.
// The largest real records are images of a whole page: A3 at 600 dpi in 24-bit colour
// is about 200 MiB.
#define PARSER_MAX_PAYLOAD (256u * 1024u * 1024u)

// The row of an opcode, or NULL when the table does not handle it (the end row's
// opcode 0 included).
const PARSETABLE* ParseTable_Find(WORD opcode);

// Reads and drops up to length bytes of payload.
void Parse_SkipPayload(INIDRIVER* ctx, DWORD length);
// Reads exactly size bytes of a fixed-size payload whose header must carry that length.
BOOL Parse_ReadFixed(INIDRIVER* ctx, const kavstream::ObjectHeader& header, LPVOID destination, DWORD size);
// The same into a record of the job: the record changes only when the read succeeded.
BOOL Parse_ReadFixedInto(INIDRIVER* ctx, const kavstream::ObjectHeader& header, LPVOID record, DWORD size);
// Exact length 0, with nothing to read.
BOOL Parse_NoPayload(const kavstream::ObjectHeader& header);

// The start-page rounding of a paper size to tenths: FALSE when the value is beyond any
// paper (or not a number).
BOOL Parse_RoundToTenth(float value, float* rounded);

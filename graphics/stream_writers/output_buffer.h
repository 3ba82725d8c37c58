// The output buffer of a physical device: every byte of the command stream passes
// through its 4096 bytes on the way to EngWritePrinter, but for large writes. A failed or short engine write
// sets PDEV_OUTPUT_FAILED, and from then on every write is dropped.
#pragma once

#include <cstdint>

#include "devdata.h"
#include "winapi/engine.h"

// Empties the buffer without writing (enable, reset and disable of the device).
void psinitbuf(DEVDATA* pdev);
// Appends n bytes; when they do not fit, flushes first and passes more than 1024 bytes
// to the spooler in pieces of at most 4096 copied through the buffer, or 64 KiB and
// more in one call from bytes. FALSE once the output has failed.
BOOL pswrite(DEVDATA* pdev, const void* bytes, DWORD n);
// A record whose data arrives in several calls (a direct image in parts) owes the rest
// of its data between them: owed bytes are written as zeros before anything else is
// written, so that the record's length holds even when its data stops coming.
// pswriteowed writes bytes of that data and leaves `owedAfter` still owed.
BOOL pswriteowed(DEVDATA* pdev, const void* bytes, DWORD n, DWORD owedAfter);
// Writes the owed zeros now.
BOOL pspayowed(DEVDATA* pdev);
// Writes the held bytes with one EngWritePrinter and empties the buffer; TRUE when
// nothing was held. FALSE when the write fails or comes back short, and once the
// output has failed.
BOOL psflush(DEVDATA* pdev);
// 16-bit, 32-bit and IEEE single values big-endian, for the glyph data blocks.
BOOL psputword(DEVDATA* pdev, WORD value);
BOOL psputlong(DEVDATA* pdev, DWORD value);
BOOL psputfloat(DEVDATA* pdev, FLOAT value);

// The 6-byte object head: u16 opcode and u32 payload length, little-endian.
BOOL tvk_writeheader(DEVDATA* pdev, uint16_t opcode, DWORD length);
// A whole object, head and payload (length bytes, none when length is 0).
BOOL tvk_writerecord(DEVDATA* pdev, uint16_t opcode, const void* payload, DWORD length);
// The head of a record whose payload of length bytes fits the buffer's room, written into
// the buffer: where the caller lays out the payload (the buffer counts it as written), or
// NULL, with nothing written, when the record does not fit or an open record or a
// failure is pending; tvk_writerecord then writes it.
BYTE* tvk_placerecord(DEVDATA* pdev, uint16_t opcode, DWORD length);

// The failure injection of the spooler's job calls (KavPlat_SetSpoolerFaults).
#pragma once

#include "internal.h"

namespace kavplat::spooler {

// Each counts one call and tells whether it must fail.
bool fault_open();
bool fault_start();
bool fault_end();
// What a WritePrinter of count bytes may write: count, one byte less (a short write),
// or nothing with *fails set.
DWORD fault_write(DWORD count, bool& fails);
// Keeps the count of a WritePrinter call while a test records them.
void note_write(DWORD count);

} // namespace kavplat::spooler

// Job output as far as this library carries it yet: it keeps whether output is open and
// what the parser asks about, and takes every byte without writing any. The page store,
// the output files and the printer road replace these bodies.
#include "output/job_output.h"

#include "entry/inidriver.h"

// Keeps job output state in the INIDRIVER context and answers callers from it. The printer handle
// set by open is what isOpened reports and what page storing needs before init. The storing flags
// then step through init, start, stop and dispose, and a call out of that order gets -1. Enable,
// disable and open each reset these flags to 0.
int jobOutput_enable(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    ctx->wPageStoringFlags = 0;
    ctx->bOutputEnabled = TRUE;
    return 0;
}

int jobOutput_disable(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    ctx->wPageStoringFlags = 0;
    ctx->bOutputEnabled = FALSE;
    return 0;
}

int jobOutput_open(INIDRIVER* ctx, HANDLE hPrinter, LPVOID, LPCWSTR, DWORD) {
    if (ctx == nullptr || hPrinter == nullptr)
        return -1;
    // The handle is stored as given, and close clears the field without closing the handle, so
    // that stays with the caller.
    ctx->hOutputPrinter = hPrinter;
    ctx->abPageCtrl[0] |= PAGECTRL_OUTPUT_OPEN_ALL;
    ctx->wPageStoringFlags = 0;
    return 0;
}

int jobOutput_close(INIDRIVER* ctx, int) {
    if (ctx == nullptr)
        return -1;
    ctx->hOutputPrinter = nullptr;
    // The complement is computed as int, so the cast narrows it back to a byte; other bits of the
    // control byte survive.
    ctx->abPageCtrl[0] &= BYTE(~PAGECTRL_OUTPUT_OPEN_ALL);
    return 0;
}

int jobOutput_isOpened(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return -1;
    return ctx->hOutputPrinter != nullptr ? 1 : 0;
}

int jobOutput_spool_write(INIDRIVER* ctx, DWORD count, LPCVOID bytes) {
    // A null buffer is accepted when count is 0, so an empty write succeeds.
    if (ctx == nullptr || (bytes == nullptr && count > 0))
        return -1;
    return 0;
}

int jobOutput_informEndDDI(INIDRIVER* ctx) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_pageStoring_init(INIDRIVER* ctx, WORD, WORD) {
    // Non-zero flags mean storing is already set up, so a second init fails until the flags return
    // to 0.
    if (ctx == nullptr || ctx->hOutputPrinter == nullptr || ctx->wPageStoringFlags != 0)
        return -1;
    ctx->wPageStoringFlags = 0x8000;
    return 0;
}

int jobOutput_pageStoring_start(INIDRIVER* ctx, WORD, DWORD, DWORD purpose, DWORD, WORD, DWORD) {
    // Purpose needs at least one of bits 1 to 5 and no other bit; bit 0 is refused because it
    // marks a page in progress.
    if (ctx == nullptr || ctx->wPageStoringFlags != 0x8000 || purpose == 0 || (purpose & ~0x3Eu) != 0)
        return -1;
    // Purpose 0x04 gives 0x8005: set up, page running, purpose kept.
    ctx->wPageStoringFlags = WORD(0x8001u | purpose);
    return 0;
}

int jobOutput_pageStoring_stop(INIDRIVER* ctx, WORD) {
    if (ctx == nullptr || (ctx->wPageStoringFlags & 0x8001u) != 0x8001u)
        return -1;
    // Dropping the purpose and running bits restores the exact value start requires, so another
    // page can follow.
    ctx->wPageStoringFlags = 0x8000;
    return 0;
}

int jobOutput_pageStoring_dispose(INIDRIVER* ctx) {
    // Refused while a page is running; with flags already 0 it succeeds, so repeating it is
    // harmless.
    if (ctx == nullptr || (ctx->wPageStoringFlags & 0x0001u) != 0)
        return -1;
    ctx->wPageStoringFlags = 0;
    return 0;
}

int jobOutput_output_aStoredPage_withOtherPageColor(INIDRIVER* ctx, WORD, DWORD, const float*, WORD, DWORD,
                                                    WORD) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_redirect_startpage(INIDRIVER* ctx, LPCBYTE startPage) {
    return ctx == nullptr || startPage == nullptr ? -1 : 0;
}

int jobOutput_redirect_setcoordinate(INIDRIVER* ctx, const float matrix[6]) {
    return ctx == nullptr || matrix == nullptr ? -1 : 0;
}

int jobOutput_setPageColorMode(INIDRIVER* ctx, WORD, DWORD) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_isFixedAutoColorMode(INIDRIVER* ctx) {
    // Image output switches a page to colour only on 0, so it never does so here.
    return ctx == nullptr ? -1 : 1;
}

int jobOutput_isFixedVagueAutoColor(INIDRIVER*) {
    return 0;
}

int jobOutput_setColorModeToColor(INIDRIVER*) {
    return -1;
}

int jobOutput_redirect_showpage(INIDRIVER* ctx) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_redirect_endpage(INIDRIVER* ctx) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_changeSpool_forFormRegister(INIDRIVER* ctx) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_stopSpool_forFormRegister(INIDRIVER* ctx) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_changeSpool_toTmpFile(INIDRIVER* ctx) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_stopSpool_toTmpFile(INIDRIVER* ctx) {
    return ctx == nullptr ? -1 : 0;
}

int jobOutput_openFile(INIDRIVER* ctx, LPCWSTR path, LPDWORD endOffset, DWORD) {
    if (ctx == nullptr || path == nullptr || endOffset == nullptr)
        return -1;
    ctx->bOutputFileOpen = TRUE;
    *endOffset = ctx->dwOutputFilePos;
    return 0;
}

int jobOutput_closeFile(INIDRIVER* ctx, LPDWORD size) {
    // On failure the size is left unwritten.
    if (ctx == nullptr || size == nullptr || !ctx->bOutputFileOpen)
        return -1;
    ctx->bOutputFileOpen = FALSE;
    *size = ctx->dwOutputFilePos;
    return 0;
}

int jobOutput_releasejobOutInfo(LPWSTR* tmpFileName) {
    if (tmpFileName == nullptr)
        return -1;
    if (*tmpFileName != nullptr) {
        // The name must come from the Global allocator; clearing the pointer makes a second call
        // free nothing.
        GlobalFree(*tmpFileName);
        *tmpFileName = nullptr;
    }
    return 0;
}

// Job output: the road of KELPO bytes to the printer, the page store and the output
// files, driven by the control records of the stream. Results 0 success, -1 failure.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

int jobOutput_enable(INIDRIVER* ctx);
int jobOutput_disable(INIDRIVER* ctx);
int jobOutput_open(INIDRIVER* ctx, HANDLE hPrinter, LPVOID reserved, LPCWSTR docName, DWORD flags);
int jobOutput_close(INIDRIVER* ctx, int completed);
// 1 while the printer handle is held, 0 when not, -1 for NULL.
int jobOutput_isOpened(INIDRIVER* ctx);
int jobOutput_spool_write(INIDRIVER* ctx, DWORD count, LPCVOID bytes);
int jobOutput_informEndDDI(INIDRIVER* ctx);

int jobOutput_pageStoring_init(INIDRIVER* ctx, WORD firstPage, WORD growth);
int jobOutput_pageStoring_start(INIDRIVER* ctx, WORD page, DWORD colorModeKind, DWORD purpose,
                                DWORD fewColorActive, WORD fewColorLimit, DWORD fewColorMode);
int jobOutput_pageStoring_stop(INIDRIVER* ctx, WORD page);
int jobOutput_pageStoring_dispose(INIDRIVER* ctx);
int jobOutput_output_aStoredPage_withOtherPageColor(INIDRIVER* ctx, WORD page, DWORD eventFlags,
                                                    const float matrix[6], WORD otherPage, DWORD forced,
                                                    WORD binOverride);
// Page events: a command block of the stored page when storing asks for one, else the
// event's KELPO at once. startPage is the 15-byte payload of the start-page record
// (stream byte order, sizes already rounded).
int jobOutput_redirect_startpage(INIDRIVER* ctx, LPCBYTE startPage);
int jobOutput_redirect_setcoordinate(INIDRIVER* ctx, const float matrix[6]);
int jobOutput_redirect_showpage(INIDRIVER* ctx);
int jobOutput_redirect_endpage(INIDRIVER* ctx);

// The colour-mode record of a physical page: the page's colour mode (0 undecided,
// 1 monochrome, 2 colour) and the job-information flag of setting 1289.
int jobOutput_setPageColorMode(INIDRIVER* ctx, WORD colorMode, DWORD flag1289);
// 0 when output is open and the page's colour mode is undecided, else 1.
int jobOutput_isFixedAutoColorMode(INIDRIVER* ctx);
// 1 when the colour mode is undecided and the flag of setting 1289 is off, else 0.
int jobOutput_isFixedVagueAutoColor(INIDRIVER* ctx);
// Makes an undecided colour mode colour; -1 when it is decided or output is closed.
int jobOutput_setColorModeToColor(INIDRIVER* ctx);

// Form registration: from here to the stop, KELPO goes to the printer and into the form
// file named by the settings record's form directory (setting 1829) and form name
// (setting 338). A directory or name that is unsafe or empty, or a directory that cannot
// be made, asks the user: OK prints on without a form file, Cancel fails.
int jobOutput_changeSpool_forFormRegister(INIDRIVER* ctx);
int jobOutput_stopSpool_forFormRegister(INIDRIVER* ctx);
// Makes every level of a form directory ('\\', '/' and 0xA5 separate them): never a drive
// "X:" nor a UNC prefix "\\server\share" itself. An existing directory is no error.
BOOL _CreateFormDirectory(LPCWSTR directory);
int jobOutput_changeSpool_toTmpFile(INIDRIVER* ctx);
int jobOutput_stopSpool_toTmpFile(INIDRIVER* ctx);

// Output into a file (mode 1 create anew, 0 open or create), positioned at its end,
// whose offset *endOffset receives; closing answers the file's size.
int jobOutput_openFile(INIDRIVER* ctx, LPCWSTR path, LPDWORD endOffset, DWORD mode);
int jobOutput_closeFile(INIDRIVER* ctx, LPDWORD size);
// A separate RAW print job on the job's printer (hidden-mark copies); closing ends it,
// or closes the output when the held handle is the job's own.
int jobOutput_openPrinter(INIDRIVER* ctx, HANDLE hPrinter, LPCWSTR docName);
int jobOutput_closePrinter(INIDRIVER* ctx, int flag);
// Deletes the whole-job temporary file and frees its name; the pointer is cleared.
int jobOutput_releasejobOutInfo(LPWSTR* tmpFileName);

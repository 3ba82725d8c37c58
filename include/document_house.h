// The document-house library (device description library kind 3): texts of the
// job-control head that name the layout, the sending computer and the job's owner.
// Every export writes one ANSI command text with its NUL into buffer (size bytes) and
// answers non-zero; 0 when an argument is missing or the text does not fit. The texts
// are described in docs/document-house.md.
#pragma once

#ifdef KAV_DOCUMENT_HOUSE_LIBRARY
#define DOCHOUSE_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define DOCHOUSE_EXPORT extern "C"
#endif

// Buffer sizes that the job-control head passes.
#define DOCHOUSE_NUP_SIZE 18
#define DOCHOUSE_HOST_ADDRESS_SIZE 28
#define DOCHOUSE_HOST_NAME_SIZE 47
#define DOCHOUSE_HOST_NAME_CHARS 32
#define DOCHOUSE_JOB_OWNER_SIZE 47

// "@NLPP=<code>": the layout code of the sheet.
DOCHOUSE_EXPORT int PVGetVJCLStringOfNup(int code, char* buffer, int size);
// "@HOAD=<dotted IPv4 address of the machine>".
DOCHOUSE_EXPORT int PVGetVJCLStringOfHostAddress(char* buffer, int size);
// "@CNAM=<name>": name, or the machine's host name when name is NULL, cut to maxChars bytes.
DOCHOUSE_EXPORT int PVGetVJCLStringOfHostNameEx(int maxChars, char* buffer, int size, const char* name);
// "@JOWN=<mode>,<layout>,<tray>,<user>@<host>": the owner from the user's name and the
// machine's host name.
DOCHOUSE_EXPORT int PVGetVJCLStringOfJobOwnerStringFromUserHostName(const char* userName, int mode,
                                                                    int layout, int trayFlag, char* buffer,
                                                                    int size);
// "@JOWN=<mode>,<layout>,<tray>,<name>": the owner from an entered name.
DOCHOUSE_EXPORT int PVGetVJCLStringOfJobOwnerFromInputA(const char* name, int mode, int layout, int trayFlag,
                                                        char* buffer, int size);

typedef int (*PFN_PVGetVJCLStringOfNup)(int, char*, int);
typedef int (*PFN_PVGetVJCLStringOfHostAddress)(char*, int);
typedef int (*PFN_PVGetVJCLStringOfHostNameEx)(int, char*, int, const char*);
typedef int (*PFN_PVGetVJCLStringOfJobOwnerStringFromUserHostName)(const char*, int, int, int, char*, int);
typedef int (*PFN_PVGetVJCLStringOfJobOwnerFromInputA)(const char*, int, int, int, char*, int);

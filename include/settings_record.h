// The settings record TVKDEVMODE and the non-device data NONDEVDAT that follows it
// inside the libraries.
//
// Applications, the spooler and the graphics engine see 1548 bytes: the system devmode
// (220 bytes) and the driver's private part (1328 bytes). Inside the libraries, in the
// private escapes and in the command stream the record is 5364 bytes: those 1548 bytes
// followed by the non-device data (3816 bytes). Every setting is read and written by its
// setting id through the field table; only the fields whose place the whole system relies
// on are named here, the rest of each part is kept as bytes.
#pragma once

#include <cstddef>

#include "winapi/base.h"
#include "winapi/gdi_records.h"

// Record kinds of the settings record: kind 1 is what applications see, every other
// kind (0 is used) carries the non-device data too.
#define TVKDEVMODE_KIND_PUBLIC 1
#define TVKDEVMODE_KIND_FULL 0

#define TVKDEVMODE_PUBLIC_SIZE 1548u // devmode + private part
#define TVKDEVMODE_PRIVATE_SIZE 1328u
#define TVKDEVMODE_FULL_SIZE 5364u // + non-device data
#define NONDEVDAT_SIZE 3816u
#define NONDEVDAT_OFFSET 1548u // of the non-device data inside a 5364-byte record

// Fixed header values.
#define TVK_DM_SPECVERSION 0x0401u   // dmSpecVersion
#define TVK_DM_DRIVERVERSION 0x5040u // dmDriverVersion
#define TVK_DM_SIZE 220u             // dmSize
#define TVK_STRUCT_VERSION 0x5040u   // first word of the private part and of the non-device data
#define TVK_DRIVER_VERSION 0x2145u   // second word of the private part
#define TVK_MODELNAME_CHARS 32

#pragma pack(push, 1)

struct TVKDEVMODE {
    DEVMODEW dm;                            // 0: dmDriverExtra is TVKDEVMODE_PRIVATE_SIZE
    WORD wStructVersion;                    // 220: TVK_STRUCT_VERSION
    WORD wDriverVersion;                    // 222: TVK_DRIVER_VERSION
    WCHAR szModelName[TVK_MODELNAME_CHARS]; // 224: model name of the device description
    DWORD dwBitFlags1;                      // 288: bit flags 1281-1312
    DWORD dwBitFlags2;                      // 292: bit flags 1313-1344
    BYTE abPrivate1[588 - 296];
    LOGFONTW lfStamp; // 588: stamp font
    BYTE abPrivate2[816 - 680];
    LOGFONTW lfHeaderFooter; // 816: header/footer font
    BYTE abPrivate3[1516 - 908];
    DWORD dwBitFlags3; // 1516: bit flags 1345-1376
    BYTE abPrivate4[1548 - 1520];
};

struct NONDEVDAT {
    WORD wStructVersion; // 0: TVK_STRUCT_VERSION
    BYTE abData[NONDEVDAT_SIZE - 2];
};

// The settings record as the libraries hold it.
struct TVKDEVMODEEX {
    TVKDEVMODE tvk;
    NONDEVDAT nonDev; // 1548
};

#pragma pack(pop)

typedef TVKDEVMODE* PTVKDEVMODE;

static_assert(sizeof(TVKDEVMODE) == TVKDEVMODE_PUBLIC_SIZE);
static_assert(sizeof(TVKDEVMODE) - sizeof(DEVMODEW) == TVKDEVMODE_PRIVATE_SIZE);
static_assert(offsetof(TVKDEVMODE, wStructVersion) == 220);
static_assert(offsetof(TVKDEVMODE, wDriverVersion) == 222);
static_assert(offsetof(TVKDEVMODE, szModelName) == 224);
static_assert(offsetof(TVKDEVMODE, dwBitFlags1) == 288);
static_assert(offsetof(TVKDEVMODE, dwBitFlags2) == 292);
static_assert(offsetof(TVKDEVMODE, lfStamp) == 588);
static_assert(offsetof(TVKDEVMODE, lfHeaderFooter) == 816);
static_assert(offsetof(TVKDEVMODE, dwBitFlags3) == 1516);
static_assert(sizeof(NONDEVDAT) == NONDEVDAT_SIZE);
static_assert(sizeof(TVKDEVMODEEX) == TVKDEVMODE_FULL_SIZE);
static_assert(offsetof(TVKDEVMODEEX, nonDev) == NONDEVDAT_OFFSET);

// The printer data record PrinterData: 4480 bytes of printer-wide settings, kept by the
// spooler as chunked registry printer data. Every setting is read and written by its
// setting id through the field table; only the head is named here.
#pragma once

#include <cstddef>

#include "winapi/base.h"

#define PRINTERDATA_SIZE 4480u
#define PRINTERDATA_STRUCT_VERSION 0x5040u
#define PRINTERDATA_DRIVER_VERSION 0x2145u

#pragma pack(push, 1)

struct PrinterData {
    WORD wSize;          // 0: PRINTERDATA_SIZE
    WORD wStructVersion; // 2: PRINTERDATA_STRUCT_VERSION
    WORD wDriverVersion; // 4: PRINTERDATA_DRIVER_VERSION
    BYTE abReserved1[2];
    DWORD dwOptionFlags; // 8: option bit flags 4097-4128
    DWORD dwFlags8206;   // 12: plain 32-bit flag, setting 8206
    BYTE abData[PRINTERDATA_SIZE - 16];
};

#pragma pack(pop)

static_assert(sizeof(PrinterData) == PRINTERDATA_SIZE);
static_assert(offsetof(PrinterData, wStructVersion) == 2);
static_assert(offsetof(PrinterData, wDriverVersion) == 4);
static_assert(offsetof(PrinterData, dwOptionFlags) == 8);
static_assert(offsetof(PrinterData, dwFlags8206) == 12);

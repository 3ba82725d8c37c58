// Bringing stored printer data to the current layout, as the settings record upgrade
// does: taken unchanged, merged key by key with member upgrades, upgraded from a legacy
// layout, or replaced by the model's defaults. Compiled into all three libraries.
#pragma once

#include "printer_data.h"
#include "ddd/printer_description.h"
#include "winapi/windows.h"

// Results of CommonConvertPrinterData.
#define UPGRADE_PD_UPGRADED 0
#define UPGRADE_PD_UNCHANGED 1
#define UPGRADE_PD_DEFAULTS 2
#define UPGRADE_PD_FAILED (-1)

// Converts stored printer data (storedSize bytes may be read) into the 4480-byte out
// data; -1 for a missing argument or when not even defaults can be made. The out data
// is complete whenever the result is 0, 1 or 2.
int CommonConvertPrinterData(const BYTE* stored, DWORD storedSize, PrinterData* out, Finfo* handle);

// ---- Inner steps, shared by the key-by-key and the legacy sources ------------------------

// Key values of printer data: settings 8203, 8204, 8202 and 5137.
struct PdKeyValue {
    WORD driverVersion;
    WORD structVersion;
    WORD size;
    WORD modelId;
};

// Printer data as the upgrade reads it: a whole 4480-byte record whose first `valid`
// bytes are the stored ones (at most 4480); beyond them it holds the defaults, so that
// no read reaches past what was stored and fields the block lacks keep their defaults.
struct PdSource {
    PrinterData* data;
    DWORD valid;
};

// Decisions of local_VersionUpCheck_PD.
#define PD_CHECK_DEFAULTS 1
#define PD_CHECK_COPY 2
#define PD_CHECK_KEY_BY_KEY 3
#define PD_CHECK_LEGACY 4

// The first structure version merged key by key; older ones are legacy layouts.
#define PD_STRUCT_VERSION_KEY_BY_KEY 0x5000u

// TRUE when the stored key values (within the source's valid bytes) and the defaults of
// 8203, 8204, 8202 and 5137 were all read.
BOOL local_GetPrinterDataKeyValue(Finfo* handle, const PdSource* stored, PdKeyValue* key,
                                  PdKeyValue* defaults);
// One of the PD_CHECK_ decisions for stored key values k against the defaults d.
int local_VersionUpCheck_PD(const PdKeyValue* k, const PdKeyValue* d);
// Key by key from the source with key values k into out, starting from the default
// record r (NULL: it could not be made, -1): 0 merged, 2 defaults, -1 failure.
int local_Upgrade_PD(Finfo* handle, const PdSource* source, const PdKeyValue* k, const PdKeyValue* d,
                     const PrinterData* r, PrinterData* out);
// Copies min(k size, d size, valid) bytes of the source into out and writes out's own
// 8203, 8204 and 8202 from d: the bytes copied, -1 when a write failed.
int local_ConvertPrinterData(const PdSource* source, const PdKeyValue* k, const PdKeyValue* d,
                             PrinterData* out);
// Builds the intermediate record (layout 0x5000, key values ik) from a legacy source
// with key values k, starting from the default record r. TRUE when every step worked.
BOOL Upgrade_LegacyPD(Finfo* handle, const PdSource* old, const PdKeyValue* k, PrinterData* intermediate,
                      const PdKeyValue* ik, const PrinterData* r);
// Places the legacy bytes and user-defined papers of the source into the intermediate record.
BOOL local_TranslatePrinterData(const PdSource* old, const PdKeyValue* k, PrinterData* intermediate);

// Settings reads of the fax module, on the job context.
#include "fax/fax_settings.h"

#include "context/inidriver.h"
#include "settings/setting_access.h"

// Both readers look a setting up by id in the job's settings record and printer data; a failed
// lookup comes back as 0 or empty text, like a stored one.
DWORD faxset_Number(INIDRIVER* ctx, WORD id) {
    DWORD value = 0;
    if (!ddm_GetNumber(id, &ctx->devmode.tvk, &ctx->printerData, &value))
        return 0;
    return value;
}

std::u16string faxset_Text(INIDRIVER* ctx, WORD id) {
    DDMSLOT slot = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(id, &ctx->devmode.tvk, &ctx->printerData, &type, &size, &slot) != 0 || type != 6)
        return {};
    // size counts bytes: 12 allow at most 6 units.
    return faxset_TextAt(reinterpret_cast<const BYTE*>(slot), size / 2);
}

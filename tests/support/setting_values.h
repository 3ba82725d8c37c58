// Settings read and written by their ids, as the library tests check them: through the
// value access itself (dma_GetValue / dma_SetValue) on a pair of records of the test, and
// through the library's wrappers (ddm_GetValue / ddm_SetValue) on any records. Header
// only: the support library links the platform alone, and each library test links the
// variant of the library that these calls resolve to.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "settings/setting_access.h"
#include "settings/setting_fields.h"

namespace kavtest {

// A settings record of the full kind and a printer data record, zeroed, with byte access
// to the three areas that setting ids address. Aligned as allocated records are, so that
// strings at even offsets are aligned.
struct alignas(16) SettingRecords {
    TVKDEVMODEEX dm{};
    PrinterData pd{};

    TVKDEVMODE* devmode() { return &dm.tvk; }
    BYTE* area(WORD a) {
        return a == DDM_AREA_DEVMODE     ? reinterpret_cast<BYTE*>(&dm)
               : a == DDM_AREA_NONDEVDAT ? reinterpret_cast<BYTE*>(&dm) + NONDEVDAT_OFFSET
                                         : reinterpret_cast<BYTE*>(&pd);
    }
    static DWORD sizeOf(WORD a) {
        return a == DDM_AREA_DEVMODE     ? TVKDEVMODE_PUBLIC_SIZE
               : a == DDM_AREA_NONDEVDAT ? NONDEVDAT_SIZE
                                         : PRINTERDATA_SIZE;
    }
    // The little-endian number of `bytes` bytes at offset of the area.
    DWORD at(WORD a, DWORD offset, DWORD bytes) {
        DWORD v = 0;
        for (DWORD i = 0; i < bytes; ++i)
            v |= DWORD(area(a)[offset + i]) << (8 * i);
        return v;
    }
    void put(WORD a, DWORD offset, DWORD bytes, DWORD v) {
        for (DWORD i = 0; i < bytes; ++i)
            area(a)[offset + i] = BYTE(v >> (8 * i));
    }
};

// What dma_GetValue answers for an id of the records, with the id's area.
struct AccessRead {
    WORD error = 0xFFFF;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT value = 0;
    WORD area = 0xFFFF;
};

// Reads an id with dma_GetValue into a slot that holds prefill before the read.
inline AccessRead dmaRead(SettingRecords& r, WORD id, DDMSLOT prefill = 0) {
    AccessRead x;
    x.value = prefill;
    x.error = dma_GetValue(id, r.devmode(), &r.pd, &x.type, &x.size, &x.value, &x.area);
    return x;
}

// Writes an id with dma_SetValue from a slot that holds value.
inline WORD dmaWrite(SettingRecords& r, WORD id, WORD type, DWORD size, DDMSLOT value) {
    return dma_SetValue(id, r.devmode(), &r.pd, type, size, &value);
}

// The same for a string or LOGFONTW, which the slot holds as its pointer.
inline WORD dmaWritePointer(SettingRecords& r, WORD id, WORD type, DWORD size, const void* p) {
    return dmaWrite(r, id, type, size, reinterpret_cast<DDMSLOT>(p));
}

// What ddm_GetValue answers for an id.
struct SettingRead {
    WORD error = 0xFFFF;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT value = 0;
};

inline SettingRead readSetting(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    SettingRead r;
    r.error = ddm_GetValue(id, devmode, printerData, &r.type, &r.size, &r.value);
    return r;
}

// A number setting in 32 bits, zero-extended from the size of its type; 0 for a string
// or LOGFONTW. Fails the test when the id cannot be read.
inline DWORD settingNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    const SettingRead r = readSetting(id, devmode, printerData);
    EXPECT_EQ(r.error, DDM_OK) << "setting " << id;
    return ddm_NumberSize(r.type) != 0 ? DWORD(r.value) : 0;
}

// A string setting up to its NUL, within the bytes the read counts; "<none>" when the id
// cannot be read or holds no string. Read byte by byte: string fields may lie at odd offsets.
inline std::u16string settingText(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    const SettingRead r = readSetting(id, devmode, printerData);
    if (r.error != DDM_OK || r.type != DDM_TYPE_STRING || r.value == 0)
        return u"<none>";
    const auto* p = reinterpret_cast<const BYTE*>(r.value);
    std::u16string text;
    for (DWORD i = 0; i + 1 < r.size; i += 2) {
        const char16_t c = char16_t(p[i] | p[i + 1] << 8);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

// Where a string or LOGFONTW setting lies in its record. Fails the test when the id
// cannot be read.
inline const BYTE* settingField(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    const SettingRead r = readSetting(id, devmode, printerData);
    EXPECT_EQ(r.error, DDM_OK) << "setting " << id;
    return reinterpret_cast<const BYTE*>(r.value);
}

// Writes a number in the given type and that type's size.
inline void setSettingAs(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, WORD type, DWORD value) {
    DDMSLOT slot = value;
    ASSERT_EQ(ddm_SetValue(id, devmode, printerData, type, ddm_NumberSize(type), &slot), DDM_OK)
        << "setting " << id;
}

// Writes a number in the type the setting reads in.
inline void setSettingNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD value) {
    const SettingRead r = readSetting(id, devmode, printerData);
    ASSERT_EQ(r.error, DDM_OK) << "setting " << id;
    setSettingAs(id, devmode, printerData, r.type, value);
}

// Writes a string with its NUL.
inline void setSettingText(WORD id, TVKDEVMODE* devmode, PrinterData* printerData,
                           const std::u16string& text) {
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(text.c_str());
    ASSERT_EQ(ddm_SetValue(id, devmode, printerData, DDM_TYPE_STRING, DWORD(2 * (text.size() + 1)), &slot),
              DDM_OK)
        << "setting " << id;
}

} // namespace kavtest

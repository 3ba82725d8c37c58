// The favorites comparison of two settings records.
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "setting_ids.h"
#include "settings/settings_merge.h"
#include "settings/typed_values.h"
#include "qdlib/wide_length.h"

namespace {

// Ids the favorites comparison leaves out.
bool l_isSkippedInFavorite(WORD id) {
    // Ids 260 and 261 hold the same two words as the bit flags 1281-1344. Comparing them whole
    // would bring back flag 1295, left out here, and the stamp flags 1286-1288 even when neither
    // record has a stamp.
    static const WORD kSingles[] = {13,  14,  17,  24,  25,  257, 258,  260, 261,
                                    266, 349, 374, 439, 442, 463, 1295, 1793};
    if ((id >= 1 && id <= 6) || id == 9 || id == 10 || (id >= 19 && id <= 22) || (id >= 365 && id <= 372) ||
        (id >= 1824 && id <= 1828))
        return true;
    for (WORD s : kSingles)
        if (s == id)
            return true;
    return false;
}

} // namespace

// Returns 1 when all compared ids hold equal values. The first difference, a null record or a
// failed read gives 0, so 0 alone does not prove that the records differ.
int ddm_CompFavoriteDevmode(TVKDEVMODE* first, TVKDEVMODE* second, PrinterData* printerData) {
    if (first == nullptr || second == nullptr)
        return 0;
    // Stamp settings count only when one of the records has a stamp.
    DDMSLOT name1 = 0, name2 = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(DDMID_STAMPNAME, first, printerData, &type, &size, &name1) != DDM_OK)
        return 0;
    if (ddm_GetValue(DDMID_STAMPNAME, second, printerData, &type, &size, &name2) != DDM_OK)
        return 0;
    // A string's slot holds the address of its text, so emptiness is decided by the first
    // character there; a zero slot counts as empty too.
    const auto isEmpty = [](DDMSLOT s) {
        return s == 0 || qdlib_UnalignedWideChar(reinterpret_cast<LPCWSTR>(s), 0) == 0;
    };
    const bool withStamp = !isEmpty(name1) || !isEmpty(name2);

    for (WORD table = 0;; ++table) {
        WORD area = 0;
        if (!dmGetDevmodeTableKind(table, &area))
            break;
        // Both reads would go to the one printerData argument, so these ids cannot tell the two
        // records apart.
        if (area == DDM_AREA_PRINTERDATA)
            continue;
        for (WORD entry = 0;; ++entry) {
            const WORD id = dmGetDevmodeDdmID(table, entry);
            if (id == 0)
                break;
            if (l_isSkippedInFavorite(id) || (!withStamp && ddm_IsStampDdmId(id)))
                continue;
            // The whole-font ids 304 and 357 are passed over before any read. Their members have
            // ids of their own, such as 358 for a face name, and are compared there unless skipped
            // above.
            const DDMFieldEntry* field = ddm_FindFieldEntry(ddm_FindFieldRange(id), id);
            if (field != nullptr && field->type == DDM_TYPE_LOGFONT)
                continue;
            DDMSLOT v1 = 0, v2 = 0;
            WORD t1 = 0, t2 = 0;
            DWORD s1 = 0, s2 = 0;
            if (ddm_GetValue(id, first, printerData, &t1, &s1, &v1) != DDM_OK)
                return 0;
            if (ddm_GetValue(id, second, printerData, &t2, &s2, &v2) != DDM_OK)
                return 0;
            if (t1 == DDM_TYPE_LOGFONT)
                continue;
            // cdmCompare takes the text itself for a string but the address of the value for a
            // number, hence the two forms.
            const LPCVOID p1 = t1 == DDM_TYPE_STRING ? reinterpret_cast<LPCVOID>(v1) : &v1;
            const LPCVOID p2 = t1 == DDM_TYPE_STRING ? reinterpret_cast<LPCVOID>(v2) : &v2;
            if (cdmCompare(t1, p1, p2) != 0)
                return 0;
        }
    }
    return 1;
}

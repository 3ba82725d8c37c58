// The field accessors of the description records: single fields picked out of a
// record, without copies. Fields that exist only from some format version on are gated
// by the format version of the record's own file pair (ddd_RecordFormatVersion).
#include "ddd/ddd_access.h"

namespace {

// The record as R when its kind is one of the two, else NULL.
template <class R> R* l_as(LPVOID record, WORD kind1, WORD kind2 = 0) {
    if (record == nullptr)
        return nullptr;
    // The cast comes before the kind is known, so only the header may be read through r until the
    // kind has matched. This relies on R keeping its header where DRecordHeader has it, because
    // other functions here read the kind through that type.
    auto* r = static_cast<R*>(record);
    // A kind2 of 0 means that no second kind was given. Without that test, a record whose kind is
    // 0 would pass as R in every call that names one kind.
    return r->header.kind == kind1 || (kind2 != 0 && r->header.kind == kind2) ? r : nullptr;
}

// Both tray kinds are read through the same Tray layout, so a field used through this helper must
// be valid for either kind.
Tray* l_tray(LPVOID record) {
    return l_as<Tray>(record, DDD_KIND_TRAY, DDD_KIND_TRAY2);
}

Paper* l_paper(LPVOID record) {
    return l_as<Paper>(record, DDD_KIND_PAPER);
}

// Callers put this last in their checks, after l_as has turned away a null record or a wrong kind.
bool l_atLeast(LPCVOID record, DWORD formatVersion) {
    return ddd_RecordFormatVersion(record) >= formatVersion;
}

} // namespace

// The result points at the record's own string, so it must not be freed and does not outlive the
// record. A null record and a kind without a name both give null.
LPWSTR ddd_GetNameFromData(LPVOID record) {
    if (record == nullptr)
        return nullptr;
    switch (static_cast<DRecordHeader*>(record)->kind) {
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION:
            return static_cast<Option*>(record)->name;
        case DDD_KIND_TRAY:
        case DDD_KIND_TRAY2:
            return static_cast<Tray*>(record)->name;
        case DDD_KIND_PAPER:
            return static_cast<Paper*>(record)->name;
        case DDD_KIND_FONT:
            return static_cast<Font*>(record)->name;
        case DDD_KIND_DEVICE_OPTION_ITEM:
        case DDD_KIND_DOCUMENT_OPTION_ITEM:
            return static_cast<OptionItem*>(record)->name;
        default:
            return nullptr;
    }
}

DDD_POINT* ddd_GetTrayLowerPaper(LPVOID tray) {
    Tray* t = l_tray(tray);
    return t != nullptr ? &t->lower : nullptr;
}

DDD_POINT* ddd_GetTrayUpperPaper(LPVOID tray) {
    Tray* t = l_tray(tray);
    return t != nullptr ? &t->upper : nullptr;
}

// n counts from 1: with papersCount 3, n = 1 gives papers[0], n = 3 gives papers[2] and n = 4
// gives DDD_ERR_NOT_FOUND. A caller can therefore step n upwards until that code appears. On
// success *id points into the record's list; on an error it is left unchanged.
WORD ddd_GetAcceptablePaperID(LPVOID tray, WORD n, ID** id) {
    Tray* t = l_tray(tray);
    if (t == nullptr || n == 0 || id == nullptr)
        return DDD_ERR_ARGUMENT;
    if (n > t->papersCount || t->papers == nullptr)
        return DDD_ERR_NOT_FOUND;
    *id = &t->papers[n - 1];
    return DDD_OK;
}

// Numbered from 1 like ddd_GetAcceptablePaperID, but the id is copied out here, so it stays valid
// after the record is gone.
WORD ddd_GetAcceptableFeedID(LPVOID tray, WORD n, LPWORD id) {
    Tray* t = l_tray(tray);
    if (t == nullptr || n == 0 || id == nullptr)
        return DDD_ERR_ARGUMENT;
    if (n > t->feedsCount || t->feeds == nullptr)
        return DDD_ERR_NOT_FOUND;
    *id = t->feeds[n - 1].id;
    return DDD_OK;
}

DDD_POINT* ddd_GetPaperLower(LPVOID paper) {
    Paper* p = l_paper(paper);
    return p != nullptr ? &p->sizeLower : nullptr;
}

DDD_POINT* ddd_GetPaperUpper(LPVOID paper) {
    Paper* p = l_paper(paper);
    return p != nullptr ? &p->sizeUpper : nullptr;
}

// Everything is checked before the first write, so the caller gets both pointers or neither. They
// point into the record, and a write through them changes it.
WORD ddd_GetMarginDefault(LPVOID paper, DDD_POINT** lower, DDD_POINT** upper) {
    Paper* p = l_paper(paper);
    if (p == nullptr || lower == nullptr || upper == nullptr)
        return DDD_ERR_ARGUMENT;
    *lower = &p->marginLower;
    *upper = &p->marginUpper;
    return DDD_OK;
}

DDD_POINT* ddd_GetImageableSizeLower(LPVOID paper) {
    Paper* p = l_paper(paper);
    return p != nullptr ? &p->imageableLower : nullptr;
}

DDD_POINT* ddd_GetImageableSizeUpper(LPVOID paper) {
    Paper* p = l_paper(paper);
    return p != nullptr ? &p->imageableUpper : nullptr;
}

WORD ddd_GetSubstFontName(LPVOID font, WORD n, LPWSTR* name) {
    Font* f = l_as<Font>(font, DDD_KIND_FONT);
    if (name != nullptr)
        *name = nullptr;
    if (f == nullptr || n == 0 || name == nullptr)
        return DDD_ERR_ARGUMENT;
    if (n > f->substCount || f->substNames == nullptr)
        return DDD_ERR_NOT_FOUND;
    // An empty entry of the list has no string.
    *name = f->substNames[n - 1];
    // A null entry inside the list gives DDD_ERR_ARGUMENT, while an n past the end gave
    // DDD_ERR_NOT_FOUND above, so a loop over the names can tell a gap from the end.
    return *name != nullptr ? WORD(DDD_OK) : WORD(DDD_ERR_ARGUMENT);
}

LPBYTE ddd_GetVFMData(LPVOID font) {
    Font* f = l_as<Font>(font, DDD_KIND_FONT);
    return f != nullptr ? f->vfm : nullptr;
}

namespace {

// The value entries of a font or a device query.
bool l_valueEntries(LPVOID record, WORD& count, TypeSizeValue*& values) {
    // count and values are set only when the function returns true; for another kind they keep
    // what the caller put in them.
    if (Font* f = l_as<Font>(record, DDD_KIND_FONT)) {
        count = f->valuesCount;
        values = f->values;
        return true;
    }
    if (AdcQuery* q = l_as<AdcQuery>(record, DDD_KIND_ADCQUERY)) {
        count = q->valuesCount;
        values = q->values;
        return true;
    }
    return false;
}

} // namespace

// The count is the highest n that ddd_GetDataEx accepts. A record without entries still succeeds,
// with a count of 0.
WORD ddd_GetNumOfDataEx(LPVOID record, LPWORD count) {
    WORD n = 0;
    TypeSizeValue* values = nullptr;
    if (count == nullptr || !l_valueEntries(record, n, values))
        return DDD_ERR_ARGUMENT;
    *count = n;
    return DDD_OK;
}

// The range of n is tested before the output pointers, and n = 0 counts as not found here, where
// the tray accessors call it a bad argument. The type must be looked at before the value is used,
// since it decides whether *value is a string or raw bytes.
WORD ddd_GetDataEx(LPVOID record, WORD n, LPWORD size, LPWORD type, LPVOID* value) {
    WORD count = 0;
    TypeSizeValue* values = nullptr;
    if (!l_valueEntries(record, count, values))
        return DDD_ERR_ARGUMENT;
    if (n == 0 || n > count || values == nullptr)
        return DDD_ERR_NOT_FOUND;
    if (size == nullptr || type == nullptr || value == nullptr)
        return DDD_ERR_ARGUMENT;
    TypeSizeValue& entry = values[n - 1];
    *size = entry.size;
    *type = entry.type;
    *value = entry.type == DDD_VALUE_STRING ? static_cast<LPVOID>(entry.value.string)
                                            : static_cast<LPVOID>(entry.value.bytes);
    return DDD_OK;
}

LPWSTR ddd_GetVJCLCommand(LPVOID vjcl) {
    VJCL* v = l_as<VJCL>(vjcl, DDD_KIND_VJCL);
    return v != nullptr ? v->command : nullptr;
}

LPWSTR ddd_GetVJCLArgument(LPVOID vjcl) {
    VJCL* v = l_as<VJCL>(vjcl, DDD_KIND_VJCL);
    return v != nullptr ? v->argument : nullptr;
}

// The switch picks the field and the format version it needs, and one shared check then decides
// whether the field may be reported.
WORD ddd_GetAdditionalFlag(LPVOID record, LPWORD flag) {
    if (record == nullptr || flag == nullptr)
        return DDD_ERR_ARGUMENT;
    WORD value = 0;
    DWORD required = 0;
    switch (static_cast<DRecordHeader*>(record)->kind) {
        case DDD_KIND_PAPER:
            value = static_cast<Paper*>(record)->additionalFlag;
            required = DDD_FORMAT_0500;
            break;
        case DDD_KIND_FONT:
            value = static_cast<Font*>(record)->additionalFlag;
            required = DDD_FORMAT_0100;
            break;
        case DDD_KIND_VJCL:
            value = static_cast<VJCL*>(record)->additionalFlag;
            required = DDD_FORMAT_0500;
            break;
        case DDD_KIND_ADCQUERY:
            value = static_cast<AdcQuery*>(record)->flags;
            required = DDD_FORMAT_1000;
            break;
        default:
            return DDD_ERR_ARGUMENT;
    }
    // The same version can pass for one kind and fail for another: a pair at DDD_FORMAT_0100
    // passes for a font, while a query needs DDD_FORMAT_1000. On failure *flag is not written.
    if (!l_atLeast(record, required))
        return DDD_ERR_ARGUMENT;
    *flag = value;
    return DDD_OK;
}

// On success the caller owns the bitmap. On any error the outputs that were passed hold 0, 0 and
// null, as they are cleared before the first check.
WORD ddd_GetImageFromImageCondition(DFileContext* model, DFileContext* base, LPVOID record, LPWORD first,
                                    LPWORD second, LPBYTE* bitmap) {
    if (first != nullptr)
        *first = 0;
    if (second != nullptr)
        *second = 0;
    if (bitmap != nullptr)
        *bitmap = nullptr;
    ImCondition* condition = l_as<ImCondition>(record, DDD_KIND_IMCONDITION);
    if (condition == nullptr || first == nullptr || second == nullptr || bitmap == nullptr)
        return DDD_ERR_ARGUMENT;
    LPVOID read = nullptr;
    const WORD error =
        ddd_GetDataByIDX(DDD_READ_ALL, model, base, DDD_KIND_IMAGE, condition->image.imageId.id, 0, &read);
    if (error != DDD_OK)
        return error;
    auto* image = static_cast<Image*>(read);
    *bitmap = image->bitmap; // handed to the caller
    // The bitmap is detached before the image record is freed, so that the free does not take the
    // caller's data with it.
    image->bitmap = nullptr;
    image->bitmapSize = 0;
    DFREE_FreeImage(image);
    *first = condition->image.first;
    *second = condition->image.second;
    return DDD_OK;
}

WORD ddd_GetPaperTypeDuplexAvailability(LPVOID record, LPBYTE duplex) {
    PaperType* p = l_as<PaperType>(record, DDD_KIND_PAPERTYPE);
    if (p == nullptr || duplex == nullptr || !l_atLeast(record, DDD_FORMAT_0200))
        return DDD_ERR_ARGUMENT;
    *duplex = p->duplex;
    return DDD_OK;
}

WORD ddd_GetFavoriteSettingNum(LPVOID record, LPWORD count) {
    Favorite* f = l_as<Favorite>(record, DDD_KIND_FAVORITE);
    if (f == nullptr || count == nullptr || !l_atLeast(record, DDD_FORMAT_0300))
        return DDD_ERR_ARGUMENT;
    *count = f->count;
    return DDD_OK;
}

WORD ddd_GetFavoriteSetting(LPVOID record, WORD n, LPWORD settingId, LPWORD size, LPWORD type,
                            DValueSlot** value) {
    Favorite* f = l_as<Favorite>(record, DDD_KIND_FAVORITE);
    if (f == nullptr || n == 0 || !l_atLeast(record, DDD_FORMAT_0300) || settingId == nullptr ||
        size == nullptr || type == nullptr || value == nullptr)
        return DDD_ERR_ARGUMENT;
    if (n > f->count || f->entries == nullptr)
        return DDD_ERR_NOT_FOUND;
    // This has to be a reference: *value receives the address of the slot inside the record, and a
    // local copy would leave it dangling on return.
    FavoriteEntry& entry = f->entries[n - 1];
    *settingId = entry.settingId;
    *size = entry.value.size;
    *type = entry.value.type;
    *value = &entry.value.value;
    return DDD_OK;
}

// An n past the end gives DDD_ERR_ARGUMENT, the same code as an empty entry or a wrong kind, so
// the result cannot be used to find the end of the list.
WORD ddd_GetQueryString(LPVOID record, WORD n, LPWSTR* string) {
    if (string != nullptr)
        *string = nullptr;
    AdcQuery* q = l_as<AdcQuery>(record, DDD_KIND_ADCQUERY);
    if (q == nullptr || string == nullptr || n == 0 || n > q->stringsCount || q->strings == nullptr)
        return DDD_ERR_ARGUMENT;
    *string = q->strings[n - 1].string;
    return *string != nullptr ? WORD(DDD_OK) : WORD(DDD_ERR_ARGUMENT);
}

#ifndef KAV_KERNEL
DWORD ddd_GetVFMSize(LPVOID font) {
    Font* f = l_as<Font>(font, DDD_KIND_FONT);
    return f != nullptr ? f->vfmSize : 0;
}
#endif

#ifdef KAV_KERNEL
// Only DDD_KIND_TRAY is accepted; a DDD_KIND_TRAY2 record, which the other tray accessors take,
// gives DDD_ERR_ARGUMENT.
WORD ddd_GetTrayTVKArg(LPVOID tray, LPWORD arg) {
    Tray* t = l_as<Tray>(tray, DDD_KIND_TRAY);
    if (t == nullptr || arg == nullptr)
        return DDD_ERR_ARGUMENT;
    *arg = t->tvkArg;
    return DDD_OK;
}

WORD ddd_GetTrayDuplexAvailability(LPVOID tray, LPBYTE duplex) {
    Tray* t = l_tray(tray);
    if (t == nullptr || duplex == nullptr || !l_atLeast(tray, DDD_FORMAT_0200))
        return DDD_ERR_ARGUMENT;
    *duplex = t->duplex;
    return DDD_OK;
}

// A result of 0 can be a stored 0 or a record that is not a paper.
WORD ddd_GetPortraitArg(LPVOID paper) {
    Paper* p = l_paper(paper);
    return p != nullptr ? p->portraitArg : WORD(0);
}

// The upper pointer comes before the lower one, the reverse of ddd_GetMarginDefault. Both have the
// same type, so the compiler does not notice swapped arguments.
WORD ddd_GetPaperDuplexAvailability(LPVOID paper, LPBYTE duplex, DDD_POINT** upper, DDD_POINT** lower) {
    Paper* p = l_paper(paper);
    if (p == nullptr || duplex == nullptr || upper == nullptr || lower == nullptr ||
        !l_atLeast(paper, DDD_FORMAT_0200))
        return DDD_ERR_ARGUMENT;
    *duplex = p->duplex;
    *upper = &p->duplexUpper;
    *lower = &p->duplexLower;
    return DDD_OK;
}
#endif

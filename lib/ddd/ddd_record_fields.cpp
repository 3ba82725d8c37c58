// The field tables of the description records, one per record kind, in file order.
// Every record starts in the file with 4 bytes that are not interpreted and its u16 id;
// the tables give what follows. A field with a format version is read only from files
// of that version on and stays zero in older ones.
//
// The rows are written with the helpers below, which take each member as DDD_AT(record,
// member): a member whose type does not suit the row does not compile.
#include "ddd/ddd_record_fields.h"

#include <type_traits>

namespace {

// The offset of a member of type T.
template <class T> struct DAt { WORD offset; };
// The member's declared type travels with its offset, which lets the helpers reject a wrong
// member. The offset is narrowed to a WORD, the width DFieldDef keeps, so a record must stay below
// 64 KB.
#define DDD_AT(R, member)                                                                                    \
    DAt<decltype(R::member)> {                                                                               \
        WORD(offsetof(R, member))                                                                            \
    }

// Entry kinds of the lists, by entry type.
template <class T> constexpr WORD kEntryKind = 0;
// These kinds end up in the extra member of list and child rows. The unspecialised value 0 marks a
// type that is no entry, so a new entry type needs its own line here before a list row of it
// compiles.
template <> constexpr WORD kEntryKind<ID> = DDD_KIND_ID;
template <> constexpr WORD kEntryKind<ITEM> = DDD_KIND_ITEM;
template <> constexpr WORD kEntryKind<StrData> = DDD_KIND_STRDATA;
template <> constexpr WORD kEntryKind<ConditionEntry> = DDD_KIND_CONDITION;
template <> constexpr WORD kEntryKind<IndexedTray> = DDD_KIND_INDEXEDTRAY;
template <> constexpr WORD kEntryKind<TypeSizeValue> = DDD_KIND_TYPESIZEVALUE;
template <> constexpr WORD kEntryKind<IconRawData> = DDD_KIND_ICONRAWDATA;

// Takes since last so that rows for every version can leave it out, though DFieldDef stores it
// third.
constexpr DFieldDef l_row(DField type, WORD at, WORD sizeAt = 0, WORD extra = 0, DWORD since = 0) {
    return DFieldDef{type, DHeadOnly::Read, since, at, sizeAt, extra};
}

// The arguments follow the file, length first, but the row keeps the pointer in at and the length
// in sizeAt. List, block and bitmap rows do the same, so freeing finds the pointer in one place.
constexpr DFieldDef dString(DAt<WORD> size, DAt<LPWSTR> string, DWORD since = 0) {
    return l_row(DField::String, string.offset, size.offset, 0, since);
}
constexpr DFieldDef dByte(DAt<BYTE> value, DWORD since = 0) {
    return l_row(DField::Byte, value.offset, 0, 0, since);
}
constexpr DFieldDef dByteAsWord(DAt<WORD> value) {
    return l_row(DField::ByteAsWord, value.offset);
}
constexpr DFieldDef dWord(DAt<WORD> value, DWORD since = 0) {
    return l_row(DField::Word, value.offset, 0, 0, since);
}
// Here at is the size itself and sizeAt the value's type, which the reader looks up in the record.
// The type's row must therefore come earlier in the table. Both are WORDs, so the compiler cannot
// notice swapped arguments.
constexpr DFieldDef dValueSize(DAt<WORD> size, DAt<WORD> type) {
    return l_row(DField::ValueSize, size.offset, type.offset);
}
constexpr DFieldDef dId(DAt<ID> id) {
    return l_row(DField::Id, id.offset);
}
constexpr DFieldDef dPoint(DAt<DDD_POINT> point) {
    return l_row(DField::Point, point.offset);
}
constexpr DFieldDef dItem(DAt<ITEM> item) {
    return l_row(DField::Item, item.offset);
}
constexpr DFieldDef dImStruct(DAt<ImStruct> imStruct) {
    return l_row(DField::ImStruct, imStruct.offset);
}
constexpr DFieldDef dValue(DAt<DevmodeValue> value) {
    return l_row(DField::Value, value.offset);
}
template <class T> constexpr DFieldDef dList(DAt<WORD> count, DAt<T*> entries) {
    static_assert(kEntryKind<T> != 0, "not an entry type of lists");
    return l_row(DField::List, entries.offset, count.offset, kEntryKind<T>);
}
// No length precedes the count in the file, so a head-only read cannot pass over such a row:
// l_skipField answers DDD_ERR_ARGUMENT for it.
template <class T> constexpr DFieldDef dCountedList(DAt<WORD> count, DAt<T*> entries, DWORD since) {
    static_assert(kEntryKind<T> != 0, "not an entry type of lists");
    return l_row(DField::CountedList, entries.offset, count.offset, kEntryKind<T>, since);
}
constexpr DFieldDef dNameList(DAt<WORD> count, DAt<LPWSTR*> names) {
    return l_row(DField::NameList, names.offset, count.offset);
}
constexpr DFieldDef dSettingValues(DAt<WORD> count, DAt<FavoriteEntry*> entries) {
    return l_row(DField::SettingValues, entries.offset, count.offset);
}
constexpr DFieldDef dSkip(WORD bytes) {
    return l_row(DField::Skip, 0, 0, bytes);
}
constexpr DFieldDef dSkipSized() {
    return l_row(DField::SkipSized, 0);
}
// The width of the size member is the width of the stored size.
constexpr DFieldDef dBlock(DAt<WORD> size, DAt<LPBYTE> block) {
    return l_row(DField::Block, block.offset, size.offset, sizeof(WORD));
}
// The size member's type picks the overload, so changing that type in the record also changes
// whether 2 or 4 bytes of size are read from the file.
constexpr DFieldDef dBlock(DAt<DWORD> size, DAt<LPBYTE> block) {
    return l_row(DField::Block, block.offset, size.offset, sizeof(DWORD));
}
// The reader hangs the new child in its parent before filling it, so that a failure frees both,
// and then reads the bytes into the first row of the child's table, which must be a block row. T
// needs an entry kind and a row in kRecords, because the looked-up table is dereferenced.
template <class T> constexpr DFieldDef dChildBlock(DAt<T*> child) {
    return l_row(DField::ChildBlock, child.offset, 0, kEntryKind<T>);
}
// Takes no bytes from the file. It tests the member already read, so the dByte row of the same
// member has to stand before it.
constexpr DFieldDef dKindOneOrTwo(DAt<BYTE> kind) {
    return l_row(DField::KindOneOrTwo, kind.offset);
}
// The size member receives the length without the 14-byte header: a stored T of 1014 gives 1000
// owned bytes, and a T of 14 gives size 0 and a NULL bitmap.
constexpr DFieldDef dBitmap(DAt<DWORD> size, DAt<LPBYTE> bitmap) {
    return l_row(DField::Bitmap, bitmap.offset, size.offset);
}
// Here extra is the offset of the element size, not a kind. The reader multiplies both members, so
// 3 elements of 4 bytes give 12, and their rows must come first. The product of two WORDs fits in
// a DWORD. The pointer is valid only as long as the file copy it leads into.
constexpr DFieldDef dFileBytes(DAt<const BYTE*> bytes, DAt<WORD> count, DAt<WORD> elementSize) {
    return l_row(DField::FileBytes, bytes.offset, count.offset, elementSize.offset);
}
// For freeing only: the reader answers DDD_ERR_ARGUMENT at such a row, so it has no place in the
// table of a record read from a file.
template <class T> constexpr DFieldDef dOwned(DAt<T*> block) {
    return l_row(DField::Owned, block.offset);
}
template <class T> constexpr DFieldDef dChild(DAt<T*> child) {
    return l_row(DField::Child, child.offset, 0, kEntryKind<T>);
}

// Fields that only a whole read reads.
constexpr DFieldDef headSkips(DFieldDef field) {
    // Only Id, List and Block rows may be wrapped in this, because l_skipField fails the head-only
    // read with DDD_ERR_ARGUMENT for other types.
    field.headOnly = DHeadOnly::Skip;
    return field;
}
constexpr DFieldDef headStops(DFieldDef field) {
    // A head-only read returns DDD_OK on reaching this row, so the rows after it are not read
    // either, whatever their own marking.
    field.headOnly = DHeadOnly::Stop;
    return field;
}

// All three offsets lie in the record that names the size, not in the SizeData record. Without
// zeroIsNone an id of 0 is looked up like any other, and a failed lookup fails the whole
// DFILE_GetData call.
constexpr DSizeLink dSizes(DAt<WORD> id, DAt<DDD_POINT> lower, DAt<DDD_POINT> upper,
                           bool zeroIsNone = false) {
    return DSizeLink{id.offset, lower.offset, upper.offset, zeroIsNone};
}

// ---- Records read by category ---------------------------------------------------------

constexpr DFieldDef kOptionFields[] = {
    dString(DDD_AT(Option, nameSize), DDD_AT(Option, name)),
    dByteAsWord(DDD_AT(Option, selectionMethod)),
    dWord(DDD_AT(Option, defaultItem)),
    dId(DDD_AT(Option, referenceId)),
    dList(DDD_AT(Option, itemsCount), DDD_AT(Option, items)),
    dList(DDD_AT(Option, list2Count), DDD_AT(Option, list2)),
    dList(DDD_AT(Option, list3Count), DDD_AT(Option, list3)),
    dId(DDD_AT(Option, iconId)),
    dString(DDD_AT(Option, name2Size), DDD_AT(Option, name2), DDD_FORMAT_0400),
};

// The head only passes over the item reference id and both id lists.
constexpr DFieldDef kOptionItemFields[] = {
    dString(DDD_AT(OptionItem, nameSize), DDD_AT(OptionItem, name)),
    dWord(DDD_AT(OptionItem, referenceCategory)),
    dId(DDD_AT(OptionItem, referenceId)),
    headSkips(dId(DDD_AT(OptionItem, itemReferenceId))),
    headSkips(dList(DDD_AT(OptionItem, list1Count), DDD_AT(OptionItem, list1))),
    headSkips(dList(DDD_AT(OptionItem, list2Count), DDD_AT(OptionItem, list2))),
    dValue(DDD_AT(OptionItem, value)),
    dId(DDD_AT(OptionItem, iconId)),
};

// The rows must keep the order of the file, since each read starts where the last one ended. From
// a file of DDD_FORMAT_0200 duplex is read, while name2 and its size stay zero.
constexpr DFieldDef kTrayFields[] = {
    dString(DDD_AT(Tray, nameSize), DDD_AT(Tray, name)),
    dWord(DDD_AT(Tray, sizeId)),
    dWord(DDD_AT(Tray, tvkArg)),
    dList(DDD_AT(Tray, papersCount), DDD_AT(Tray, papers)),
    dList(DDD_AT(Tray, feedsCount), DDD_AT(Tray, feeds)),
    dByte(DDD_AT(Tray, duplex), DDD_FORMAT_0200),
    dString(DDD_AT(Tray, name2Size), DDD_AT(Tray, name2), DDD_FORMAT_0400),
};
// DFILE_GetData resolves this link once the fields are read. LOCAL_GetTrayData reads only the
// fields and does not fill the two points.
constexpr DSizeLink kTraySizes[] = {
    dSizes(DDD_AT(Tray, sizeId), DDD_AT(Tray, lower), DDD_AT(Tray, upper)),
};

// Files older than DDD_FORMAT_0200 leave duplexSizeId at zero, which the zeroIsNone link below
// takes as no size. Without that flag DFILE_GetData would look up id 0 for such papers.
constexpr DFieldDef kPaperFields[] = {
    dString(DDD_AT(Paper, nameSize), DDD_AT(Paper, name)),
    dByteAsWord(DDD_AT(Paper, attribute)),
    dWord(DDD_AT(Paper, sizeId)),
    dWord(DDD_AT(Paper, imageableSizeId)),
    dWord(DDD_AT(Paper, marginId)),
    dWord(DDD_AT(Paper, portraitArg)),
    dWord(DDD_AT(Paper, secondArg)),
    dByte(DDD_AT(Paper, duplex), DDD_FORMAT_0200),
    dWord(DDD_AT(Paper, duplexSizeId), DDD_FORMAT_0200),
    dWord(DDD_AT(Paper, additionalFlag), DDD_FORMAT_0500),
};
// Fetched in this order; a duplex-size id of 0 names no size.
constexpr DSizeLink kPaperSizes[] = {
    dSizes(DDD_AT(Paper, sizeId), DDD_AT(Paper, sizeLower), DDD_AT(Paper, sizeUpper)),
    dSizes(DDD_AT(Paper, imageableSizeId), DDD_AT(Paper, imageableLower), DDD_AT(Paper, imageableUpper)),
    dSizes(DDD_AT(Paper, marginId), DDD_AT(Paper, marginLower), DDD_AT(Paper, marginUpper)),
    dSizes(DDD_AT(Paper, duplexSizeId), DDD_AT(Paper, duplexLower), DDD_AT(Paper, duplexUpper), true),
};

constexpr DFieldDef kSizeDataFields[] = {
    dPoint(DDD_AT(SizeData, lower)),
    dPoint(DDD_AT(SizeData, upper)),
};

// The duplex row carries no version, unlike those of trays and papers, because the whole record is
// refused for files before DDD_FORMAT_0200.
constexpr DFieldDef kPaperTypeFields[] = {
    dString(DDD_AT(PaperType, nameSize), DDD_AT(PaperType, name)),
    dByte(DDD_AT(PaperType, duplex)),
    dString(DDD_AT(PaperType, name2Size), DDD_AT(PaperType, name2), DDD_FORMAT_0400),
};

// The ITEM lies inside the record, but its value may own memory, which LOCAL_ClearITEM releases
// when the record is freed.
constexpr DFieldDef kConstraintsFields[] = {
    dItem(DDD_AT(Constraints, item)),
    dWord(DDD_AT(Constraints, code)),
    dString(DDD_AT(Constraints, messageSize), DDD_AT(Constraints, message)),
    dList(DDD_AT(Constraints, conditionsCount), DDD_AT(Constraints, conditions)),
    dList(DDD_AT(Constraints, solutionsCount), DDD_AT(Constraints, solutions)),
};

constexpr DFieldDef kImConditionFields[] = {
    dList(DDD_AT(ImCondition, conditionsCount), DDD_AT(ImCondition, conditions)),
    dImStruct(DDD_AT(ImCondition, image)),
};

// Both lists take their entry kind from the pointer type of the member, so changing that type
// changes how the entries are read and freed.
constexpr DFieldDef kTrayIndexFields[] = {
    dList(DDD_AT(TrayIndex, conditionsCount), DDD_AT(TrayIndex, conditions)),
    dList(DDD_AT(TrayIndex, traysCount), DDD_AT(TrayIndex, trays)),
};

constexpr DFieldDef kVJCLFields[] = {
    dWord(DDD_AT(VJCL, attribute)),
    dList(DDD_AT(VJCL, conditionsCount), DDD_AT(VJCL, conditions)),
    dString(DDD_AT(VJCL, commandSize), DDD_AT(VJCL, command)),
    dString(DDD_AT(VJCL, argumentSize), DDD_AT(VJCL, argument)),
    dWord(DDD_AT(VJCL, additionalFlag), DDD_FORMAT_0500),
};

constexpr DFieldDef kTVKFields[] = {
    dList(DDD_AT(TVK, conditionsCount), DDD_AT(TVK, conditions)),
    dByte(DDD_AT(TVK, first)),
    dByte(DDD_AT(TVK, second)),
    dBlock(DDD_AT(TVK, dataSize), DDD_AT(TVK, data)),
};

// The head only passes over the metric block.
constexpr DFieldDef kFontFields[] = {
    dString(DDD_AT(Font, nameSize), DDD_AT(Font, name)),
    dString(DDD_AT(Font, secondSize), DDD_AT(Font, second)),
    dNameList(DDD_AT(Font, substCount), DDD_AT(Font, substNames)),
    dNameList(DDD_AT(Font, names2Count), DDD_AT(Font, names2)),
    dSkipSized(),
    headSkips(dBlock(DDD_AT(Font, vfmSize), DDD_AT(Font, vfm))),
    dWord(DDD_AT(Font, additionalFlag)),
    dCountedList(DDD_AT(Font, valuesCount), DDD_AT(Font, values), DDD_FORMAT_0400),
};

// The head only ends after the skipped bytes; the picture can be read only from an
// image of kind 1 or 2.
constexpr DFieldDef kImageFields[] = {
    dByte(DDD_AT(Image, imageKind)),
    dWord(DDD_AT(Image, attribute1)),
    dWord(DDD_AT(Image, attribute2)),
    dSkipSized(),
    headStops(dKindOneOrTwo(DDD_AT(Image, imageKind))),
    headStops(dBitmap(DDD_AT(Image, bitmapSize), DDD_AT(Image, bitmap))),
};

constexpr DFieldDef kIconFields[] = {
    dChildBlock(DDD_AT(Icon, raw)),
};

// elementSize and count must be read before the dFileBytes row that multiplies them. No row here
// owns memory, so freeing releases the record alone.
constexpr DFieldDef kGroupedFields[] = {
    dWord(DDD_AT(GroupedDevmodeValues, attribute)),
    dByteAsWord(DDD_AT(GroupedDevmodeValues, elementType)),
    dWord(DDD_AT(GroupedDevmodeValues, elementSize)),
    dSkip(4),
    dWord(DDD_AT(GroupedDevmodeValues, count)),
    dFileBytes(DDD_AT(GroupedDevmodeValues, elements), DDD_AT(GroupedDevmodeValues, count),
               DDD_AT(GroupedDevmodeValues, elementSize)),
};

constexpr DFieldDef kFavoriteFields[] = {
    dString(DDD_AT(Favorite, nameSize), DDD_AT(Favorite, name)),
    dSkip(4),
    dSettingValues(DDD_AT(Favorite, count), DDD_AT(Favorite, entries)),
};

// valueType has to precede valueSize, which depends on it: with type DDD_VALUE_FLAG and a stored
// size of 1, valueSize becomes 4. Another type keeps the stored size.
constexpr DFieldDef kAdcQueryFields[] = {
    dWord(DDD_AT(AdcQuery, group)),
    dWord(DDD_AT(AdcQuery, code)),
    dByteAsWord(DDD_AT(AdcQuery, valueType)),
    dValueSize(DDD_AT(AdcQuery, valueSize), DDD_AT(AdcQuery, valueType)),
    dByteAsWord(DDD_AT(AdcQuery, handler)),
    dWord(DDD_AT(AdcQuery, flags)),
    dWord(DDD_AT(AdcQuery, targetId)),
    dList(DDD_AT(AdcQuery, stringsCount), DDD_AT(AdcQuery, strings)),
    dList(DDD_AT(AdcQuery, valuesCount), DDD_AT(AdcQuery, values)),
};

// ---- Records made otherwise -----------------------------------------------------------
// The header record, the ITEM freed on its own, the icon picture and the selection-list
// entry are built by other code; their tables give what they own. The icon picture's
// table is also what an Icon record reads its picture into.

constexpr DFieldDef kFileInfoFields[] = {
    dOwned(DDD_AT(FileInfo, title)),
    dOwned(DDD_AT(FileInfo, modelName)),
    dOwned(DDD_AT(FileInfo, baseName)),
};

// Used when DFREE_FreeITEM frees an ITEM of its own. An ITEM inside another record is cleared
// through its dItem row instead.
constexpr DFieldDef kITEMFields[] = {
    dValue(DDD_AT(ITEM, value)),
};

// l_readChildBlock uses the first row of this table, so the block must stay there. It has already
// read a u16 size by then, and extra decides only the width in which the size member is written.
constexpr DFieldDef kIconRawDataFields[] = {
    dBlock(DDD_AT(IconRawData, size), DDD_AT(IconRawData, picture)),
};

// A NULL icon needs no test, since local_freeRecord answers FALSE for it.
constexpr DFieldDef kGUIDataFields[] = {
    dOwned(DDD_AT(GUIData, name)),
    dOwned(DDD_AT(GUIData, value)),
    dChild(DDD_AT(GUIData, icon)),
};

// ---- Every kind -----------------------------------------------------------------------

template <class R>
constexpr DRecordDef l_record(WORD kind, WORD otherKind, std::span<const DFieldDef> fields,
                              DFreeFunction free, std::span<const DSizeLink> sizes = {}) {
    static_assert(std::is_standard_layout_v<R>, "field offsets need a standard-layout record");
    // DFILE_GetData refuses a category for which this is false. The test relies on the numbering:
    // the kinds read from files form one unbroken range, so a new one must be numbered inside it.
    const bool fromFile = kind >= DDD_KIND_DEVICE_OPTION && kind <= DDD_KIND_TRAYINDEX;
    return DRecordDef{kind, otherKind, sizeof(R), 0, DDD_ERR_MEMORY, fromFile, fields, sizes, free};
}
// A sub-record that its owner reads and frees (ddd_values.cpp).
template <class R> constexpr DRecordDef l_subRecord(WORD kind) {
    // The row gives DALLOC_AllocData the size to allocate. The NULL free function is also what
    // DFREE_FunctionOfKind answers for these kinds.
    return DRecordDef{kind, kind, sizeof(R), 0, DDD_ERR_MEMORY, false, {}, {}, nullptr};
}
// Paper types exist from format 0x0200 on.
constexpr DRecordDef l_since(DRecordDef def, DWORD since) {
    def.since = since;
    return def;
}
// The grouped-values reader answers 1, not 4, when its record cannot be allocated.
constexpr DRecordDef l_noMemory(DRecordDef def, WORD error) {
    def.noMemory = error;
    return def;
}

// A kind must occur in one row only, because the lookup returns the first match. A pair such as
// DDD_KIND_DEVICE_OPTION and DDD_KIND_DOCUMENT_OPTION shares one layout, and the record's header
// keeps the kind it was allocated as.
constexpr DRecordDef kRecords[] = {
    l_record<FileInfo>(DDD_KIND_FILEINFO, DDD_KIND_FILEINFO, kFileInfoFields, DFREE_FreeFileInfo),
    l_record<Option>(DDD_KIND_DEVICE_OPTION, DDD_KIND_DOCUMENT_OPTION, kOptionFields, DFREE_FreeOption),
    l_record<Tray>(DDD_KIND_TRAY, DDD_KIND_TRAY2, kTrayFields, DFREE_FreeTray, kTraySizes),
    l_record<Constraints>(DDD_KIND_CONSTRAINTS, DDD_KIND_CONSTRAINTS2, kConstraintsFields,
                          DFREE_FreeConstraints),
    l_record<ImCondition>(DDD_KIND_IMCONDITION, DDD_KIND_IMCONDITION, kImConditionFields,
                          DFREE_FreeImCondition),
    l_record<Paper>(DDD_KIND_PAPER, DDD_KIND_PAPER, kPaperFields, DFREE_FreePaper, kPaperSizes),
    l_record<Font>(DDD_KIND_FONT, DDD_KIND_FONT, kFontFields, DFREE_FreeFont),
    l_record<Image>(DDD_KIND_IMAGE, DDD_KIND_IMAGE, kImageFields, DFREE_FreeImage),
    l_record<OptionItem>(DDD_KIND_DEVICE_OPTION_ITEM, DDD_KIND_DOCUMENT_OPTION_ITEM, kOptionItemFields,
                         DFREE_FreeOptionItem),
    l_record<VJCL>(DDD_KIND_VJCL, DDD_KIND_VJCL, kVJCLFields, DFREE_FreeVJCL),
    l_record<TVK>(DDD_KIND_TVK, DDD_KIND_TVK, kTVKFields, DFREE_FreeTVK),
    l_record<SizeData>(DDD_KIND_SIZEDATA, DDD_KIND_SIZEDATA, kSizeDataFields, DFREE_FreeSizeData),
    l_record<Icon>(DDD_KIND_ICON, DDD_KIND_ICON, kIconFields, DFREE_FreeIcon),
    l_since(
        l_record<PaperType>(DDD_KIND_PAPERTYPE, DDD_KIND_PAPERTYPE, kPaperTypeFields, DFREE_FreePaperType),
        DDD_FORMAT_0200),
    l_noMemory(l_record<GroupedDevmodeValues>(DDD_KIND_GROUPED, DDD_KIND_GROUPED, kGroupedFields,
                                              DFREE_FreeGroupedDevmodeValues),
               DDD_ERR_ARGUMENT),
    l_record<Favorite>(DDD_KIND_FAVORITE, DDD_KIND_FAVORITE, kFavoriteFields, DFREE_FreeFavorite),
    l_record<AdcQuery>(DDD_KIND_ADCQUERY, DDD_KIND_ADCQUERY, kAdcQueryFields, DFREE_FreeAdcQuery),
    l_record<TrayIndex>(DDD_KIND_TRAYINDEX, DDD_KIND_TRAYINDEX, kTrayIndexFields, DFREE_FreeTrayIndex),
    l_record<ITEM>(DDD_KIND_ITEM, DDD_KIND_ITEM, kITEMFields, DFREE_FreeITEM),
    l_record<IconRawData>(DDD_KIND_ICONRAWDATA, DDD_KIND_ICONRAWDATA, kIconRawDataFields,
                          DFREE_FreeIconRawData),
    l_record<GUIData>(DDD_KIND_GUIDATA, DDD_KIND_GUIDATA, kGUIDataFields, DFREE_FreeGUIData),
    l_subRecord<ID>(DDD_KIND_ID),
    l_subRecord<ImStruct>(DDD_KIND_IMSTRUCT),
    l_subRecord<DDD_POINT>(DDD_KIND_POINT),
    l_subRecord<StrData>(DDD_KIND_STRDATA),
    l_subRecord<ConditionEntry>(DDD_KIND_CONDITION),
    l_subRecord<IndexedTray>(DDD_KIND_INDEXEDTRAY),
    l_subRecord<TypeSizeValue>(DDD_KIND_TYPESIZEVALUE),
};

} // namespace

// The result points into the constant table, so it stays valid and is not freed. l_freeAs and
// l_readAs dereference it untested, so the kinds they pass must have a row in kRecords.
const DRecordDef* local_recordDefOfKind(WORD kind) {
    for (const DRecordDef& def : kRecords)
        if (def.kind == kind || def.otherKind == kind)
            return &def;
    return nullptr;
}

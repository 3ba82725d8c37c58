// Device description access: opening and closing a file pair, freeing what the access
// layer hands out, the format version that gates the accessors, and the header and
// printer-information queries.
#include "ddd/ddd_access.h"

#include <cstring>

#include "byte_order.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

DWORD dwDACCESSSTATICPackedDDDFormatVersion = 0;

DWORD ddd_PairFormatVersion(const DFileContext* context) {
    if (context == nullptr)
        return 0;
    // A base file is read under the format of its model file: the pair's version.
    const DFileContext* model = context->parent != nullptr ? context->parent : context;
    return model->open ? model->formatVersion : 0;
}

DWORD ddd_RecordFormatVersion(LPCVOID record) {
    if (record == nullptr)
        return 0;
    return ddd_PairFormatVersion(static_cast<const DRecordHeader*>(record)->context);
}

// ---- Opening and closing ----------------------------------------------------------

namespace {

// TRUE when the text after the last '.' of path is "DDD" in any case.
bool l_hasDddExtension(LPCWSTR path) {
    LPCWSTR dot = nullptr;
    size_t length = 0;
    for (; path[length] != 0; ++length) {
        if (length >= MAX_PATH)
            return false;
        if (path[length] == u'.')
            dot = path + length;
    }
    if (dot == nullptr)
        return false;
    static const char16_t kExtension[] = u"DDD";
    for (size_t i = 0; i < 3; ++i) {
        char16_t c = dot[1 + i];
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != kExtension[i])
            return false;
    }
    return dot[4] == 0;
}

// The base file name of the header (64 bytes at offset 160) as a new UTF-16 string.
WORD l_readBaseName(DFileContext* model, LPWSTR* name) {
    *name = nullptr;
    CHAR field[DDD_HEADER_BASE_SIZE + 1];
    WORD error = DFILE_Seek(model, DFILE_SEEK_SET, DDD_HEADER_BASE_OFFSET);
    if (error == DDD_OK)
        error = DFILE_ReadFile(model, field, DDD_HEADER_BASE_SIZE);
    if (error != DDD_OK)
        return error;
    field[DDD_HEADER_BASE_SIZE] = 0;
    *name = allocAndCopyMB2WC(DFILE_AnsiCodePage(), field, nullptr);
    return *name != nullptr ? WORD(DDD_OK) : WORD(DDD_ERR_MEMORY);
}

} // namespace

WORD ddd_OpenFile(LPCWSTR path, LPVOID ignored, DFileContext* model, DFileContext* base) {
    (void)ignored;
    if (path == nullptr || model == nullptr || base == nullptr || model == base)
        return DDD_ERR_ARGUMENT;
    if (!l_hasDddExtension(path))
        return DDD_ERR_ARGUMENT;
    // The pair is opened anew: a base file left open from before goes first.
    DFILE_CloseFileX(base);
    *base = DFileContext{};

    WORD error = DFILE_OpenFileX(nullptr, path, model, nullptr);
    if (error != DDD_OK)
        return error;
    error = ddd_VersionCheck(model);
    if (error != DDD_OK) {
        DFILE_CloseFileX(model);
        return error;
    }

    LPWSTR baseName = nullptr;
    error = l_readBaseName(model, &baseName);
    if (error == DDD_OK && baseName[0] != 0) {
        // The base file lies beside the model file; a name with a folder part or ".."
        // would lead elsewhere and is refused.
        WCHAR basePath[MAX_PATH];
        if (!DFILE_MakeSiblingPath(path, baseName, basePath))
            error = DDD_ERR_ARGUMENT;
        if (error == DDD_OK)
            error = DFILE_OpenFileX(nullptr, basePath, base, model);
        if (error == DDD_OK)
            error = ddd_VersionCheck(base);
    }
    qdlib_MemFree(baseName);
    if (error != DDD_OK) {
        DFILE_CloseFileX(base);
        DFILE_CloseFileX(model);
        return error;
    }
    dwDACCESSSTATICPackedDDDFormatVersion = model->formatVersion;
    return DDD_OK;
}

WORD ddd_CloseFile(DFileContext* model, DFileContext* base) {
    const WORD baseResult = DFILE_CloseFileX(base);
    const WORD modelResult = DFILE_CloseFileX(model);
    return WORD(baseResult | modelResult);
}

WORD ddd_Free(LPVOID* record, WORD kind) {
    if (record == nullptr || *record == nullptr)
        return 1;
    LPVOID block = *record;
    if (kind == DDD_FREE_OWN_KIND) {
        // A block too small for a record header cannot be a record: it is a plain block.
        kind = qdlib_MemSize(block) >= sizeof(DRecordHeader) ? static_cast<DRecordHeader*>(block)->kind
                                                             : DDD_FREE_BLOCK;
    }
    if (DFreeFunction freeFunction = DFREE_FunctionOfKind(kind)) {
        // A record of another kind is refused and stays with the caller, who still has
        // to free it by its own kind.
        if (qdlib_MemSize(block) < sizeof(DRecordHeader) || !freeFunction(block))
            return 1;
    } else {
        qdlib_MemFree(block);
    }
    *record = nullptr;
    return 0;
}

// ---- Printer information ------------------------------------------------------------

namespace {

// Positions at the first element of the item and gives its shape and element count.
const DDDPrinterInfoDef* l_gotoItem(DFileContext* context, WORD item, WORD& count) {
    count = 0;
    const DDDPrinterInfoDef* row = ddd_GotoPrinterInfoDef(context, item);
    if (row == nullptr)
        return nullptr;
    count = row->count;
    if (count == 0 && DFILE_ReadU16(context, &count) != DDD_OK)
        return nullptr;
    return row;
}

// Copies element n of a fixed-size item (positioned at its first element) into out:
// min(elementSize, the item's element size) bytes, the rest of out zero-filled.
WORD l_copyElement(DFileContext* context, const DDDPrinterInfoDef& row, WORD n, WORD elementSize,
                   LPBYTE out) {
    std::memset(out, 0, elementSize);
    WORD error = DFILE_Skip(context, DWORD(n) * row.elementSize);
    const WORD copied = elementSize < row.elementSize ? elementSize : row.elementSize;
    if (error == DDD_OK)
        error = DFILE_ReadFile(context, out, copied);
    return error;
}

} // namespace

WORD ddd_GetPrinterInfo_numOfItem(DFileContext* context, WORD item) {
    WORD count = 0;
    return l_gotoItem(context, item, count) != nullptr ? count : WORD(0);
}

WORD ddd_GetPrinterInfo_orderedItem(DFileContext* context, WORD item, WORD elementSize, WORD n,
                                    LPVOID buffer) {
    if (context == nullptr || buffer == nullptr || elementSize == 0)
        return DDD_ERR_ARGUMENT;
    WORD count = 0;
    const DDDPrinterInfoDef* row = l_gotoItem(context, item, count);
    // Items of strings have no fixed elements to copy.
    if (row == nullptr || row->elementSize == 0 || count == 0)
        return DDD_ERR_ARGUMENT;
    if (n >= count)
        n = 0;
    return l_copyElement(context, *row, n, elementSize, static_cast<LPBYTE>(buffer));
}

DWORD ddd_GetPrinterInfo_orderedItem_Indirect(DFileContext* context, WORD item, WORD elementSize, WORD n) {
    if (elementSize < 1 || elementSize > 4)
        return 0;
    BYTE bytes[4] = {};
    if (ddd_GetPrinterInfo_orderedItem(context, item, elementSize, n, bytes) != DDD_OK)
        return 0;
    DWORD value = 0;
    kav_get_u32le(bytes, 0, &value); // the bytes past the element are zero
    return value;
}

WORD ddd_GetPrinterInfo_allItems(DFileContext* context, WORD item, WORD elementSize, LPWORD count,
                                 LPVOID* block) {
    if (count != nullptr)
        *count = 0;
    if (block != nullptr)
        *block = nullptr;
    if (context == nullptr || count == nullptr || block == nullptr || elementSize == 0)
        return DDD_ERR_ARGUMENT;
    WORD n = 0;
    const DDDPrinterInfoDef* row = l_gotoItem(context, item, n);
    if (row == nullptr || row->elementSize == 0 || n == 0)
        return DDD_ERR_ARGUMENT;
    // The elements must be in the file before the block is made for them.
    const DWORD start = context->position;
    if (DFILE_Skip(context, DWORD(n) * row->elementSize) != DDD_OK)
        return DDD_ERR_ARGUMENT;
    auto* out = static_cast<LPBYTE>(qdlib_MemAlloc(size_t(n) * elementSize));
    if (out == nullptr)
        return DDD_ERR_MEMORY;
    for (WORD k = 0; k < n; ++k) {
        WORD error = DFILE_Seek(context, DFILE_SEEK_SET, start);
        if (error == DDD_OK)
            error = l_copyElement(context, *row, k, elementSize, out + size_t(k) * elementSize);
        if (error != DDD_OK) {
            qdlib_MemFree(out);
            return error;
        }
    }
    *count = n;
    *block = out;
    return DDD_OK;
}

WORD ddd_GetPrinterInfo_orderedString(DFileContext* context, WORD item, WORD n, LPWSTR* string) {
    if (string == nullptr)
        return DDD_ERR_ARGUMENT;
    *string = nullptr;
    if (context == nullptr)
        return DDD_ERR_ARGUMENT;
    WORD count = 0;
    const DDDPrinterInfoDef* row = l_gotoItem(context, item, count);
    if (row == nullptr || row->elementSize != 0 || n >= count)
        return DDD_ERR_ARGUMENT;
    WORD length = 0;
    for (WORD k = 0; k < n; ++k)
        if (DFILE_ReadU16(context, &length) != DDD_OK || DFILE_Skip(context, length) != DDD_OK)
            return DDD_ERR_ARGUMENT;
    if (DFILE_ReadU16(context, &length) != DDD_OK || length == 0)
        return DDD_ERR_ARGUMENT;
    LPWSTR text = nullptr;
    const WORD error = DFILE_ReadNegativeString(context, &text, &length);
    if (error != DDD_OK)
        return error;
    if (text[0] == 0) {
        qdlib_MemFree(text);
        return DDD_ERR_ARGUMENT;
    }
    *string = text;
    return DDD_OK;
}

LPWSTR ddd_GetPrinterInfo_orderedString_Indirect(DFileContext* context, WORD item, WORD n) {
    LPWSTR string = nullptr;
    ddd_GetPrinterInfo_orderedString(context, item, n, &string);
    return string;
}

namespace {

// Printer-information items of the library names and registry roots.
constexpr WORD kFirstLibraryItem = 17;    // kinds 0-5: items 17-22
constexpr WORD kDeviceConfigItem = 36;    // kinds 6-11, 14, 15: elements of item 36
constexpr WORD kLogoItem = 1;             // id of the logo image
constexpr WORD kMachineRegistryItem = 30; // root under the local-machine hive
constexpr WORD kUserRegistryItem = 33;    // root under the current-user hive

} // namespace

WORD ddd_GetDLLName(DFileContext* context, WORD kind, LPWSTR* name) {
    if (name == nullptr)
        return DDD_ERR_ARGUMENT;
    *name = nullptr;
    if (kind <= 5)
        return ddd_GetPrinterInfo_orderedString(context, WORD(kFirstLibraryItem + kind), 0, name);
    if (kind <= 11)
        return ddd_GetPrinterInfo_orderedString(context, kDeviceConfigItem, WORD(kind - 6), name);
    if (kind == 14 || kind == 15)
        return ddd_GetPrinterInfo_orderedString(context, kDeviceConfigItem, WORD(kind - 8), name);
    return DDD_ERR_ARGUMENT;
}

WORD ddd_GetRegistry(DFileContext* context, WORD kind, LPWSTR* root) {
    if (root == nullptr)
        return DDD_ERR_ARGUMENT;
    *root = nullptr;
    if (kind == DDD_REGISTRY_MACHINE)
        return ddd_GetPrinterInfo_orderedString(context, kMachineRegistryItem, 0, root);
    if (kind == DDD_REGISTRY_USER)
        return ddd_GetPrinterInfo_orderedString(context, kUserRegistryItem, 0, root);
    return DDD_ERR_ARGUMENT;
}

LPBYTE ddd_GetPrinterLogoBitmap(DFileContext* model, DFileContext* base, LPWORD first, LPWORD second) {
    if (first != nullptr)
        *first = 0;
    if (second != nullptr)
        *second = 0;
    if (model == nullptr)
        return nullptr;
    const WORD id = WORD(ddd_GetPrinterInfo_orderedItem_Indirect(model, kLogoItem, 2, 0));
    LPVOID record = nullptr;
    if (ddd_GetDataByIDX(DDD_READ_ALL, model, base, DDD_KIND_IMAGE, id, 0, &record) != DDD_OK)
        return nullptr;
    auto* image = static_cast<Image*>(record);
    LPBYTE bitmap = image->bitmap;
    if (bitmap != nullptr) {
        image->bitmap = nullptr; // handed to the caller
        image->bitmapSize = 0;
        if (first != nullptr)
            *first = image->attribute1;
        if (second != nullptr)
            *second = image->attribute2;
    }
    DFREE_FreeImage(image);
    return bitmap;
}

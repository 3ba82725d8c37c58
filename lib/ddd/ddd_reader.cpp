// The device description reader: opening a file into a context (a copy of the whole
// file), positioning, bounds-checked reads, the walk over the printer-information items,
// the category and data-offset tables, and the header's version texts.
#include "ddd/ddd_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "byte_order.h"
#include "qdlib/qdlib_memory.h"
#ifdef KAV_KERNEL
#include "winapi/engine.h"
#endif

// clang-format off
const DDDPrinterInfoDef _def_PrinterInfo[DDD_PRINTERINFO_ITEMS + 1] = {
    {0, 1, 4},  {1, 1, 2},  {2, 1, 4},  {3, 0, 2},  {4, 1, 2},  {5, 1, 1},  {6, 1, 4},  {7, 1, 1},
    {8, 1, 4},  {9, 1, 4},  {10, 1, 2}, {11, 1, 4}, {12, 1, 4}, {13, 1, 0}, {14, 0, 1}, {15, 1, 4},
    {16, 1, 2}, {17, 1, 0}, {18, 1, 0}, {19, 1, 0}, {20, 1, 0}, {21, 1, 0}, {22, 1, 0}, {23, 1, 1},
    {24, 1, 2}, {25, 1, 2}, {26, 1, 4}, {27, 0, 2}, {28, 0, 0}, {29, 1, 0}, {30, 1, 0}, {31, 1, 0},
    {32, 1, 0}, {33, 1, 0}, {34, 0, 2}, {35, 0, 0}, {36, 0, 0}, {37, 1, 0}, {38, 1, 0}, {39, 0, 4},
    {DDD_PRINTERINFO_END, 0, 0},
};
// clang-format on

const WORD DFILE_CategoryOrder[DDD_CATEGORY_COUNT] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12,
                                                      13, 14, 15, 16, 18, 19, 20, 21, 22, 23};

// The data-offset tables of one file by id: for each category whose table lies whole in
// the file, where its entries start, their count, and each entry's id and number
// (id << 16 | number), sorted, so that the first entry of an id is the lowest key.
struct DFileIndex {
    struct Table {
        bool indexed = false;
        DWORD start = 0;
        WORD count = 0;
        std::vector<DWORD> keys;
    };
    Table tables[DDD_CATEGORY_COUNT];
};

// A file's copy (a qdlib_MemAlloc block) and its index, freed with the last reference:
// the contexts that read it and the process's cache of files.
struct DFileImage {
    std::atomic<DWORD> references{1};
    LPBYTE data = nullptr;
    DWORD size = 0;
    DFileIndex index;
};

namespace {

// Size of one category-table and data-offset-table entry.
constexpr DWORD kTableEntrySize = 7;

bool l_isOpen(const DFileContext* context) {
    return context != nullptr && context->open && context->data != nullptr;
}

// The place of a category in the fixed order, or DDD_CATEGORY_COUNT.
DWORD l_categoryPosition(WORD category) {
    for (DWORD i = 0; i < DDD_CATEGORY_COUNT; ++i)
        if (DFILE_CategoryOrder[i] == category)
            return i;
    return DDD_CATEGORY_COUNT;
}

// Bytes left from the position to the end of the copy (0 when the position is past it).
DWORD l_remaining(const DFileContext* context) {
    return context->position < context->size ? context->size - context->position : 0;
}

void l_releaseImage(DFileImage* image) {
    if (image->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    qdlib_MemFree(image->data);
    delete image;
}

// Forgets a context whose open failed half-way: the copy (when made) and its share of
// the DFileAccel go, the fields are cleared.
void l_abandon(DFileContext* context) {
    if (context->image != nullptr)
        l_releaseImage(context->image);
    else if (context->data != nullptr)
        qdlib_MemFree(context->data);
    context->data = nullptr;
    context->image = nullptr;
    local_releaseAccel(context);
    *context = DFileContext{};
}

#ifdef KAV_KERNEL
// The engine maps the whole file; the copy is made from that view. The engine as built
// so far has no module mapping call that reports the size, so the file is mapped with
// EngMapFile and its size asked for beside it.
WORD l_copyFile(LPCWSTR path, LPBYTE* copy, LPDWORD size) {
    WCHAR enginePath[MAX_PATH];
    size_t length = 0;
    while (length < MAX_PATH && path[length] != 0)
        ++length;
    if (length == 0 || length >= MAX_PATH)
        return DDD_ERR_ARGUMENT;
    std::memcpy(enginePath, path, length * sizeof(WCHAR));
    enginePath[length] = 0;

    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(enginePath, GetFileExInfoStandard, &attributes) ||
        attributes.nFileSizeHigh != 0 || (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return DDD_ERR_ARGUMENT;
    const DWORD bytes = attributes.nFileSizeLow;
    ULONG_PTR mapping = 0;
    const BYTE* view = nullptr;
    if (bytes > 0) {
        view = static_cast<const BYTE*>(EngMapFile(enginePath, 0, &mapping));
        if (view == nullptr)
            return DDD_ERR_ARGUMENT;
    }
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(bytes > 0 ? bytes : 1));
    if (block == nullptr) {
        if (view != nullptr)
            EngUnmapFile(mapping);
        return DDD_ERR_MEMORY;
    }
    if (bytes > 0) {
        std::memcpy(block, view, bytes);
        EngUnmapFile(mapping);
    }
    *copy = block;
    *size = bytes;
    return DDD_OK;
}
#else
WORD l_copyFile(LPCWSTR path, LPBYTE* copy, LPDWORD size) {
    LPVOID view = nullptr;
    LPVOID view2 = nullptr;
    DWORD bytes = 0;
    if (!MAPFILE(path, &view, &view2, &bytes))
        return DDD_ERR_ARGUMENT;
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(bytes > 0 ? bytes : 1));
    if (block == nullptr) {
        if (view != nullptr)
            UnmapViewOfFile(view);
        return DDD_ERR_MEMORY;
    }
    if (bytes > 0)
        std::memcpy(block, view, bytes);
    if (view != nullptr)
        UnmapViewOfFile(view);
    *copy = block;
    *size = bytes;
    return DDD_OK;
}
#endif

} // namespace

#ifndef KAV_KERNEL
BOOL MAPFILE(LPCWSTR path, LPVOID* view, LPVOID* view2, LPDWORD size) {
    if (view != nullptr)
        *view = nullptr;
    if (view2 != nullptr)
        *view2 = nullptr;
    if (size != nullptr)
        *size = 0;
    if (path == nullptr || view == nullptr || view2 == nullptr)
        return FALSE;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(file, &high);
    // The copy's size is a u32: a file of 4 GiB or more cannot be read.
    if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        CloseHandle(file);
        return FALSE;
    }
    if (low == 0) {
        // An empty file has nothing to map; it opens with a copy of no bytes.
        CloseHandle(file);
        if (size != nullptr)
            *size = 0;
        return TRUE;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (mapping == nullptr)
        return FALSE;
    LPVOID mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (mapped == nullptr)
        return FALSE;
    *view = mapped;
    *view2 = mapped;
    if (size != nullptr)
        *size = low;
    return TRUE;
}
#endif

#ifndef KAV_KERNEL
// The user-mode library keeps the copies of the files it read for the process. The
// graphics library does not: its blocks are the engine's, all given back with the device
// contexts that use them.
namespace {

// What tells one state of a file from another: its size and its creation and last-write
// times (a file replaced under the same name has a new creation time).
struct FileStamp {
    DWORD size = 0;
    FILETIME created{};
    FILETIME written{};
    bool operator==(const FileStamp& other) const {
        return size == other.size && created.dwLowDateTime == other.created.dwLowDateTime &&
               created.dwHighDateTime == other.created.dwHighDateTime &&
               written.dwLowDateTime == other.written.dwLowDateTime &&
               written.dwHighDateTime == other.written.dwHighDateTime;
    }
};

bool l_stampOf(LPCWSTR path, FileStamp* stamp) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &attributes) || attributes.nFileSizeHigh != 0 ||
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    stamp->size = attributes.nFileSizeLow;
    stamp->created = attributes.ftCreationTime;
    stamp->written = attributes.ftLastWriteTime;
    return true;
}

ULONGLONG l_ticks(const FILETIME& time) {
    return ULONGLONG(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// A file last written a tenth of a second ago or earlier, far more than the clock tick of
// the host's file systems: any later write gives it another time.
bool l_settled(const FileStamp& stamp) {
    constexpr ULONGLONG kSettle = 1000000; // in 100 ns units
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return l_ticks(now) >= l_ticks(stamp.written) + kSettle;
}

// Set once the cache is gone (the library unloaded or the process ending): opens after
// that read their files without it.
bool g_cacheGone = false;

// The copies of the files last opened, one per path, each holding a reference to its
// image. The library's unload gives the references back; a context still open keeps
// its own.
struct ImageCache {
    struct Entry {
        std::u16string path;
        FileStamp stamp;
        DFileImage* image;
    };
    static constexpr size_t kFiles = 16;
    std::mutex lock;
    std::vector<Entry> entries;
    ~ImageCache() {
        g_cacheGone = true;
        for (Entry& entry : entries)
            l_releaseImage(entry.image);
    }
};

ImageCache& l_cache() {
    static ImageCache cache;
    return cache;
}

// The kept image of the path with a reference for the caller, when the file still has
// the stamp it was read with; a kept image of another stamp is dropped.
DFileImage* l_cachedImage(LPCWSTR path, const FileStamp& stamp) {
    if (g_cacheGone)
        return nullptr;
    ImageCache& cache = l_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (auto entry = cache.entries.begin(); entry != cache.entries.end(); ++entry) {
        if (entry->path != path)
            continue;
        if (entry->stamp == stamp) {
            entry->image->references.fetch_add(1, std::memory_order_relaxed);
            return entry->image;
        }
        l_releaseImage(entry->image);
        cache.entries.erase(entry);
        return nullptr;
    }
    return nullptr;
}

// Keeps the image as the path's, in place of an older one; the oldest path goes when
// the cache is full. Without memory nothing is kept.
void l_keepImage(LPCWSTR path, const FileStamp& stamp, DFileImage* image) {
    if (g_cacheGone)
        return;
    ImageCache& cache = l_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    try {
        ImageCache::Entry entry{path, stamp, image};
        for (auto old = cache.entries.begin(); old != cache.entries.end(); ++old) {
            if (old->path == path) {
                l_releaseImage(old->image);
                cache.entries.erase(old);
                break;
            }
        }
        if (cache.entries.size() >= ImageCache::kFiles) {
            l_releaseImage(cache.entries.front().image);
            cache.entries.erase(cache.entries.begin());
        }
        cache.entries.push_back(std::move(entry));
        image->references.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace
#endif

WORD DFILE_OpenFileX(LPVOID ignored, LPCWSTR path, DFileContext* context, DFileContext* parent) {
    (void)ignored;
    if (path == nullptr || path[0] == 0 || context == nullptr)
        return DDD_ERR_ARGUMENT;
    if (context->open)
        DFILE_CloseFileX(context);
    *context = DFileContext{};

    if (parent != nullptr) {
        // A base file shares the pair's string pool, so its parent must be open.
        if (!l_isOpen(parent) || parent->accel == nullptr)
            return DDD_ERR_ARGUMENT;
        context->parent = parent;
        context->accel = parent->accel;
        ++context->accel->references;
    } else {
        const WORD error = local_initAccel(context);
        if (error != DDD_OK) {
            *context = DFileContext{};
            return error;
        }
    }

#ifndef KAV_KERNEL
    FileStamp stamp;
    const bool stamped = l_stampOf(path, &stamp);
    if (stamped) {
        if (DFileImage* image = l_cachedImage(path, stamp)) {
            context->image = image;
            context->data = image->data;
            context->size = image->size;
            context->position = 0;
            context->open = TRUE;
            return DDD_OK;
        }
    }
#endif
    LPBYTE copy = nullptr;
    DWORD size = 0;
    const WORD error = l_copyFile(path, &copy, &size);
    if (error != DDD_OK) {
        l_abandon(context);
        return error;
    }
    context->data = copy;
    context->size = size;
    context->position = 0;
    context->open = TRUE;
    // Without memory for the index the file is still read, by scanning its tables.
    const bool indexed = DFILE_BuildIndex(context) == DDD_OK;
#ifndef KAV_KERNEL
    // The stamp was taken before the copy: a file changed in between is read again next time.
    if (indexed && stamped && l_settled(stamp))
        l_keepImage(path, stamp, context->image);
#else
    (void)indexed;
#endif
    return DDD_OK;
}

WORD DFILE_CloseFileX(DFileContext* context) {
    if (context == nullptr || !context->open)
        return 1;
    l_abandon(context);
    return 0;
}

WORD DFILE_Seek(DFileContext* context, WORD mode, DWORD offset) {
    if (!l_isOpen(context))
        return DDD_ERR_ARGUMENT;
    if (mode == DFILE_SEEK_ADD) {
        if (offset > 0xFFFFFFFFu - context->position)
            return DDD_ERR_ARGUMENT;
        context->position += offset;
    } else {
        context->position = offset;
    }
    return DDD_OK;
}

WORD DFILE_SeekBack(DFileContext* context, WORD n) {
    if (!l_isOpen(context) || n > context->position)
        return DDD_ERR_ARGUMENT;
    context->position -= n;
    return DDD_OK;
}

WORD DFILE_ReadFile(DFileContext* context, LPVOID buffer, DWORD n) {
    if (n == 0 || buffer == nullptr || !l_isOpen(context) || n > l_remaining(context))
        return DDD_ERR_ARGUMENT;
    std::memcpy(buffer, context->data + context->position, n);
    context->position += n;
    return DDD_OK;
}

WORD DFILE_ReadU8(DFileContext* context, LPBYTE value) {
    return DFILE_ReadFile(context, value, 1);
}

namespace {

// A little-endian number as wide as *value at the position.
template <class T> WORD l_readNumber(DFileContext* context, T* value) {
    BYTE bytes[sizeof(T)];
    const WORD error = DFILE_ReadFile(context, bytes, sizeof bytes);
    if (error != DDD_OK)
        return error;
    DWORD v = 0;
    kav_get_le(bytes, 0, sizeof bytes, &v);
    *value = T(v);
    return DDD_OK;
}

} // namespace

WORD DFILE_ReadU16(DFileContext* context, LPWORD value) {
    return l_readNumber(context, value);
}

WORD DFILE_ReadU32(DFileContext* context, LPDWORD value) {
    return l_readNumber(context, value);
}

WORD DFILE_Skip(DFileContext* context, DWORD n) {
    if (!l_isOpen(context) || n > l_remaining(context))
        return DDD_ERR_ARGUMENT;
    context->position += n;
    return DDD_OK;
}

WORD DFILE_ReferBytes(DFileContext* context, DWORD n, const BYTE** bytes) {
    if (bytes != nullptr)
        *bytes = nullptr;
    if (bytes == nullptr || !l_isOpen(context) || n > l_remaining(context))
        return DDD_ERR_ARGUMENT;
    if (n > 0)
        *bytes = context->data + context->position;
    context->position += n;
    return DDD_OK;
}

WORD DFILE_GotoPrinterInfo(DFileContext* context, DWORD n) {
    if (n > 0xFFFFFFFFu - DDD_PRINTERINFO_OFFSET)
        return DDD_ERR_ARGUMENT;
    return DFILE_Seek(context, DFILE_SEEK_SET, DDD_PRINTERINFO_OFFSET + n);
}

const DDDPrinterInfoDef* ddd_GotoPrinterInfoDef(DFileContext* context, DWORD id) {
    if (!l_isOpen(context) || id >= DDD_PRINTERINFO_ITEMS)
        return nullptr;
    // The items begin right after the header; a file that ends before has none.
    if (context->size < DDD_PRINTERINFO_OFFSET || DFILE_GotoPrinterInfo(context, 0) != DDD_OK)
        return nullptr;
    for (const DDDPrinterInfoDef& row : _def_PrinterInfo) {
        if (row.id == id)
            return &row;
        if (row.id == DDD_PRINTERINFO_END)
            return nullptr;
        WORD count = row.count;
        if (count == 0 && DFILE_ReadU16(context, &count) != DDD_OK)
            return nullptr;
        if (row.elementSize != 0) {
            if (DFILE_Skip(context, DWORD(count) * row.elementSize) != DDD_OK)
                return nullptr;
            continue;
        }
        for (WORD k = 0; k < count; ++k) {
            WORD size = 0;
            if (DFILE_ReadU16(context, &size) != DDD_OK || DFILE_Skip(context, size) != DDD_OK)
                return nullptr;
        }
    }
    return nullptr;
}

WORD DFILE_GotoCategoryOffset(DFileContext* context) {
    WORD error = DFILE_GotoPrinterInfo(context, 0);
    DWORD distance = 0;
    if (error == DDD_OK)
        error = DFILE_ReadU32(context, &distance);
    if (error != DDD_OK)
        return error;
    if (distance > 0xFFFFFFFFu - DDD_CATEGORY_BASE_OFFSET)
        return DDD_ERR_ARGUMENT;
    return DFILE_Seek(context, DFILE_SEEK_SET, DDD_CATEGORY_BASE_OFFSET + distance);
}

WORD DFILE_GotoDataOffsetTable(DFileContext* context, WORD category, DWORD extra) {
    WORD error = DFILE_GotoCategoryOffset(context);
    if (error == DDD_OK)
        error = DFILE_Skip(context, 4);
    WORD unusedCount = 0;
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &unusedCount);
    if (error != DDD_OK)
        return error;
    // The entry is found by its position in the fixed order, never by a stored number.
    const DWORD position = l_categoryPosition(category);
    if (position == DDD_CATEGORY_COUNT)
        return DDD_ERR_NOT_FOUND;
    DWORD offset = 0;
    error = DFILE_Skip(context, kTableEntrySize * position + 3);
    if (error == DDD_OK)
        error = DFILE_ReadU32(context, &offset);
    if (error != DDD_OK)
        return error;
    if (extra > 0xFFFFFFFFu - offset)
        return DDD_ERR_ARGUMENT;
    return DFILE_Seek(context, DFILE_SEEK_SET, offset + extra);
}

namespace {

// The indexed table of the category when it starts at the position with the count.
const DFileIndex::Table* l_indexedTable(const DFileContext* context, WORD category, WORD count) {
    if (context->image == nullptr)
        return nullptr;
    const DWORD at = l_categoryPosition(category);
    if (at == DDD_CATEGORY_COUNT)
        return nullptr;
    const DFileIndex::Table& table = context->image->index.tables[at];
    return table.indexed && table.start == context->position && table.count == count ? &table : nullptr;
}

} // namespace

WORD DFILE_BuildIndex(DFileContext* context) {
    if (!l_isOpen(context))
        return DDD_ERR_ARGUMENT;
    if (context->image != nullptr)
        return DDD_OK;
    auto* image = new (std::nothrow) DFileImage;
    if (image == nullptr)
        return DDD_ERR_MEMORY;
    const DWORD position = context->position;
    try {
        for (DWORD i = 0; i < DDD_CATEGORY_COUNT; ++i) {
            WORD count = 0;
            if (DFILE_GotoDataOffsetTable(context, DFILE_CategoryOrder[i], 4) != DDD_OK ||
                DFILE_ReadU16(context, &count) != DDD_OK ||
                DWORD(count) * kTableEntrySize > l_remaining(context))
                continue;
            DFileIndex::Table& table = image->index.tables[i];
            const BYTE* entries = context->data + context->position;
            table.keys.resize(count);
            for (DWORD k = 0; k < count; ++k) {
                const BYTE* entry = entries + k * kTableEntrySize;
                table.keys[k] = DWORD(entry[1] | (entry[2] << 8)) << 16 | k;
            }
            std::sort(table.keys.begin(), table.keys.end());
            table.start = context->position;
            table.count = count;
            table.indexed = true;
        }
    } catch (const std::bad_alloc&) {
        delete image;
        context->position = position;
        return DDD_ERR_MEMORY;
    }
    context->position = position;
    // The image owns the copy from now on.
    image->data = context->data;
    image->size = context->size;
    context->image = image;
    return DDD_OK;
}

WORD DFILE_GotoDataOffsetByID(DFileContext* context, WORD category, WORD id) {
    WORD error = DFILE_GotoDataOffsetTable(context, category, 4);
    WORD count = 0;
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &count);
    if (error != DDD_OK)
        return error;
    if (const DFileIndex::Table* table = l_indexedTable(context, category, count)) {
        const DWORD first = DWORD(id) << 16;
        const auto found = std::lower_bound(table->keys.begin(), table->keys.end(), first);
        if (found != table->keys.end() && (*found & 0xFFFF0000u) == first) {
            context->position += (*found & 0xFFFFu) * kTableEntrySize;
            return DDD_OK;
        }
        context->position += DWORD(count) * kTableEntrySize;
        return DDD_ERR_NOT_FOUND;
    }
    // The entries (file byte, id, offset) are scanned in place, every lookup of a setting
    // walks them: each read is checked against the bytes left, and a read that would run
    // past them fails where it starts, as the reads of one entry field at a time do.
    const DWORD left = l_remaining(context);
    const BYTE* table = context->data + context->position;
    for (DWORD k = 0; k < count; ++k) {
        const DWORD entry = k * kTableEntrySize;
        if (entry + 3 > left) {
            context->position += entry + 1 > left ? entry : entry + 1;
            return DDD_ERR_ARGUMENT;
        }
        if (WORD(table[entry + 1] | (table[entry + 2] << 8)) == id) {
            context->position += entry;
            return DDD_OK;
        }
        if (entry + kTableEntrySize > left) {
            context->position += entry + 3;
            return DDD_ERR_ARGUMENT;
        }
    }
    context->position += DWORD(count) * kTableEntrySize;
    return DDD_ERR_NOT_FOUND;
}

WORD DFILE_GotoDataOffsetByIndex(DFileContext* context, WORD category, WORD index) {
    WORD error = DFILE_GotoDataOffsetTable(context, category, 4);
    WORD count = 0;
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &count);
    if (error != DDD_OK)
        return error;
    if (index == 0 || index > count)
        return DDD_ERR_NOT_FOUND;
    return DFILE_Skip(context, kTableEntrySize * (DWORD(index) - 1));
}

DFileContext* DFILE_ContextOfFile(DFileContext* model, DFileContext* base, BYTE file) {
    return file == DFILE_MODEL_FILE ? model : base;
}

WORD DFILE_GotoData(WORD mode, DFileContext* model, DFileContext* base, WORD selector, WORD category,
                    WORD idOrIndex, LPBYTE file) {
    DFileContext* table = selector == DFILE_MODEL_FILE ? model : base;
    if (!l_isOpen(table))
        return DDD_ERR_ARGUMENT;
    WORD error = mode == DFILE_GOTO_BY_INDEX ? DFILE_GotoDataOffsetByIndex(table, category, idOrIndex)
                                             : DFILE_GotoDataOffsetByID(table, category, idOrIndex);
    if (error != DDD_OK)
        return error;
    BYTE entryFile = 0;
    WORD entryId = 0;
    DWORD offset = 0;
    error = DFILE_ReadU8(table, &entryFile);
    if (error == DDD_OK)
        error = DFILE_ReadU16(table, &entryId);
    if (error == DDD_OK)
        error = DFILE_ReadU32(table, &offset);
    if (error != DDD_OK)
        return error;
    DFileContext* target = DFILE_ContextOfFile(model, base, entryFile);
    if (!l_isOpen(target))
        return DDD_ERR_ARGUMENT;
    error = DFILE_Seek(target, DFILE_SEEK_SET, offset);
    if (error != DDD_OK)
        return error;
    if (file != nullptr)
        *file = entryFile;
    return DDD_OK;
}

WORD DFILE_GetOptionItemId(DFileContext* model, DFileContext* base, WORD selector, WORD category, WORD id,
                           WORD itemNumber, LPWORD itemId, LPBYTE file) {
    BYTE optionFile = 0;
    WORD error = DFILE_GotoData(DFILE_GOTO_BY_ID, model, base, selector, category, id, &optionFile);
    if (error != DDD_OK)
        return error;
    if (file != nullptr)
        *file = optionFile;
    DFileContext* context = DFILE_ContextOfFile(model, base, optionFile);
    // The option record: 4 bytes and the record id, the name (u16 length and bytes), the
    // selection method (u8), the default item number (u16), the reference id (u16), then
    // the item list: its u32 length, its u16 count and the item ids.
    WORD nameLength = 0;
    WORD defaultItem = 0;
    WORD count = 0;
    error = DFILE_Skip(context, 6);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &nameLength);
    if (error == DDD_OK)
        error = DFILE_Skip(context, DWORD(nameLength) + 1);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &defaultItem);
    if (error == DDD_OK)
        error = DFILE_Skip(context, 6);
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, &count);
    if (error != DDD_OK)
        return error;
    if (itemNumber == 0) {
        // A default item that is not in the list makes the record unusable.
        if (defaultItem == 0 || defaultItem > count)
            return DDD_ERR_ARGUMENT;
        itemNumber = defaultItem;
    } else if (itemNumber > count) {
        return DDD_ERR_NOT_FOUND;
    }
    error = DFILE_Skip(context, 2 * (DWORD(itemNumber) - 1));
    if (error == DDD_OK)
        error = DFILE_ReadU16(context, itemId);
    return error;
}

WORD DFILE_GotoDataByID(DFileContext* model, DFileContext* base, WORD selector, WORD category, WORD id,
                        WORD itemNumber, LPBYTE file) {
    if (itemNumber == 0)
        return DFILE_GotoData(DFILE_GOTO_BY_ID, model, base, selector, category, id, file);
    if (category != 3 && category != 4)
        return DDD_ERR_ARGUMENT;

    BYTE optionFile = 0;
    WORD itemId = 0;
    const WORD error =
        DFILE_GetOptionItemId(model, base, selector, category, id, itemNumber, &itemId, &optionFile);
    if (error != DDD_OK)
        return error;
    // The item is looked up in the tables of the file that holds the option.
    const WORD itemSelector = optionFile == DFILE_MODEL_FILE ? DFILE_MODEL_FILE : 1;
    return DFILE_GotoData(DFILE_GOTO_BY_ID, model, base, itemSelector, category == 3 ? 13 : 14, itemId, file);
}

// ---- Version texts ----------------------------------------------------------------

namespace {

// Reads decimal digits at *p into value, saturating far above any accepted limit.
void l_readDecimal(LPCSTR& p, DWORD& value) {
    value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 0x01000000u)
            value = value * 10 + DWORD(*p - '0');
        ++p;
    }
}

} // namespace

WORD DFILE_strToVersion(LPCSTR text, LPWORD major, LPWORD minor, LPWORD build) {
    if (text == nullptr || major == nullptr || minor == nullptr || build == nullptr)
        return DDD_ERR_ARGUMENT;
    LPCSTR p = std::strchr(text, ':');
    if (p == nullptr)
        return DDD_ERR_ARGUMENT;
    ++p;
    DWORD vMajor = 0;
    DWORD vMinor = 0;
    DWORD vBuild = 0;
    l_readDecimal(p, vMajor);
    if (*p == 0)
        return DDD_ERR_ARGUMENT; // no separator after major
    ++p;
    l_readDecimal(p, vMinor);
    // The character that ended minor is the second separator, and a build must follow
    // it. Minor ending at the NUL leaves no build.
    if (*p == 0 || p[1] == 0)
        return DDD_ERR_ARGUMENT;
    ++p;
    l_readDecimal(p, vBuild);
    if (vMajor > 255 || vMinor > 255 || vBuild > 65535)
        return DDD_ERR_ARGUMENT;
    *major = WORD(vMajor);
    *minor = WORD(vMinor);
    *build = WORD(vBuild);
    return DDD_OK;
}

WORD DFILE_strToDDDFormatVersion(const BYTE* bytes, LPDWORD formatVersion) {
    if (bytes == nullptr || formatVersion == nullptr)
        return DDD_ERR_ARGUMENT;
    for (int i = 0; i < 4; ++i)
        if (bytes[i] > 0x7F)
            return DDD_ERR_ARGUMENT;
    kav_get_u32be(std::span<const BYTE>(bytes, 4), 0, formatVersion);
    return DDD_OK;
}

DWORD DFILE_PackVersion(WORD major, WORD minor, WORD build) {
    return ((DWORD(major) * 256 + DWORD(minor)) << 16) + DWORD(build);
}

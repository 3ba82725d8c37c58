// The profile reader: a colour-space transform from an ICC profile of an RGB monitor or
// scanner. A scanner profile with an "A2B0" table and a white point becomes a table
// transform; any other profile needs the three colorants, the three tone curves and the
// white point and becomes a matrix transform. The profile is a file the user chose:
// every count, offset and size is checked against the file before it is used.
#include <cmath>
#include <cstdint>
#include <memory>

#include "cil/cil_builders.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/string_convert.h"

namespace {

constexpr DWORD kHeaderBytes = 132;  // the 128-byte header and the tag count
constexpr DWORD kTagEntryBytes = 12; // signature, offset, size

struct l_BlockFree {
    void operator()(void* block) const { cil_MFree(block); }
};
using l_Block = std::unique_ptr<BYTE, l_BlockFree>;

l_Block l_alloc(DWORD size) {
    return l_Block(static_cast<BYTE*>(cil_MAlloc(size)));
}

// What the tags of a profile gave.
struct l_Tags {
    l_Block a2b0; // an "mft1" or "mft2" table tag, kept until the table is built
    DWORD a2b0Size = 0;
    bool trc[3] = {};         // rTRC, gTRC, bTRC converted into the transform's tone curves
    bool xyz[4] = {};         // rXYZ, gXYZ, bXYZ, wtpt
    double values[4][3] = {}; // their X, Y, Z
};

// The header's class and spaces: 0, or the profile error.
int l_checkHeader(std::span<const BYTE> header) {
    if (cil_GetU32BE(header, 36) != cil_Signature("acsp"))
        return CIL_PROF_NOT_ICC;
    const uint32_t deviceClass = cil_GetU32BE(header, 12);
    const uint32_t pcs = cil_GetU32BE(header, 20);
    if (cil_GetU32BE(header, 16) != cil_Signature("RGB "))
        return CIL_PROF_WRONG_KIND;
    if (deviceClass != cil_Signature("scnr") &&
        !(deviceClass == cil_Signature("mntr") && pcs == cil_Signature("XYZ ")))
        return CIL_PROF_WRONG_KIND;
    if (pcs != cil_Signature("XYZ ") && pcs != cil_Signature("Lab "))
        return CIL_PROF_UNUSABLE;
    return CIL_PROF_OK;
}

// size bytes from offset into a new block: 0, or the profile error.
int l_readAt(HANDLE file, DWORD fileSize, DWORD offset, DWORD size, l_Block* out) {
    if (offset > fileSize || size > fileSize - offset)
        return CIL_PROF_READ_FAILED;
    l_Block block = l_alloc(size == 0 ? 1 : size);
    if (!block)
        return CIL_PROF_NO_MEMORY;
    if (SetFilePointer(file, LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return CIL_PROF_READ_FAILED;
    if (huge_read(file, block.get(), size) != long(size))
        return CIL_PROF_READ_FAILED;
    *out = std::move(block);
    return CIL_PROF_OK;
}

// The tag's bytes as the reader uses them; a tag that is not what its signature needs
// counts as missing.
void l_takeTag(CSTParam* param, uint32_t signature, l_Block bytes, DWORD size, l_Tags* tags) {
    static constexpr uint32_t kTrc[3] = {cil_Signature("rTRC"), cil_Signature("gTRC"), cil_Signature("bTRC")};
    static constexpr uint32_t kXyz[4] = {cil_Signature("rXYZ"), cil_Signature("gXYZ"), cil_Signature("bXYZ"),
                                         cil_Signature("wtpt")};
    const BYTE* p = bytes.get();
    const std::span<const BYTE> tag(p, size);
    if (signature == cil_Signature("A2B0")) {
        if (size >= 4 && (cil_GetU32BE(tag, 0) == cil_Signature("mft1") ||
                          cil_GetU32BE(tag, 0) == cil_Signature("mft2"))) {
            tags->a2b0 = std::move(bytes);
            tags->a2b0Size = size;
        }
        return;
    }
    for (int c = 0; c < 3; ++c) {
        if (signature == kTrc[c])
            tags->trc[c] = TrcTag2Trc(p, size, param->trc[c]) != 0;
    }
    for (int t = 0; t < 4; ++t) {
        if (signature != kXyz[t])
            continue;
        tags->xyz[t] = size >= 20;
        for (int v = 0; v < 3 && tags->xyz[t]; ++v)
            tags->values[t][v] = int32_t(cil_GetU32BE(tag, 8 + 4 * v)) / 65536.0;
    }
}

// The header, the tag table and the tags the transform needs: 0, or the profile error.
int l_readTags(CSTParam* param, HANDLE file, DWORD fileSize, BYTE* header, l_Tags* tags) {
    if (huge_read(file, header, kHeaderBytes) != long(kHeaderBytes))
        return CIL_PROF_READ_FAILED;
    const int headerResult = l_checkHeader({header, kHeaderBytes});
    if (headerResult != CIL_PROF_OK)
        return headerResult;
    const uint32_t count = cil_GetU32BE({header, kHeaderBytes}, 128);
    // A table that would run past the file cannot be read.
    if (count > (fileSize - kHeaderBytes) / kTagEntryBytes)
        return CIL_PROF_READ_FAILED;
    if (count == 0)
        return CIL_PROF_OK;
    l_Block table;
    const int tableResult = l_readAt(file, fileSize, kHeaderBytes, count * kTagEntryBytes, &table);
    if (tableResult != CIL_PROF_OK)
        return tableResult;

    static constexpr uint32_t kWanted[] = {
        cil_Signature("A2B0"), cil_Signature("rTRC"), cil_Signature("gTRC"), cil_Signature("bTRC"),
        cil_Signature("rXYZ"), cil_Signature("gXYZ"), cil_Signature("bXYZ"), cil_Signature("wtpt")};
    for (uint32_t i = 0; i < count; ++i) {
        const std::span<const BYTE> entry(table.get() + i * kTagEntryBytes, kTagEntryBytes);
        const uint32_t signature = cil_GetU32BE(entry, 0);
        bool wanted = false;
        for (uint32_t w : kWanted)
            wanted = wanted || signature == w;
        if (!wanted)
            continue;
        const DWORD size = cil_GetU32BE(entry, 8);
        l_Block bytes;
        const int tagResult = l_readAt(file, fileSize, cil_GetU32BE(entry, 4), size, &bytes);
        if (tagResult != CIL_PROF_OK)
            return tagResult;
        l_takeTag(param, signature, std::move(bytes), size, tags);
    }
    return CIL_PROF_OK;
}

// A white the adaptation can take: the matrix it gives is finite.
bool l_whiteUsable(const double white[3]) {
    double adaptation[3][3];
    MakeXYZ2sRGBFloatMatrix(adaptation, white[0], white[1], white[2]);
    for (const auto& row : adaptation) {
        for (double v : row) {
            if (!std::isfinite(v))
                return false;
        }
    }
    return true;
}

// The table transform of a scanner profile: 0, or the profile error.
int l_buildTable(CSTParam* param, const l_Tags& tags, DWORD pcs) {
    const BYTE* tag = tags.a2b0.get();
    const bool wide = cil_GetU32BE({tag, tags.a2b0Size}, 0) == cil_Signature("mft2");
    LutView view{};
    const int viewed =
        wide ? Lut16Type2Mft(tag, tags.a2b0Size, &view) : Lut8Type2Mft(tag, tags.a2b0Size, &view);
    const double* white = tags.values[3];
    if (!viewed || !l_whiteUsable(white))
        return CIL_PROF_UNUSABLE;
    param->lut = static_cast<WORD*>(cil_MAlloc(kCilLutBytes));
    if (param->lut == nullptr)
        return CIL_PROF_NO_MEMORY;
    const int built = wide ? MakeRGB2sRGBDlutFromLut16(param, &view, white[0], white[1], white[2], pcs)
                           : MakeRGB2sRGBDlutFromLut8(param, &view, white[0], white[1], white[2], pcs);
    if (!built) {
        cil_MFree(param->lut);
        param->lut = nullptr;
        return CIL_PROF_NO_MEMORY;
    }
    param->kind = 1;
    return CIL_PROF_OK;
}

// The matrix transform of the colorants and the white: 0, or the profile error.
int l_buildMatrix(CSTParam* param, const l_Tags& tags) {
    for (int i = 0; i < 3; ++i) {
        if (!tags.trc[i])
            return CIL_PROF_UNUSABLE;
    }
    for (bool present : tags.xyz) {
        if (!present)
            return CIL_PROF_UNUSABLE;
    }
    // Rows X, Y, Z; columns red, green, blue; each row scaled so that the matrix takes
    // (1, 1, 1) to the white point.
    const double* white = tags.values[3];
    double colorants[3][3];
    for (int row = 0; row < 3; ++row) {
        const double sum = tags.values[0][row] + tags.values[1][row] + tags.values[2][row];
        for (int column = 0; column < 3; ++column)
            colorants[row][column] = tags.values[column][row] * (white[row] / sum);
    }
    if (!MakeRGB2sRGBMatrix(param->matrix, colorants, white[0], white[1], white[2]))
        return CIL_PROF_UNUSABLE;
    param->kind = 0;
    MakeMatrixTables(param);
    return CIL_PROF_OK;
}

// The file's size when it is a file the reader may open: 0, or the profile error.
// Devices and pipes report no size and are refused as too short before they are opened.
int l_fileSize(LPCWSTR path, DWORD* size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return CIL_PROF_OPEN_FAILED;
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > kCilMaxProfileBytes ||
        data.nFileSizeLow < kHeaderBytes)
        return CIL_PROF_READ_FAILED;
    *size = data.nFileSizeLow;
    return CIL_PROF_OK;
}

} // namespace

void* cil_MAlloc(DWORD size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (handle == nullptr)
        return nullptr;
    void* block = GlobalLock(handle);
    if (block == nullptr)
        GlobalFree(handle);
    return block;
}

void cil_MFree(void* block) {
    if (block == nullptr)
        return;
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

long huge_read(HANDLE file, void* buffer, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!ReadFile(file, static_cast<BYTE*>(buffer) + done, size - done, &n, nullptr))
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return long(done);
}

int cil_Create_CST_Param_Prof(CSTParam* param, const char* profilePath) {
    if (param == nullptr)
        return CIL_PROF_NO_RECORD;
    param->kind = -1;
    param->lut = nullptr;
    param->matrixTables = nullptr;
    param->whiteCorrection = 0;
    if (profilePath == nullptr || profilePath[0] == 0)
        return CIL_PROF_OPEN_FAILED;

    LPWSTR widePath = nullptr;
    DWORD wideLength = 0;
    if (!qdlib_MultiByteToWideChar(profilePath, &widePath, &wideLength, 0))
        return CIL_PROF_OPEN_FAILED;
    DWORD fileSize = 0;
    int result = l_fileSize(widePath, &fileSize);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (result == CIL_PROF_OK) {
        file = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    qdlib_MemFree(widePath);
    if (result != CIL_PROF_OK)
        return result;
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return CIL_PROF_OPEN_FAILED;

    BYTE header[kHeaderBytes];
    l_Tags tags;
    result = l_readTags(param, file, fileSize, header, &tags);
    if (!CloseHandle(file) && result == CIL_PROF_OK)
        result = CIL_PROF_CLOSE_FAILED;
    if (result != CIL_PROF_OK)
        return result;

    const uint32_t deviceClass = cil_GetU32BE(header, 12);
    if (deviceClass == cil_Signature("scnr") && tags.a2b0 && tags.xyz[3])
        return l_buildTable(param, tags, cil_GetU32BE(header, 20));
    return l_buildMatrix(param, tags);
}

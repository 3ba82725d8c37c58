// DrvEscape and the handlers of the private escapes.
#include "escapes/private_escapes.h"

#include <cstring>
#include <iterator>
#include <span>

#include "brush/brush_colors.h"
#include "byte_order.h"
#include "fax_blob.h"
#include "image/image_output.h"
#include "path/path_clip.h"
#include "stream_writers/drawing_writers.h"
#include "ddd/ddd_access.h"
#include "forms/printer_forms.h"
#include "layout/page_matrix.h"
#include "job/job_records.h"
#include "document_state/document_state.h"
#include "pages/page_sequencing.h"
#include "pdev/kernel_services.h"
#include "qdlib/capabilities.h"
#include "qdlib/paper_locale.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "stream_writers/control_records.h"
#include "stream_writers/output_buffer.h"

namespace {

constexpr DWORD kErrorInvalidParameter = 87;
constexpr ULONG kFailed = ULONG(-1);
constexpr WORD kSettingPdlFunctions = 1332; // application functions follow the language version
constexpr DWORD kVersionLow = 0x01010501u;
constexpr DWORD kVersionHigh = 0x01020007u;
constexpr DWORD kDevmodeDuplexField = 0x1000u;
constexpr DWORD kMaxHiddenMarkExt = 0x10000u;
constexpr DWORD kCapabilityLetterBit = 22;
constexpr DWORD kTagEscapes = 0x6B617645u;            // 'Evak'
constexpr DWORD kCapabilityEnteredOwner = 0x2000000u; // the description names the owner itself
constexpr WORD kSettingEnteredOwner = 5121;
constexpr WORD kOwnerKindByAccount = 7;

constexpr PescFuncInfo kFuncTable[] = {
    {0x1101, 0x1071, 0x01010501u, 0x8F, 0xFF00, 0xFF00},
    {0x1102, 0x1072, 0x01010701u, 0x30, 0, 0},
    {0x1102, 0x1072, 0x01010601u, 0x10, 0, 0},
    {0x1102, 0x1072, 0x01010501u, 0, 0, 0},
    {0x1103, 0x1073, 0x01010601u, 0x1F, 0, 0},
    {0x1104, 0x1074, 0x01010501u, 799, 139, 0},
    {0x1108, 0x1078, 0x01010501u, 1, 0, 0},
    {0x1105, 0x1075, 0x01010501u, 0, 0, 0},
    {0x1106, 0x1077, 0x01010501u, 0, 0, 0},
    {0x1107, 0x1077, 0x01010501u, 0, 0, 0},
};

// The family identification answered by gate sub-function 0x6585.
constexpr BYTE kFamilyIdentification[4] = {'T', 'V', 'K', 0x01};

struct Call {
    DEVDATA* pdev;
    std::span<const BYTE> in; // empty when the input is missing
    bool hasInput;
    BYTE* out;
    ULONG outSize;
};

void l_putU32(BYTE* p, DWORD v) {
    std::memcpy(p, &v, 4);
}
void l_putU16(BYTE* p, WORD v) {
    std::memcpy(p, &v, 2);
}

bool l_dataEscapesOff(const DEVDATA* pdev) {
    return (pdev->jobInfo.escapeStatus & JOBINFO_DATA_ESCAPES_OFF) != 0;
}

bool l_inputIs(const Call& c, size_t size) {
    return c.hasInput && c.in.size() == size;
}
bool l_outputIs(const Call& c, ULONG size) {
    return c.out != nullptr && c.outSize == size;
}

// Replaces an engine-memory block of the job with a copy of the bytes; the old block
// stays when memory runs out.
bool l_replaceBlock(void*& block, DWORD& blockSize, std::span<const BYTE> bytes) {
    void* copy = nullptr;
    if (!bytes.empty()) {
        copy = EngAllocMem(0, ULONG(bytes.size()), kTagEscapes);
        if (copy == nullptr)
            return false;
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    if (block != nullptr)
        EngFreeMem(block);
    block = copy;
    blockSize = DWORD(bytes.size());
    return true;
}

// ---- engine escapes ------------------------------------------------------------------

ULONG esc_SetCopyCount(Call& c) {
    if (!c.hasInput || c.in.size() < 4)
        return kFailed;
    DWORD copies = kav_u32le(c.in, 0);
    const DWORD maximum = ddd_GetPrinterInfo_orderedItem_Indirect(c.pdev->dddMain, 4, 2, 0);
    if (maximum != 0 && copies > maximum)
        copies = maximum;
    if (copies == 0)
        copies = 1;
    c.pdev->copies = copies;
    if (c.out != nullptr && c.outSize >= 4)
        l_putU32(c.out, copies);
    return 1;
}

ULONG esc_GetTechnology(Call& c) {
    if (!c.hasInput)
        return kFailed;
    if (c.out == nullptr || c.outSize < 4) {
        EngSetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::memcpy(c.out, "TVK", 4);
    return 1;
}

// ---- application escapes -------------------------------------------------------------

bool l_gateQueried(DEVDATA* pdev) {
    return privateEscape_get(pdev).gateOpen == 1;
}

ULONG pesc_Gate(Call& c) {
    if (!c.hasInput || c.in.size() < 8 || kav_u32le(c.in, 0) != 8)
        return ULONG(PESC_BAD_SIZE);
    const WORD sub = kav_u16le(c.in, 4);
    const WORD functionId = kav_u16le(c.in, 6);
    PrivateEscapeState s = privateEscape_get(c.pdev);
    switch (sub) {
        case 1:
        case 2:
            s.gateOpen = sub == 1 ? 1 : 0;
            privateEscape_put(c.pdev, s);
            return 1;
        case 3: {
            // The answer is 18 bytes; the output's own size field must say so too when the
            // buffer is larger, so that nothing is written past what the caller announced.
            if (c.out == nullptr || c.outSize < 18 ||
                (c.outSize != 18 && kav_u32le({c.out, c.outSize}, 0) != 18))
                return ULONG(PESC_BAD_SIZE);
            PescFuncInfo info;
            if (PDL_pesc_getFuncInfo(c.pdev, functionId, &info) == nullptr)
                return ULONG(PESC_UNSUPPORTED);
            l_putU16(c.out + 4, WORD(info.capabilities));
            l_putU32(c.out + 6, info.capabilities);
            l_putU32(c.out + 10, info.value1);
            l_putU32(c.out + 14, info.value2);
            return 1;
        }
        case 0x6585:
            if (c.out == nullptr || c.outSize < 4)
                return ULONG(PESC_BAD_SIZE);
            std::memcpy(c.out, kFamilyIdentification, 4);
            return 1;
        default:
            return ULONG(PESC_UNKNOWN_SUBFUNCTION);
    }
}

ULONG pesc_PageColour(Call& c) {
    if (!checkFuncIDEnable(c.pdev, 0x1103))
        return 0;
    if (!c.hasInput || c.in.size() < 2)
        return ULONG(PESC_BAD_SIZE);
    const WORD mode = kav_u16le(c.in, 0);
    PrivateEscapeState s = privateEscape_get(c.pdev);
    const bool started = (c.pdev->deviceFlags & PDEV_DOCUMENT_STARTED) != 0;
    switch (mode) {
        case 0x1201:
        case 0x1202:
            if (started)
                return ULONG(PESC_NOT_ALLOWED);
            s.pageColourControl = mode == 0x1201 ? 1 : 0;
            if (mode == 0x1201)
                s.pageColour = 0;
            break;
        case 0x1203:
        case 0x1204:
        case 0x1205:
            if (s.pageColourControl == 0)
                return ULONG(PESC_NOT_ALLOWED);
            s.pageColour = mode == 0x1203 ? 1 : mode == 0x1204 ? 2 : 0;
            break;
        default:
            return ULONG(PESC_UNSUPPORTED);
    }
    privateEscape_put(c.pdev, s);
    return 1;
}

ULONG pesc_Layout(Call& c) {
    if (!checkFuncIDEnable(c.pdev, 0x1104))
        return 0;
    if (!c.hasInput || c.in.size() < 8 || kav_u32le(c.in, 0) != 8)
        return ULONG(PESC_BAD_SIZE);
    const WORD sub = kav_u16le(c.in, 4);
    const WORD value = kav_u16le(c.in, 6);
    PrivateEscapeState s = privateEscape_get(c.pdev);
    const bool query = sub == 0x1301 || sub == 0x1303;
    if (query && (c.out == nullptr || c.outSize < 2))
        return ULONG(PESC_BAD_SIZE);
    switch (sub) {
        case 0x1301: {
            const WORD duplex = DDMS_GetShort(c.pdev, DDMID_DUPLEX);
            l_putU16(c.out, duplex == 2 ? 0x1312 : duplex == 3 ? 0x1313 : 0x1311);
            return 1;
        }
        case 0x1302:
            if (value == 0x1311 || value == 0x1312 || value == 0x1313) {
                if ((DDMS_GetUlong(c.pdev, DDMID_FIELDS) & kDevmodeDuplexField) == 0)
                    return ULONG(PESC_NOT_ALLOWED);
                s.forcedDuplex = WORD(value - 0x1310);
            } else if (value == 0x1314) {
                s.forcedDuplex = 0xFFFF;
            } else {
                return ULONG(PESC_BAD_VALUE);
            }
            break;
        case 0x1303:
            l_putU16(c.out,
                     DDMS_GetShort(c.pdev, DDMID_PAGELAYOUT) != 0 ? 0 : DDMS_GetShort(c.pdev, DDMID_NUP));
            return 1;
        case 0x1304: {
            static constexpr WORD kCounts[] = {1, 2, 4, 8, 16, 32};
            static constexpr WORD kOrders[] = {0, 1, 3, 3, 3, 3};
            if (value == 0) {
                s.forcedNupCount = s.forcedNupOrder = s.forcedOrientation = s.forcedLayoutKind = 0xFFFF;
                s.forcedPosterTiles = 0xFFFF;
                break;
            }
            size_t i = 0;
            while (i < 6 && kCounts[i] != value)
                ++i;
            if (i == 6)
                return ULONG(PESC_BAD_VALUE);
            s.forcedNupCount = value;
            s.forcedNupOrder = kOrders[i];
            s.forcedOrientation = 1;
            s.forcedLayoutKind = 0xFFFF;
            s.forcedPosterTiles = 0;
            break;
        }
        default:
            return ULONG(PESC_UNSUPPORTED);
    }
    privateEscape_put(c.pdev, s);
    return 1;
}

ULONG pesc_ExtHiddenMark(Call& c) {
    if (!checkFuncIDEnable(c.pdev, 0x1108))
        return 0;
    if (!c.hasInput || c.in.size() < 4)
        return ULONG(PESC_BAD_SIZE);
    const DWORD n = kav_u32le(c.in, 0);
    if (n > kMaxHiddenMarkExt - 4 || n + 4 > c.in.size())
        return ULONG(PESC_BAD_SIZE);
    // The new copy is made before the old data goes, so a failure keeps it.
    return l_replaceBlock(c.pdev->hiddenMarkExt, c.pdev->hiddenMarkExtSize, c.in.subspan(4, n)) ? 1 : kFailed;
}

// ---- direct image (0x1072) -----------------------------------------------------------

constexpr DWORD kDirectImageRop = 0xCC0020u; // source copy
constexpr DWORD kLastImageId = 0x3FFF;
constexpr size_t kPartHeadEnd = 36; // block size and the part header
constexpr size_t kDescriptionSize = 32;
constexpr size_t kClipItemSize = 8;
constexpr size_t kBitmapHeaderSize = 40;
constexpr DWORD kCompressionJpeg = 4;
constexpr DWORD kCompressionPng = 5;
constexpr WORD kRequestedJpeg = 4; // the image's requested-compression field
constexpr BYTE kImageKindJpeg = 5;
constexpr LONG kNotSourceCopy = 1; // a part of another raster operation: the escape answers 0

// One part of a direct image, as the block describes it; every pointer lies inside the
// block with all the bytes read through it.
struct DirectImagePart {
    DWORD total;   // bytes of the whole image
    DWORD offset;  // of this part in the image
    DWORD size;    // bytes in this part
    WORD id;       // 0 for the first part
    WORD rotation; // 0, 90, 180 or 270
    bool clipped;
    RECTL clip;
    WORD x, y, destW, destH, srcW, srcH;
    DWORD rop;
    DWORD compression; // of the bitmap header: JPEG or PNG
    WORD bitCount;
    DWORD paletteEntries; // PNG with 8 bits: RGBQUAD entries after the bitmap header
    const BYTE* palette;
    const BYTE* bytes; // size bytes of the image
};

bool l_inBlock(uint64_t blockSize, uint64_t offset, uint64_t length) {
    return offset <= blockSize && length <= blockSize - offset;
}

// Reads and checks a part's block: 0 when it can be used, kNotSourceCopy, or the
// escape's answer (-4 for a block that does not hold what it names, -5 for values
// outside their ranges, -3 for an image kind the printer does not take).
LONG l_readDirectImagePart(std::span<const BYTE> in, DirectImagePart* part) {
    if (in.size() < kPartHeadEnd)
        return PESC_BAD_SIZE;
    const BYTE* b = in.data();
    const DWORD blockSize = kav_u32le(in, 0);
    if (blockSize < kPartHeadEnd || blockSize > in.size())
        return PESC_BAD_SIZE;
    const DWORD description = kav_u32le(in, 4);
    part->total = kav_u32le(in, 8);
    part->offset = kav_u32le(in, 12);
    part->size = kav_u32le(in, 16);
    part->id = kav_u16le(in, 20);
    part->rotation = kav_u16le(in, 22);
    const DWORD items[3] = {kav_u32le(in, 24), kav_u32le(in, 28), kav_u32le(in, 32)};
    for (DWORD item : items)
        if (item >= blockSize)
            return PESC_BAD_SIZE;
    part->clipped = items[2] != 0;
    if (part->clipped) {
        if (!l_inBlock(blockSize, items[2], kClipItemSize))
            return PESC_BAD_SIZE;
        const LONG x = kav_u16le(in, items[2]), y = kav_u16le(in, items[2] + 2);
        part->clip = RECTL{x, y, x + kav_u16le(in, items[2] + 4), y + kav_u16le(in, items[2] + 6)};
    }
    if (!l_inBlock(blockSize, description, kDescriptionSize))
        return PESC_BAD_SIZE;
    part->x = kav_u16le(in, description);
    part->y = kav_u16le(in, description + 2);
    part->destW = kav_u16le(in, description + 4);
    part->destH = kav_u16le(in, description + 6);
    part->srcW = kav_u16le(in, description + 12);
    part->srcH = kav_u16le(in, description + 14);
    const DWORD bytesAt = kav_u32le(in, description + 16);
    const DWORD headerAt = kav_u32le(in, description + 20);
    part->rop = kav_u32le(in, description + 28);
    if (!l_inBlock(blockSize, bytesAt, part->size) || !l_inBlock(blockSize, headerAt, kBitmapHeaderSize))
        return PESC_BAD_SIZE;
    part->bytes = b + bytesAt;
    if (part->rop != kDirectImageRop)
        return kNotSourceCopy;
    if (kav_u16le(in, description + 8) != 0 || kav_u16le(in, description + 10) != 0 ||
        part->rotation % 90 != 0 || part->rotation > 270)
        return PESC_BAD_VALUE;
    const BYTE* h = b + headerAt;
    part->compression = kav_u32le(in, headerAt + 16);
    part->bitCount = kav_u16le(in, headerAt + 14);
    part->palette = nullptr;
    part->paletteEntries = 0;
    if (part->compression == kCompressionJpeg)
        return 0;
    if (part->compression != kCompressionPng || (part->bitCount != 24 && part->bitCount != 8))
        return PESC_UNSUPPORTED;
    if (part->bitCount == 8) {
        // The colours follow the header (its own size, biSize); 0 used colours means 256.
        const DWORD headerSize = kav_u32le(in, headerAt);
        const DWORD used = kav_u32le(in, headerAt + 32);
        part->paletteEntries = used == 0 || used > 256 ? 256 : used;
        if (headerSize < kBitmapHeaderSize ||
            !l_inBlock(blockSize, uint64_t(headerAt) + headerSize, 4ull * part->paletteEntries))
            return PESC_BAD_SIZE;
        part->palette = h + headerSize;
    }
    return 0;
}

// The image matrix of a direct image. The record's matrix maps the page to the image, so
// its scale is image pixels per dot: source size over destination size when both
// destination values are given. The image is scaled in its own axes and then turned
// about the destination point by the rotation.
void l_directImageMatrix(const DirectImagePart& part, FLOATL (&m)[6]) {
    const bool scaled = part.destW != 0 && part.destH != 0 && part.srcW != 0 && part.srcH != 0;
    const FLOATL sx = scaled ? FLOATL(part.srcW) / FLOATL(part.destW) : 1.0f;
    const FLOATL sy = scaled ? FLOATL(part.srcH) / FLOATL(part.destH) : 1.0f;
    static constexpr int kCos[4] = {1, 0, -1, 0};
    static constexpr int kSin[4] = {0, 1, 0, -1};
    const int quarter = part.rotation / 90;
    m[0] = sx * FLOATL(kCos[quarter]);
    m[1] = sy * FLOATL(kSin[quarter]);
    m[2] = sx * FLOATL(-kSin[quarter]); // negated as a whole number: no negative zero
    m[3] = sy * FLOATL(kCos[quarter]);
    m[4] = 0;
    m[5] = 0;
}

// The first part: the image link ends, the clip, the raster operation and the Cq head
// announcing the whole image's bytes.
bool l_beginDirectImage(DEVDATA* pdev, const DirectImagePart& part) {
    if (!SendMergeImage(pdev))
        return false;
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = part.clip;
    if (!bDoClipObj(pdev, part.clipped ? &clip : nullptr, nullptr) ||
        !tvk_setropmode(pdev, 2, kDirectImageRop >> 16))
        return false;
    BYTE palette[3 * 256];
    for (DWORD i = 0; i < part.paletteEntries; ++i) {
        palette[3 * i] = part.palette[4 * i];         // blue
        palette[3 * i + 1] = part.palette[4 * i + 1]; // green
        palette[3 * i + 2] = part.palette[4 * i + 2]; // red
    }
    TvkImage image{};
    image.dest = POINTL{part.x, part.y};
    l_directImageMatrix(part, image.matrix);
    image.w = part.srcW;
    image.h = part.srcH;
    if (part.compression == kCompressionJpeg) {
        image.colourKind = kImageKindJpeg;
        image.sampleKind = kRequestedJpeg;
    } else if (part.bitCount == 24) {
        image.colourKind = TVK_IMAGE_DIRECT;
    } else {
        image.colourKind = TVK_IMAGE_INDEXED;
        image.bitsPerSample = 8;
        image.paletteEntries = WORD(part.paletteEntries);
        image.palette = palette;
    }
    return tvkc_beginimage(pdev, &image, part.total) != FALSE;
}

// A direct image arrives in parts: the first (offset 0, id 0) gets the next id and
// writes the image head; each part's bytes follow at once, whatever their size, so that
// the head's byte count holds. The answer is the id while the image is in transfer or
// has just completed.
ULONG pesc_DirectImage(Call& c) {
    if (!checkFuncIDEnable(c.pdev, 0x1102))
        return 0;
    if (!c.hasInput)
        return ULONG(PESC_BAD_SIZE);
    DirectImagePart part{};
    const LONG checked = l_readDirectImagePart(c.in, &part);
    if (checked == kNotSourceCopy)
        return 0;
    if (checked != 0)
        return ULONG(checked);
    // Outside a job there is no page to start; the device's output stays as it was.
    if (!jobCtrl_isJobStarted(c.pdev) || jobCtrl_informStartDDI(c.pdev) != 0)
        return kFailed;
    PrivateEscapeState s = privateEscape_get(c.pdev);
    // Anything else written since the last part closed the image with zeros: its
    // transfer is over, and only a new first part starts one.
    if (s.imageId != 0 && c.pdev->outOwed != s.imageTotal - s.imageReceived) {
        s.imageId = 0;
        s.imageTotal = s.imageReceived = 0;
        privateEscape_put(c.pdev, s);
    }
    const bool first = s.imageId == 0;
    if (first) {
        if (part.offset != 0 || part.id != 0 || part.total == 0)
            return ULONG(PESC_BAD_SIZE);
    } else if (part.id != s.imageId) {
        // The transfer is dropped: the image's record is closed with zeros now.
        s.imageId = 0;
        s.imageTotal = s.imageReceived = 0;
        privateEscape_put(c.pdev, s);
        pspayowed(c.pdev);
        return ULONG(PESC_BAD_SIZE);
    } else if (part.offset != s.imageReceived) {
        return ULONG(PESC_BAD_SIZE);
    }
    const DWORD total = first ? part.total : s.imageTotal;
    const DWORD received = first ? 0 : s.imageReceived;
    if (part.size > total - received)
        return ULONG(PESC_BAD_SIZE);
    if (first) {
        if (!l_beginDirectImage(c.pdev, part))
            return kFailed;
        s.imageCounter = WORD(s.imageCounter >= kLastImageId ? 1 : s.imageCounter + 1);
        s.imageId = s.imageCounter;
        s.imageTotal = total;
    }
    const WORD id = s.imageId;
    s.imageReceived = received + part.size;
    if (s.imageReceived == total) {
        s.imageId = 0;
        s.imageTotal = s.imageReceived = 0;
    }
    privateEscape_put(c.pdev, s);
    if (!pswriteowed(c.pdev, part.bytes, part.size, total - received - part.size))
        return kFailed;
    return id;
}

// ---- escapes of the user-interface library -------------------------------------------

void l_putFloat(BYTE* p, float v) {
    std::memcpy(p, &v, 4);
}

// Four edges of an area in 1/256 point, written as dots at the device's resolution.
void l_putArea(BYTE* p, const LONG (&edges)[4], LONG dpi) {
    for (int i = 0; i < 4; ++i)
        l_putFloat(p + 4 * i, float(PSRealToPixel(edges[i], dpi)));
}

// What is due at the end of a page (after 0) or of the document (after 1): the stamp on the
// physical sheet, the stamp on the logical page, the header/footer.
struct PageDue {
    DWORD drawPhysical;
    DWORD drawLogical;
    DWORD headerFooter;
};

PageDue l_pageDue(const DEVDATA* pdev, DWORD afterPage) {
    const PageCtrl& pc = pdev->pageControl;
    const JobInfo& ji = pdev->jobInfo;
    const DWORD logical = DWORD(pc.logicalPagesDone) + (afterPage == 0 ? 1 : 0);
    const DWORD perSheet = ji.pagesPerSheet != 0 ? ji.pagesPerSheet : 1;
    const bool logicalOpen = (pc.jobState & JOBSTATE_LOGICAL_PAGE) != 0;
    const bool complete = logical % perSheet == 0 && (ji.skipBlankPages == 0 || logicalOpen);
    const DWORD physical = DWORD(pc.physicalPage) + (complete ? 1 : 0);
    PageDue due{};
    due.drawLogical = afterPage == 0 ? 1 : 0;
    const DWORD sheetDue = (afterPage == 0) == complete ? 1 : 0;
    due.drawPhysical = sheetDue;
    if (ji.stampOnLogicalPages == 0 || (ji.stampFirstPageOnly != 0 && logical != 1))
        due.drawLogical = 0;
    if (ji.stampOnPhysicalSheet == 0 || (ji.stampFirstPageOnly != 0 && physical != 1))
        due.drawPhysical = 0;
    // The header and footer go on every sheet when it is due, with or without a stamp on
    // it: items chosen without a tiled stamp would otherwise never print.
    due.headerFooter = sheetDue != 0 ? ji.headerFooterItems : 0;
    return due;
}

// A page the application ends without having drawn on it is still printed: its end opens
// it then (unless blank pages are skipped). When a stamp or the header/footer is due on
// it, it is opened now, as the first drawing would open it, so that they land on it. The
// first page of a job is always opened at its end, before the job's settings are known,
// so it is opened now in any case.
void l_openUndrawnPage(DEVDATA* pdev) {
    const DWORD state = pdev->pageControl.jobState;
    if ((pdev->deviceFlags & PDEV_PAGE_OPEN) == 0 || (state & JOBSTATE_ENABLED) == 0 ||
        (state & (JOBSTATE_ABORTED | JOBSTATE_LOGICAL_PAGE)) != 0 || pdev->jobInfo.skipBlankPages != 0 ||
        page_isSkipFlag(pdev) || jobCtrl_isStampDrawMode(pdev))
        return;
    if ((state & JOBSTATE_DOCINFO) != 0) {
        const PageDue due = l_pageDue(pdev, 0);
        if (due.drawPhysical == 0 && due.drawLogical == 0 && due.headerFooter == 0)
            return;
    }
    // A failure is the drawing's failure: the job is aborted and nothing is due.
    jobCtrl_informStartDDI(pdev);
}

// Whether the stamps and the header/footer are drawn now, and the areas they are drawn
// in. All zero outside an open physical page of a described job.
ULONG ctlfc_GetPageInfo(Call& c) {
    if (!l_outputIs(c, 44) || (c.hasInput && c.in.size() != 4))
        return kFailed;
    const DWORD afterPage = c.hasInput ? kav_u32le(c.in, 0) : 0;
    std::memset(c.out, 0, 44);
    DEVDATA* pdev = c.pdev;
    if (afterPage == 0)
        l_openUndrawnPage(pdev);
    const PageCtrl& pc = pdev->pageControl;
    constexpr DWORD kNeeded = JOBSTATE_ENABLED | JOBSTATE_DOCINFO | JOBSTATE_PHYSICAL_PAGE;
    if ((pc.jobState & kNeeded) != kNeeded)
        return 1;
    const PageDue due = l_pageDue(pdev, afterPage);
    l_putU32(c.out, due.drawPhysical);
    l_putU32(c.out + 4, due.drawLogical);
    l_putU32(c.out + 8, due.headerFooter);

    const LONG dpi = LONG(DDMS_GetShort(pdev, DDMID_PRINTQUALITY));
    // A stamp on the logical page is placed in an area of this size from the corner of the
    // application's drawing area, which is the current form's imageable area. Moved in by
    // the paper's margins once more, it would put a centred stamp a margin up and left of
    // the middle, and one at the bottom right two margins inside the corner.
    const PrinterForm& cur = pdev->currentForm;
    const LONG area[4] = {cur.left, cur.top, cur.right, cur.bottom};
    l_putArea(c.out + 12, area, dpi);
    const PrinterForm& out = pdev->outputForm;
    const LONG upright[4] = {out.left, out.top, out.right, out.bottom};
    const LONG across[4] = {out.top, out.left, out.bottom, out.right};
    l_putArea(c.out + 28, out.landscape != 0 ? across : upright, dpi);
    return 1;
}

ULONG ctlfc_GetDevMode(Call& c) {
    if (!l_outputIs(c, sizeof c.pdev->settings))
        return kFailed;
    std::memcpy(c.out, &c.pdev->settings, sizeof c.pdev->settings);
    return 1;
}

// Stamp (header false) or header/footer drawing: the output gets the current mode, a
// given mode is stored once the job state takes it, bracketed by the stamp records.
ULONG l_drawMode(Call& c, bool header) {
    if ((c.hasInput && c.in.size() != 4) || (c.out != nullptr && c.outSize != 4))
        return kFailed;
    PageCtrl& pc = c.pdev->pageControl;
    if (c.out != nullptr)
        l_putU32(c.out, header ? pc.headerDrawing : c.pdev->stampMode);
    if (!c.hasInput)
        return 1;
    const DWORD mode = kav_u32le(c.in, 0);
    const BOOL on = mode == 1 ? TRUE : FALSE;
    const BOOL stamp = header ? BOOL(pc.stampDrawing) : on;
    const BOOL head = header ? on : BOOL(pc.headerDrawing);
    if (jobCtrl_setStampDrawMode(c.pdev, stamp, head) != 0)
        return kFailed;
    if (!header)
        c.pdev->stampMode = mode;
    return (on ? pdl_beginstamp(c.pdev) : pdl_endstamp(c.pdev)) ? 1 : kFailed;
}

ULONG ctlfc_GetSetStampMode(Call& c) {
    return l_drawMode(c, false);
}
ULONG ctlfc_GetSetHeaderMode(Call& c) {
    return l_drawMode(c, true);
}

ULONG ctlfc_SetDevMode(Call& c) {
    if (!l_inputIs(c, sizeof c.pdev->settings))
        return kFailed;
    if (l_dataEscapesOff(c.pdev))
        return 1;
    std::memcpy(&c.pdev->settings, c.in.data(), sizeof c.pdev->settings);
    if (jobCtrl_isJobStarted(c.pdev) && !tvk_setdevmode(c.pdev))
        return kFailed;
    return 1;
}

// ---- header/footer record (0x5006, 0x5007) --------------------------------------------

constexpr ULONG kHeaderFooterSize = 768;
constexpr size_t kHeaderFooterPageNumber = 730;

// The five texts the record carries, each kept when its first character is not 0, and
// the item of jobInfo's header/footer values that lets it out again.
struct HeaderFooterPart {
    WORD offset;
    WORD size;
    BYTE item;
};
constexpr HeaderFooterPart kHeaderFooterParts[] = {
    {16, 128, 0},  // user
    {144, 64, 1},  // host, or the owner name the settings choose
    {208, 522, 2}, // document
    {732, 22, 4},  // date
    {754, 12, 5},  // time
};
constexpr size_t kHeaderFooterHost = 1;

// The block the device keeps for the job (engine memory, freed with the job's blocks):
// the parts at their record offsets, and which of them were given.
struct HeaderFooterBlock {
    BYTE stored[std::size(kHeaderFooterParts)];
    BYTE record[kHeaderFooterSize];
};

// The owner name that takes the host item's place, or NULL to keep the given text.
// Without the description's own owner names, the entered name (setting 5121) unless the
// owner kind (5178 in account mode, else 5127) goes by the account; with them, the
// accounting pop-up's user ID (5174) when the pop-up of the mode is on, else the user ID
// (5150). An empty setting keeps the given text.
LPCWSTR l_headerFooterOwner(DEVDATA* pdev) {
    const bool accountMode = DDMS_GetShort(pdev, DDMID_ACCOUNTMODE) != 0;
    WORD id;
    if (!qdLib_CheckCapability_Indirect(pdev->dddMain, kCapabilityEnteredOwner)) {
        const WORD kind = DDMS_GetShort(pdev, accountMode ? DDMID_OWNERNAMEMODE_USER : DDMID_OWNERNAMEMODE);
        if (kind == kOwnerKindByAccount)
            return nullptr;
        id = kSettingEnteredOwner;
    } else {
        const WORD popup = DDMS_GetShort(pdev, accountMode ? DDMID_POPUPTYPE_USER : DDMID_POPUPTYPE_ADMIN);
        id = popup == 1 ? DDMID_POPUP_USERID : DDMID_USERID;
    }
    LPCWSTR text = DDMS_GetPStr(pdev, id);
    return text != nullptr && text[0] != 0 ? text : nullptr;
}

ULONG ctlfc_GetHeaderFooter(Call& c) {
    if (!l_outputIs(c, kHeaderFooterSize))
        return kFailed;
    std::memset(c.out, 0, kHeaderFooterSize);
    l_putU16(c.out + kHeaderFooterPageNumber, WORD(c.pdev->pageControl.physicalPage + 1));
    const auto* block = static_cast<const HeaderFooterBlock*>(c.pdev->headerFooter);
    if (block == nullptr)
        return kFailed;
    const JobInfo& ji = c.pdev->jobInfo;
    l_putU32(c.out, ji.headerFooterItems);
    for (size_t i = 0; i < JOBINFO_HEADERFOOTER_ITEMS; ++i)
        l_putU16(c.out + 4 + 2 * i, ji.headerFooterValues[i]);
    for (size_t i = 0; i < std::size(kHeaderFooterParts); ++i) {
        const HeaderFooterPart& part = kHeaderFooterParts[i];
        if (block->stored[i] && ji.headerFooterValues[part.item] != 0xFFFF)
            std::memcpy(c.out + part.offset, block->record + part.offset, part.size);
    }
    return 1;
}

ULONG ctlfc_SetHeaderFooter(Call& c) {
    if (!l_inputIs(c, kHeaderFooterSize))
        return kFailed;
    if (l_dataEscapesOff(c.pdev))
        return 1;
    auto* block = static_cast<HeaderFooterBlock*>(c.pdev->headerFooter);
    if (block == nullptr) {
        block = static_cast<HeaderFooterBlock*>(
            EngAllocMem(FL_ZERO_MEMORY, sizeof(HeaderFooterBlock), kTagEscapes));
        if (block == nullptr)
            return kFailed;
        c.pdev->headerFooter = block;
    }
    for (size_t i = 0; i < std::size(kHeaderFooterParts); ++i) {
        const HeaderFooterPart& part = kHeaderFooterParts[i];
        const BYTE* given = c.in.data() + part.offset;
        if (kav_u16le(c.in, part.offset) == 0)
            continue;
        BYTE* kept = block->record + part.offset;
        std::memcpy(kept, given, part.size);
        LPCWSTR owner = i == kHeaderFooterHost ? l_headerFooterOwner(c.pdev) : nullptr;
        if (owner != nullptr) {
            // At most the part's characters less its terminator.
            std::memset(kept, 0, part.size);
            for (size_t k = 0; k + 1 < part.size / 2u && owner[k] != 0; ++k)
                l_putU16(kept + 2 * k, WORD(owner[k]));
        }
        block->stored[i] = 1;
    }
    return 1;
}

ULONG ctlfc_GetIsFax(Call& c) {
    if (c.out == nullptr || c.outSize < 4) {
        EngSetLastError(kErrorInvalidParameter);
        return 0;
    }
    l_putU32(c.out, c.pdev->faxDevice ? 1 : 0);
    return 1;
}

ULONG ctlfc_SetPrinterData(Call& c) {
    if (!l_inputIs(c, sizeof(PrinterData)) || c.pdev->printerData == nullptr)
        return kFailed;
    if (l_dataEscapesOff(c.pdev))
        return 1;
    std::memcpy(c.pdev->printerData, c.in.data(), sizeof(PrinterData));
    if (jobCtrl_isJobStarted(c.pdev) && !tvk_setprinterdata(c.pdev))
        return kFailed;
    return 1;
}

ULONG ctlfc_SetAppMargin(Call& c) {
    if (!l_inputIs(c, 10))
        return kFailed;
    LayoutInfo& l = c.pdev->layoutInfo;
    l.appPaperId = kav_u16le(c.in, 0);
    l.appLeft = kav_u16le(c.in, 2);
    l.appRight = kav_u16le(c.in, 4);
    l.appTop = kav_u16le(c.in, 6);
    l.appBottom = kav_u16le(c.in, 8);
    return 1;
}

ULONG ctlfc_SetStartDocFlag(Call& c) {
    c.pdev->startDocFlag = 1;
    return 1;
}

ULONG ctlfc_SetStatus(Call& c) {
    if (!l_inputIs(c, 2))
        return kFailed;
    const WORD status = kav_u16le(c.in, 0);
    BYTE& bits = c.pdev->jobInfo.escapeStatus;
    if (status == 0 && (!jobCtrl_isJobStarted(c.pdev) || jobCtrl_isJobOpened(c.pdev)))
        bits |= JOBINFO_DATA_ESCAPES_OFF;
    else if (status == 1)
        bits = BYTE((bits & ~JOBINFO_DATA_ESCAPES_OFF) | JOBINFO_STATUS_RECEIVED);
    return 1;
}

ULONG ctlfc_SetDocName(Call& c) {
    if (!c.hasInput || c.in.size() < 2)
        return kFailed;
    if (l_dataEscapesOff(c.pdev))
        return 1;
    char16_t(&name)[JOBINFO_NAME_CHARS] = c.pdev->jobInfo.documentName;
    // A name that is not terminated stops at the end of the input.
    const size_t available = c.in.size() / 2;
    // All 260 characters fit: the record's terminator follows the name.
    const size_t limit = available < JOBINFO_NAME_CHARS ? available : JOBINFO_NAME_CHARS;
    size_t i = 0;
    for (; i < limit; ++i) {
        const char16_t ch = char16_t(kav_u16le(c.in, 2 * i));
        if (ch == 0)
            break;
        name[i] = ch;
    }
    std::memset(name + i, 0, (JOBINFO_NAME_CHARS - i) * sizeof(char16_t));
    c.pdev->jobInfo.documentNameEnd = 0;
    return 1;
}

// A fax address block: its magic, and the entries its count names inside the input.
bool l_isFaxAddressBlock(std::span<const BYTE> in) {
    if (in.size() < DFAX_HEADER_SIZE)
        return false;
    for (size_t i = 0; i < DFAX_MAGIC_BYTES / 2; ++i)
        if (kav_u16le(in, 2 * i) != WORD(DFAX_MAGIC[i]))
            return false;
    return dfax_BlobSize(kav_u16le(in, offsetof(DFaxHeader, wCount))) <= in.size();
}

ULONG ctlfc_SetFaxAddressInfo(Call& c) {
    if (!c.hasInput || c.in.empty())
        return 0;
    // Checked before the fax job starts, so that a damaged block changes nothing.
    if (!l_isFaxAddressBlock(c.in))
        return kFailed;
    return jobCtrl_setFaxInfo(c.pdev, DWORD(c.in.size()), c.in.data()) == 0 ? 1 : kFailed;
}

ULONG ctlfc_SetJCLHeader(Call& c) {
    if (!c.hasInput || c.in.size() < 16)
        return kFailed;
    return pdl_setJCLHeaders(c.pdev, c.in.data(), DWORD(c.in.size())) == 0 ? 1 : kFailed;
}

ULONG ctlfc_GetPEscapeStatus(Call& c) {
    if (!l_outputIs(c, 12))
        return kFailed;
    const PrivateEscapeState s = privateEscape_get(c.pdev);
    l_putU32(c.out, s.gateOpen);
    l_putU32(c.out + 4, s.pageColourControl);
    l_putU16(c.out + 8, s.pageColour);
    return 1;
}

ULONG ctlfc_SetPEscapeStatus(Call& c) {
    if (!l_inputIs(c, 12))
        return kFailed;
    PrivateEscapeState s = privateEscape_get(c.pdev);
    s.gateOpen = kav_u32le(c.in, 0);
    s.pageColourControl = kav_u32le(c.in, 4);
    s.pageColour = kav_u16le(c.in, 8);
    privateEscape_put(c.pdev, s);
    return 1;
}

ULONG ctlfc_Query_EMFSpool(Call& c) {
    if (!l_outputIs(c, 4))
        return kFailed;
    const bool enabled = jobCtrl_isJobStarted(c.pdev) != 0;
    if (c.pdev->startDocFlag) {
        l_putU32(c.out, enabled ? 0 : 1);
        return 1;
    }
    l_putU32(c.out, enabled ? 1 : 0);
    return enabled ? 1 : kFailed;
}

ULONG ctlfc_DisableFormFile(Call& c) {
    if (!l_inputIs(c, 4))
        return kFailed;
    c.pdev->jobInfo.formFileDisabled = kav_u32le(c.in, 0);
    return 1;
}

ULONG ctlfc_SetCSDX(Call& c) {
    if (!l_inputIs(c, sizeof c.pdev->clientData))
        return kFailed;
    if (l_dataEscapesOff(c.pdev))
        return 1;
    std::memcpy(c.pdev->clientData, c.in.data(), sizeof c.pdev->clientData);
    if (jobCtrl_isJobStarted(c.pdev) && pdl_setclientdata(c.pdev, c.in.data(), DWORD(c.in.size())) != 0)
        return kFailed;
    return 1;
}

// The variable-size job blocks: a copy is kept and, with the job enabled, written.
ULONG l_setJobBlock(Call& c, void*& block, DWORD& size, int (*write)(DEVDATA*, const void*, DWORD)) {
    if (l_dataEscapesOff(c.pdev) || !c.hasInput || c.in.empty())
        return kFailed;
    if (!l_replaceBlock(block, size, c.in))
        return kFailed;
    if (jobCtrl_isJobStarted(c.pdev) && write(c.pdev, c.in.data(), DWORD(c.in.size())) != 0)
        return kFailed;
    return 1;
}

ULONG ctlfc_SetKWZDATA(Call& c) {
    return l_setJobBlock(c, c.pdev->hiddenMark, c.pdev->hiddenMarkSize, pdl_ctrl_Set_OVData);
}
ULONG ctlfc_SetKWZJCID(Call& c) {
    // Only the identifiers themselves are kept: nothing reads their size back.
    DWORD size = 0;
    return l_setJobBlock(c, c.pdev->jobIdentifiers, size, pdl_ctrl_Set_JCIDs);
}
ULONG ctlfc_SetExtKWZDATA(Call& c) {
    return l_setJobBlock(c, c.pdev->hiddenMarkExt, c.pdev->hiddenMarkExtSize, pdl_ctrl_Set_ExtOVData);
}

ULONG ctlfc_GetKWZDATA(Call& c) {
    if (!l_inputIs(c, 2) || c.out == nullptr)
        return kFailed;
    const WORD kind = kav_u16le(c.in, 0);
    if (kind == 0 && c.outSize == 4) {
        l_putU32(c.out, c.pdev->hiddenMarkExtSize);
        return 1;
    }
    if (kind == 1 && c.pdev->hiddenMarkExt != nullptr && c.outSize == c.pdev->hiddenMarkExtSize) {
        std::memcpy(c.out, c.pdev->hiddenMarkExt, c.outSize);
        return 1;
    }
    return kFailed;
}

ULONG ctlfc_SetKWZSTATUS(Call& c) {
    if (!l_inputIs(c, 8))
        return kFailed;
    c.pdev->jobInfo.hiddenMarkStatus[0] = kav_u32le(c.in, 0);
    c.pdev->jobInfo.hiddenMarkStatus[1] = kav_u32le(c.in, 4);
    return 1;
}

ULONG ctlfc_GetPageNumber(Call& c) {
    if (!l_outputIs(c, 4))
        return kFailed;
    l_putU32(c.out, c.pdev->pageControl.physicalPage);
    return 1;
}

ULONG ctlfc_SetPaperOffset(Call& c) {
    if (!l_inputIs(c, 8))
        return kFailed;
    const LONG x = LONG(kav_u32le(c.in, 0));
    const LONG y = LONG(kav_u32le(c.in, 4));
    if ((c.pdev->pageControl.jobState & JOBSTATE_LOGICAL_PAGE) == 0 && jobCtrl_informStartDDI(c.pdev) != 0)
        return kFailed;
    tvkxform m{};
    if (pagemat_setPageMatrix_phsycalStamppPaper(c.pdev, &m, x, y, pagemat_getOutputPaperOrient(c.pdev)) != 0)
        return kFailed;
    FLOATOBJ_XFORM f = tvkxform_toFloatObjXform(m);
    return pdl_setcoordinate(c.pdev, &f) && pdl_initclip(c.pdev) ? 1 : kFailed;
}

// The letter flag of the process: with capability bit 22 it chooses Letter as the
// default paper. An output form that had been replaced by the default paper follows it.
ULONG ctlfc_SetLetterFlag(Call& c) {
    if (!c.hasInput || c.in.empty())
        return kFailed;
    const WORD flag = c.in[0];
    if (flag != 1 && flag != 2)
        return 1;
    const BOOL capability =
        qdLib_CheckCapability_Indirect(c.pdev->dddMain, 0xFFFF0000u + kCapabilityLetterBit);
    const WORD previous = capability ? driver_get_letter_flag(1) : 2;
    driver_put_letter_flag(flag);
    if (flag == previous || !c.pdev->outputForm.replaced)
        return 1;
    PrinterForm form{};
    if (!GetDefaultPrinterForm(c.pdev, &form))
        return kFailed;
    LPVOID old = c.pdev->outputForm.paperRecord;
    form.replaced = 1;
    c.pdev->outputForm = form;
    if (old != nullptr)
        ddd_Free(&old, DDD_FREE_OWN_KIND);
    return 1;
}

struct EscapeRow {
    WORD escape;
    ULONG (*handler)(Call&);
};

constexpr EscapeRow kUiEscapes[] = {
    {0x5001, ctlfc_GetPageInfo},      {0x5002, ctlfc_GetDevMode},        {0x5003, ctlfc_GetSetStampMode},
    {0x5004, ctlfc_SetPaperOffset},   {0x5005, ctlfc_SetDevMode},        {0x5006, ctlfc_GetHeaderFooter},
    {0x5007, ctlfc_SetHeaderFooter},  {0x500A, ctlfc_GetPageNumber},     {0x5100, ctlfc_SetLetterFlag},
    {0x5008, ctlfc_GetSetHeaderMode}, {0x5009, ctlfc_GetIsFax},          {0x500B, ctlfc_SetPrinterData},
    {0x5010, ctlfc_SetAppMargin},     {0x5020, ctlfc_SetStartDocFlag},   {0x5021, ctlfc_SetStatus},
    {0x5023, ctlfc_SetDocName},       {0x5024, ctlfc_SetFaxAddressInfo}, {0x5025, ctlfc_SetJCLHeader},
    {0x5028, ctlfc_GetPEscapeStatus}, {0x5029, ctlfc_SetPEscapeStatus},  {0x502A, ctlfc_Query_EMFSpool},
    {0x502B, ctlfc_DisableFormFile},  {0x502C, ctlfc_SetCSDX},           {0x502D, ctlfc_SetKWZDATA},
    {0x502E, ctlfc_GetKWZDATA},       {0x502F, ctlfc_SetKWZJCID},        {0x5030, ctlfc_SetKWZSTATUS},
    {0x5031, ctlfc_SetExtKWZDATA},
};

const EscapeRow* l_uiEscape(WORD escape) {
    for (const EscapeRow& row : kUiEscapes)
        if (row.escape == escape)
            return &row;
    return nullptr;
}

ULONG esc_QueryEscSupport(DEVDATA* pdev, const Call& c) {
    if (!c.hasInput || c.in.size() < 2)
        return kFailed;
    const WORD queried = kav_u16le(c.in, 0);
    switch (queried) {
        case ESC_SETCOPYCOUNT:
            return 999;
        case ESC_GETTECHNOLOGY:
            return ESC_APP_GATE;
        case ESC_APP_GATE:
            return 1;
        case ESC_APP_DIRECTIMAGE:
        case ESC_APP_PAGECOLOUR:
        case ESC_APP_LAYOUT:
        case ESC_APP_EXTHIDDENMARK:
            return bValidatePDEV(pdev) && l_gateQueried(pdev) ? 1 : 0;
        default:
            return l_uiEscape(queried) != nullptr ? 1 : 0;
    }
}

} // namespace

int jobCtrl_privateEscape_init(DEVDATA* pdev) {
    std::memset(pdev->privateEscapes, 0, sizeof pdev->privateEscapes);
    const DWORD colourKind = ddd_GetPrinterInfo_orderedItem_Indirect(pdev->dddMain, 5, 1, 0);
    if (colourKind == 255)
        return -1;
    PrivateEscapeState s{};
    s.pdlVersion = DDMS_GetShort(pdev, kSettingPdlFunctions) != 0
                       ? jobInfo_getPDLVersion(&pdev->settings.tvk, pdev->printerData)
                       : kVersionLow;
    s.hasDuplexUnit = DDMS_GetShort(pdev, DDMID_DUPLEXOPTION);
    s.colourDevice = colourKind == 2 ? 1 : 0;
    s.forcedNupCount = s.forcedNupOrder = s.forcedOrientation = 0xFFFF;
    s.forcedLayoutKind = s.forcedPosterTiles = s.forcedDuplex = 0xFFFF;
    s.pageColour = 0xFFFF;
    privateEscape_put(pdev, s);
    return 0;
}

const PescFuncInfo* PDL_pesc_getFuncInfo(DEVDATA* pdev, WORD functionId, PescFuncInfo* info) {
    const PrivateEscapeState s = privateEscape_get(pdev);
    if (s.pdlVersion < kVersionLow || s.pdlVersion > kVersionHigh)
        return nullptr;
    if (functionId == 0x1103 && s.colourDevice != 1)
        return nullptr;
    if (functionId == 0x1102 && DDMS_GetShort(pdev, DDMID_JOURNALING) != 0)
        return nullptr;
    for (const PescFuncInfo& row : kFuncTable) {
        if (row.functionId != functionId || row.minVersion > s.pdlVersion)
            continue;
        *info = row;
        if (functionId == 0x1104 && s.hasDuplexUnit == 0)
            info->capabilities &= ~0xCu;
        return info;
    }
    return nullptr;
}

BOOL checkFuncIDEnable(DEVDATA* pdev, WORD functionId) {
    PescFuncInfo info;
    return privateEscape_get(pdev).gateOpen == 1 && PDL_pesc_getFuncInfo(pdev, functionId, &info) != nullptr;
}

ULONG DDI_DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize,
                    PVOID output) {
    DEVDATA* pdev = surface != nullptr ? reinterpret_cast<DEVDATA*>(surface->dhpdev) : nullptr;
    const WORD number = WORD(escape & 0xFFFFu);
    Call c{pdev, {}, input != nullptr, static_cast<BYTE*>(output), output != nullptr ? outputSize : 0};
    if (input != nullptr)
        c.in = std::span<const BYTE>(static_cast<const BYTE*>(input), inputSize);
    if (number == ESC_QUERYESCSUPPORT)
        return esc_QueryEscSupport(pdev, c);
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(kErrorInvalidParameter);
        return 0;
    }
    switch (number) {
        case ESC_SETCOPYCOUNT:
            return esc_SetCopyCount(c);
        case ESC_GETTECHNOLOGY:
            return esc_GetTechnology(c);
        case ESC_APP_GATE:
            return pesc_Gate(c);
        case ESC_APP_DIRECTIMAGE:
            return pesc_DirectImage(c);
        case ESC_APP_PAGECOLOUR:
            return pesc_PageColour(c);
        case ESC_APP_LAYOUT:
            return pesc_Layout(c);
        case ESC_APP_EXTHIDDENMARK:
            return pesc_ExtHiddenMark(c);
        default:
            break;
    }
    const EscapeRow* row = l_uiEscape(number);
    return row != nullptr ? row->handler(c) : 0;
}

// The image link: bands of one image that an application draws one after the other
// (equal widths one below the other, or equal heights side by side) are bracketed by
// the link start 0xFAFF and the link end 0xF9FF so that the printer joins them.
#include <cstring>

#include "image/image_output.h"
#include "image/image_pixels.h"
#include "pdev/kernel_services.h"
#include "stream_writers/output_buffer.h"

namespace {

struct ImageLink {
    ULONG kind;   // IMAGE_ENTRY_*, or IMAGE_ENTRY_NONE
    ULONG format; // bits per pixel of the linked images
    ULONG firstW, firstH;
    ULONG currentW, currentH; // 0 once it varies
    BOOL open;                // a link start was written and no end yet
};

ImageLink* l_link(DEVDATA* pdev) {
    return static_cast<ImageLink*>(pdev->mergeImage);
}

void l_reset(ImageLink* link) {
    link->kind = IMAGE_ENTRY_NONE;
    link->format = 0;
    link->firstW = link->firstH = link->currentW = link->currentH = 0;
}

// Whether an image of the same entry and format continues the open link, updating the
// current sizes as it does.
bool l_continues(ImageLink* link, ULONG w, ULONG h) {
    if (link->currentW != 0 && link->currentH != 0) {
        if (w == link->currentW) {
            if (h != link->currentH)
                link->currentH = 0;
            return true;
        }
        if (h == link->currentH) {
            link->currentW = 0;
            return true;
        }
        return false;
    }
    if ((link->currentW != 0 && w == link->currentW) || (link->currentH != 0 && h == link->currentH))
        return true;
    if (w == link->firstW || h == link->firstH) {
        link->currentW = w;
        link->currentH = h;
        return true;
    }
    return false;
}

} // namespace

BOOL tvk_linkimagestart(DEVDATA* pdev) {
    ImageLink* link = l_link(pdev);
    if (!tvk_writerecord(pdev, TVKOP_IMAGELINK_START, nullptr, 0))
        return FALSE;
    if (link != nullptr)
        link->open = TRUE;
    return TRUE;
}

BOOL tvk_linkimageend(DEVDATA* pdev) {
    ImageLink* link = l_link(pdev);
    if (link != nullptr)
        link->open = FALSE;
    return tvk_writerecord(pdev, TVKOP_IMAGELINK_END, nullptr, 0);
}

BOOL EnableMergeImage(DEVDATA* pdev) {
    if (pdev == nullptr || pdev->heap == nullptr)
        return FALSE;
    auto* link = static_cast<ImageLink*>(_HEAPALLOC(pdev->heap, sizeof(ImageLink)));
    if (link == nullptr)
        return FALSE;
    std::memset(link, 0, sizeof *link);
    l_reset(link);
    pdev->mergeImage = link;
    return TRUE;
}

void DisableMergeImage(DEVDATA* pdev) {
    if (pdev == nullptr || pdev->mergeImage == nullptr)
        return;
    HEAPFREE(pdev->heap, pdev->mergeImage);
    pdev->mergeImage = nullptr;
}

BOOL SendMergeImage(DEVDATA* pdev) {
    if (pdev == nullptr)
        return FALSE;
    ImageLink* link = l_link(pdev);
    if (link == nullptr)
        return TRUE;
    l_reset(link);
    return link->open ? tvk_linkimageend(pdev) : TRUE;
}

BOOL CheckLinkImage(DEVDATA* pdev, SURFOBJ* source, const RECTL* /*targetRect*/, BYTE kind, DWORD rop,
                    ULONG entry, ULONG w, ULONG h) {
    ImageLink* link = l_link(pdev);
    const ULONG bpp = source != nullptr ? ConvertBpp(source->iBitmapFormat) : 0;
    const bool linkable = bpp >= 16 && kind == 2 && (rop & 0xFF) == 0xCC && w != 0 && h != 0;
    if (link == nullptr || !linkable)
        return SendMergeImage(pdev);
    if (link->open && link->kind == entry && link->format == bpp && l_continues(link, w, h))
        return TRUE;
    if (link->open && !tvk_linkimageend(pdev))
        return FALSE;
    link->kind = entry;
    link->format = bpp;
    link->firstW = link->currentW = w;
    link->firstH = link->currentH = h;
    return tvk_linkimagestart(pdev);
}

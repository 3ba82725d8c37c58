// The fax state, the send sheet and the repeat of a fax job per destination.
#include <cstddef>
#include <cstring>

#include "pages/page_judgement.h"
#include "pages/page_sequencing.h"

#include "layout/page_matrix.h"
#include "settings/setting_access.h"
#include "stream_writers/control_records.h"

namespace {

constexpr WORD kSheetOn = 376;
constexpr WORD kSheetOnUserForm = 377;
constexpr WORD kSheetPerDestination = 379;
constexpr WORD kDestinations = 380;
constexpr WORD kSheetIsPage = 381;
constexpr WORD kDelayedSending = 1800;

// The lookup's result is dropped and value starts at 0, so a lookup that writes nothing reads as
// 0, which the callers take as "off" or "none".
DWORD l_number(DEVDATA* pdev, WORD id) {
    DWORD value = 0;
    ddm_GetNumber(id, &pdev->settings.tvk, pdev->printerData, &value);
    return value;
}

// Maps success to 0 and failure to -1 so that results can be ORed: -1 has all bits set, so one
// failure survives whatever is ORed in after it.
int l_ok(BOOL ok) {
    return ok ? 0 : -1;
}

} // namespace

// The fax state lives inside the device's own bytes, so the pointer is valid only as long as pdev
// and is never freed. A change to the size of TvkFaxInfo must be matched in DEVDATA, or the
// assertion stops the build.
TvkFaxInfo* page_faxState(DEVDATA* pdev) {
    static_assert(sizeof(TvkFaxInfo) == sizeof(DEVDATA::faxState) &&
                  offsetof(DEVDATA, faxState) % alignof(TvkFaxInfo) == 0);
    return reinterpret_cast<TvkFaxInfo*>(pdev->faxState);
}

// Clears the whole state first, including the first paper, so page_fixFirstPaper has to run after
// this.
int page_startFaxJob(DEVDATA* pdev, const void* addressBlock, DWORD size) {
    TvkFaxInfo* fax = page_faxState(pdev);
    std::memset(fax, 0, sizeof *fax);
    fax->faxDevice = pdev->faxDevice ? 1 : 0;
    fax->sheetIsPage = l_number(pdev, kSheetIsPage) == 1 ? 1 : 0;
    fax->sheetOn = l_number(pdev, kSheetOn) == 1 ? 1 : 0;
    fax->sheetKind = l_number(pdev, kSheetOnUserForm) != 0 ? 2 : 1;
    fax->destinations = l_number(pdev, kDestinations);
    // With the setting at 0, three destinations and a sheet that is on but not a page, this gives
    // 1; a single destination gives 0. Since it needs sheetIsPage to be 0, it is never set
    // together with page_isSkipFlag.
    fax->repeatPerDestination = l_number(pdev, kSheetPerDestination) == 0 && fax->destinations >= 2 &&
                                        fax->sheetOn && !fax->sheetIsPage
                                    ? 1
                                    : 0;
    fax->delayedSending = l_number(pdev, kDelayedSending) != 0 ? 1 : 0;
    return l_ok(tvk_setdevmode(pdev)) | pdl_ctrl_SetFaxInfo(pdev) |
           pdl_ctrl_CreateAddressInfo(pdev, addressBlock, size);
}

int page_isSkipFlag(DEVDATA* pdev) {
    const TvkFaxInfo* fax = page_faxState(pdev);
    return fax->faxDevice && fax->sheetOn && fax->sheetIsPage ? 1 : 0;
}

int page_sendSheetPaper(DEVDATA* pdev) {
    PaperInfo paper{};
    const int r = faxctrl_GetSheetPaperInfo(pdev, &paper, nullptr, nullptr);
    return r | pdl_ctrl_SetSheetPaper(pdev, &paper);
}

// Keeps the paper as it is at the time of the call, so that page_sendSheetPage can use it later.
void page_fixFirstPaper(DEVDATA* pdev) {
    TvkFaxInfo* fax = page_faxState(pdev);
    std::memcpy(fax->firstPaper, &pdev->layoutInfo.outputPaper, sizeof fax->firstPaper);
    BYTE argument = 0;
    _getPaperArg(pdev, &argument, &fax->firstPaperWidth, &fax->firstPaperLength);
    fax->firstPaperArgument = argument;
}

int page_sendSheetPage(DEVDATA* pdev) {
    const TvkFaxInfo* fax = page_faxState(pdev);
    BYTE argument = 0;
    FLOAT width = 0, length = 0;
    int r = 0;
    // An argument of 0 means no first paper was kept, so the sheet's own paper record is used.
    if (fax->firstPaperArgument != 0) {
        argument = BYTE(fax->firstPaperArgument);
        width = fax->firstPaperWidth;
        length = fax->firstPaperLength;
    } else {
        PaperInfo paper{};
        FLOATL floats[2] = {};
        r |= faxctrl_GetSheetPaperInfo(pdev, &paper, &argument, floats);
        width = floats[0];
        length = floats[1];
    }
    r |= pdl_ctrl_startpage(pdev, 1, 0, argument, width, length, pdev->pageControl.paperDirection);
    // A user form goes out before the page matrix is set, the default sheet after it.
    if (fax->sheetKind == 2)
        r |= pdl_ctrl_SendsheetUserForm(pdev);
    tvkxform matrix{};
    r |= pagemat_setPageMatrix_current(pdev, &matrix) | pdl_ctrl_setcoordinate(pdev, &matrix);
    if (fax->sheetKind == 1)
        r |= pdl_ctrl_SendsheetDefault(pdev);
    r |= pdl_ctrl_SendsheetString(pdev);
    r |= l_ok(tvk_timeout(pdev, TVK_EP_LOGICALEND));
    r |= pdl_ctrl_showpage(pdev) | pdl_ctrl_endpage(pdev);
    return r | l_ok(tvk_timeout(pdev, TVK_EP_PHYSICALEND));
}

int page_faxRepeatPerDestination(DEVDATA* pdev) {
    const DWORD destinations = page_faxState(pdev)->destinations;
    int r = 0;
    // The second bound protects the WORD cast: index 65536 would wrap to 0 and address the first
    // destination again.
    for (DWORD i = 0; i < destinations && i <= 0xFFFF; ++i) {
        int d = pdl_ctrl_GetAddressInfo(pdev, WORD(i));
        d |= pdl_ctrl_openPrinter(pdev);
        d |= _sendJobHeader(pdev);
        d |= page_sendSheetPage(pdev);
        if (i == 0)
            d |= pdl_ctrl_closeFaxHeader(pdev) | outputStoredPage_atEndDoc(pdev) | _sendJobFooter(pdev);
        // The close call gets 1 only if each step for this destination succeeded. A failure does
        // not stop the later destinations, but r still reports it.
        d |= pdl_ctrl_closePrinter(pdev, d == 0 ? 1 : 0);
        r |= d;
    }
    return r;
}

// Image rotation judgement, duplex availability and the fax send sheet's paper.
#include "pages/page_judgement.h"

#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "settings/setting_access.h"
#include "setting_ids.h"

namespace {

constexpr WORD kManualFeedTray = 4;
constexpr WORD kAutoSelectTray = 7;
// The two nines serve different purposes: the first is the index by which the paper record is
// looked up, the second the id written into the result.
constexpr WORD kSheetPaperIndex = 9;
constexpr WORD kSheetPaperId = 9;

// A description record of a setting's record kind by its id, read whole; NULL when
// there is none. Free with ddd_Free.
LPVOID l_recordById(DEVDATA* pdev, WORD settingId, WORD id) {
    WORD kind = 0;
    LPVOID record = nullptr;
    if (ddma_GetDataX(DDD_READ_ALL, pdev->dddMain, pdev->dddBase, settingId, &id, &kind, &record) != DDD_OK)
        return nullptr;
    return record;
}

// The pointer is passed by value, so the caller's copy is not cleared and must not be used
// afterwards.
void l_free(LPVOID record) {
    if (record != nullptr)
        ddd_Free(&record, DDD_FREE_OWN_KIND);
}

// How a record's duplex check answers: a missing record or one without the byte allows;
// otherwise the byte decides (0 = not possible).
bool l_allows(WORD status, BYTE duplex) {
    return status == DDD_OK ? duplex != 0 : true;
}

// Whether the record of that kind and id allows two-sided printing.
bool l_recordAllows(DEVDATA* pdev, WORD settingId, WORD id) {
    // An id of 0 names no record, so it is allowed without a lookup.
    if (id == 0)
        return true;
    LPVOID record = l_recordById(pdev, settingId, id);
    if (record == nullptr)
        return true;
    BYTE duplex = 0;
    // Only paper types have their own reader; every other setting id, input and output trays
    // alike, goes to the tray reader. A new record kind would need its own branch here.
    WORD status = settingId == DDMID_PAPERTYPERECORDS ? ddd_GetPaperTypeDuplexAvailability(record, &duplex)
                                                      : ddd_GetTrayDuplexAvailability(record, &duplex);
    const bool allows = l_allows(status, duplex);
    l_free(record);
    return allows;
}

// The feed value of the tray for the paper: 0 when the tray's record does not list it.
WORD _ddd_getFeedableOrientation(DEVDATA* pdev, WORD inputTray, WORD paperId) {
    LPVOID tray = l_recordById(pdev, DDMID_INPUTTRAYRECORDS, inputTray);
    if (tray == nullptr)
        return 0;
    WORD feed = 0;
    ID* paper = nullptr;
    // Entries count from 1 and the scan ends at the first index that is not read successfully. The
    // feed is read at the same n as the matching paper, so the two lists are taken as parallel.
    for (WORD n = 1; ddd_GetAcceptablePaperID(tray, n, &paper) == DDD_OK; ++n)
        if (paper != nullptr && paper->id == paperId) {
            if (ddd_GetAcceptableFeedID(tray, n, &feed) != DDD_OK)
                feed = 0;
            break;
        }
    l_free(tray);
    return feed;
}

} // namespace

// Answers in the codes that the other judgements share, 1 or 2 for an orientation and 0 for no
// demand, so that JudgeImageRotation can compare them directly.
int _Judge_WithFinishing(WORD finishing, WORD paperId) {
    switch (finishing) {
        case 0x101:
        case 0x202:
            return 1;
        case 0x303:
        case 0x404:
            return 2;
        case 0x606:
            // Here the demand depends on the paper: id 8 gives 1, id 9 gives 2, and id 11 gives 0,
            // which leaves the decision to the next judgement.
            if (paperId == 8 || paperId == 12)
                return 1;
            if (paperId == 9 || paperId == 13)
                return 2;
            return 0;
        default:
            return 0;
    }
}

int _Judge_PaperFeedOrient(DEVDATA* pdev, WORD inputTray, WORD paperId, WORD feedDirection) {
    switch (_ddd_getFeedableOrientation(pdev, inputTray, paperId)) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            // A feed value of 3 leaves the choice open. Only the manual tray consults
            // feedDirection, where 1 gives 2 and anything else gives 1; other trays settle on 2.
            if (inputTray == kManualFeedTray)
                return feedDirection == 1 ? 2 : 1;
            return 2;
        default:
            return 0;
    }
}

// Layout 1 passes further through unchanged, and layouts other than 0 and 1 give 0. For layout 0
// the job kinds 2 and 8 swap the answer: landscape paper gives 1 for kind 2 but 2 for kind 0.
int _Judge_WithLayout(DWORD paperLandscape, DWORD layout, DWORD jobKind, DWORD further) {
    if (layout == 1)
        return int(further);
    if (layout != 0)
        return 0;
    if (jobKind == 2 || jobKind == 8)
        return paperLandscape ? 1 : 2;
    return paperLandscape ? 2 : 1;
}

int JudgeImageRotation(DEVDATA* pdev, const ImageRotationInput* input) {
    if (pdev == nullptr || input == nullptr)
        return 0;
    // The first nonzero demand wins, in the order first finishing, second finishing, tray feed.
    // With 0x303 in the first slot the demand is 2; portrait paper with layout 0 and job kind 0
    // gives 1, so the result is 1, rotate.
    int demanded = _Judge_WithFinishing(input->finishing[0], input->paperId);
    if (demanded == 0)
        demanded = _Judge_WithFinishing(input->finishing[1], input->paperId);
    if (demanded == 0)
        demanded = _Judge_PaperFeedOrient(pdev, input->inputTray, input->paperId, input->feedDirection);
    if (demanded == 0)
        return 0; // nothing demands an orientation: no rotation at all
    const int layout =
        _Judge_WithLayout(input->paperLandscape, input->layout, input->jobKind, input->further);
    return demanded != layout ? 1 : 0;
}

int queryDup_isEnableDuplex(DEVDATA* pdev, const PaperInfo* outputPaper, WORD inputTray) {
    if (pdev == nullptr || outputPaper == nullptr)
        return 0;
    // With this tray value no tray, paper type or output tray record is consulted; the paper's
    // flag alone decides.
    if (inputTray == kAutoSelectTray)
        return outputPaper->flag != 0 ? 1 : 0;
    if (!l_recordAllows(pdev, DDMID_INPUTTRAYRECORDS, inputTray))
        return 0;
    // The manual tray must pass two further checks, the paper's flag and the selected paper type;
    // for other trays neither is looked at.
    if (inputTray == kManualFeedTray &&
        (outputPaper->flag == 0 ||
         !l_recordAllows(pdev, DDMID_PAPERTYPERECORDS, DDMS_GetShort(pdev, DDMID_PAPERTYPE))))
        return 0;
    return l_recordAllows(pdev, DDMID_OUTPUTTRAYRECORDS, DDMS_GetShort(pdev, DDMID_OUTPUTTRAY)) ? 1 : 0;
}

// Returns 0 only when the sizes and both margin points were read. On -1 the paper may already be
// partly filled, so callers should not rely on its contents.
int faxctrl_GetSheetPaperInfo(DEVDATA* pdev, PaperInfo* paper, BYTE* portrait, FLOATL* floats) {
    if (pdev == nullptr || paper == nullptr)
        return -1;
    LPVOID record = nullptr;
    if (ddd_GetDataByIndexX(DDD_READ_ALL, pdev->dddMain, pdev->dddBase, DDD_KIND_PAPER, kSheetPaperIndex,
                            &record) != DDD_OK ||
        record == nullptr)
        return -1;
    // Starts as failure and turns to 0 only at the innermost step, so every path past the lookup
    // leaves through the single l_free below.
    int result = -1;
    const DDD_POINT* size = ddd_GetPaperLower(record);
    const DDD_POINT* imageable = ddd_GetImageableSizeLower(record);
    DDD_POINT* first = nullptr;
    DDD_POINT* second = nullptr;
    if (size != nullptr && imageable != nullptr) {
        paper->paperId = kSheetPaperId;
        paper->width = size->width;
        paper->length = size->length;
        paper->printableWidth = imageable->width;
        paper->printableLength = imageable->length;
        // Centres the printable area, rounding an odd remainder up: a width of 2100 with 2015
        // printable leaves 85, and (85 + 1) / 2 gives an offset of 43.
        paper->leftOffset = WORD((size->width - imageable->width + 1) / 2);
        paper->topOffset = WORD((size->length - imageable->length + 1) / 2);
        paper->reserved14[0] = paper->reserved14[1] = 0;
        if (ddd_GetMarginDefault(record, &first, &second) == DDD_OK && first != nullptr &&
            second != nullptr) {
            paper->leftMargin = first->width;
            paper->topMargin = first->length;
            paper->rightMargin = second->width;
            paper->bottomMargin = second->length;
            // The optional outputs are written only once everything else has succeeded, so a
            // caller must initialise them itself, as page_sendSheetPage does.
            if (portrait != nullptr)
                *portrait = BYTE(ddd_GetPortraitArg(record));
            if (floats != nullptr)
                floats[0] = floats[1] = 0.0f;
            result = 0;
        }
    }
    l_free(record);
    return result;
}

// The job information comment record, its setters and the line writer.
#include <cstring>
#include <iterator>

#include "job_info/job_info_comment.h"
#include "job_info/job_info_words.h"
#include "qdlib/qdlib_memory.h"

namespace {

constexpr char kPrefix[] = "@PJL COMMENT QDJOBINFO ";
// The array's closing zero byte is left out, 24 bytes less 1, so no NUL gets into a line.
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
static_assert(kPrefixLength == 23);

// Required items per job type; PRINT also needs both copy counts.
constexpr DWORD kRequiredPrint[] = {IJ_ITEM_PDLTYPE,    IJ_ITEM_JOBTYPE,  IJ_ITEM_JOBCOPIES,
                                    IJ_ITEM_PAGECOPIES, IJ_ITEM_PAGEINFO, IJ_PART_SIZE};
constexpr DWORD kRequiredOther[] = {IJ_ITEM_PDLTYPE, IJ_ITEM_JOBTYPE, IJ_ITEM_PAGEINFO, IJ_PART_SIZE};

// The one place where the plain setters check for a missing record. The item number indexes
// itemSet unchecked, so callers must pass one of the IJ_ITEM or IJ_PART constants, at most
// IJ_ITEM_LAST.
int l_set(VJCLComment* c, DWORD item) {
    if (c == nullptr)
        return -1;
    c->itemSet[item] = 1;
    return 0;
}

// The member pointer selects the field to fill. T is deduced from both the field and the value, so
// a LONG passed for a DWORD field does not compile.
template <class T> int l_store(VJCLComment* c, DWORD item, T VJCLComment::*field, T value) {
    if (l_set(c, item) != 0)
        return -1;
    c->*field = value;
    return 0;
}

// A page setter: the current page, with PAGEINFO and the part set; NULL without one.
IJ_PageEntry* l_page(VJCLComment* c, DWORD part) {
    // Without a current page nothing is flagged, so a page setter called before the first
    // IJ_lAppendPage leaves the record as it was. The flags belong to the record, not the page: a
    // part set on one page counts as set for the whole comment.
    IJ_PageEntry* page = c != nullptr ? IJ_aGetCurrent(&c->pages) : nullptr;
    if (page != nullptr) {
        c->itemSet[IJ_ITEM_PAGEINFO] = 1;
        c->itemSet[part] = 1;
    }
    return page;
}

// The target needs chars + 1 bytes, since the zero goes after as many as chars copied ones. Longer
// text is cut and NULL gives an empty string.
void l_copyText(char* to, size_t chars, const char* from) {
    const size_t n = from != nullptr ? strnlen(from, chars) : 0;
    std::memcpy(to, from != nullptr ? from : "", n);
    to[n] = 0;
}

// The first call of a write: the required items, the physical page count and the page
// section's frame.
void l_startWriting(VJCLComment* c) {
    const bool print = c->jobType == IJ_JOB_PRINT;
    const DWORD* required = print ? kRequiredPrint : kRequiredOther;
    const size_t count = print ? std::size(kRequiredPrint) : std::size(kRequiredOther);
    // A missing item only raises the status bit; the comment is still written without it.
    for (size_t i = 0; i < count; ++i)
        if (c->itemSet[required[i]] == 0)
            c->status |= IJ_STATUS_INCOMPLETE;
    // The count has to be ready before the first line, because PHYSICALPAGES (19) is written ahead
    // of the page lines (22). Pages of mode EMPTY are left out: three pages with one EMPTY give 2.
    DWORD physical = 0;
    for (DWORD n = 1; n <= c->pages.count; ++n)
        physical += IJ_aGetEntry(&c->pages, n)->colorMode != IJ_MODE_EMPTY ? 1 : 0;
    c->physicalPages = physical;
    // Without pages these three items stay unset here, and l_seekLine passes over unset items.
    if (c->pages.count > 0) {
        c->itemSet[IJ_ITEM_PHYSICALPAGES] = 1;
        c->itemSet[IJ_ITEM_PAGEINFOBEGIN] = 1;
        c->itemSet[IJ_ITEM_PAGEINFOEND] = 1;
    }
    // Leaving 0 marks the write as started, so later calls of IJ_lGetComment do not come through
    // here again.
    c->currentItem = IJ_ITEM_VERSION;
    c->currentPage = 1;
}

// The line of the current item (and page) into line: prefix, text, line end.
size_t l_makeLine(VJCLComment* c, char (&line)[IJ_LINE_MAX]) {
    std::memcpy(line, kPrefix, kPrefixLength);
    char* text = line + kPrefixLength;
    // The line end is reserved before the text is made, so it always has its place: 160 - 23 - 1 =
    // 136 characters of text with LF, 135 with CR LF.
    const size_t room = sizeof line - kPrefixLength - c->lineEndLength;
    size_t length;
    if (c->currentItem == IJ_ITEM_PAGEINFO) {
        // The entry is used without a check; l_seekLine must have just returned true, which
        // ensures that currentPage is within the list.
        const IJ_PageEntry& page = *IJ_aGetEntry(&c->pages, c->currentPage);
        // The IJ_PART_SIZE flag is set as soon as one page has a size, so a single page without
        // one is noticed only here. The status bit can therefore first appear in a later call than
        // the one that started the write.
        if (page.size[0] == 0)
            c->status |= IJ_STATUS_INCOMPLETE;
        length = IJ_mMakePageInfo(c, page, text, room);
    } else {
        length = IJ_mMakeItem(c, c->currentItem, text, room);
    }
    std::memcpy(text + length, c->lineEnd, c->lineEndLength);
    return kPrefixLength + length + c->lineEndLength;
}

// Moves to the next line to write: the next page of PAGEINFO, else the next set item.
// False after END.
bool l_seekLine(VJCLComment* c) {
    // A position that already has a line to write is not moved, so a line that did not fit is
    // found again by the next call. After the last page the PAGEINFO test fails and the search
    // goes on to the items behind it.
    while (c->currentItem <= IJ_ITEM_END) {
        if (c->itemSet[c->currentItem] != 0 &&
            (c->currentItem != IJ_ITEM_PAGEINFO || c->currentPage <= c->pages.count))
            return true;
        ++c->currentItem;
    }
    return false;
}

} // namespace

VJCLComment* IJ_lInit(DWORD initialPages, DWORD growth) {
    VJCLComment* c = static_cast<VJCLComment*>(qdlib_MemAlloc(sizeof(VJCLComment)));
    if (c == nullptr)
        return nullptr;
    // The page list lives inside the record, so when it cannot be set up the record is freed here
    // and the caller gets nothing to release.
    if (!IJ_aInit(&c->pages, initialPages, growth)) {
        qdlib_MemFree(c);
        return nullptr;
    }
    IJ_lSetCRPut(c, 0);
    c->itemSet[IJ_ITEM_VERSION] = 1;
    c->itemSet[IJ_ITEM_BEGIN] = 1;
    c->itemSet[IJ_ITEM_END] = 1;
    return c;
}

void IJ_lEnd(VJCLComment* c) {
    if (c == nullptr)
        return;
    // The list must be ended first, as it is part of the block freed next.
    IJ_aEnd(&c->pages);
    qdlib_MemFree(c);
}

// Does not go through l_store because the version is an array that has to be copied and cut, not
// assigned.
int IJ_lSetPdlType(VJCLComment* c, DWORD code, const char* version) {
    if (l_set(c, IJ_ITEM_PDLTYPE) != 0)
        return -1;
    c->pdlType = code;
    l_copyText(c->pdlVersion, IJ_PDL_VERSION_CHARS, version);
    return 0;
}

int IJ_lSetJobType(VJCLComment* c, DWORD code) {
    return l_store(c, IJ_ITEM_JOBTYPE, &VJCLComment::jobType, code);
}

int IJ_lSetStoredType(VJCLComment* c, DWORD code) {
    return l_store(c, IJ_ITEM_STOREDJOBTYPE, &VJCLComment::storedType, code);
}

int IJ_lSetJobCopies(VJCLComment* c, LONG copies) {
    return l_store(c, IJ_ITEM_JOBCOPIES, &VJCLComment::jobCopies, copies);
}

int IJ_lSetPageCopies(VJCLComment* c, LONG copies) {
    return l_store(c, IJ_ITEM_PAGECOPIES, &VJCLComment::pageCopies, copies);
}

int IJ_lSetDuplexType(VJCLComment* c, DWORD code) {
    return l_store(c, IJ_ITEM_DUPLEXTYPE, &VJCLComment::duplexType, code);
}

int IJ_lSetNUp(VJCLComment* c, LONG pagesPerSheet) {
    return l_store(c, IJ_ITEM_NUP, &VJCLComment::nup, pagesPerSheet);
}

int IJ_lSetPoster(VJCLComment* c, LONG tiles) {
    return l_store(c, IJ_ITEM_POSTER, &VJCLComment::poster, tiles);
}

int IJ_lSetPageOrder(VJCLComment* c, DWORD code) {
    return l_store(c, IJ_ITEM_PAGEORDER, &VJCLComment::pageOrder, code);
}

int IJ_lSetSlipSheet(VJCLComment* c, DWORD code) {
    return l_store(c, IJ_ITEM_SLIPSHEET, &VJCLComment::slipSheet, code);
}

int IJ_lSetTonerSave(VJCLComment* c, DWORD code) {
    return l_store(c, IJ_ITEM_TONERSAVE, &VJCLComment::tonerSave, code);
}

int IJ_lSetLogicalPages(VJCLComment* c, DWORD pages) {
    return l_store(c, IJ_ITEM_LOGICALPAGES, &VJCLComment::logicalPages, pages);
}

// Two values share one item, so the threshold has no flag of its own and is replaced with every
// call.
int IJ_lSetBooklet(VJCLComment* c, DWORD code, LONG threshold) {
    if (l_set(c, IJ_ITEM_BOOKLETTYPE) != 0)
        return -1;
    c->bookletType = code;
    c->bookletThreshold = threshold;
    return 0;
}

int IJ_lSetCRPut(VJCLComment* c, int flag) {
    if (c == nullptr)
        return -1;
    // The length is rebuilt from zero, so repeated calls switch between LF and CR LF instead of
    // adding bytes.
    c->lineEndLength = 0;
    if (flag != 0)
        c->lineEnd[c->lineEndLength++] = '\r';
    c->lineEnd[c->lineEndLength++] = '\n';
    return 0;
}

int IJ_lSetPaperSize(VJCLComment* c, const char* text) {
    IJ_PageEntry* page = l_page(c, IJ_PART_SIZE);
    if (page == nullptr)
        return -1;
    l_copyText(page->size, IJ_PAGE_SIZE_CHARS, text);
    return 0;
}

// The mode also decides whether the page counts as physical, so it must be set before the first
// IJ_lGetComment call, which does the counting.
int IJ_lSetColorMode(VJCLComment* c, DWORD code) {
    IJ_PageEntry* page = l_page(c, IJ_PART_COLORMODE);
    if (page == nullptr)
        return -1;
    page->colorMode = code;
    return 0;
}

int IJ_lSetColors(VJCLComment* c, LONG colors) {
    IJ_PageEntry* page = l_page(c, IJ_PART_COLORS);
    if (page == nullptr)
        return -1;
    page->colors = int32_t(colors);
    return 0;
}

int IJ_lSetInTray(VJCLComment* c, DWORD tray) {
    IJ_PageEntry* page = l_page(c, IJ_PART_INTRAY);
    if (page == nullptr)
        return -1;
    page->inTray = tray;
    return 0;
}

DWORD IJ_lAppendPage(VJCLComment* c) {
    return c != nullptr ? IJ_aAppend(&c->pages) : 0;
}

DWORD IJ_lGetIndex(const VJCLComment* c) {
    return c != nullptr ? c->pages.currentNumber : 0;
}

int IJ_lGetComment(VJCLComment* c, BYTE* buffer, DWORD size, DWORD* more, DWORD* status) {
    if (c == nullptr || buffer == nullptr || more == nullptr || status == nullptr)
        return -1;
    // Only the first call prepares the record; pages added or items changed afterwards do not
    // alter the physical page count or the check of required items.
    if (c->currentItem == 0)
        l_startWriting(c);
    DWORD written = 0;
    while (l_seekLine(c)) {
        char line[IJ_LINE_MAX];
        const size_t length = l_makeLine(c, line);
        // written never exceeds size, so the unsigned difference cannot wrap. With 40-byte lines
        // and a 100-byte buffer, two lines go in, the third finds 20 bytes left, and the call
        // returns 80 with *more at 1.
        if (length > size - written) {
            *status = c->status;
            // A line that an empty buffer cannot hold would be asked for again forever.
            if (written == 0) {
                *more = 0;
                // The position has not moved, so a call with a larger buffer resumes at this same
                // line.
                return -1;
            }
            *more = 1;
            return int(written);
        }
        // Only a whole line is copied, and the position advances after the copy. For PAGEINFO just
        // the page number advances; l_seekLine leaves the item once the pages run out.
        std::memcpy(buffer + written, line, length);
        written += DWORD(length);
        if (c->currentItem == IJ_ITEM_PAGEINFO)
            ++c->currentPage;
        else
            ++c->currentItem;
    }
    // Back to the first item rather than to 0: another call writes the comment again from the
    // start, with the page count and status bits already gathered.
    c->currentItem = IJ_ITEM_VERSION;
    c->currentPage = 1;
    *more = 0;
    *status = c->status;
    return int(written);
}

// Item texts of the job information comment, built from the record's values and the
// word tables.
#include "job_info/job_info_words.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Turns the numeric fields of a job record into KEY=value texts. IJ_mMakeItem picks a format per
// item and IJ_mMakePageInfo joins the parts of one page; both look codes up with IJ_mWord and
// write through l_print. An empty text with length 0 is the common result for a value that cannot
// be expressed and for a text that does not fit. A word's position in its array is its code, so
// inserting or reordering words changes the meaning of stored codes.
constexpr const char* kPdlWords[] = {"UNKNOWN", "KELPO", "POSTSCRIPT", "PCLXL"};
constexpr const char* kJobTypeWords[] = {"PRINT", "VURARAZAD", "INTERNETFAX", "FORMREGISTRATION"};
constexpr const char* kStoredTypeWords[] = {"IMMEDIATE", "SECURITY",  "PROOF",
                                            "DELAY",     "QUICKCOPY", "PERSONALBOX"};
constexpr const char* kDuplexWords[] = {"SIMPLEX", "DUPLEX", "TUMBLE"};
constexpr const char* kBookletWords[] = {"NOBOOKLET", "NONEDIVIDE", "AUTODIVIDE", "MANUALDIVIDE"};
constexpr const char* kPageOrderWords[] = {"1TON", "NTO1"};
constexpr const char* kSlipSheetWords[] = {"NOSLIPSHEET", "EMPTY", "COPY"};
constexpr const char* kTonerSaveWords[] = {"OFF", "ON"};
constexpr const char* kColorModeWords[] = {"UNKNOWN", "COLOR", "MONOCHROME", "EMPTY"};

// N is deduced from the array, so a table's count follows its word list without a separate number
// to maintain.
template <DWORD N> constexpr IJ_WordTable l_table(const char* const (&words)[N]) {
    return {words, N};
}

constexpr const char* kVersion = "1.0.0";

// The formatted text, or length 0 when it does not fit.
size_t l_print(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would need, so a result equal to size already
    // means that the last character was lost to the NUL. "PAGEINFO=" has 9 characters and needs a
    // size of 10.
    if (n < 0 || size_t(n) >= size) {
        if (size > 0)
            out[0] = 0;
        return 0;
    }
    return size_t(n);
}

size_t l_word(const IJ_WordTable& table, DWORD code, const char* format, char* out, size_t size) {
    const char* word = IJ_mWord(table, code);
    // The empty format still writes the NUL, so out never keeps an earlier text when the code has
    // no word.
    return word != nullptr ? l_print(out, size, format, word) : l_print(out, size, "");
}

size_t l_atLeast(LONG value, LONG minimum, const char* format, char* out, size_t size) {
    return value >= minimum ? l_print(out, size, format, int(value)) : l_print(out, size, "");
}

size_t l_booklet(const VJCLComment* c, char* out, size_t size) {
    const char* word = IJ_mWord(IJ_mBookletWords, c->bookletType);
    if (word == nullptr)
        return l_print(out, size, "");
    // These two types are written without a threshold; the others need one above 0, or the whole
    // item is empty. AUTODIVIDE with 5 gives BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[5].
    if (c->bookletType == IJ_BOOKLET_NOBOOKLET || c->bookletType == IJ_BOOKLET_NONEDIVIDE)
        return l_print(out, size, "BOOKLETTYPE=TYPE[%s]", word);
    if (c->bookletThreshold <= 0)
        return l_print(out, size, "");
    return l_print(out, size, "BOOKLETTYPE=TYPE[%s]:THRESHOLD[%d]", word, int(c->bookletThreshold));
}

} // namespace

// These const objects are visible to other sources only because the header declares them extern;
// without that they would be local to this one.
const IJ_WordTable IJ_mPdlWords = l_table(kPdlWords);
const IJ_WordTable IJ_mJobTypeWords = l_table(kJobTypeWords);
const IJ_WordTable IJ_mStoredTypeWords = l_table(kStoredTypeWords);
const IJ_WordTable IJ_mDuplexWords = l_table(kDuplexWords);
const IJ_WordTable IJ_mBookletWords = l_table(kBookletWords);
const IJ_WordTable IJ_mPageOrderWords = l_table(kPageOrderWords);
const IJ_WordTable IJ_mSlipSheetWords = l_table(kSlipSheetWords);
const IJ_WordTable IJ_mTonerSaveWords = l_table(kTonerSaveWords);
const IJ_WordTable IJ_mColorModeWords = l_table(kColorModeWords);

const char* IJ_mWord(const IJ_WordTable& table, DWORD code) {
    // DWORD is unsigned, so this one comparison also turns away a negative value converted to a
    // code.
    return code < table.count ? table.words[code] : nullptr;
}

size_t IJ_mMakeItem(const VJCLComment* c, DWORD item, char* out, size_t size) {
    if (c == nullptr || out == nullptr || size == 0)
        return 0;
    switch (item) {
        case IJ_ITEM_VERSION:
            return l_print(out, size, "VERSION=%s", kVersion);
        case IJ_ITEM_BEGIN:
            return l_print(out, size, "BEGIN");
        case IJ_ITEM_PDLTYPE: {
            const char* word = IJ_mWord(IJ_mPdlWords, c->pdlType);
            if (word == nullptr)
                return l_print(out, size, "");
            // %s reads pdlVersion up to its NUL, so the record must hold a terminated string. An
            // empty one still gives VERSION[].
            return l_print(out, size, "PDLTYPE=PDL[%s]:VERSION[%s]", word, c->pdlVersion);
        }
        case IJ_ITEM_JOBTYPE:
            return l_word(IJ_mJobTypeWords, c->jobType, "JOBTYPE=%s", out, size);
        case IJ_ITEM_STOREDJOBTYPE:
            return l_word(IJ_mStoredTypeWords, c->storedType, "STOREDJOBTYPE=%s", out, size);
        case IJ_ITEM_JOBCOPIES:
            return l_atLeast(c->jobCopies, 1, "JOBCOPIES=%d", out, size);
        case IJ_ITEM_PAGECOPIES:
            return l_atLeast(c->pageCopies, 1, "PAGECOPIES=%d", out, size);
        case IJ_ITEM_DUPLEXTYPE:
            return l_word(IJ_mDuplexWords, c->duplexType, "DUPLEXTYPE=%s", out, size);
        case IJ_ITEM_NUP:
            return l_atLeast(c->nup, 1, "NUP=%d", out, size);
        case IJ_ITEM_POSTER:
            return l_atLeast(c->poster, 1, "POSTER=%d", out, size);
        case IJ_ITEM_BOOKLETTYPE:
            return l_booklet(c, out, size);
        case IJ_ITEM_PAGEORDER:
            return l_word(IJ_mPageOrderWords, c->pageOrder, "PAGEORDER=%s", out, size);
        case IJ_ITEM_SLIPSHEET:
            return l_word(IJ_mSlipSheetWords, c->slipSheet, "SLIPSHEET=%s", out, size);
        case IJ_ITEM_TONERSAVE:
            return l_word(IJ_mTonerSaveWords, c->tonerSave, "TONERSAVE=%s", out, size);
        case IJ_ITEM_PHYSICALPAGES:
            // Unlike the copy counts, page counts have no minimum: 0 is written as
            // PHYSICALPAGES=0.
            return l_print(out, size, "PHYSICALPAGES=%lu", static_cast<unsigned long>(c->physicalPages));
        case IJ_ITEM_LOGICALPAGES:
            return l_print(out, size, "LOGICALPAGES=%lu", static_cast<unsigned long>(c->logicalPages));
        case IJ_ITEM_PAGEINFOBEGIN:
            return l_print(out, size, "PAGEINFOBEGIN");
        case IJ_ITEM_PAGEINFOEND:
            return l_print(out, size, "PAGEINFOEND");
        case IJ_ITEM_END:
            return l_print(out, size, "END");
        default: // output tray, staple, punch and fold have no text in this system
            return l_print(out, size, "");
    }
}

size_t IJ_mMakePageInfo(const VJCLComment* c, const IJ_PageEntry& page, char* out, size_t size) {
    if (c == nullptr || out == nullptr || size == 0)
        return 0;
    // One slot per possible part. The longest, SIZE[] around 15 characters, takes 21 plus the NUL,
    // so the part lengths need no check below.
    char parts[4][48] = {};
    size_t n = 0;
    // An empty size drops only this part, whereas an unknown colour mode empties the whole text.
    // The precision of 15 keeps the read inside page.size even when no NUL is there.
    if (c->itemSet[IJ_PART_SIZE] != 0 && page.size[0] != 0)
        l_print(parts[n++], sizeof parts[0], "SIZE[%.15s]", page.size);
    if (c->itemSet[IJ_PART_COLORMODE] != 0) {
        if (l_word(IJ_mColorModeWords, page.colorMode, "MODE[%s]", parts[n], sizeof parts[0]) == 0)
            return l_print(out, size, "");
        ++n;
    }
    // A colour count is written only beside the colour mode; for other modes it is left out
    // without affecting the rest.
    if (c->itemSet[IJ_PART_COLORS] != 0 && page.colorMode == IJ_MODE_COLOR && page.colors >= 0)
        l_print(parts[n++], sizeof parts[0], "COLORS[%d]", int(page.colors));
    if (c->itemSet[IJ_PART_INTRAY] != 0)
        l_print(parts[n++], sizeof parts[0], "INTRAY[%u]", unsigned(page.inTray));
    size_t length = l_print(out, size, "PAGEINFO=");
    for (size_t i = 0; i < n && length > 0; ++i) {
        // Parts were packed without gaps, so the separator depends on i alone: with no size set,
        // the text starts PAGEINFO=MODE[COLOR]. With no parts at all it stays "PAGEINFO=".
        const size_t added = l_print(out + length, size - length, i == 0 ? "%s" : ":%s", parts[i]);
        // A part that does not fit clears the text from its start and sets length to 0, which ends
        // the loop, so no half-finished list is returned.
        length = added > 0 ? length + added : l_print(out, size, "");
    }
    return length;
}

// The item texts of the job information comment and their word tables.
#pragma once

#include <cstddef>

#include "job_info/job_info_comment.h"

// A word table: the word of code n is words[n].
struct IJ_WordTable {
    const char* const* words;
    DWORD count;
};

extern const IJ_WordTable IJ_mPdlWords;
extern const IJ_WordTable IJ_mJobTypeWords;
extern const IJ_WordTable IJ_mStoredTypeWords;
extern const IJ_WordTable IJ_mDuplexWords;
extern const IJ_WordTable IJ_mBookletWords;
extern const IJ_WordTable IJ_mPageOrderWords;
extern const IJ_WordTable IJ_mSlipSheetWords;
extern const IJ_WordTable IJ_mTonerSaveWords;
extern const IJ_WordTable IJ_mColorModeWords;

// The word of a code, or NULL outside the table.
const char* IJ_mWord(const IJ_WordTable& table, DWORD code);

// The text of an item other than PAGEINFO (1-24) into out (size bytes, terminated):
// its length, or 0 for an empty text (a value outside its table or below its minimum,
// or an item that has no text in this system).
size_t IJ_mMakeItem(const VJCLComment* comment, DWORD item, char* out, size_t size);
// The PAGEINFO text of a page: "PAGEINFO=" and the parts the record sets, joined by
// ":". A part value outside its table empties the whole text (length 0).
size_t IJ_mMakePageInfo(const VJCLComment* comment, const IJ_PageEntry& page, char* out, size_t size);

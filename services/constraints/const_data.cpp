// ConstData, its word arrays and the ranking of action codes.
#include <cstring>

#include "constraints/constraints.h"
#include "qdlib/qdlib_memory.h"

// An array does not store its capacity; it is worked out from the count. Up to inlineSize words
// the inline area serves, and beyond it whole steps are added: inlineSize + 1 and inlineSize +
// CNST_WORD_ARRAY_STEP words both give inlineSize + CNST_WORD_ARRAY_STEP. Every block must be
// allocated with this size, or cnstUtil_AddWordArray would misjudge the free room.
WORD cnstUtil_WordArrayCapacity(WORD inlineSize, WORD count) {
    if (count <= inlineSize)
        return inlineSize;
    const DWORD over = DWORD(count) - inlineSize;
    return WORD(inlineSize + (over + CNST_WORD_ARRAY_STEP - 1) / CNST_WORD_ARRAY_STEP * CNST_WORD_ARRAY_STEP);
}

// Adds a word unless it is already there, so the array works as a set in order of first entry. A
// repeated word answers CNST_OK and changes nothing.
WORD cnstUtil_AddWordArray(WORD word, WORD inlineSize, CnstWordArrayRef a) {
    if (a.count == nullptr || a.words == nullptr || a.area == nullptr || *a.words == nullptr)
        return CNST_ERR;
    for (WORD i = 0; i < *a.count; ++i)
        if ((*a.words)[i] == word)
            return CNST_OK;
    const WORD capacity = cnstUtil_WordArrayCapacity(inlineSize, *a.count);
    // The count reaches the capacity only when the inline area or the last step is full, so growth
    // happens exactly at those points.
    if (*a.count >= capacity) {
        // The new capacity must still fit a WORD.
        if (DWORD(capacity) + CNST_WORD_ARRAY_STEP > 0xFFFF)
            return CNST_ERR_MEMORY;
        auto* grown =
            static_cast<WORD*>(qdlib_MemAlloc(SIZE_T(capacity + CNST_WORD_ARRAY_STEP) * sizeof(WORD)));
        if (grown == nullptr)
            return CNST_ERR_MEMORY;
        std::memcpy(grown, *a.words, SIZE_T(*a.count) * sizeof(WORD));
        // The inline area belongs to the array itself and must not go to qdlib_MemFree. The old
        // words are freed only after they have been copied.
        if (*a.words != a.area)
            qdlib_MemFree(*a.words);
        *a.words = grown;
    }
    (*a.words)[(*a.count)++] = word;
    return CNST_OK;
}

// Stops at the first failure; the words added before it stay in the array.
WORD cnstUtil_MergeWordArray(const WORD* words, WORD count, WORD inlineSize, CnstWordArrayRef array) {
    for (WORD i = 0; i < count; ++i) {
        const WORD e = cnstUtil_AddWordArray(words[i], inlineSize, array);
        if (e != CNST_OK)
            return e;
    }
    return CNST_OK;
}

// Returns the array to its inline area with no words, so it can be filled again at once.
void cnstUtil_ResetWordArray(CnstWordArrayRef a) {
    if (a.words == nullptr)
        return;
    if (*a.words != nullptr && *a.words != a.area)
        qdlib_MemFree(*a.words);
    *a.words = a.area;
    *a.count = 0;
}

// Pass 0 collects device records and any other pass document records. The same record number is
// kept once in each array.
WORD cnstUtil_WriteConstInfo(WORD pass, ConstData* data, WORD recordNumber) {
    if (data == nullptr)
        return CNST_ERR;
    return pass == 0 ? cnstUtil_AddWordArray(recordNumber, &data->matchedDevice)
                     : cnstUtil_AddWordArray(recordNumber, &data->matchedDocument);
}

WORD const_GetConstAction(const ConstData* data) {
    return data == nullptr ? CNST_ACTION_NONE : data->action;
}

BOOL const_IsConstrained(const ConstData* data) {
    return const_GetConstAction(data) != CNST_ACTION_NONE;
}

namespace {

// Sets the arrays up as new, so blocks that a used ConstData still owns must be released with
// l_freeArrays first.
void l_init(ConstData* data) {
    data->action = 0;
    data->detail = 0;
    cnstInitWordArray(&data->matchedDevice);
    cnstInitWordArray(&data->matchedDocument);
    cnstInitWordArray(&data->related);
}

void l_freeArrays(ConstData* data) {
    cnstUtil_ResetWordArray(cnstRef(&data->matchedDevice));
    cnstUtil_ResetWordArray(cnstRef(&data->matchedDocument));
    cnstUtil_ResetWordArray(cnstRef(&data->related));
}

// Copies the words of an array into the destination's own storage.
template <WORD N> WORD l_copyArray(CnstWordArray<N>* to, const CnstWordArray<N>* from) {
    cnstInitWordArray(to);
    // The block gets the rounded capacity and not just from->count words, since a later
    // cnstUtil_AddWordArray assumes that much room.
    if (from->count > N) {
        const WORD capacity = cnstUtil_WordArrayCapacity(N, from->count);
        auto* block = static_cast<WORD*>(qdlib_MemAlloc(SIZE_T(capacity) * sizeof(WORD)));
        if (block == nullptr)
            return CNST_ERR_MEMORY;
        to->words = block;
    }
    // The words are copied and not the pointer, which may lead into the source's own inline area.
    std::memcpy(to->words, from->words, SIZE_T(from->count) * sizeof(WORD));
    to->count = from->count;
    return CNST_OK;
}

// Priorities of the action codes: a higher one wins.
struct ActionRank {
    WORD action;
    WORD priority;
};
// The code numbers say nothing about rank: 6 stands highest with 900, and 0 stands lowest, so
// every other listed code replaces it.
constexpr ActionRank kActionRanks[] = {
    {6, 900},  {1, 800},  {7, 700}, {8, 600}, {15, 590}, {14, 580}, {12, 555}, {10, 550},
    {13, 545}, {11, 540}, {2, 500}, {5, 400}, {3, 300},  {9, 270},  {4, 200},  {0, 100},
};

} // namespace

ConstData* const_AllocConstData() {
    // The block is raw memory and must not be used before l_init has set its arrays up. It goes
    // back through const_FreeConstData, which also releases the arrays.
    auto* data = static_cast<ConstData*>(qdlib_MemAlloc(sizeof(ConstData)));
    if (data != nullptr)
        l_init(data);
    return data;
}

// Answers 1 when something was released and 0 for null.
WORD const_FreeConstData(ConstData* data) {
    if (data == nullptr)
        return 0;
    l_freeArrays(data);
    qdlib_MemFree(data);
    return 1;
}

WORD cnstUtil_ClearConstInfo(ConstData* data) {
    if (data == nullptr)
        return CNST_OK;
    l_freeArrays(data);
    l_init(data);
    return CNST_OK;
}

// Source and destination must be different objects, because the destination is emptied before the
// source is read. When memory runs out, the destination keeps the parts copied so far and can
// still be cleared or freed.
WORD cnstUtil_CopyConstInfo(ConstData* destination, const ConstData* source) {
    if (destination == nullptr || source == nullptr)
        return CNST_ERR;
    l_freeArrays(destination);
    l_init(destination);
    destination->action = source->action;
    destination->detail = source->detail;
    WORD e = l_copyArray(&destination->matchedDevice, &source->matchedDevice);
    if (e == CNST_OK)
        e = l_copyArray(&destination->matchedDocument, &source->matchedDocument);
    if (e == CNST_OK)
        e = l_copyArray(&destination->related, &source->related);
    return e;
}

WORD cnstUtil_ActionPriority(WORD action) {
    for (const ActionRank& r : kActionRanks)
        if (r.action == action)
            return r.priority;
    return 0;
}

// Only a strictly higher rank replaces the present code: with 3 (300) stored, 2 (500) takes its
// place, and a following 9 (270) leaves the 2 alone.
void cnstUtil_UpdateAction(LPWORD action, WORD newAction) {
    if (action == nullptr)
        return;
    const WORD fresh = cnstUtil_ActionPriority(newAction);
    // A code outside the table has priority 0 and so never replaces another.
    if (fresh != 0 && fresh > cnstUtil_ActionPriority(*action))
        *action = newAction;
}

// Decides by the kind bits whether a record takes part in a mode. CNST_MODE_NORMAL takes all
// records, those marked for reset included, while CNST_MODE_RESET takes only the marked ones. An
// unknown mode takes none.
BOOL cnstUtil_ModeTakesRecord(WORD mode, WORD kind) {
    switch (mode) {
        case CNST_MODE_NORMAL:
            return TRUE;
        case CNST_MODE_DEFAULT_BUTTON:
            return (kind & (CNST_KIND_SKIP_CHECK | CNST_KIND_RESET_ONLY)) == 0;
        case CNST_MODE_RECORD_WALK:
            return (kind & (CNST_KIND_SKIP_DEFAULT | CNST_KIND_RESET_ONLY)) == 0;
        case CNST_MODE_RESET:
            return (kind & CNST_KIND_RESET_ONLY) != 0;
        default:
            return FALSE;
    }
}

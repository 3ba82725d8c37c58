// The job-control head: the universal exit, then the commands of the description's
// category-15 records whose conditions hold, one per line.
#include "ddd/ddd_access.h"
#include "job_control_head/vjcl_internal.h"
#include "qdlib/capabilities.h"

namespace {

// Longest key that l_remember accepts; a longer key leaves the earlier one in place.
constexpr size_t kMaxRememberedKey = 127;
constexpr WORD kAdditionalFlagMode = 336;

// A record without a key (a job-attribute record without "=") is never cut and leaves
// the remembered key as it is.
void l_remember(const std::u16string& key, std::u16string& remembered) {
    if (!key.empty() && key.size() <= kMaxRememberedKey)
        remembered = key;
}

// One record: 0 done (written or skipped), or a negative error.
int l_record(VjclHead& head, LPVOID record, bool additionalFlagMode, std::u16string& remembered) {
    const std::u16string key = vjclUtil_CutKey(record, head.jobAttribute);
    // Only the last remembered key is compared, so the cut works on records of one key with no
    // other remembered key between them.
    if (!key.empty() && key == remembered)
        return 0;
    if (additionalFlagMode) {
        WORD flag = 0;
        if (ddd_GetAdditionalFlag(record, &flag) != 0 || (flag & 1) == 0) {
            // A record without bit 0 of the flag still remembers its key, so the records of that
            // key right after it are dropped too. A record whose conditions fail does not, which
            // gives the next record of the same key its chance.
            l_remember(key, remembered);
            return 0;
        }
    }
    const int pass = vjclUtil_CheckConditionsOf(head.param, record);
    if (pass <= 0)
        return pass;
    l_remember(key, remembered);
    // The hard-coded commands bring their own delimiters, so this path must return before the one
    // below is written.
    if (vjclUtil_IsHardCodeCommand(record))
        return local_WriteHardCodeCommands(head);
    const int written = local_WriteCommand(head, record);
    // A command of zero bytes gets no delimiter, which keeps empty lines out of the head.
    if (written <= 0)
        return written;
    return vjcl_put(head.out, &kVjclDelimiter, 1);
}

} // namespace

LONG vjcl_getVJCLCommandsHead(DFileContext* model, DFileContext* base, VJCLHeadParam* param, LPBYTE buffer,
                              DWORD size) {
    if (model == nullptr || param == nullptr || buffer == nullptr)
        return VJCL_ERR_COPY;
    VjclHead head{model,
                  base,
                  param,
                  vjcl_item26(model),
                  FALSE,
                  qdLib_WhatDevice(model, nullptr) == 2,
                  VjclOut{buffer, size, 0},
                  nullptr};
    // Set after the initializer because it is derived from the item26 just read into the head.
    head.jobAttribute = (head.item26 & VJCL_CAP_JOB_ATTRIBUTE) != 0;
    param->dwBKTPPosition = 0;
    const bool additionalFlagMode = vjcl_number(param, kAdditionalFlagMode) == 1;
    int error = vjcl_put(head.out, kVjclUniversalExit, sizeof kVjclUniversalExit - 1);
    std::u16string remembered;
    for (WORD n = 1; error == 0; ++n) {
        LPVOID record = nullptr;
        const WORD read = ddd_GetDataByIndexX(DDD_READ_ALL, model, base, DDD_KIND_VJCL, n, &record);
        // Running out of records is the normal end of the loop; a different error, or a success
        // without a record, fails the whole head.
        if (read == DDD_ERR_NOT_FOUND)
            break;
        if (read != 0 || record == nullptr) {
            error = VJCL_ERR_READ;
            break;
        }
        error = l_record(head, record, additionalFlagMode, remembered);
        ddd_Free(&record, DDD_FREE_OWN_KIND);
        // The index is a WORD: without this stop, 65535 would wrap to 0 and the walk would start
        // over.
        if (n == 0xFFFF)
            break;
    }
    // Reached on success and on error alike, since every exit from the loop is a break.
    vjcl_freeDocumentHouse(head);
    if (error != 0) {
        param->dwBKTPPosition = 0;
        return error;
    }
    return LONG(head.out.length);
}

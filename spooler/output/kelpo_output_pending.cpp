// The output operations as far as this library carries them yet: each takes its record
// and writes nothing, so a job runs through to its end. The KELPO writers replace these
// bodies one by one.
#include "output/kelpo_output.h"

#define KAV_PENDING_OUTPUT_OPERATION(name)                                                                   \
    BOOL name(INIDRIVER* ctx, LPBYTE payload) {                                                              \
        return ctx != nullptr && payload != nullptr;                                                         \
    }
KAV_KELPO_OUTPUT_OPERATIONS(KAV_PENDING_OUTPUT_OPERATION)
#undef KAV_PENDING_OUTPUT_OPERATION

BOOL TimeOut_MakeText(INIDRIVER* ctx, LPBYTE payload) {
    return ctx != nullptr && payload != nullptr;
}

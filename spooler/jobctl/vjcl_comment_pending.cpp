// The job comment as far as this library carries it yet: a job has no comment.
#include "jobctl/vjcl_comment.h"

#include "entry/inidriver.h"

int vjclcmnt_initVJCLComment(INIDRIVER* ctx) {
    return ctx != nullptr ? 0 : -1;
}

void vjclcmnt_endVJCLComment(INIDRIVER* ctx) {
    if (ctx != nullptr)
        ctx->pComment = nullptr;
}

void vjclcmnt_setPageInfo(INIDRIVER*) {}

void vjclcmnt_setJobInfo(INIDRIVER*) {}

DWORD vjclcmnt_bufferSizeComment() {
    return 513;
}

int vjclcmnt_getVJCLComment(INIDRIVER*, LPBYTE, LPDWORD more) {
    if (more != nullptr)
        *more = 0;
    return -1;
}

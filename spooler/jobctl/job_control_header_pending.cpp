// The job-control head and tail as far as this library carries them yet: a job goes out
// without them.
#include "jobctl/job_control_header.h"

BOOL OutputVJCL(INIDRIVER* ctx, int) {
    return ctx != nullptr;
}

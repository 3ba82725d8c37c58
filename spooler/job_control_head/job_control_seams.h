// The job-control head's test seam (common/test_seam.h): the spooler's tests stand in
// for the head and the tail, so that the KELPO they collect starts with the job's own.
#pragma once

#include "common/test_seam.h"
#include "job_control_head/job_control_header.h"

struct JobControlSeams {
    TestSeam<::OutputVJCL> OutputVJCL;
};
inline JobControlSeams g_jobControlSeams;

// The job output's test seam (common/test_seam.h): the spooler's tests collect the KELPO
// bytes that go to the printer, or fail a write, in place of the job output.
#pragma once

#include "common/test_seam.h"
#include "output/job_output.h"

struct OutputSeams {
    TestSeam<::jobOutput_spool_write> jobOutput_spool_write;
};
inline OutputSeams g_outputSeams;

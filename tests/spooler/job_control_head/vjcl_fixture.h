// The job-control generator's fixture on a job machine of the spooler-side library.
#pragma once

#include "job_control_head/vjcl_model.h"
#include "support/spooler_job_fixture.h"

namespace spooltest {

using VjclTest = VjclModelTest<SpoolerJobTest>;

} // namespace spooltest

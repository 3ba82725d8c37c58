// The feature test as far as this library carries it yet: no feature is claimed, so
// no optional library is loaded for a job.
#include "features/printer_features.h"

BOOL Qf_IsSupportFunction(INIDRIVER*, DWORD) {
    return FALSE;
}

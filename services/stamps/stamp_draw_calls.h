// The drawing calls of the stamps: the platform's, or a test's recorder.
#pragma once

#include "stamps/stamps.h"

const StampDrawCalls& stamp_draw_calls();

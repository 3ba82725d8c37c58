// Serially numbered copies with hidden marks, made at close from the whole-job file.
#pragma once

struct INIDRIVER;

// 0 or -1.
int jobOutput_ForOstrivane(INIDRIVER* ctx);

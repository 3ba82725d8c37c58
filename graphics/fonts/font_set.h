// The alias-group set of font substitution in force for the whole library, which the job
// control chooses from the printer's capabilities at enable.
#pragma once

// The alias groups in force: 0 the set of 7 groups, 1 the set of 15; 1 or 0 for another
// value. The set of 15 is in force until a job chooses.
int common_set_Fontset(int set);
// The set in force: 0 or 1.
int common_fontSet();

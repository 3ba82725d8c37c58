// The alias-group set of font substitution in force.
#include "fonts/font_set.h"

namespace {

// The set in force for the whole library; the set of 15 until a job chooses.
int g_fontSet = 1;

} // namespace

int common_set_Fontset(int set) {
    if (set != 0 && set != 1)
        return 0;
    g_fontSet = set;
    return 1;
}

int common_fontSet() {
    return g_fontSet;
}

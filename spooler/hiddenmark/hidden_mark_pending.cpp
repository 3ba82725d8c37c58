// Hidden-mark copies as far as this library carries them yet: none are made.
#include "hiddenmark/hidden_mark.h"

int jobOutput_ForOstrivane(INIDRIVER* ctx) {
    return ctx != nullptr ? 0 : -1;
}

// A settings-library file that reaches up into the sheets.
#include "settings/probe.h"
#include "framework/ui_probe.h"

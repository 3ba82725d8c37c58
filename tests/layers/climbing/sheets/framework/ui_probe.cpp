// The framework reaching up to a tab.
#include "framework/ui_probe.h"
#include "tabs/probe_tab.h"

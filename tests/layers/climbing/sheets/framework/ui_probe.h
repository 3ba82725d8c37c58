#pragma once
#include "helpers/ui_units.h"

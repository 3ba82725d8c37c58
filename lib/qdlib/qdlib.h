// The utility library shared by every part of the settings library and by all three
// driver libraries. Each of its modules declares its interface in its own header; this
// header brings them all in for callers that use several.
#pragma once

#include "qdlib/capabilities.h"
#include "qdlib/ordered_sprintf.h"
#include "qdlib/paper_locale.h"
#include "qdlib/spooler_forms.h"
#include "qdlib/string_convert.h"
#include "qdlib/system_helpers.h"
#include "settings/external_setting_ids.h"

// Dialog templates (.dlg): a dialog's caption, font, style, rectangle and controls in
// dialog units, compiled into one resource of type 5 in the classic template layout
// (docs/resource-file.md).
#pragma once

#include <string>
#include <string_view>

#include "container_writer.h"
#include "diagnostics.h"

namespace vrzc {

constexpr uint32_t kTypeDialog = 5; // RT_DIALOG

// Parses one dialog source and adds its resource; bad lines are reported with
// file:line and make it return false.
bool compile_dialog(const std::string& file, std::string_view bytes, ResourceSet& set, Diagnostics& diag);

} // namespace vrzc

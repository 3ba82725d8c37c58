// Figures of whole processes beside their references (process_bench.cpp).
#pragma once

namespace kavbench {

// kavrod render --dpi 600 of a text page and of a photo page, its PNG written, over
// Ghostscript's png16m of the same pages: render_text_vs_gs and render_photo_vs_gs
// (withheld, with a line saying why, when gs or texttopdf is missing). False with a
// line on standard error when a run fails.
bool renderProcessFigures(int runs);
// kavrod print of the real photograph in colour over the floor program on the same
// file: photo_print_vs_floor, and a line saying whether the JPEG sent is the floor's.
bool photoPrintFigure(int runs);
// The milliseconds a picture of kavrod sheet --png adds: sheet_picture_ms.
bool sheetPictureFigure(int runs);

} // namespace kavbench

// The PNG file of a rendered page: the page raster's pixels as 8-bit RGB, written with
// libpng at a fast zlib level and one fixed row filter, so that writing a 600-dpi page
// costs a fraction of drawing it. The pixels are those Cairo's own writer would store.
#pragma once

#include <cairo.h>

#include <string>

namespace kavrod {

// Writes the raster (CAIRO_FORMAT_RGB24) to the file; false with the reason when the
// file cannot be written. Other formats go through Cairo's own writer.
bool write_page_png(cairo_surface_t* surface, const std::string& path, std::string& error);

} // namespace kavrod

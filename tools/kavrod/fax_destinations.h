// The fax destinations of kavrod print --fax-destinations FILE (docs/fax-destinations.md):
// a JSON list read into the "DFAX001" address blob that the user-interface library
// hands to the graphics library.
#pragma once

#include <string>

namespace kavrod {

// Reads the file into the blob's bytes; false with a message naming the file and the
// place of the fault.
bool read_fax_destinations(const std::string& file, std::string& blob, unsigned& count, std::string& error);

} // namespace kavrod

// Rendered pages compared with golden pictures pixel for pixel. A golden picture is a PNG
// under tests/golden/; with KAV_UPDATE_GOLDEN=1 in the environment the comparison writes
// the rendered picture as the golden one instead and passes. On a difference the rendered
// picture and a difference image (the differing pixels red on a faded copy of the golden
// one) are saved beside each other and the message gives their paths.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace kavtest {

// The golden picture's path: tests/golden/NAME.
std::string golden_path(const std::string& name);

// Compares a picture (RGB24 or ARGB32; the alpha byte is not compared) with the golden
// picture NAME; saves NAME-rendered.png and NAME-diff.png under failDir on a difference.
::testing::AssertionResult matches_golden(cairo_surface_t* picture, const std::string& name,
                                          const std::string& failDir);
// The same for a PNG file.
::testing::AssertionResult png_matches_golden(const std::string& pngFile, const std::string& name,
                                              const std::string& failDir);

} // namespace kavtest

// The pictures and the colour profile of the benchmarks, made by the benchmarks
// themselves so that every run measures the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavbench {

// An A4 page at 600 dpi.
inline constexpr uint32_t kPageWidth = 4960;
inline constexpr uint32_t kPageHeight = 7016;

// A photo-like picture of three bytes a pixel (blue, green, red): smooth light and
// shapes with soft edges over the whole picture, with a fine grain as a camera gives.
std::vector<uint8_t> makePhoto(uint32_t width, uint32_t height);
// The A4 page's photo, made once.
const std::vector<uint8_t>& pagePhoto();

// A real photograph from a Debian package (lomiri-wallpapers-20.04, CC BY-SA 3.0: a
// nuthatch on a tree trunk, 6028 x 3391 pixels), installed by scripts/setup.
inline constexpr const char* kDebianPhotoPath = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg";
// That photograph on the A4 page as an application prints it: turned a quarter to stand
// upright, scaled (bilinear) to cover the page and cut to it at the centre, blue, green,
// red. Decoded once; NULL, with the reason in error, when the file cannot be read.
const std::vector<uint8_t>* debianPagePhoto(std::string& error);

// An sRGB-like monitor profile of the matrix/TRC kind (ICC version 2: colorants, white
// point and gamma 2.2 tone curves).
std::vector<uint8_t> makeMatrixTrcProfile();

} // namespace kavbench

// The colour engine's exports: a correction of automatic levels and colour balance that
// looks at every image of an image link before it converts any of them.
// docs/color-engine.md describes the protocol, the data file and the algorithm.
#pragma once

#include <cstdint>
#include <string_view>

#define VUQ_API extern "C" __attribute__((visibility("default")))

typedef void* VUQHANDLE;

// Answers of the 16-bit calls.
#define VUQ_OK 0
#define VUQ_ERR_ARGUMENT 1 // unknown handle, missing buffer, zero or oversized image, bad mode
#define VUQ_ERR_ORDER 2    // the call does not fit the state of the link
#define VUQ_ERR_MEMORY 3

// Modes of VUQ_CreateParam_Begin32.
#define VUQ_MODE_LEVELS_AND_BALANCE 1
#define VUQ_MODE_LEVELS 2

// Opens the engine with its data file (a path in the ANSI code page); NULL when the file
// cannot be read or holds no valid parameters.
VUQ_API VUQHANDLE VUQ_LoadVUQ32(const char* dataFilePath);
VUQ_API uint16_t VUQ_FreeVUQ32(VUQHANDLE handle);
// Starts a link: the histograms are emptied.
VUQ_API uint16_t VUQ_CreateParam_Begin32(VUQHANDLE handle, uint8_t mode);
// Adds an image of width x height three-byte pixels (B, G, R) to the link's histograms.
VUQ_API uint16_t VUQ_CreateParam32(VUQHANDLE handle, const uint8_t* bgr, uint32_t width, uint32_t height);
// Fixes the link's curves from its histograms.
VUQ_API uint16_t VUQ_CreateParam_End32(VUQHANDLE handle);
// Ends the link (after End, or to give up one that is being collected).
VUQ_API uint16_t VUQ_DeleteParam32(VUQHANDLE handle);
// Writes width x height converted pixels into destination (which may be the source).
VUQ_API uint16_t VUQ_ColorConvert32(VUQHANDLE handle, const uint8_t* source, uint8_t* destination,
                                    uint32_t width, uint32_t height);

// ---- the parts the exports are made of (for the engine's tests) -------------------------

namespace vuq {

// The data file's parameters; docs/color-engine.md gives their ranges.
struct Params {
    double blackClip = 0.5; // percent of a channel's pixels taken as black
    double whiteClip = 0.5; // percent taken as white
    int strength = 100;     // percent of the levels correction applied
    int balance = 50;       // percent of the colour balance correction applied
    double maxGain = 1.25;  // limit of a channel's balance gain (and 1 / limit)
    int minRange = 16;      // a channel whose black-white range is narrower keeps its levels
};

// Reads the data file's text; false for a missing signature line, an unknown key, a value
// out of range or a malformed line.
bool parse_params(std::string_view text, Params* params);

// Per-channel histograms of one link (B, G, R).
struct Histograms {
    uint64_t count[3][256];
    uint64_t pixels;
};

// The link's three curves (B, G, R) from its histograms.
void make_curves(const Params& params, uint8_t mode, const Histograms& histograms, uint8_t curves[3][256]);

} // namespace vuq

// The check of what a timed job wrote: its KELPO read through to its end as kavrod dump
// reads it, with the pages expected, so that a figure never times a job that went wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kavbench {

// True when the bytes read as a KELPO job without a fault and hold `pages` pages;
// otherwise false with the reason.
bool checkKelpo(std::span<const uint8_t> bytes, uint32_t pages, std::string& error);
// The same for the KELPO job in a file.
bool checkKelpoFile(const std::string& path, uint32_t pages, std::string& error);

} // namespace kavbench

// Machines with real TrueType faces in their Fonts folder: copies of faces from the
// host's font packages.
#pragma once

#include <string>

#include "support/machine.h"

namespace kavtest {

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/";
// Chinese and Japanese faces (fonts-wqy-microhei): the fallback for what the others lack.
inline const std::string kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class FontsMachineTest : public MachineTest {
protected:
    // Host directory of the machine's Fonts folder.
    std::string fontsFolder() const;
    // Copies the host file source into the Fonts folder as name.
    void addFont(const std::string& source, const std::string& name) const;
    // Four faces of three families, named so that a bold face comes first.
    void addStandardSet() const;
};

} // namespace kavtest

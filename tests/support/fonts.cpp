/*
 * Fills the Fonts folder of a test's machine by copying host font files byte for byte, with each
 * path going through the fixture's host mapping.
 */
#include "support/fonts.h"

namespace kavtest {

std::string FontsMachineTest::fontsFolder() const {
    return host(u"C:\\Windows\\Fonts");
}

void FontsMachineTest::addFont(const std::string& source, const std::string& name) const {
    // A source that cannot be read arrives as an empty file, because readHostFile then returns an
    // empty string.
    writeHostFile(fontsFolder() + "/" + name, readHostFile(source));
}

void FontsMachineTest::addStandardSet() const {
    addFont(kDejaVu + "DejaVuSans-Bold.ttf", "DejaVuSans-Bold.ttf");
    addFont(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    addFont(kDejaVu + "DejaVuSansMono.ttf", "DejaVuSansMono.ttf");
    addFont(kLiberation + "LiberationSerif-Italic.ttf", "LiberationSerif-Italic.ttf");
    addFont(kLiberation + "LiberationSerif-Regular.ttf", "LiberationSerif-Regular.ttf");
}

} // namespace kavtest

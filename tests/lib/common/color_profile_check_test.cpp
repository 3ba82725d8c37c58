// The colour profile check: profiles of every accepted and refused kind, short files,
// and paths that name no file.
#include <cstring>
#include <string>

#include "common/color_profile_check.h"
#include "support/machine.h"

namespace {

using kavtest::utf8;

// Builds small ICC headers in memory, writes each one as a file of the test machine and compares
// the code that cil_Check_ICC_Prof returns for its path. The header starts as zeros and gets four
// tags; the table varies the tags and the length. After the table come paths that lead to no
// readable file.
class ColorProfileCheckTest : public kavtest::MachineTest {};

// A 132-byte ICC header with the given class, colour space, connection space and signature.
std::string iccHeader(const char* deviceClass, const char* colourSpace, const char* pcs,
                      const char* signature = "acsp", size_t size = 132) {
    std::string h(size, '\0');
    auto put = [&](size_t at, const char* tag) {
        // A tag that would run past the end is left out whole, so a size below 40 (36 + 4) still
        // gives a string of exactly that size.
        if (at + 4 <= h.size())
            std::memcpy(h.data() + at, tag, 4);
    };
    put(12, deviceClass);
    put(16, colourSpace);
    put(20, pcs);
    put(36, signature);
    return h;
}

TEST_F(ColorProfileCheckTest, ColourProfileCheck) {
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
    };
    // 132 bytes of header and 400 more make 532, which shows that 132 is a minimum and not an
    // exact length.
    std::string longer = iccHeader("mntr", "RGB ", "XYZ ") + std::string(400, 'x');
    const Case cases[] = {
        {"monitor-xyz.icc", iccHeader("mntr", "RGB ", "XYZ "), CIL_ICC_OK},
        {"scanner-lab.icc", iccHeader("scnr", "RGB ", "Lab "), CIL_ICC_OK},
        {"long.icc", longer, CIL_ICC_OK},
        {"printer.icc", iccHeader("prtr", "RGB ", "Lab "), CIL_ICC_WRONG_KIND},
        {"cmyk.icc", iccHeader("mntr", "CMYK", "XYZ "), CIL_ICC_WRONG_KIND},
        {"other-pcs.icc", iccHeader("mntr", "RGB ", "Luv "), CIL_ICC_WRONG_PCS},
        // The connection space is checked before the class.
        {"printer-other-pcs.icc", iccHeader("prtr", "RGB ", "Luv "), CIL_ICC_WRONG_PCS},
        {"no-signature.icc", iccHeader("mntr", "RGB ", "XYZ ", "xxxx"), CIL_ICC_NOT_ICC},
        {"short.icc", std::string(100, '\0'), CIL_ICC_TOO_SHORT},
        {"131.icc", iccHeader("mntr", "RGB ", "XYZ ", "acsp", 131), CIL_ICC_TOO_SHORT},
        {"empty.icc", "", CIL_ICC_TOO_SHORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check gets the Windows path as UTF-8, while the file is written through the path
        // that host() gives for it.
        const std::u16string windowsPath = u"C:\\Profiles\\" + kavtest::utf16(c.name);
        writeHostFile(host(windowsPath), c.bytes);
        EXPECT_EQ(cil_Check_ICC_Prof(utf8(windowsPath).c_str()), c.expected);
    }
    EXPECT_EQ(cil_Check_ICC_Prof(nullptr), CIL_ICC_NO_PATH);
    EXPECT_EQ(cil_Check_ICC_Prof(""), CIL_ICC_NO_PATH);
    EXPECT_EQ(cil_Check_ICC_Prof("C:\\Profiles\\missing.icc"), CIL_ICC_OPEN_FAILED);
    EXPECT_EQ(cil_Check_ICC_Prof("C:\\Profiles"), CIL_ICC_OPEN_FAILED); // a folder
}

} // namespace

// The sample printer's own sheet played from the keyboard: Tab leaves a field as a click
// elsewhere does, so the field checks what was typed into it.
#include <gtest/gtest.h>

#include <string>

#include "support/installed_machine.h"

namespace {

using kavtest::quoted;
using kavtest::ToolResult;

class SheetKeyboard : public kavtest::InstalledMachineTest {
protected:
    // The document sheet with the script; boxes the script does not answer take OK.
    ToolResult play(const std::string& script) {
        writeHostFile(file("script.txt"), script);
        return run(kavrod() + " sheet --root " + quoted(root()) +
                   " --printer 'KAV C3520' --answer ok --script " + quoted(file("script.txt")));
    }
};

// A blank name typed into the new stamp's name field (1369) is refused with the field's
// message when Tab leaves the field, whether the key is pressed on the field or on the
// focus, as when `set` leaves it; a good name passes without a box.
TEST_F(SheetKeyboard, TypeThenTabChecksTheFieldAsLeavingItDoes) {
    struct Case {
        const char* leave;
        const char* name;
        bool refused;
    } cases[] = {
        {"set 1369 \"\"", "set", true},
        {"type 1369 \"\"\nkey tab", "type, then Tab on the focus", true},
        {"type 1369 \"\"\nkey 1369 tab", "type, then Tab on the field", true},
        {"type 1369 \"My Stamp\"\nkey tab", "a good name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string check = c.refused ? "expect box \"must be 0 to 64 characters long\"\n"
                                            : "expect 1369 text \"My Stamp\"\n";
        const ToolResult r =
            play("tab Stamp\nclick New...\n" + std::string(c.leave) + "\n" + check + "cancel\ncancel\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("box \"Stamp must be") != std::string::npos, c.refused) << r.err;
        EXPECT_NE(r.err.find("sheet closed with Cancel"), std::string::npos) << r.err;
    }
}

} // namespace

// The path of a file beside the library: the driver directory and a name, refused (never
// cut) when the directory is not known, the name is empty or the two do not fit.
#include <string>
#include <utility>

#include "common/resource_service.h"
#include "support/machine.h"
#include "support/own_module.h"

namespace {

using kavtest::ownModule;
using kavtest::utf8;

class DriverFilePathTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        resource_ResetStateForTest();
    }
    void TearDown() override {
        resource_ResetStateForTest();
        MachineTest::TearDown();
    }

    // The result and out after the call; out starts filled, so a refusal must empty it.
    std::pair<BOOL, std::string> make(LPCWSTR name) {
        std::u16string out(MAX_PATH, u'x');
        const BOOL made = qdlib_MakeDriverFilePath(name, out.data());
        return {made, utf8(out.c_str())};
    }
};

TEST_F(DriverFilePathTest, NoPathWithoutDirectoryOrName) {
    EXPECT_EQ(make(u"kavroddm.dll"), std::make_pair(FALSE, std::string())); // not known yet
    const std::u16string directory = u"C:\\drivers\\";
    resource_startToUse(ownModule(), (directory + u"k.dll").c_str());
    EXPECT_EQ(make(u"kavroddm.dll"), std::make_pair(TRUE, std::string("C:\\drivers\\kavroddm.dll")));
    EXPECT_EQ(make(u""), std::make_pair(FALSE, std::string()));
    EXPECT_EQ(make(nullptr), std::make_pair(FALSE, std::string()));
    EXPECT_FALSE(qdlib_MakeDriverFilePath(u"kavroddm.dll", nullptr));
    resource_finishToUse();
}

TEST_F(DriverFilePathTest, APathMustFit260CharactersWithItsNul) {
    const std::u16string directory = u"C:\\" + std::u16string(200, u'd') + u"\\";
    resource_startToUse(ownModule(), (directory + u"k.dll").c_str());
    for (size_t total : {258u, 259u, 260u, 300u}) {
        SCOPED_TRACE(total);
        const std::u16string name(total - directory.size(), u'n');
        const auto [made, out] = make(name.c_str());
        EXPECT_EQ(made, total < MAX_PATH);
        EXPECT_EQ(out, made ? utf8(directory + name) : std::string());
    }
    resource_finishToUse();
}

} // namespace

// The resource file cut at every byte: a cut container is refused whole (its last
// resource ends past the cut), so the resource service hands out no module and every
// string reads as missing; the whole file gives its strings. Nothing is read outside the
// file's bytes (the sanitizer build shows it).
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "printer_fixture.h"
#include "support/own_module.h"
#include "support/resource_container.h"
#ifndef KAV_KERNEL
#include "fuzz/stored_read_all.h"
#endif

namespace {

using namespace printer_test;

#ifdef KAV_KERNEL
constexpr char16_t kOwnPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
constexpr char16_t kOwnPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif
constexpr char16_t kResourceFile[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhr.vrz";

// A string block of the container: 16 counted strings, those given at their slots.
std::string stringBlock(const std::vector<std::pair<unsigned, std::u16string>>& strings) {
    std::string block;
    for (unsigned slot = 0; slot < 16; ++slot) {
        std::u16string text;
        for (const auto& [at, s] : strings)
            if (at == slot)
                text = s;
        kavtest::putU16le(block, uint16_t(text.size()));
        for (char16_t c : text)
            kavtest::putU16le(block, c);
    }
    return block;
}

class ResourceFileTruncationTest : public ServicedPrinterTest {};

TEST_F(ResourceFileTruncationTest, EveryCutOfTheContainerIsRefusedWhole) {
    // Strings 16, 1790 and 1791 (blocks 2 and 112) and a bitmap.
    const std::string file = kavtest::resourceContainer({
        {2, 1, std::string(40, '\x5A')},
        {6, 2, stringBlock({{0, u"Custom"}})},
        {6, 112, stringBlock({{14, u"1"}, {15, u"Draft"}})},
    });
    const std::string path = host(kResourceFile);
    for (size_t n = 0; n <= file.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        writeHostFile(path, file.substr(0, n));
        resource_ResetStateForTest();
        resource_startToUse(kavtest::ownModule(), kOwnPath);
        HINSTANCE module = resource_get_hInstance();
#ifdef KAV_KERNEL
        // The engine maps any file as a module; a cut container yields no resources.
        if (n == file.size()) {
            EXPECT_NE(module, nullptr);
        }
#else
        EXPECT_EQ(module != nullptr, n == file.size());
#endif
        WCHAR text[16] = {};
        EXPECT_EQ(qdlib_LoadString(module, 1791, text, 16), n == file.size() ? 5 : 0);
#ifndef KAV_KERNEL
        const auto* bytes = reinterpret_cast<const BYTE*>(file.data());
        const int strings =
            stored_fuzz::readResourceFile(kResourceFile, stored_fuzz::containerEntries(bytes, n));
        EXPECT_EQ(strings > 0, n == file.size());
#endif
        resource_finishToUse();
    }
}

} // namespace

// The preconfiguration file cut at every byte: each cut is parsed as the printer's
// description handle opens it and read through every query and application of the
// entries. A cut file gives no entry that the whole file does not give (a cut value may
// read as another or as 0, as any unrecognised value does), and nothing is read outside
// the file or the parser's buffers. The graphics library (kernel variant) reads no
// preconfiguration.
#ifndef KAV_KERNEL

#include <set>
#include <string>
#include <utility>

#include "fuzz/stored_read_all.h"
#include "printer_fixture.h"

namespace {

using namespace printer_test;

const std::string kFile = stored_fuzz::kPreConfigSample;

class PreConfigTruncationTest : public ServicedPrinterTest {};

// The (setting or macro id, flags) of every entry of the handle; macros get flag 0.
std::set<std::pair<WORD, WORD>> entriesOf(const PreConfigFile* preConfig) {
    std::set<std::pair<WORD, WORD>> entries;
    if (preConfig == nullptr)
        return entries;
    for (WORD f = 0; f < preConfig->funcCount; ++f)
        entries.insert({preConfig->funcs[f].settingId, preConfig->funcs[f].flags});
    for (WORD m = 0; m < preConfig->macroCount; ++m)
        entries.insert({preConfig->macros[m].macroId, 0});
    return entries;
}

TEST_F(PreConfigTruncationTest, EveryCutGivesOnlyEntriesOfTheWholeFile) {
    addPrinter(kTestPrinter, u"KAVC3520.DDD");
    PrinterHandle printer(openPrinter());
    ASSERT_NE(printer.h, nullptr);
    FinfoPtr description(cddd_Open(printer.h));
    ASSERT_NE(description, nullptr);
    Owned<WCHAR> path(PreConfig_GetPreConfigFileName(description.get()));
    ASSERT_NE(path, nullptr);
    const std::string host = this->host(path.get());

    std::set<std::pair<WORD, WORD>> whole;
    for (size_t n = kFile.size() + 1; n-- > 0;) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        writeHostFile(host, kFile.substr(0, n));
        FinfoPtr handle(cddd_Open(printer.h));
        ASSERT_NE(handle, nullptr);
        const std::set<std::pair<WORD, WORD>> entries = entriesOf(handle->preConfig);
        if (n == kFile.size()) {
            whole = entries;
            const std::set<std::pair<WORD, WORD>> expected = {
                {270, PRECONFIG_FLAG_ENFORCED | PRECONFIG_FLAG_DIMOUT},
                {16, PRECONFIG_FLAG_DEFAULT},
                {320, PRECONFIG_FLAG_ENFORCED},
                {341, PRECONFIG_FLAG_HIDE},
                {1335, PRECONFIG_FLAG_DEFAULT},
                {PRECONFIG_MACRO_MONOCOLOR_PRINT, 0},
                {PRECONFIG_MACRO_LOG, 0}};
            EXPECT_EQ(entries, expected);
        }
        // A cut flag of a setting (a cut display key) keeps the setting's other flags.
        for (const auto& [id, flags] : entries) {
            bool known = false;
            for (const auto& [wholeId, wholeFlags] : whole)
                known = known || (wholeId == id && (flags & ~wholeFlags) == 0);
            EXPECT_TRUE(known) << id << " " << flags;
        }
        stored_fuzz::readPreConfig(handle->preConfig, handle.get(), u"KAV C3520", path.get());
    }
}

} // namespace

#endif // KAV_KERNEL

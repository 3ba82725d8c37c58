// Jobs of the fax sample printer KAV F200 through the spooler's hooks: the settings and
// printer data of the job set by id, the fax records of a destination, and the KELPO the
// job writes decoded by kavrod dump.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fax/fax_control.h"
#include "spooler/fax/fax_blob_builder.h"
#include "support/kelpo_capture.h"
#include "support/run_tool.h"
#include "support/setting_values.h"

namespace spooltest {

inline constexpr char16_t kFaxPrinterName[] = u"KAV F200";

class FaxJobTest : public KelpoJobTest {
protected:
    void SetUp() override {
        KelpoJobTest::SetUp();
        ASSERT_TRUE(kavtest::installPrinter(kFaxPrinterName, u"KAVF200.DDD"));
        ClosePrinter(printer_.get());
        *printer_.out() = nullptr;
        ASSERT_TRUE(kavtest::openPrinter(kFaxPrinterName, PRINTER_ACCESS_USE, printer_));
        setNumber(DDMID_PDLVERSION, 0x01020006);
        setNumber(20, 200);
        setNumber(21, 200);
        setNumber(1804, 1); // English layout
    }

    void setNumber(WORD id, DWORD value) {
        ASSERT_TRUE(ddm_SetNumber(id, records_.devmode(), &records_.pd, value)) << "setting " << id;
    }
    void setText(WORD id, const std::u16string& value) {
        ASSERT_EQ(kavtest::dmaWritePointer(records_, id, 6, DWORD((value.size() + 1) * 2), value.c_str()), 0)
            << "setting " << id;
    }

    // The settings record and printer data of the test, as the stream carries them.
    Bytes settingsRecords() {
        Bytes dm(TVK_DEVMODE_SIZE), pd(TVK_PRINTERDATA_SIZE);
        std::memcpy(dm.data(), &records_.dm, dm.size());
        std::memcpy(pd.data(), &records_.pd, pd.size());
        return StreamBuilder().record(TVKOP_DEVMODE, dm).record(TVKOP_PRINTERDATA, pd).bytes();
    }
    // The fax information of a fax device with this many destinations.
    static Bytes faxInfo(DWORD destinations, bool ownJobs) {
        Bytes info = zeros(TVK_FAXINFO_SIZE);
        setU32(info, offsetof(TvkFaxInfo, faxDevice), 1);
        setU32(info, offsetof(TvkFaxInfo, sheetOn), 1);
        setU32(info, offsetof(TvkFaxInfo, destinations), destinations);
        setU32(info, offsetof(TvkFaxInfo, repeatPerDestination), ownJobs ? 1 : 0);
        return info;
    }
    // Settings, fax information and address block, then destination `selected` chosen.
    Bytes faxStart(const Bytes& blob, DWORD destinations, bool ownJobs = false, WORD selected = 0) {
        Bytes index;
        putU16(index, selected);
        return StreamBuilder()
            .raw(settingsRecords())
            .record(TVKOP_FAXINFO, faxInfo(destinations, ownJobs))
            .record(TVKOP_ADDRESSINFO, blob)
            .record(TVKOP_SHEETPAPER, zeros(TVK_SHEETPAPER_SIZE))
            .record(TVKOP_GETADDRESSINFO, index)
            .bytes();
    }

    // The KELPO records of bytes as kavrod dump decodes them, one JSON object each.
    std::vector<nlohmann::json> dump(const Bytes& kelpo) {
        const std::string file = root() + "/sheet.kelpo";
        writeHostFile(file, std::string(kelpo.begin(), kelpo.end()));
        const kavtest::ToolResult r = kavtest::runTool(
            std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod dump --kind kelpo " + kavtest::quoted(file));
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<nlohmann::json> records;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            records.push_back(nlohmann::json::parse(line));
        return records;
    }

    kavtest::SettingRecords records_;
};

} // namespace spooltest

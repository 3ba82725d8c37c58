// A description compiled from a test source, the settings of a head and a fixed user,
// host and clock, on a machine fixture with the sample printer (for the driver directory
// and the document-house library): PrinterMachineTest or one derived from it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ddd/ddd_access.h"
#include "job_control_head/vjcl_generator.h"
#include "support/printer_machine.h"
#include "support/run_tool.h"
#include "support/setting_values.h"

namespace spooltest {

// A category-15 record of a test source: setting id, command, argument and conditions
// (JSON list entries).
struct VjclRecord {
    int settingId;
    std::string command;
    std::string argument;
    std::string conditions = "";
    int additionalFlag = -1; // -1: none given
};

// A condition entry: setting equals (op 1) a value of the type, joined by link.
inline std::string condition(int setting, int type, int value, int op = 1, int link = 0) {
    return R"({"op": )" + std::to_string(op) + R"(, "setting": )" + std::to_string(setting) +
           R"(, "value": {"type": )" + std::to_string(type) + R"(, "value": )" + std::to_string(value) +
           R"(}, "link": )" + std::to_string(link) + "}";
}

template <class Machine> class VjclModelTest : public Machine {
protected:
    void SetUp() override {
        Machine::SetUp();
        this->setString(u"UserName", u"kavuser");
        this->setString(u"HostName", u"kavhost");
        this->setString(u"HostAddress", u"192.0.2.7");
        // 2026-01-31 09:30:00 UTC.
        this->setQword(u"FixedTime", 134143254000000000ull);
        setNumber(16, 1);
        setNumber(12, 1);
    }
    void TearDown() override {
        closeModel();
        Machine::TearDown();
    }

    // Compiles and opens a model with these item-26 bits and records; false on failure.
    bool openModel(DWORD caps, const std::vector<VjclRecord>& records, const std::string& extraInfo = "") {
        closeModel();
        std::string list;
        for (size_t i = 0; i < records.size(); ++i) {
            const VjclRecord& r = records[i];
            list +=
                std::string(i == 0 ? "" : ",\n") + R"({"id": )" + std::to_string(i + 1) +
                R"(, "attribute": )" + std::to_string(r.settingId) + R"(, "command": )" +
                jsonText(r.command) + R"(, "argument": )" + jsonText(r.argument) + R"(, "conditions": [)" +
                r.conditions + "]" +
                (r.additionalFlag >= 0 ? R"(, "additionalFlag": )" + std::to_string(r.additionalFlag) : "") +
                "}";
        }
        char capsText[16];
        std::snprintf(capsText, sizeof capsText, "0x%08X", unsigned(caps));
        const std::string source = R"({"header": {"title": "VJCL Test", "version": "Version:1.00.0001",
            "formatVersion": "0x1000", "model": "VJCL Test"},
            "printerInfo": {"2": 512, "20": "kavdhous.dll", "23": 0, "26": ")" +
                                   std::string(capsText) + "\"" + extraInfo + R"(},
            "records": {"vjcl": [)" +
                                   list + "]}}";
        const std::string dir = this->host(KAVPLAT_DRIVER_DIRECTORY);
        this->writeHostFile(dir + "/VJCLTEST.json", source);
        kavtest::ToolResult r = kavtest::compileModel(dir + "/VJCLTEST.json", dir + "/VJCLTEST.DDD");
        EXPECT_EQ(r.status, 0) << r.out;
        if (r.status != 0)
            return false;
        const std::u16string path = std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"VJCLTEST.DDD";
        opened_ = ddd_OpenFile(path.c_str(), nullptr, &model_, &base_) == 0;
        return opened_;
    }
    void closeModel() {
        if (opened_)
            ddd_CloseFile(&model_, &base_);
        opened_ = false;
    }

    void setNumber(WORD id, DWORD value) {
        ASSERT_TRUE(ddm_SetNumber(id, records_.devmode(), &records_.pd, value)) << "setting " << id;
    }
    void setText(WORD id, const std::u16string& value) {
        ASSERT_EQ(kavtest::dmaWritePointer(records_, id, 6, DWORD((value.size() + 1) * 2), value.c_str()), 0)
            << "setting " << id;
    }

    // The head's parameters for the fixture's printer.
    VJCLHeadParam& param() {
        param_ = VJCLHeadParam{};
        param_.pDevmode = records_.devmode();
        param_.pPrinterData = &records_.pd;
        const std::u16string user = u"kavuser";
        user.copy(param_.szUserName, VJCL_USERNAME_CHARS);
        param_.pDocName = docName_.c_str();
        param_.bHardCode = TRUE;
        param_.hPrinter = this->printer_.get();
        return param_;
    }

    // The head's bytes, or the error code as text ("error -175").
    std::string head(DWORD sheets = 0) {
        VJCLHeadParam& p = param();
        p.dwBookletSheets = sheets;
        const LONG size = vjcl_bufferSizeHead(&model_, &base_);
        if (size <= 0)
            return "error " + std::to_string(size);
        std::vector<BYTE> buffer(static_cast<size_t>(size));
        const LONG n = vjcl_getVJCLCommandsHead(&model_, &base_, &p, buffer.data(), DWORD(size));
        if (n < 0)
            return "error " + std::to_string(n);
        return std::string(buffer.begin(), buffer.begin() + n);
    }
    std::string tail() {
        std::vector<BYTE> buffer(static_cast<size_t>(vjcl_bufferSizeTail(&model_, &base_)));
        const LONG n = vjcl_getVJCLCommandsTail(&model_, &base_, buffer.data(), DWORD(buffer.size()));
        return n < 0 ? "error " + std::to_string(n) : std::string(buffer.begin(), buffer.begin() + n);
    }

    static std::string jsonText(const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }

    DFileContext model_{};
    DFileContext base_{};
    bool opened_ = false;
    kavtest::SettingRecords records_;
    VJCLHeadParam param_{};
    std::u16string docName_ = u"report.txt";
};

inline const std::string kUel = "\x1b%-12345X";

} // namespace spooltest

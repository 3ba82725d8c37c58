// Fixture of the printer description tests: a model compiled into the machine's driver
// directory, a driver whose data file it is, and a printer of that driver, all made
// through the platform's spooler calls in the test's fresh machine root.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ddd_fixture.h"
#include "ddd/preconfig.h"
#include "printer_data/printer_data_store.h"
#include "ddd/printer_description.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "common/resource_service.h"
#include "settings/setting_access.h"
#include "support/own_module.h"
#include "support/printers.h"
#include "common/trace_log.h"
#include "winapi/windows.h"

namespace printer_test {

using ddd_test::text;

// A test model. @MODEL@ is its model name, @BASE@ its base file ("" for none; the
// records marked "file": "@BASEFILE@" then stay in the model file), @COLOR@ item 5, and
// @EXTRAPAPER@ / @EXTRAITEM@ room for a further paper and item of setting 8.
//
// Setting 8 lists A4 (9), LETTER (1, base file), A3 (8, base file), A5 (value 0x8005,
// stored as type 3) and Custom (256, a size range), its default the third item (A3).
inline const char* kPrinterModel = R"json({
  "header": {"title": "Printer Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "@MODEL@", "base": "@BASE@"},
  "printerInfo": {"4": 250, "5": @COLOR@, "7": 3},
  "records": {
    "sizeData": [
      {"id": 1, "lower": [2100, 2970], "upper": [2100, 2970]},
      {"id": 2, "lower": [2159, 2794], "upper": [2159, 2794]},
      {"id": 3, "file": "@BASEFILE@", "lower": [2970, 4200], "upper": [2970, 4200]},
      {"id": 4, "lower": [1480, 2100], "upper": [1480, 2100]},
      {"id": 5, "lower": [42, 42], "upper": [42, 42]},
      {"id": 6, "lower": [1000, 1480], "upper": [3000, 4500]}
    ],
    "paper": [
      {"id": 9, "name": "A4", "sizeId": 1, "imageableId": 1, "marginId": 5},
      {"id": 1, "file": "@BASEFILE@", "name": "LETTER", "sizeId": 2, "imageableId": 2, "marginId": 5},
      {"id": 8, "file": "@BASEFILE@", "name": "A3", "sizeId": 3, "imageableId": 3, "marginId": 5},
      {"id": 11, "name": "A5", "sizeId": 4, "imageableId": 4, "marginId": 5},
      {"id": 256, "name": "Custom", "sizeId": 6, "imageableId": 6, "marginId": 5}@EXTRAPAPER@
    ],
    "tray": [{"id": 1, "name": "Tray 1", "sizeId": 6}],
    "deviceOption": [
      {"id": 4097, "name": "Duplex Unit", "selectionMethod": 1, "defaultItem": 2,
       "items": [{"name": "Not Installed", "value": {"type": 1, "value": 0}},
                 {"name": "Installed", "value": {"type": 1, "value": 1}}]}
    ],
    "documentOption": [
      {"id": 8, "name": "Paper Size", "selectionMethod": 1, "defaultItem": 3, "items": [
        {"name": "A4", "refCategory": 10, "refId": 9, "value": {"type": 2, "value": 9}},
        {"name": "Letter", "refCategory": 10, "refId": 1, "value": {"type": 2, "value": 1}},
        {"name": "A3", "refCategory": 10, "refId": 8, "value": {"type": 2, "value": 8}},
        {"name": "A5", "refCategory": 10, "refId": 11, "value": {"type": 3, "value": 32773}},
        {"name": "Custom", "refCategory": 10, "refId": 256, "value": {"type": 2, "value": 256}}@EXTRAITEM@]},
      {"id": 16, "name": "2-Sided Printing", "selectionMethod": 2, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}},
        {"name": "Long Edge", "value": {"type": 2, "value": 2}},
        {"name": "Short Edge", "value": {"type": 2, "value": 3}}]},
      {"id": 270, "name": "Colour Mode", "selectionMethod": 1, "defaultItem": 3, "items": [
        {"name": "Auto", "value": {"type": 8, "value": 0}},
        {"name": "Gray", "value": {"type": 8, "value": 1}},
        {"name": "Colour", "value": {"type": 8, "value": 2}}]},
      {"id": 320, "name": "Staple", "selectionMethod": 1, "items": [
        {"name": "Off", "value": {"type": 8, "value": 0}},
        {"name": "Top Left", "value": {"type": 8, "value": 1}}]},
      {"id": 265, "name": "Paper Source", "selectionMethod": 1, "items": [
        {"name": "Tray 1", "refCategory": 5, "refId": 1, "value": {"type": 3, "value": 1}}]},
      {"id": 297, "name": "Stamp", "selectionMethod": 1, "defaultItem": 2, "items": [
        {"name": "None", "value": {"type": 6, "text": ""}},
        {"name": "Confidential", "value": {"type": 6, "text": "Confidential"}}]},
      {"id": 5121, "name": "Owner", "selectionMethod": 4, "items": [
        {"name": "Nobody", "value": {"type": 6, "text": ""}}]}
    ]
  }
})json";

struct ModelOptions {
    std::string model = "AB-12 C/X";
    std::string base = "ABC.DDD";
    int color = 2;
    std::string extraPaper;
    std::string extraItem;
};

inline std::string printerModel(const ModelOptions& o) {
    std::string s = kPrinterModel;
    auto replace = [&s](const std::string& from, const std::string& to) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    };
    replace("@MODEL@", o.model);
    replace("@BASE@", o.base);
    replace("@BASEFILE@", o.base.empty() ? "model" : "base");
    replace("@COLOR@", std::to_string(o.color));
    replace("@EXTRAPAPER@", o.extraPaper);
    replace("@EXTRAITEM@", o.extraItem);
    return s;
}

// A printer handle closed when it goes.
struct PrinterHandle {
    HANDLE h = nullptr;
    PrinterHandle() = default;
    explicit PrinterHandle(HANDLE handle) : h(handle) {}
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    ~PrinterHandle() {
        if (h != nullptr)
            ClosePrinter(h);
    }
};

// A description handle closed when it goes.
struct FinfoCloser {
    void operator()(Finfo* handle) const { cddd_Close(handle); }
};
using FinfoPtr = std::unique_ptr<Finfo, FinfoCloser>;

// A block of the library (strings, values), freed when it goes.
struct BlockFree {
    void operator()(void* block) const { qdlib_MemFree(block); }
};
template <class T> using Owned = std::unique_ptr<T, BlockFree>;

inline const char16_t kTestPrinter[] = u"Test Printer";

class PrinterTest : public ddd_test::DddTest {
protected:
    void SetUp() override {
        DddTest::SetUp();
        installDriverFiles();
    }
    void TearDown() override {
        Logout_ResetStateForTest(); // opening a preconfiguration reads the trace switch
        DddTest::TearDown();
    }

    // Starts what building defaults and merging records need: the resource service on
    // the test executable's own module (which stands for the driver library) and, in
    // the user-mode libraries, the settings-access library.
    void startLibraryServices() {
#ifdef KAV_KERNEL
        static constexpr char16_t ownPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
        static constexpr char16_t ownPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif
        resource_ResetStateForTest();
        qdlib_ResetLocaleCacheForTest();
        resource_startToUse(kavtest::ownModule(), ownPath);
#ifndef KAV_KERNEL
        ddm_ResetAccessForTest();
        ASSERT_TRUE(ddm_AccessInit(kavtest::ownModule()));
#endif
    }
    void stopLibraryServices() {
#ifndef KAV_KERNEL
        ddm_ResetAccessForTest();
#endif
        resource_finishToUse();
        resource_ResetStateForTest();
        qdlib_ResetLocaleCacheForTest();
    }

    // Compiles the model into the driver directory and makes a printer of it; the
    // model file's Windows path.
    std::u16string makePrinter(const ModelOptions& options = {}, const std::u16string& printer = kTestPrinter,
                               const std::string& modelFile = "PTEST.DDD") {
        const std::u16string path = compile(printerModel(options), modelFile);
        addPrinter(printer, kavtest::utf16(modelFile));
        return path;
    }

    // Registers a driver named after the printer whose data file is modelFile (in the
    // driver directory) and a printer of that driver.
    static void addPrinter(const std::u16string& printer, const std::u16string& modelFile) {
        kavtest::addPrinter(printer, modelFile);
    }

    static HANDLE openPrinter(const std::u16string& printer = kTestPrinter,
                              ACCESS_MASK access = PRINTER_ACCESS_USE) {
        std::u16string name = printer;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        if (!OpenPrinterW(name.data(), &h, &defaults))
            return nullptr;
        return h;
    }

    // Sets printer data of the test printer through a handle with all access.
    static void writePrinterData(const std::u16string& name, DWORD type, const std::vector<BYTE>& bytes) {
        HANDLE h = openPrinter(kTestPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(h, nullptr);
        std::u16string valueName = name;
        const DWORD e =
            SetPrinterDataW(h, valueName.data(), type, const_cast<LPBYTE>(bytes.data()), DWORD(bytes.size()));
        ClosePrinter(h);
        ASSERT_EQ(e, DWORD(ERROR_SUCCESS));
    }
    // Stores bytes as a chunked printer-data value the way the library's writer does,
    // without using it.
    static void storeChunks(const std::u16string& name, const std::vector<BYTE>& bytes) {
        const DWORD n = DWORD(bytes.size());
        std::vector<BYTE> size(reinterpret_cast<const BYTE*>(&n), reinterpret_cast<const BYTE*>(&n) + 4);
        writePrinterData(name + u"Size", REG_DWORD, size);
        for (size_t at = 0, piece = 1; at < bytes.size(); at += PD_CHUNK_BYTES, ++piece) {
            const size_t len = std::min<size_t>(PD_CHUNK_BYTES, bytes.size() - at);
            writePrinterData(name + kavtest::utf16(std::to_string(piece)), REG_BINARY,
                             std::vector<BYTE>(bytes.begin() + long(at), bytes.begin() + long(at + len)));
        }
    }

    // Opens the test printer's description; fails the test when it does not open.
    FinfoPtr openDescription(const std::u16string& printer = kTestPrinter) {
        PrinterHandle p(openPrinter(printer));
        EXPECT_NE(p.h, nullptr);
        return FinfoPtr(p.h != nullptr ? cddd_Open(p.h) : nullptr);
    }

    // Writes the preconfiguration file (ANSI text) into the driver directory.
    void writePreConfig(const std::string& textOfFile, const std::string& name = "ABC.cfg") const {
        writeHostFile(hostFile(name), textOfFile);
    }
    void removeDriverFile(const std::string& name) const {
        std::error_code ec;
        std::filesystem::remove(hostFile(name), ec);
    }
};

// A PrinterTest whose library services run for the whole test.
class ServicedPrinterTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startLibraryServices());
    }
    void TearDown() override {
        stopLibraryServices();
        PrinterTest::TearDown();
    }
};

} // namespace printer_test

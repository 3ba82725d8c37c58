// Fixture of the tests of the stored formats: a printer of the sample model KAVC3520.DDD
// named kTestPrinter (so that the printer-data helpers of PrinterTest reach it), open
// with all access, and its description, with the library services running.
#pragma once

#include "printer_fixture.h"

namespace printer_test {

class SamplePrinterTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        addPrinter(kTestPrinter, u"KAVC3520.DDD");
        printer_.h = openPrinter(kTestPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        handle_.reset();
        ServicedPrinterTest::TearDown();
    }

    PrinterHandle printer_;
    FinfoPtr handle_;
};

} // namespace printer_test

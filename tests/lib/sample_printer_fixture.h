// A printer of the sample model KAVC3520.DDD, open with all access, and its description,
// with the library services running. By default it is named kTestPrinter, so that the
// printer-data helpers of PrinterTest reach it.
#pragma once

#include "printer_fixture.h"

namespace printer_test {

class SamplePrinterTest : public ServicedPrinterTest {
protected:
    explicit SamplePrinterTest(const char16_t* name = kTestPrinter) : name_(name) {}
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        addPrinter(name_, u"KAVC3520.DDD");
        printer_.h = openPrinter(name_, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        handle_.reset();
        ServicedPrinterTest::TearDown();
    }

    const char16_t* name_;
    PrinterHandle printer_;
    FinfoPtr handle_;
};

} // namespace printer_test

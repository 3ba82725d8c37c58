// A machine with the sample printer installed and open, and the services of the library
// that the test executable stands for started: the resource service on the executable's
// own module and the settings access. Needs none of the spooler-side library's code.
#pragma once

#include "common/resource_service.h"
#include "common/trace_log.h"
#include "settings/setting_access.h"
#include "support/machine.h"
#include "support/own_module.h"
#include "support/printers.h"

namespace spooltest {

inline constexpr char16_t kPrinterName[] = u"KAV C3520";

class PrinterMachineTest : public kavtest::MachineTest {
protected:
    // library: the driver file's path that the executable stands for.
    explicit PrinterMachineTest(const char16_t* library) : library_(library) {}

    void SetUp() override {
        MachineTest::SetUp();
        installDriverFiles();
        ASSERT_TRUE(kavtest::installPrinter(kPrinterName, u"KAVC3520.DDD"));
        resource_ResetStateForTest();
        resource_startToUse(kavtest::ownModule(), library_);
        ddm_ResetAccessForTest();
        ASSERT_TRUE(ddm_AccessInit(kavtest::ownModule()));
        ASSERT_TRUE(kavtest::openPrinter(kPrinterName, PRINTER_ACCESS_USE, printer_));
    }
    void TearDown() override {
        ddm_ResetAccessForTest();
        resource_finishToUse();
        resource_ResetStateForTest();
        Logout_ResetStateForTest();
        MachineTest::TearDown();
    }

    kavtest::Printer printer_;

private:
    const char16_t* library_;
};

} // namespace spooltest

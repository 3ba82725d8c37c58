// The fixture of tests that drive the engine with the graphics-library double
// (tests/platform/doubles/driver_double.cpp) as the library of printer "Double": the
// double is installed in a fresh machine, and the test reads the calls it logs and
// tells it what to fail and hook. Header only: KAV_DRIVER_DOUBLE comes from the suite.
#pragma once

#include <filesystem>
#include <string>

#include "support/machine.h"
#include "support/printers.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace kavtest {

class DriverDoubleTest : public MachineTest {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        MachineTest::SetUp();
        std::u16string dir = KAVPLAT_DRIVER_DIRECTORY;
        fs::create_directories(host(dir));
        fs::copy_file(KAV_DRIVER_DOUBLE, host(dir + u"kavrodhk.dll"), fs::copy_options::overwrite_existing);
        for (const char16_t* file : {u"kavrodhu.dll", u"KAVC3520.DDD"})
            writeHostFile(host(dir + file), "driver file");
        addPrinter(u"Double", u"KAVC3520.DDD");
        double_ = LoadLibraryW((dir + u"kavrodhk.dll").c_str());
        ASSERT_NE(double_, nullptr) << GetLastError();
        log_ = control<const char* (*)()>("DriverDouble_Log");
        clear_ = control<void (*)()>("DriverDouble_ClearLog");
        failStep_ = control<void (*)(const char*)>("DriverDouble_FailStep");
        setHooks_ = control<void (*)(FLONG)>("DriverDouble_SetHooks");
        failStep_("");
        setHooks_(kLibraryHooks);
        clear_();
    }
    void TearDown() override {
        if (double_)
            FreeLibrary(double_);
        MachineTest::TearDown();
    }

    template <typename F> F control(const char* name) {
        FARPROC p = GetProcAddress(double_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(reinterpret_cast<void*>(p));
    }
    // The calls logged since the last look.
    std::string calls() {
        std::string s = log_();
        clear_();
        return s;
    }
    static HDC printerDc(const DEVMODEW* dm = nullptr) {
        return CreateDCW(u"WINSPOOL", u"Double", nullptr, dm);
    }

    // The hooks the system's own library gives its surface.
    static constexpr FLONG kLibraryHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                                           HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;

    HMODULE double_ = nullptr;
    const char* (*log_)() = nullptr;
    void (*clear_)() = nullptr;
    void (*failStep_)(const char*) = nullptr;
    void (*setHooks_)(FLONG) = nullptr;
};

} // namespace kavtest

// The trace log: the switch in kavrod.cfg, the exact bytes of the lines, the debugger
// road, length limits, and how the trace file is opened and closed.
#include <string>

#include "common/resource_service.h"
#include "support/machine.h"
#include "support/own_module.h"
#include "common/trace_log.h"

namespace {

using kavtest::utf16;
using kavtest::utf8;

constexpr char16_t kUiTraceFile[] = u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt";
constexpr char16_t kSpoolerTraceFile[] = u"c:\\DEBUG_LOG\\WINNT\\DDI_UM_TRACE_LOG.txt";
#ifdef KAV_KERNEL
constexpr char16_t kKernelConfig[] = u"\\SystemRoot\\system32\\spool\\drivers\\w32x86\\2\\kavrod.cfg";
#endif

class TraceLogTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Logout_ResetStateForTest();
        resource_ResetStateForTest();
    }
    void TearDown() override {
        Logout_ResetStateForTest(); // closes a trace file before the root goes
        resource_ResetStateForTest();
        MachineTest::TearDown();
    }

    // Writes the switch where this variant reads it first (user-mode libraries: the
    // Windows directory while the driver directory is not known) and reads it again.
    void setSwitch(const std::string& value) {
#ifdef KAV_KERNEL
        writeHostFile(host(kKernelConfig), "LOG=" + value);
#else
        writeHostFile(host(u"C:\\Windows\\kavrod.cfg"), "[DEFAULT]\r\nLog=" + value + "\r\n");
#endif
        Logout_SetLogoutStatus();
    }

    // Where this variant's lines go: the trace file, or the kernel debugger.
    std::string traced() const {
#ifdef KAV_KERNEL
        return debuggerLog();
#else
        return readHostFile(host(kUiTraceFile));
#endif
    }
};

// ---- the same in every variant ----------------------------------------------------------

TEST_F(TraceLogTest, EntryAndExitLinesEndWithLfAndAnExitWithAnEmptyLine) {
    setSwitch("0x3");
    EXPECT_TRUE(Logout_OpenFile());
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvDocumentEvent"));
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"DrvDocumentEvent RetValue = %d", -1));
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"DrvDeviceCapabilities RetValue = 0x%08lX", 0x1Fu));
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"DllInitialize_DETACH"));
    EXPECT_TRUE(Logout_OutputString(u"plain line"));
    EXPECT_TRUE(Logout_CloseFile());
    EXPECT_EQ(traced(), "IN <<DrvDocumentEvent\n"
                        "OUT>>DrvDocumentEvent RetValue = -1\n\n"
                        "OUT>>DrvDeviceCapabilities RetValue = 0x0000001F\n\n"
                        "OUT>>DllInitialize_DETACH\n\n"
                        "plain line\n");
}

TEST_F(TraceLogTest, PercentSignsAreWrittenUnchanged) {
    setSwitch("0x3");
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"Drv%sPrinter%d%n"));
    EXPECT_TRUE(Logout_OutputString(u"100% done %s"));
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"%s RetValue = %d%%", u"Drv%s%d", 7));
    EXPECT_EQ(traced(), "IN <<Drv%sPrinter%d%n\n"
                        "100% done %s\n"
                        "OUT>>Drv%s%d RetValue = 7%\n\n");
}

TEST_F(TraceLogTest, LongTextsAreRefusedWholeNeverCut) {
    const std::u16string text508(508, u'e');
    const std::u16string text509(509, u'f');
    const std::u16string line513(513, u'g');
    const std::u16string line514(514, u'h');
    struct Case {
        const char* mask; // nullptr: no configuration file (tracing off)
        BOOL entry508, entry509, exit508, exit509, line513, line514;
    };
    // An exit text of 509 characters and a line of 514 are refused whatever the mask;
    // an entry name of 509 only while entry and exit lines are written.
    const Case cases[] = {
        {nullptr, TRUE, TRUE, TRUE, FALSE, TRUE, FALSE},
        {"0x1", TRUE, TRUE, TRUE, FALSE, TRUE, FALSE},
        {"0x3", TRUE, FALSE, TRUE, FALSE, TRUE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask ? c.mask : "off");
        if (c.mask)
            setSwitch(c.mask);
        const std::string before = traced();
        EXPECT_EQ(Logout_InDDIFunctionTraceLog(text508.c_str()), c.entry508);
        EXPECT_EQ(Logout_InDDIFunctionTraceLog(text509.c_str()), c.entry509);
        EXPECT_EQ(Logout_OutDDIFunctionTraceLog(u"%s", text508.c_str()), c.exit508);
        EXPECT_EQ(Logout_OutDDIFunctionTraceLog(u"%s", text509.c_str()), c.exit509);
        EXPECT_EQ(Logout_OutDDIFunctionTraceLog(u"%s%s", text509.c_str(), text509.c_str()), FALSE);
        EXPECT_EQ(Logout_OutputString(line513.c_str()), c.line513);
        EXPECT_EQ(Logout_OutputString(line514.c_str()), c.line514);
        std::string expected;
        if (c.mask && std::string(c.mask) == "0x3")
            expected = "IN <<" + utf8(text508) + "\n" + "OUT>>" + utf8(text508) + "\n\n";
        if (c.mask)
            expected += utf8(line513) + "\n";
        EXPECT_EQ(traced().substr(before.size()), expected);
    }
}

// ---- user-mode libraries ----------------------------------------------------------------
#ifndef KAV_KERNEL

TEST_F(TraceLogTest, SwitchTable) {
    struct Case {
        const char* value;
        bool on;        // bit 0: finished lines are written
        bool entryExit; // bit 1 as well: entry and exit lines
        bool debugger;  // bit 31: to the debugger instead of the file
    };
    const Case cases[] = {
        {"0x3", true, true, false},       {"0x1", true, false, false},
        {"0x80000003", true, true, true}, {"0x00000003", true, true, false},
        {"0xfffffffF", true, true, true}, {"0x2", false, false, false}, // entry and exit need bit 0 too
        {"3", false, false, false},       {"0x", false, false, false},
        {"0xZZ", false, false, false},    {"0x123456789", false, false, false},
        {"0x0", false, false, false},     {"0x00000000", false, false, false},
        {"0x3G", false, false, false},    {"0x-3", false, false, false},
        {"0X3", false, false, false}, // "0x" is case-sensitive
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Logout_ResetStateForTest(); // a freshly loaded library: the mask is read on first use
        writeHostFile(host(u"C:\\Windows\\kavrod.cfg"), std::string("[DEFAULT]\r\nLog=") + c.value + "\r\n");
        const std::string fileBefore = traced();
        const std::string debuggerBefore = debuggerLog();
        EXPECT_TRUE(Logout_OpenFile());
        EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvTest"));
        EXPECT_TRUE(Logout_OutputString(u"line"));
        EXPECT_TRUE(Logout_CloseFile());
        std::string expected = c.entryExit ? "IN <<DrvTest\n" : "";
        if (c.on)
            expected += "line\n";
        EXPECT_EQ(traced().substr(fileBefore.size()), c.debugger ? "" : expected);
        EXPECT_EQ(debuggerLog().substr(debuggerBefore.size()), c.debugger ? expected : "");
    }
}

TEST_F(TraceLogTest, MissingConfigurationLeavesTracingOff) {
    EXPECT_TRUE(Logout_OpenFile());
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvTest"));
    EXPECT_TRUE(Logout_OutputString(u"line"));
    EXPECT_TRUE(Logout_CloseFile());
    EXPECT_FALSE(hostFileExists(host(u"c:\\DEBUG_LOG")));
}

TEST_F(TraceLogTest, TextIsWrittenInTheAnsiCodePageAndAppended) {
    writeHostFile(host(kUiTraceFile), "earlier\n");
    setSwitch("0x3");
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"Drv\u00e9t\u00e9"));
    EXPECT_EQ(traced(), "earlier\nIN <<Drv\xe9t\xe9\n");
    setDword(u"AnsiCodePage", 932);
    EXPECT_TRUE(Logout_OutputString(u"\u30e6\u30fc\u30b6"));
    EXPECT_EQ(traced(), "earlier\nIN <<Drv\xe9t\xe9\n\x83\x86\x81\x5b\x83\x55\n");
}

TEST_F(TraceLogTest, Bit31SendsLinesToTheDebuggerAndOpensNoFile) {
    setSwitch("0x80000003");
    EXPECT_TRUE(Logout_OpenFile());
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvPrinterEvent"));
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"DrvPrinterEvent"));
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"%s", u"50%d"));
    EXPECT_TRUE(Logout_CloseFile());
    EXPECT_EQ(debuggerLog(), "IN <<DrvPrinterEvent\nOUT>>DrvPrinterEvent\n\nOUT>>50%d\n\n");
    EXPECT_FALSE(hostFileExists(host(u"c:\\DEBUG_LOG")));
}

TEST_F(TraceLogTest, NestedOpensOnlyCount) {
    setSwitch("0x3");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Logout_OpenFile());
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvTest"));
    // The file is held (deleting it fails) until the last close.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Logout_CloseFile());
        EXPECT_FALSE(DeleteFileW(kUiTraceFile));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    EXPECT_TRUE(Logout_CloseFile());
    EXPECT_EQ(traced(), "IN <<DrvTest\n");
    EXPECT_TRUE(DeleteFileW(kUiTraceFile));
    EXPECT_TRUE(Logout_CloseFile()); // nothing open
}

TEST_F(TraceLogTest, SpoolerSideLibraryOpensTheFileAroundEachLine) {
    Logout_SetLibraryKind(LOGOUT_LIBRARY_SPOOLER);
    setSwitch("0x3");
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvSplStartDoc"));
    EXPECT_EQ(readHostFile(host(kSpoolerTraceFile)), "IN <<DrvSplStartDoc\n");
    EXPECT_TRUE(DeleteFileW(kSpoolerTraceFile)); // not held between lines
    EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"DrvSplStartDoc RetValue = %d", 1));
    EXPECT_EQ(readHostFile(host(kSpoolerTraceFile)), "OUT>>DrvSplStartDoc RetValue = 1\n\n");
    EXPECT_TRUE(DeleteFileW(kSpoolerTraceFile));
    EXPECT_FALSE(hostFileExists(host(kUiTraceFile)));
}

TEST_F(TraceLogTest, FailedOpenIsTriedAgainAtTheNextLine) {
    // A file where the folder should be: the folder can be neither found nor made.
    writeHostFile(host(u"c:\\DEBUG_LOG"), "in the way");
    setSwitch("0x3");
    EXPECT_FALSE(Logout_OpenFile());
    EXPECT_FALSE(Logout_InDDIFunctionTraceLog(u"DrvLost"));
    EXPECT_TRUE(Logout_CloseFile()); // nothing was opened
    ASSERT_TRUE(DeleteFileW(u"c:\\DEBUG_LOG"));
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvFound"));
    EXPECT_EQ(traced(), "IN <<DrvFound\n");
}

TEST_F(TraceLogTest, MaskIsReadOnceAndAgainAtSetLogoutStatus) {
    // Before the driver directory is known, the switch comes from the Windows directory.
    writeHostFile(host(u"C:\\Windows\\kavrod.cfg"), "[DEFAULT]\r\nLog=0x3\r\n");
    EXPECT_TRUE(Logout_OpenFile());
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DllInitialize_ATTACH"));
    // Read once: a changed file counts only from the next Logout_SetLogoutStatus.
    writeHostFile(host(u"C:\\Windows\\kavrod.cfg"), "[DEFAULT]\r\nLog=0x0\r\n");
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvOne"));

    // With the driver directory known, its kavrod.cfg decides.
    resource_startToUse(kavtest::ownModule(), KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll");
    writeHostFile(host(KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"), "[DEFAULT]\r\nLog=0x1\r\n");
    EXPECT_TRUE(Logout_SetLogoutStatus());
    EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvTwo")); // bit 1 clear: not written
    EXPECT_TRUE(Logout_OutputString(u"still on"));
    EXPECT_TRUE(Logout_CloseFile());
    EXPECT_EQ(traced(), "IN <<DllInitialize_ATTACH\nIN <<DrvOne\nstill on\n");
    resource_finishToUse();
}

#endif // !KAV_KERNEL

// ---- graphics library (kernel variant) --------------------------------------------------
#ifdef KAV_KERNEL

TEST_F(TraceLogTest, KernelSwitchFileTable) {
    struct Case {
        const char* bytes; // nullptr: no file
        bool on;
        bool entryExit;
    };
    const Case cases[] = {
        {"LOG=0x3", true, true},
        {"[DEFAULT]\r\nLOG=0x1", true, false},
        {"LOG=0x80000003", true, true}, // bit 31 changes nothing here
        {"LOG=0x00000003", true, true},
        {"LOG=0x3\r\n", false, false}, // the digits must end the file
        {"LOG=0x3\n", false, false},
        {"log=0x3", false, false},
        {"LOG=3", false, false},
        {"LOG=0x", false, false},
        {"LOG=0xZZ", false, false},
        {"LOG=0x123456789", false, false},
        {"LOG=0x0", false, false},
        {"LOG=0x1 LOG=0x3", false, false}, // only the first occurrence counts
        {"", false, false},
        {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes ? c.bytes : "(no file)");
        Logout_ResetStateForTest();
        if (c.bytes)
            writeHostFile(host(kKernelConfig), c.bytes);
        else
            DeleteFileW(kKernelConfig);
        const std::string before = debuggerLog();
        EXPECT_TRUE(Logout_OpenFile());
        EXPECT_TRUE(Logout_InDDIFunctionTraceLog(u"DrvEnablePDEV"));
        EXPECT_TRUE(Logout_OutDDIFunctionTraceLog(u"DrvEnablePDEV RetValue = %d", 1));
        EXPECT_TRUE(Logout_OutputString(u"line"));
        EXPECT_TRUE(Logout_CloseFile());
        std::string expected = c.entryExit ? "IN <<DrvEnablePDEV\nOUT>>DrvEnablePDEV RetValue = 1\n\n" : "";
        if (c.on)
            expected += "line\n";
        EXPECT_EQ(debuggerLog().substr(before.size()), expected);
    }
    EXPECT_FALSE(hostFileExists(host(u"c:\\DEBUG_LOG")));
}

#endif // KAV_KERNEL

} // namespace

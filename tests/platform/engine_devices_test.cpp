// Printer device contexts through the engine, with a graphics library that records
// the engine's calls: the enable and disable order, ResetDCW, GetDeviceCaps from the
// library's GDIINFO, failed enables that leave nothing behind, contexts used from
// several threads, and the document calls with the job they open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/driver_double.h"
#include "support/machine.h"
#include "support/printers.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

namespace fs = std::filesystem;
using kavtest::utf8;

constexpr ULONG kDoublePdevTag = 0x6C626444; // the double's PDEV blocks

// The private bytes must lie directly behind the public DEVMODEW in memory, so the record is kept
// in a byte vector rather than a plain struct. The pointer from get() is good only while this
// object lives and its vector is not resized, so the tests keep the object in a local beside the
// calls.
struct DevmodeBytes {
    std::vector<BYTE> bytes;
    const DEVMODEW* get() const { return reinterpret_cast<const DEVMODEW*>(bytes.data()); }
};

// A devmode of the paper (tenths of a millimetre) and resolution, with a private part.
DevmodeBytes devmode(SHORT width, SHORT length, SHORT dpi, WORD extra = 0) {
    DevmodeBytes d;
    // The resize zero-fills, so the private part reads as zeros. The public part is 220 bytes,
    // which is why the log shows devmode=320 for extra = 100, 244 for extra = 24 and 220 for none.
    d.bytes.resize(sizeof(DEVMODEW) + extra);
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = extra;
    dm.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PRINTQUALITY;
    dm.dmPaperWidth = width;
    dm.dmPaperLength = length;
    dm.dmPrintQuality = dpi;
    // Only the public part is copied in. Anything that changes dmSize afterwards, as the
    // short-record test does, leaves the buffer itself at full length.
    std::memcpy(d.bytes.data(), &dm, sizeof dm);
    return d;
}

class EngineDevices : public kavtest::DriverDoubleTest {
protected:
    // Nothing of any device is left in the engine.
    static void expectNothingLive() {
        // The counts must be exact zeros, so call this only after the test has deleted its
        // contexts. One printer context alone already accounts for a live surface and a palette.
        EXPECT_EQ(KavPlat_EngineLiveBlocks(kDoublePdevTag), 0u);
        EXPECT_EQ(KavPlat_EngineLiveSurfaces(), 0u);
        EXPECT_EQ(KavPlat_EngineLivePalettes(), 0u);
    }
};

// Builds the lines expected for one successful enable, in the order of the entries. The serial is
// the number of the double's device, counted up with each EnablePDEV, a failed one included. The
// record's size is passed as text because it can also be "-1", when no record reaches the library.
// The two sizeof values keep the text right if the structures change.
std::string enable_lines(int serial, const char* devmodeBytes) {
    std::string n = std::to_string(serial);
    return "EnablePDEV " + n + " devmode=" + devmodeBytes +
           " port=FILE: patterns=6 caps=" + std::to_string(sizeof(GDIINFO)) +
           " devinfo=" + std::to_string(sizeof(DEVINFO)) +
           " device=Double\n"
           "files C:\\Windows\\System32\\spool\\drivers\\x64\\3\\kavrodhk.dll "
           "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KAVC3520.DDD\n"
           "CompletePDEV " +
           n + "\nEnableSurface " + n + "\n";
}

// The surface goes before the device that carries it, the reverse of enable_lines. Both lines name
// the device by its own serial, so a test can tell which of several contexts was torn down.
std::string disable_lines(int serial) {
    return "DisableSurface " + std::to_string(serial) + "\nDisablePDEV " + std::to_string(serial) + "\n";
}

TEST_F(EngineDevices, EnablesTheLibraryOnceAndEachDeviceInOrder) {
    DevmodeBytes dm = devmode(2100, 2970, 300, 100);
    HDC first = printerDc(dm.get());
    ASSERT_NE(first, nullptr) << GetLastError();
    // calls() returns what was logged since it was last read, so each comparison covers one step.
    // EnableDriver shows up here only, before the first device; the second context below must
    // start straight with EnablePDEV 2.
    EXPECT_EQ(calls(), "EnableDriver 131072 16\n" + enable_lines(1, "320"));
    EXPECT_EQ(KavPlat_EngineLiveSurfaces(), 1u);
    EXPECT_EQ(KavPlat_EngineLivePalettes(), 1u);

    // A second context of the same library: no second DrvEnableDriver.
    HDC second = CreateICW(nullptr, u"Double", nullptr, dm.get());
    ASSERT_NE(second, nullptr) << GetLastError();
    EXPECT_EQ(calls(), enable_lines(2, "320"));

    // The contexts are deleted in the order of their creation, and the serial in the log shows
    // that each one takes down its own device while the other stays enabled.
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_EQ(calls(), disable_lines(1));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_EQ(calls(), disable_lines(2));
    expectNothingLive();

    // The error is cleared first so that the code checked below must come from this DeleteDC. The
    // handle is stale by now: the call has to fail without a second disable reaching the library.
    SetLastError(0);
    EXPECT_FALSE(DeleteDC(first));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(calls(), "");
}

TEST_F(EngineDevices, WithoutASettingsRecordTheLibraryGetsThePrintersDefault) {
    HDC none = printerDc();
    ASSERT_NE(none, nullptr);
    EXPECT_NE(calls().find("devmode=-1 "), std::string::npos); // the printer has no default
    DeleteDC(none);

    DevmodeBytes dm = devmode(2159, 2794, 600, 24);
    // The printer's default carries 24 private bytes, so the library should be told 220 + 24 =
    // 244. The 600 dpi read back afterwards shows that the content of the record arrived as well
    // as its size.
    kavtest::addPrinter(u"Defaulted", u"KAVC3520.DDD", const_cast<DEVMODEW*>(dm.get()));
    clear_();
    HDC defaulted = CreateDCW(nullptr, u"Defaulted", nullptr, nullptr);
    ASSERT_NE(defaulted, nullptr) << GetLastError();
    EXPECT_NE(calls().find("devmode=244 "), std::string::npos);
    EXPECT_EQ(GetDeviceCaps(defaulted, LOGPIXELSX), 600);
    DeleteDC(defaulted);
}

TEST_F(EngineDevices, DeviceCapsAnswerFromTheLibrarysGdiInfo) {
    DevmodeBytes dm = devmode(2100, 2970, 600);
    HDC hdc = printerDc(dm.get());
    ASSERT_NE(hdc, nullptr);
    GDIINFO g{};
    DEVINFO d{};
    ASSERT_TRUE(KavPlat_GetDeviceInfo(hdc, &g, &d));
    // The double: paper 2100 x 2970 at 600 dpi, offsets dpi/5 and dpi/4.
    const struct {
        int index;
        // The values follow from the record and the double's offsets. PHYSICALWIDTH is 2100 * 600
        // / 254 = 4960 with the fraction cut, PHYSICALHEIGHT 2970 * 600 / 254 = 7015. The offsets
        // are 600 / 5 = 120 and 600 / 4 = 150, and the printable area loses them on both sides:
        // 4960 - 240 = 4720 and 7015 - 300 = 6715. ASPECTXY is the diagonal of 600 by 600, 848.
        int value;
    } cases[] = {
        {TECHNOLOGY, DT_RASPRINTER},
        {PHYSICALWIDTH, 4960},
        {PHYSICALHEIGHT, 7015},
        {PHYSICALOFFSETX, 120},
        {PHYSICALOFFSETY, 150},
        {HORZRES, 4720},
        {VERTRES, 6715},
        {LOGPIXELSX, 600},
        {LOGPIXELSY, 600},
        {BITSPIXEL, 24},
        {PLANES, 1},
        {NUMCOLORS, -1},
        {HORZSIZE, 200},
        {VERTSIZE, 287},
        {ASPECTX, 600},
        {ASPECTXY, 848},
        {RASTERCAPS, RC_BITBLT | RC_STRETCHBLT},
        {SIZEPALETTE, 7},
        {DRIVERVERSION, 0x500},
        {PDEVICESIZE, 0}, // an index GDIINFO does not answer
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDeviceCaps(hdc, c.index), c.value) << "index " << c.index;
    // The raw structure has to agree with the PHYSICALWIDTH row above, since both answers come
    // from the same GDIINFO.
    EXPECT_EQ(g.szlPhysSize.cx, 4960);
    EXPECT_EQ(d.flGraphicsCaps, ULONG(GCAPS_BEZIERS | GCAPS_OPAQUERECT));
    EXPECT_EQ(d.cFonts, 3u);
    EXPECT_NE(d.hpalDefault, nullptr);
    EXPECT_NE(KavPlat_GetDevicePdev(hdc), nullptr);
    DeleteDC(hdc);

    // The display answers fixed values and has no GDIINFO of a library.
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, LOGPIXELSY), 96);
    EXPECT_FALSE(KavPlat_GetDeviceInfo(display, &g, nullptr));
    EXPECT_EQ(KavPlat_GetDevicePdev(display), nullptr);
    DeleteDC(display);
    // The printer context was deleted above, so its handle answers 0 for an index that gave 600
    // while it lived.
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 0);
}

TEST_F(EngineDevices, ResetEnablesTheNewDeviceBeforeTheOldOneGoes) {
    DevmodeBytes a4 = devmode(2100, 2970, 300), letter = devmode(2159, 2794, 600);
    HDC hdc = printerDc(a4.get());
    ASSERT_NE(hdc, nullptr);
    // Read only to drop the lines of the first enable; the comparison below then sees the reset
    // alone.
    calls();
    EXPECT_EQ(ResetDCW(hdc, letter.get()), hdc);
    // Device 2 is complete, surface included, before ResetPDEV hands over from 1 to 2, and only
    // then does 1 go. This order is what lets the failures below fall back to a device that still
    // works. The HDC keeps its value across the change.
    EXPECT_EQ(calls(), enable_lines(2, "220") + "ResetPDEV 1 2\n" + disable_lines(1));
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
    // 2159 * 600 / 254 is exactly 5100, so rounding cannot hide a wrong paper width here.
    EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALWIDTH), 2159 * 600 / 254);

    // A library that refuses the move keeps the old device; the new one goes.
    failStep_("ResetPDEV");
    SetLastError(0);
    EXPECT_EQ(ResetDCW(hdc, a4.get()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The refused move is the mirror of the good one: device 3 was fully enabled and is the one
    // disabled, while 2 stays behind the context and still answers 600 dpi.
    EXPECT_EQ(calls(), enable_lines(3, "220") + "ResetPDEV 2 3\n" + disable_lines(3));
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);

    // A new device that cannot be enabled leaves the context as it was.
    failStep_("EnablePDEV");
    EXPECT_EQ(ResetDCW(hdc, a4.get()), nullptr);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
    failStep_("");
    // Drops the lines of the failed enable. The delete must then name device 2, which shows that
    // neither failed reset replaced it.
    calls();
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_EQ(calls(), disable_lines(2));
    expectNothingLive();

    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    SetLastError(0);
    EXPECT_EQ(ResetDCW(display, a4.get()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DeleteDC(display);
}

TEST_F(EngineDevices, AFailedEnableLeavesNothingAndReportsTheLibrarysError) {
    struct Case {
        const char* step;     // the double's failing step, or "" with the engine's hook
        DWORD failAllocation; // the engine allocation that fails (0: none)
        DWORD error;
        bool enablesDriver;    // DrvEnableDriver is called (it failed before)
        const char* lastCalls; // how the log ends
    };
    const Case cases[] = {
        {"EnableDriver", 0, ERROR_BAD_DRIVER_LEVEL, true, "EnableDriver 131072 16\n"},
        {"EnablePDEV", 0, ERROR_INVALID_PARAMETER, true, "KAVC3520.DDD\n"},
        {"EnableSurface", 0, ERROR_INVALID_PARAMETER, false, "EnableSurface 2\nDisablePDEV 2\n"},
        {"", 1, ERROR_NOT_ENOUGH_MEMORY, false, "KAVC3520.DDD\n"}, // the double's PDEV block
    };
    DevmodeBytes dm = devmode(2100, 2970, 300);
    // The rows depend on their order. The library is still not enabled after the first row fails,
    // so the second calls DrvEnableDriver again; from then on it stays enabled and the later rows
    // must not repeat the call. The second row also uses up serial 1, which is why the third ends
    // with device 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        failStep_(c.step);
        KavPlat_FailEngineAllocation(c.failAllocation);
        SetLastError(0);
        EXPECT_EQ(printerDc(dm.get()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        std::string log = calls();
        EXPECT_EQ(log.rfind("EnableDriver", 0) == 0, c.enablesDriver) << log;
        // The end of the log shows how far the enable came. A failed EnablePDEV stops at the files
        // line with no CompletePDEV, and a failed EnableSurface is followed by DisablePDEV but by
        // no DisableSurface, as there is no surface to take down.
        EXPECT_TRUE(log.ends_with(c.lastCalls)) << log;
        expectNothingLive();
        // Disarms the allocation hook, so that a failure left pending cannot hit the next enable.
        KavPlat_FailEngineAllocation(0);
    }
}

TEST_F(EngineDevices, BadPrintersAndRecordsAreRefusedBeforeTheLibrary) {
    DevmodeBytes shortRecord = devmode(2100, 2970, 300);
    // Only the size the record claims is made too small; the buffer keeps its length. The refusal
    // must therefore come from the check of dmSize.
    reinterpret_cast<DEVMODEW*>(shortRecord.bytes.data())->dmSize = 60;
    const struct {
        const char16_t* printer;
        const DEVMODEW* dm;
        DWORD error;
    } cases[] = {
        {u"Nobody", nullptr, ERROR_INVALID_PRINTER_NAME},
        {nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {u"Double", shortRecord.get(), ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateDCW(u"WINSPOOL", c.printer, nullptr, c.dm), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // An empty log shows that the three refusals happened before any entry of the library was
    // called.
    EXPECT_EQ(calls(), "");

    // A printer whose library file is missing.
    fs::remove(host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"kavrodhk.dll"));
    // Gives up the fixture's own reference to the library, which could keep the module loaded
    // after its file is gone. The pointer is cleared with it because the handle may not be used
    // again.
    FreeLibrary(double_);
    double_ = nullptr;
    SetLastError(0);
    EXPECT_EQ(printerDc(), nullptr);
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
}

TEST_F(EngineDevices, ContextsServeSeveralThreads) {
    DevmodeBytes low = devmode(2100, 2970, 300), high = devmode(2100, 2970, 600);
    HDC shared = printerDc(low.get());
    ASSERT_NE(shared, nullptr);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Everything is captured by reference but t, which the loop goes on changing. The threads
        // report through the atomic counter and one check after the joins.
        threads.emplace_back([&, t] {
            HDC own = printerDc(high.get());
            for (int i = 0; i < 25; ++i) {
                // Threads 0 and 2 reset the shared context, 1 and 3 only read it. Each resetting
                // thread alternates 600 dpi (even i) and 300 dpi (odd i), so 50 resets run against
                // the reads.
                if (t % 2 == 0 && !ResetDCW(shared, (i % 2 ? low : high).get()))
                    ++bad;
                // Another thread may reset between two lines, so either resolution is right. Any
                // other value, such as the 0 of a missing device, would mean that a reader saw a
                // context in the middle of its change.
                int dpi = GetDeviceCaps(shared, LOGPIXELSX);
                if (dpi != 300 && dpi != 600)
                    ++bad;
                if (GetDeviceCaps(own, LOGPIXELSX) != 600)
                    ++bad;
            }
            if (!DeleteDC(own))
                ++bad;
        });
    }
    // The joins must come before bad is read and before the records and the vector go out of
    // scope, as the threads hold references to them.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(DeleteDC(shared));
    expectNothingLive();
}

} // namespace

namespace {

// What the spooler keeps of a job of the double's printer.
KAVPLAT_JOB job_of(DWORD id) {
    // Zeroed so that a failed lookup returns an empty record. The helper returns a value, so it
    // can only use EXPECT: the test is marked as failed but goes on with the zeros.
    KAVPLAT_JOB j{};
    kavtest::Printer p;
    EXPECT_TRUE(kavtest::openPrinter(u"Double", PRINTER_ACCESS_USE, p));
    EXPECT_TRUE(KavPlat_GetJob(p.get(), id, &j)) << "job " << id << ": " << GetLastError();
    return j;
}

// Returns what StartDocW returns, the job's id when positive. The output and data type are left
// null.
int start_doc(HDC hdc, const char16_t* name) {
    DOCINFOW info{int(sizeof(DOCINFOW)), name, nullptr, nullptr, 0};
    return StartDocW(hdc, &info);
}

} // namespace

TEST_F(EngineDevices, DocumentCallsReachTheLibraryAndItsBytesTheJob) {
    HDC hdc = printerDc();
    ASSERT_NE(hdc, nullptr);
    calls();
    const int id = start_doc(hdc, u"Report");
    ASSERT_GT(id, 0) << GetLastError();
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(StartPage(hdc), 1);
        EXPECT_EQ(EndPage(hdc), 1);
    }
    EXPECT_EQ(EndDoc(hdc), 1);
    // The text the job's spool file must hold. It differs from the call log below only in lacking
    // the device's serial at the end of each line, so the two checks compare what was called with
    // what was written.
    const std::string steps =
        "StartDoc Report job=" + std::to_string(id) + "\nStartPage\nSendPage\nStartPage\nSendPage\nEndDoc\n";
    EXPECT_EQ(calls(), "StartDoc Report job=" + std::to_string(id) +
                           " 1\nStartPage 1\nSendPage 1\nStartPage 1\nSendPage 1\nEndDoc 1\n");
    KAVPLAT_JOB j = job_of(DWORD(id));
    EXPECT_EQ(j.Pages, 2u);
    EXPECT_EQ(readHostFile(j.SpoolFile), steps);
    EXPECT_TRUE(DeleteDC(hdc));
    expectNothingLive();
}

TEST_F(EngineDevices, DocumentCallsOutOfOrderFailAndALibraryFailureAbortsTheJob) {
    HDC hdc = printerDc();
    ASSERT_NE(hdc, nullptr);
    // The stated size of 4 is less than the structure's, which must be refused even though the
    // name is present.
    DOCINFOW shortInfo{4, u"x", nullptr, nullptr, 0};
    SetLastError(0);
    EXPECT_EQ(StartPage(hdc), SP_ERROR);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(EndPage(hdc), SP_ERROR);
    EXPECT_EQ(EndDoc(hdc), SP_ERROR);
    EXPECT_EQ(AbortDoc(hdc), SP_ERROR);
    EXPECT_EQ(StartDocW(hdc, &shortInfo), SP_ERROR);
    EXPECT_EQ(StartDocW(hdc, nullptr), SP_ERROR);
    const int first = start_doc(hdc, u"One");
    ASSERT_GT(first, 0);
    EXPECT_EQ(start_doc(hdc, u"Two"), SP_ERROR);
    EXPECT_EQ(EndPage(hdc), SP_ERROR); // no page open
    EXPECT_EQ(StartPage(hdc), 1);
    EXPECT_EQ(StartPage(hdc), SP_ERROR); // a page is open

    // The library refuses the page end: the job is aborted and gone from the spooler.
    failStep_("SendPage");
    calls();
    EXPECT_EQ(EndPage(hdc), SP_ERROR);
    // The failed page end makes the engine call the library's EndDoc in its abort form by itself;
    // the test has made no AbortDoc.
    EXPECT_EQ(calls(), "SendPage 1\nEndDoc abort 1\n");
    EXPECT_EQ(job_of(DWORD(first)).Status & JOB_STATUS_DELETED, DWORD(JOB_STATUS_DELETED));
    EXPECT_EQ(EndDoc(hdc), SP_ERROR); // no document any more
    failStep_("");

    // A context deleted in the middle of a document aborts it.
    const int second = start_doc(hdc, u"Two");
    ASSERT_GT(second, 0);
    EXPECT_EQ(StartPage(hdc), 1);
    calls();
    EXPECT_TRUE(DeleteDC(hdc));
    // The document is aborted while the device is still enabled, and only then are surface and
    // device disabled.
    EXPECT_EQ(calls(), "EndDoc abort 1\n" + disable_lines(1));
    EXPECT_EQ(job_of(DWORD(second)).Status & JOB_STATUS_DELETED, DWORD(JOB_STATUS_DELETED));
    expectNothingLive();
}

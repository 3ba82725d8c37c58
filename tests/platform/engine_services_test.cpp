// The engine's services a graphics library calls: tagged memory with its live counts
// and failure hook, FLOATOBJ and EngMulDiv arithmetic, semaphores, printer data and
// forms through a printer handle, glyph sets, surfaces and palettes, mapped modules
// and the recorder of EngWritePrinter.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "support/printers.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

using kavtest::utf8;

// Two different tags let a test tell a count kept per tag from the total, which is asked for with
// tag 0.
constexpr ULONG kHeapTag = 0x44707368; // 'Dpsh'
constexpr ULONG kZeroTag = 0x4470736D; // 'Dpsm'

// Fixture for calls that a graphics library makes into the engine. Tests of memory, surfaces and
// palettes note the live count first and compare against it afterwards, so they don't depend on
// what was alive before, and they end by showing that the count has returned. Only tests that need
// a printer handle call addPrinter, which has to come before the first use of printer_. The
// failure hook and the write recorder outlast a single call, so a test that sets one also uses it
// up or turns it off.
class EngineServices : public kavtest::MachineTest {
protected:
    // A printer "Svc" whose driver files are placeholders, opened with all rights.
    void addPrinter() {
        // The files are written before the printer that names the driver is added. The directory
        // is joined to each name as it stands, so it has to end in a separator.
        std::u16string dir = KAVPLAT_DRIVER_DIRECTORY;
        for (const char16_t* file : {u"kavrodhk.dll", u"kavrodhu.dll", u"KAVC3520.DDD"})
            writeHostFile(host(dir + file), "driver file");
        kavtest::addPrinter(u"Svc", u"KAVC3520.DDD");
        // ASSERT_TRUE needs a method that returns void, and on failure it leaves this helper, not
        // the test that called it.
        ASSERT_TRUE(kavtest::openPrinter(u"Svc", PRINTER_ALL_ACCESS, printer_));
    }
    kavtest::Printer printer_;
};

TEST_F(EngineServices, MemoryIsCountedPerTagUntilFreed) {
    DWORD before = KavPlat_EngineLiveBlocks(0);
    void* a = EngAllocMem(0, 16, kHeapTag);
    void* b = EngAllocMem(0, 16, kHeapTag);
    auto* z = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, 64, kZeroTag));
    ASSERT_TRUE(a && b && z);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(kHeapTag), 2u);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(kZeroTag), 1u);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(0), before + 3);
    // Only the block asked for with FL_ZERO_MEMORY is checked, since the other two were requested
    // without it.
    EXPECT_EQ(std::count(z, z + 64, 0), 64);

    int notOurs = 0;
    EngFreeMem(&notOurs); // not an engine block: nothing changes
    EngFreeMem(nullptr);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(0), before + 3);
    EngFreeMem(a);
    // The count for the tag stays at 1 because b is still alive; a second free of a must not be
    // charged to it.
    EngFreeMem(a); // freed already: nothing changes
    EXPECT_EQ(KavPlat_EngineLiveBlocks(kHeapTag), 1u);
    EngFreeMem(b);
    EngFreeMem(z);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(kHeapTag), 0u);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(kZeroTag), 0u);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(0), before);
}

TEST_F(EngineServices, TheFailureHookFailsExactlyTheNthAllocation) {
    DWORD start = KavPlat_EngineAllocations();
    // The number counts from this call on, not from the start of the process, so the third pass of
    // the loop is the one that fails.
    KavPlat_FailEngineAllocation(3);
    std::vector<void*> blocks;
    for (int i = 1; i <= 5; ++i) {
        SetLastError(0);
        void* p = EngAllocMem(0, 8, kHeapTag);
        EXPECT_EQ(p == nullptr, i == 3) << "allocation " << i;
        if (p == nullptr)
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
        else
            blocks.push_back(p);
    }
    // This counter takes attempts and the live count takes successes: five calls with one failure
    // give start + 5 here and 4 live blocks.
    EXPECT_EQ(KavPlat_EngineAllocations(), start + 5); // the failed one counts too
    EXPECT_EQ(KavPlat_EngineLiveBlocks(kHeapTag), 4u);
    // Armed with 1, the hook would strike the very next allocation; setting 0 disarms it, so the
    // block below must be given.
    KavPlat_FailEngineAllocation(1);
    KavPlat_FailEngineAllocation(0); // turned off before it struck
    void* p = EngAllocMem(0, 8, kHeapTag);
    EXPECT_NE(p, nullptr);
    blocks.push_back(p);
    for (void* b : blocks)
        EngFreeMem(b);
    EXPECT_EQ(KavPlat_EngineLiveBlocks(kHeapTag), 0u);
}

// Takes a float through a FLOATOBJ and back as a LONG, so that the table can test the conversion
// alone.
LONG integer_part(float v) {
    FLOATOBJ f;
    FLOATOBJ_SetFloat(&f, v);
    return FLOATOBJ_GetLong(&f);
}

TEST_F(EngineServices, FloatObjectsAreIeeeSinglesWithTruncatingIntegerParts) {
    const struct {
        float value;
        // The fraction is dropped toward zero, so -2.9 gives -2 and not -3. Values outside the
        // range of LONG stop at its nearest end, and NaN gives 0.
        LONG integer;
    } cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {-0.5f, 0},
        {0.0f, 0},
        {1e10f, INT32_MAX},
        {-1e10f, INT32_MIN},
        {NAN, 0},
        {INFINITY, INT32_MAX},
        {2147483520.0f, 2147483520}, // the largest single below 2^31 stays exact
    };
    for (const auto& c : cases)
        EXPECT_EQ(integer_part(c.value), c.integer) << c.value;

    // One single-precision rounding per operation: 2^24 + 1 is not a single.
    FLOATOBJ f;
    // 16777217 lies halfway between the singles 16777216 and 16777218, and the tie goes to the
    // even one, 16777216.
    FLOATOBJ_SetLong(&f, 16777217);
    EXPECT_EQ(FLOATOBJ_GetLong(&f), 16777216);

    // A unit conversion as a driver makes it: 2100 tenths of a mm at 600 dpi.
    FLOATOBJ_SetLong(&f, 2100);
    // 2100 * 600 = 1260000 is below 2^24 and so exact; only the division by 254 rounds. The
    // result, about 4960.63, then truncates to 4960.
    FLOATOBJ_MulLong(&f, 600);
    FLOATOBJ_DivLong(&f, 254);
    EXPECT_EQ(FLOATOBJ_GetLong(&f), 4960);
    // FLOATOBJ_GetFloat answers the bit pattern as an integer, so it is compared with a
    // hexadecimal constant and not with a float.
    EXPECT_EQ(FLOATOBJ_GetFloat(&f), 0x459B050A); // 4960.63 as its single bits

    FLOATOBJ one, third;
    FLOATOBJ_SetLong(&one, 1);
    FLOATOBJ_SetLong(&third, 1);
    FLOATOBJ_DivLong(&third, 3);
    FLOATOBJ_MulLong(&third, 3);
    EXPECT_TRUE(FLOATOBJ_Equal(&third, &one)); // rounds back to 1 in single precision
    EXPECT_EQ(FLOATOBJ_GetFloat(&one), 0x3F800000);

    FLOATOBJ a, b;
    FLOATOBJ_SetFloat(&a, 1.5f);
    FLOATOBJ_SetFloat(&b, 0.25f);
    FLOATOBJ_Add(&a, &b);        // 1.75
    FLOATOBJ_MulFloat(&a, 4.0f); // 7
    FLOATOBJ_SubLong(&a, 10);    // -3
    EXPECT_TRUE(FLOATOBJ_EqualLong(&a, -3));
    FLOATOBJ_Neg(&a);
    // The value is now exactly 3: greater than 2, but not less than 3, which shows that the
    // comparison is strict.
    EXPECT_TRUE(FLOATOBJ_GreaterThanLong(&a, 2));
    EXPECT_FALSE(FLOATOBJ_LessThanLong(&a, 3));
    EXPECT_TRUE(FLOATOBJ_GreaterThan(&a, &b));
    EXPECT_TRUE(FLOATOBJ_LessThan(&b, &a));
    FLOATOBJ_Div(&a, &b); // 12
    EXPECT_EQ(FLOATOBJ_GetLong(&a), 12);
}

TEST_F(EngineServices, MulDivUsesA64BitProductAndRoundsHalvesAwayFromZero) {
    const struct {
        // 7 * 3 / 2 is 10.5 and rounds to 11, and its negative to -11, while 4 / 3 goes down to 1.
        // 0x40000000 * 4 / 2 is 2^31, one more than INT_MAX, and so gives -1 just as a zero
        // divisor does.
        INT a, b, c, result;
    } cases[] = {
        {7, 3, 2, 11},
        {-7, 3, 2, -11},
        {7, -3, 2, -11},
        {-7, -3, -2, -11},
        {5, 1, 3, 2},
        {4, 1, 3, 1},
        {-4, 1, 3, -1},
        {0, 100, 7, 0},
        {INT_MAX, 2, 2, INT_MAX}, // the product needs 64 bits
        {INT_MIN, 1, 1, INT_MIN},
        {0x40000000, 4, 2, -1}, // the quotient does not fit
        {1, 1, 0, -1},          // no divisor
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngMulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST_F(EngineServices, SemaphoresAreReentrantAndExcludeOtherThreads) {
    HSEMAPHORE sem = EngCreateSemaphore();
    ASSERT_NE(sem, nullptr);
    EngAcquireSemaphore(sem);
    // Must not block its own thread. It also means that two releases are needed before another
    // thread can enter.
    EngAcquireSemaphore(sem); // the owner again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EngAcquireSemaphore(sem);
        entered = true;
        EngReleaseSemaphore(sem);
    });
    // Gives the other thread time to reach the semaphore. A slow start cannot fail the check,
    // since entered stays false either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    EngReleaseSemaphore(sem);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()); // still held once
    EngReleaseSemaphore(sem);
    // Joining first makes the last check certain and ensures that no thread is using the semaphore
    // when it is deleted.
    other.join();
    EXPECT_TRUE(entered.load());
    EngDeleteSemaphore(sem);
}

TEST_F(EngineServices, PrinterDataIsThePrintersOwn) {
    addPrinter();
    BYTE value[] = {1, 2, 3, 4, 5};
    std::u16string name = u"PrinterData1";
    ASSERT_EQ(SetPrinterDataW(printer_.get(), name.data(), REG_BINARY, value, sizeof value),
              DWORD(ERROR_SUCCESS));
    DWORD type = 0, needed = 0;
    // Two bytes are too few for the five stored, so the first query must report the full size
    // along with ERROR_MORE_DATA.
    BYTE small[2];
    EXPECT_EQ(EngGetPrinterData(printer_.get(), name.data(), &type, small, sizeof small, &needed),
              DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(needed, sizeof value);
    BYTE got[8] = {};
    EXPECT_EQ(EngGetPrinterData(printer_.get(), name.data(), &type, got, sizeof got, &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(std::memcmp(got, value, sizeof value), 0);
    std::u16string missing = u"PrinterData2";
    EXPECT_EQ(EngGetPrinterData(printer_.get(), missing.data(), &type, got, sizeof got, &needed),
              DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(EngineServices, FormsAreEnumeratedAfterASizeQuery) {
    addPrinter();
    DWORD needed = 0, count = 0;
    SetLastError(0);
    // The first call has no buffer and serves to learn the size; the second passes exactly that
    // many bytes.
    EXPECT_FALSE(EngEnumForms(printer_.get(), 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EngEnumForms(printer_.get(), 1, buffer.data(), needed, &needed, &count));
    // forms points into buffer, so buffer has to stay alive and unchanged while the loop reads it.
    auto* forms = reinterpret_cast<FORM_INFO_1*>(buffer.data());
    // Set only if the form is found with the right size. Sizes are in thousandths of a millimetre,
    // so 210 by 297 mm reads 210000 by 297000.
    bool a4 = false;
    for (DWORD i = 0; i < count; ++i)
        if (utf8(forms[i].pName) == "A4")
            a4 = forms[i].Size.cx == 210000 && forms[i].Size.cy == 297000;
    EXPECT_TRUE(a4);
    SetLastError(0);
    // The buffer is still large enough, so the refusal can only come from the level.
    EXPECT_FALSE(EngEnumForms(printer_.get(), 2, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(EngineServices, WritesGoToTheRecorderWhichFailsOrShortensACall) {
    addPrinter();
    // Makes the third call fail and the second fall one byte short: "defg" reports 3 of its 4
    // bytes and "xyz" reports 0.
    KavPlat_RecordEngineWrites(3, 2);
    const struct {
        const char* bytes;
        BOOL result;
        DWORD written;
    } cases[] = {{"abc", TRUE, 3}, {"defg", TRUE, 3}, {"xyz", FALSE, 0}, {"h", TRUE, 1}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that leaves the count untouched is noticed.
        DWORD written = 99;
        std::string bytes = c.bytes;
        EXPECT_EQ(EngWritePrinter(printer_.get(), bytes.data(), DWORD(bytes.size()), &written), c.result);
        EXPECT_EQ(written, c.written) << c.bytes;
    }
    char recorded[16] = {};
    DWORD calls = 0;
    // 3 + 3 + 0 + 1 bytes make 7. The failed call leaves no bytes in the record but is still one
    // of the 4 calls.
    EXPECT_EQ(KavPlat_RecordedEngineWrites(reinterpret_cast<BYTE*>(recorded), sizeof recorded, &calls), 7u);
    EXPECT_EQ(std::string(recorded, 7), "abcdefh");
    EXPECT_EQ(calls, 4u);
    // Has to come before the next write, which is meant to take the path to the printer's job.
    KavPlat_StopRecordingEngineWrites();

    // Without the recorder the bytes go to the printer's job; there is none.
    DWORD written = 99;
    char byte = 'x';
    EXPECT_FALSE(EngWritePrinter(printer_.get(), &byte, 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(EngWritePrinter(printer_.get(), &byte, 1, nullptr));
}

TEST_F(EngineServices, GlyphSetsMapSingleByteCodesToTheirCharacters) {
    DWORD before = KavPlat_EngineLiveBlocks(0);
    for (INT codePage : {1252, 932}) {
        SCOPED_TRACE(codePage);
        FD_GLYPHSET* set = EngComputeGlyphSet(codePage, 0, 256);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->flAccel, ULONG(GS_8BIT_HANDLES));
        ULONG glyphs = 0;
        // cjThis is the size of the whole set, handles included, so it bounds every run's handle
        // array.
        const BYTE* end = reinterpret_cast<const BYTE*>(set) + set->cjThis;
        for (ULONG r = 0; r < set->cRuns; ++r) {
            const WCRUN& run = set->awcrun[r];
            if (r > 0) { // runs are ordered and not adjacent
                // A run from 0x20 with 0x5F glyphs ends before 0x7F. A next run starting at 0x7F
                // would belong to the same run, so it has to start higher.
                EXPECT_GT(run.wcLow, set->awcrun[r - 1].wcLow + set->awcrun[r - 1].cGlyphs);
            }
            // Fatal, because the loop below reads through phg and must not follow a pointer that
            // leaves the set.
            ASSERT_LE(reinterpret_cast<const BYTE*>(run.phg + run.cGlyphs), end);
            for (USHORT i = 0; i < run.cGlyphs; ++i) {
                // Every handle is a code that reads as the run's character.
                char code = char(run.phg[i]);
                WCHAR wc = 0;
                ASSERT_EQ(MultiByteToWideChar(UINT(codePage), 0, &code, 1, &wc, 1), 1);
                EXPECT_EQ(wc, WCHAR(run.wcLow + i));
            }
            glyphs += run.cGlyphs;
        }
        EXPECT_EQ(glyphs, set->cGlyphsSupported);
        // Code page 932 supports fewer codes because its lead bytes are not characters on their
        // own.
        EXPECT_GE(glyphs, codePage == 932 ? 190u : 250u);
        // The set is an engine block that the caller frees; the live count after the loop would
        // show one left behind.
        EngFreeMem(set);
    }
    EXPECT_EQ(KavPlat_EngineLiveBlocks(0), before);
    // 200 + 100 reaches past 256, the end of the single-byte codes.
    EXPECT_EQ(EngComputeGlyphSet(1252, 200, 100), nullptr); // past the last byte
    EXPECT_EQ(EngComputeGlyphSet(1252, 0, 0), nullptr);
}

TEST_F(EngineServices, SurfacesAndPalettesAreCountedUntilDeleted) {
    DWORD surfaces = KavPlat_EngineLiveSurfaces(), palettes = KavPlat_EngineLivePalettes();
    HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{10, 20}, BMF_24BPP);
    HBITMAP bitmap = EngCreateBitmap(SIZEL{4, 2}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    ASSERT_TRUE(device && bitmap && bgr);
    // The bitmap counts as a surface too, so two surfaces were added but just one palette.
    EXPECT_EQ(KavPlat_EngineLiveSurfaces(), surfaces + 2);
    EXPECT_EQ(KavPlat_EngineLivePalettes(), palettes + 1);
    SURFOBJ* so = EngLockSurface(device);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    EXPECT_EQ(so->sizlBitmap.cy, 20);
    EngUnlockSurface(so);
    SetLastError(0);
    EXPECT_FALSE(EngAssociateSurface(device, reinterpret_cast<HDEV>(so), HOOK_BITBLT)); // no device
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{0, 20}, BMF_24BPP), nullptr);
    EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{10, 20}, 99), nullptr);

    EXPECT_TRUE(EngDeleteSurface(device));
    EXPECT_FALSE(EngDeleteSurface(device));
    // A bitmap is deleted through the surface call, hence the cast of its handle.
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bitmap)));
    EXPECT_TRUE(EngDeletePalette(bgr));
    EXPECT_FALSE(EngDeletePalette(bgr));
    EXPECT_EQ(KavPlat_EngineLiveSurfaces(), surfaces);
    EXPECT_EQ(KavPlat_EngineLivePalettes(), palettes);
}

TEST_F(EngineServices, ErasingFillsTheRectangleOfABitmapInItsRowOrder) {
    struct Case {
        ULONG format;
        FLONG fl;
        RECTL rect;
        ULONG colour;
        // In the first case pixels 1 and 2 of row 0 fill bytes 3 to 8, low colour byte first; the
        // right and bottom edges are excluded. In the last, clipping to 4 x 2 leaves pixels 2 and
        // 3 of row 1: bits 0x20 and 0x10 make 0x30, in byte 4 because a row takes 4 bytes.
        std::vector<BYTE> expected; // the bits in memory order
    };
    const Case cases[] = {
        // 4 x 2 pixels of 24 bits, 12-byte rows.
        {BMF_24BPP, BMF_TOPDOWN, {1, 0, 3, 1}, 0x123456, {0,    0, 0, 0x56, 0x34, 0x12, 0x56, 0x34,
                                                          0x12, 0, 0, 0,    0,    0,    0,    0,
                                                          0,    0, 0, 0,    0,    0,    0,    0}},
        // Bottom-up: row 0 is the last in memory.
        {BMF_24BPP, 0, {0, 0, 1, 1}, 0xFFFFFF, {0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // 1 bit per pixel, leftmost pixel in the high bit; the rectangle is clipped.
        {BMF_1BPP, BMF_TOPDOWN, {2, 1, 9, 5}, 1, {0, 0, 0, 0, 0x30, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        HBITMAP h = EngCreateBitmap(SIZEL{4, 2}, 0, c.format, c.fl, nullptr);
        SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(h));
        ASSERT_NE(so, nullptr);
        // The table is const, so the call gets a copy of the rectangle that it may write to.
        RECTL rect = c.rect;
        EXPECT_TRUE(EngEraseSurface(so, &rect, c.colour));
        const BYTE* bits = static_cast<const BYTE*>(so->pvBits);
        // Compares all cjBits bytes, so a pixel touched outside the rectangle fails the case as
        // well.
        EXPECT_EQ(std::vector<BYTE>(bits, bits + so->cjBits), c.expected);
        EngUnlockSurface(so);
        EngDeleteSurface(reinterpret_cast<HSURF>(h));
    }
}

TEST_F(EngineServices, AModuleLoadedAsDataMapsAsItsWholeFile) {
    std::u16string path = std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"kavrod.cfg";
    writeHostFile(host(path), "LOG=0x3");
    HANDLE h = EngLoadModule(path.data());
    ASSERT_NE(h, nullptr);
    ULONG size = 0;
    auto* view = static_cast<const char*>(EngMapModule(h, &size));
    ASSERT_NE(view, nullptr);
    // The view has no terminator; size gives the length, here 7. The view is read before
    // EngFreeModule gives the module up.
    EXPECT_EQ(std::string(view, size), "LOG=0x3");
    EngFreeModule(h);
    // size still holds 7 from the call above, so the failed call has to set it to 0.
    EXPECT_EQ(EngMapModule(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);

    // A device handle that is no device has no files.
    EXPECT_EQ(EngGetDriverName(reinterpret_cast<HDEV>(&size)), nullptr);
    EXPECT_EQ(EngGetPrinterDataFileName(nullptr), nullptr);
    // The engine's last error and the ordinary one are the same value: what is set through one is
    // read through both.
    EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_DRIVER_LEVEL));
    EXPECT_EQ(EngGetLastError(), ULONG(ERROR_BAD_DRIVER_LEVEL));
}

} // namespace

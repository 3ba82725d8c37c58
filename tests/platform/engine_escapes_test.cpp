// ExtEscape and Escape on device contexts: the call reaches the library's DrvEscape with
// the buffers as the application gave them, and only a printer context takes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/driver_double.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

class EngineEscapes : public kavtest::DriverDoubleTest {};

TEST_F(EngineEscapes, BuffersReachTheLibraryAsGiven) {
    HDC hdc = printerDc();
    ASSERT_NE(hdc, nullptr);
    calls();
    const char in[5] = {'a', 'b', 'c', 'd', 'e'};
    char out[3] = {};
    EXPECT_EQ(ExtEscape(hdc, 0x15001, 5, in, 3, out), 4); // the double answers the output size + 1
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(ExtEscape(hdc, 8, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(Escape(hdc, 17, 4, in, out), 1);
    EXPECT_EQ(calls(), "Escape 86017 in=5 out=3\nEscape 8 in=0(null) out=0(null)\nEscape 17 in=4 out=0\n");
    EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(EngineEscapes, OnlyALivePrinterContextTakesEscapes) {
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    SetLastError(0);
    EXPECT_EQ(ExtEscape(display, 8, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(DeleteDC(display));
    EXPECT_EQ(ExtEscape(display, 8, 0, nullptr, 0, nullptr), 0);

    HDC hdc = printerDc();
    ASSERT_NE(hdc, nullptr);
    calls();
    EXPECT_EQ(ExtEscape(hdc, 8, -1, nullptr, 0, nullptr), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(calls(), ""); // a negative size never reaches the library
    EXPECT_TRUE(DeleteDC(hdc));
}

} // namespace

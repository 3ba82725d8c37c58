// Message boxes: each box is one line of the machine's messageboxes.log, answered at
// once by "MessageBoxAnswer" or the box's first button; no window is active.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

class MessageBoxes : public kavtest::MachineTest {
protected:
    // Reads the whole log of the fixture's machine, so the tests compare everything written so far
    // and not just the last box.
    std::string log() const { return readHostFile(root() + "/messageboxes.log"); }
};

TEST_F(MessageBoxes, EachBoxIsOneLineAndAnsweredByItsFirstButton) {
    struct Case {
        UINT type;
        const char16_t* caption;
        const char16_t* text;
        const char* line;
        int answer;
    };
    // A line is the type as eight hex digits, the caption and the text, parted by tabs and written
    // as UTF-8. Tabs and line ends inside the strings become escapes, which keeps a box on one
    // line. A null caption becomes "Error" while an empty one stays empty. In the last row
    // 0x00101234 already contains the bit of MB_YESNO, so the type is unchanged; its low digit 4
    // selects Yes and No, and the unknown higher bits are logged as they are.
    const Case cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, u"Driver", u"First line\r\nsecond line",
         "0x00000030\tDriver\tFirst line\\r\\nsecond line\n", IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, u"Cap", u"Continue?", "0x00000031\tCap\tContinue?\n", IDOK},
        {MB_YESNO | MB_ICONQUESTION, u"Ask", u"Really?", "0x00000024\tAsk\tReally?\n", IDYES},
        {MB_OK | MB_ICONERROR, nullptr, u"no caption", "0x00000010\tError\tno caption\n", IDOK},
        {MB_OK | MB_ICONINFORMATION, u"", nullptr, "0x00000040\t\t\n", IDOK},
        {MB_OK, u"Tab\there", u"Gr\u00F6\u00DFe \u65E5\u672C\nend\r",
         "0x00000000\tTab\\there\tGr\xC3\xB6\xC3\x9F"
         "e \xE6\x97\xA5\xE6\x9C\xAC\\nend\\r\n",
         IDOK},
        {0x00101234 | MB_YESNO, u"c", u"t", "0x00101234\tc\tt\n", IDYES},
    };
    std::string expected;
    for (const Case& c : cases) {
        // An arbitrary value that the box must neither clear nor replace, even though it writes a
        // file.
        SetLastError(4321);
        EXPECT_EQ(MessageBoxW(GetActiveWindow(), c.text, c.caption, c.type), c.answer) << c.line;
        EXPECT_EQ(GetLastError(), 4321u) << "a box leaves the last error alone";
        expected += c.line;
        EXPECT_EQ(log(), expected);
    }
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(std::string(KavPlat_MessageBoxLogPath()), root() + "/messageboxes.log");
}

TEST_F(MessageBoxes, AnswerSettingAnswersEveryBox) {
    setDword(u"MessageBoxAnswer", IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO), IDNO);
    // An MB_OK box has no No button; the setting is not checked against the buttons shown.
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OK), IDNO) << "the setting is answered as it is";
    setDword(u"MessageBoxAnswer", IDCANCEL);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDCANCEL);
    deleteSetting(u"MessageBoxAnswer");
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OKCANCEL), IDOK);
    // IDNO is 7 and IDYES is 6, so a string that was converted to a number would answer IDNO here.
    setString(u"MessageBoxAnswer", u"7");
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_YESNO), IDYES) << "a setting of another type is none";
    // The line holds what was shown and not how it was answered: both MB_OKCANCEL boxes log the
    // same text although one got IDCANCEL and the other IDOK.
    EXPECT_EQ(log(), "0x00000004\tc\tt\n0x00000000\tc\tt\n0x00000001\tc\tt\n0x00000001\tc\tt\n"
                     "0x00000004\tc\tt\n");
}

TEST_F(MessageBoxes, EachMachineHasItsOwnLog) {
    MessageBoxW(nullptr, u"here", u"one", MB_OK);
    // This root lies beside the fixture's own and not below it, so the test removes it itself.
    const std::string other = root() + "-other";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    MessageBoxW(nullptr, u"there", u"two", MB_OK);
    EXPECT_EQ(std::string(KavPlat_MessageBoxLogPath()), other + "/messageboxes.log");
    EXPECT_EQ(readHostFile(other + "/messageboxes.log"), "0x00000000\ttwo\tthere\n");
    // The first machine is made current again before the other directory is deleted, so no current
    // root is pulled away.
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(log(), "0x00000000\tone\there\n");
    std::error_code ec;
    fs::remove_all(other, ec);
}

// Boxes shown from several threads at once never share a line.
TEST_F(MessageBoxes, ConcurrentBoxesKeepTheirLines) {
    constexpr int kThreads = 4, kBoxes = 50;
    // A log that wrote a line in several pieces would let other threads in between, and the long
    // text makes that likely to show.
    const std::u16string text(2000, u'x'); // longer than one small write
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&text, t] {
            // One digit is added to the name, so the caption has 7 characters for up to ten
            // threads; the length check below counts on it.
            const std::u16string caption = u"thread" + std::u16string(1, char16_t(u'0' + t));
            for (int i = 0; i < kBoxes; ++i)
                MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
        });
    for (std::thread& t : threads)
        t.join();
    const std::string all = log();
    size_t lines = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = all.substr(start, end - start);
        // 10 for the type, 7 for the caption, 2000 for the text and two tabs make 2019. Lines that
        // ran into each other would have another length.
        EXPECT_EQ(line.size(), 10 + 1 + 7 + 1 + 2000u);
        // The digit of the thread is left open because the order between threads is not fixed.
        EXPECT_EQ(line.rfind("0x00000000\tthread", 0), 0u);
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, size_t(kThreads * kBoxes));
}

// An installed answerer answers every box with the box's own arguments, after the box is
// logged; NULL gives the answers back to the machine setting.
TEST_F(MessageBoxes, InstalledAnswererAnswersInPlaceOfTheSetting) {
    // Holds copies of the strings, so the checks made later do not depend on the pointers staying
    // valid after the callback.
    struct Seen {
        HWND window;
        std::u16string text, caption;
        UINT type;
    };
    struct State {
        std::vector<Seen> seen;
        std::string logAtCall;
        std::string logPath;
    } state{{}, {}, root() + "/messageboxes.log"};
    // Captures nothing, which lets it convert to a plain function pointer; its state comes in
    // through context.
    const auto answer = [](HWND hWnd, LPCWSTR text, LPCWSTR caption, UINT type, void* context) -> int {
        State* s = static_cast<State*>(context);
        s->seen.push_back({hWnd, text ? text : u"", caption ? caption : u"", type});
        // Reads the log from within the callback, so the line must already have reached the file
        // by then and not sit in a buffer.
        std::ifstream in(s->logPath, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        s->logAtCall = all.str();
        // The low four bits are the button set, so the icon bits do not matter: MB_OKCANCEL with
        // MB_ICONINFORMATION is 0x41 and gives 1. 99 is the ID of no standard button and shows
        // that the answer is passed on unchanged.
        return (type & 0xF) == MB_OKCANCEL ? IDCANCEL : (type & 0xF) == MB_YESNO ? IDNO : 99;
    };
    // IDYES is the answer of none of the cases below, so getting it there would mean the setting
    // had won over the answerer.
    setDword(u"MessageBoxAnswer", IDYES);
    KavPlat_SetMessageBoxAnswerer(answer, &state);
    struct Case {
        HWND window;
        UINT type;
        int answer;
    };
    const Case cases[] = {
        {reinterpret_cast<HWND>(0x1234), MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL},
        {nullptr, MB_YESNO, IDNO},
        {nullptr, MB_OK | MB_ICONEXCLAMATION, 99},
    };
    std::string expected;
    for (const Case& c : cases) {
        char line[64];
        std::snprintf(line, sizeof line, "0x%08X\tcap\ttext\n", unsigned(c.type));
        expected += line;
        EXPECT_EQ(MessageBoxW(c.window, u"text", u"cap", c.type), c.answer);
        ASSERT_FALSE(state.seen.empty());
        EXPECT_EQ(state.seen.back().window, c.window);
        EXPECT_EQ(state.seen.back().text, u"text");
        EXPECT_EQ(state.seen.back().caption, u"cap");
        EXPECT_EQ(state.seen.back().type, c.type);
        EXPECT_EQ(state.logAtCall, expected) << "the box is logged before it is answered";
    }
    KavPlat_SetMessageBoxAnswerer(nullptr, &state);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OK), IDYES) << "the setting answers again";
    // Still the three boxes of the loop: the last one did not reach the removed answerer.
    EXPECT_EQ(state.seen.size(), 3u);
}

} // namespace

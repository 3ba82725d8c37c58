// The texts of the whole-record check made when a sheet opens: the constraints engine's
// check, the printable area of the user-definable papers (through the interface the
// previews register) and how the two texts are read and freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/resource_service.h"
#include "framework/ui_helpers.h"
#include "helpers_sheet_fixture.h"
#include "qdlib/wide_string.h"

namespace {

using namespace sheet_helpers_test;
using kavtest::utf8;

// What the stand-in of the printable-area check answers and hears.
struct ImageableScript {
    int check = 1;
    int reset = 1;
    int message = 1;
    std::vector<WORD> listed; // ids the check lists
    std::vector<std::string> calls;
};
ImageableScript* g_script = nullptr;

int checkUserPapers(HANDLE, TVKDEVMODE*, PrinterData*, const uiCnstIAContext* context,
                    WORD papers[UI_USER_PAPER_LIST]) {
    g_script->calls.push_back(context->ddd != nullptr ? "check" : "check without description");
    for (size_t i = 0; i < g_script->listed.size(); ++i)
        papers[i] = g_script->listed[i];
    return g_script->check;
}
int setDefaultMargins(HANDLE, const uiCnstIAContext*, const WORD papers[UI_USER_PAPER_LIST]) {
    g_script->calls.push_back("reset " + std::to_string(papers[0]));
    return g_script->reset;
}
int makeMessage(HINSTANCE, const uiCnstIAContext*, int messageId, const WORD*, LPWSTR* message, BOOL append) {
    g_script->calls.push_back("message " + std::to_string(messageId) + (append ? " appended" : ""));
    if (!g_script->message)
        return 0;
    const std::u16string text =
        (append && *message != nullptr ? std::u16string(*message) : u"") + u"[papers]";
    qdlib_MemFree(*message);
    *message = qdlib_WideDup(text.c_str());
    return 1;
}
const uiCnstIAInterface kImageable{checkUserPapers, setDefaultMargins, makeMessage};

class SheetConstCheckTest : public SheetHelpersTest {
protected:
    void TearDown() override {
        uiCnstIA_SetInterface(nullptr);
        g_script = nullptr;
        SheetHelpersTest::TearDown();
    }
    // The texts as "first|second" ("<none>" for a text that is not there), "null" for none.
    int create(BOOL userSize, std::string& texts) {
        const WORD mm[2] = {0, 0};
        uiAllConstCheckTexts* out = reinterpret_cast<uiAllConstCheckTexts*>(1);
        const int result =
            uiComAllConstCheckCreate(resource_get_hInstance(), printer_.h, handle_.get(), devmode_.get(),
                                     nullptr, &printerData_, TRUE, 3, userSize, 711, mm, &out);
        if (out == nullptr) {
            texts = "null";
        } else {
            BOOL noText = TRUE;
            const LPCWSTR first = uiComAllConstCheckStrGet(out, 0, &noText);
            EXPECT_FALSE(noText);
            const LPCWSTR second = uiComAllConstCheckStrGet(out, 1, &noText);
            texts = (first ? utf8(first) : "<none>") + "|" + (second ? utf8(second) : "<none>");
            EXPECT_EQ(uiComAllConstCheckStrGet(out, 2, &noText), nullptr);
            EXPECT_TRUE(noText);
            uiComAllConstCheckDestroy(&out);
            EXPECT_EQ(out, nullptr);
        }
        return result;
    }
};

TEST_F(SheetConstCheckTest, TextsOfTheWholeCheckAndOfThePrintableArea) {
    const std::string solved = "These settings were changed:\nPaper Size: ";
    struct Case {
        bool unknownPaper; // setting 8 holds no paper of the description: the engine tells
        bool withInterface;
        BOOL userSize;
        int check, reset, message; // the stand-in's answers
        WORD listed;               // the paper it lists, 0 none
        int result;
        std::string texts; // "*" stands for the engine's text
        std::vector<std::string> calls;
    } cases[] = {
        {false, false, TRUE, 1, 1, 1, 0, 1, "null", {}},
        {true, false, TRUE, 1, 1, 1, 0, 1, "*|<none>", {}},
        {false, true, TRUE, 1, 1, 1, 0, 1, "null", {"check"}},
        {false, true, FALSE, -1, 1, 1, 262, 1, "null", {}},
        {false, true, TRUE, -1, 1, 1, 262, 1, "[papers]|<none>", {"check", "reset 262", "message 711"}},
        {true,
         true,
         TRUE,
         -1,
         1,
         1,
         263,
         1,
         "*[papers]|<none>",
         {"check", "reset 263", "message -3 appended"}},
        {true, true, TRUE, 0, 1, 1, 0, 0, "null", {"check"}},
        {false, true, TRUE, -1, 0, 1, 262, 0, "null", {"check", "reset 262"}},
        {false, true, TRUE, -1, 1, 0, 262, 0, "null", {"check", "reset 262", "message 711"}},
    };
    const DWORD paper = setting(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        kavtest::setSettingNumber(8, devmode_.get(), &printerData_, c.unknownPaper ? 4321 : paper);
        ImageableScript script;
        script.check = c.check;
        script.reset = c.reset;
        script.message = c.message;
        if (c.listed != 0)
            script.listed.push_back(c.listed);
        g_script = &script;
        uiCnstIA_SetInterface(c.withInterface ? &kImageable : nullptr);
        std::string texts;
        EXPECT_EQ(create(c.userSize, texts), c.result);
        std::string expected = c.texts;
        if (const size_t star = expected.find('*'); star != std::string::npos) {
            ASSERT_EQ(texts.rfind(solved, 0), 0u) << texts;
            const size_t end = texts.find_first_of("[|", solved.size());
            expected.replace(star, 1, texts.substr(0, end));
        }
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(script.calls, c.calls);
    }
    BOOL noText = TRUE;
    EXPECT_EQ(uiComAllConstCheckStrGet(nullptr, 0, &noText), nullptr);
    EXPECT_FALSE(noText);
    uiComAllConstCheckDestroy(nullptr);
}

// A favorite applied on the Paper tab asks for no message (-3): the check's text is the
// bare list of what it changed, which the tab puts into its own message.
TEST_F(SheetConstCheckTest, NoMessageIdGivesTheBareListOfTheChangedSettings) {
    kavtest::setSettingNumber(8, devmode_.get(), &printerData_, 4321); // no paper of the description
    const WORD mm[2] = {0, 0};
    uiAllConstCheckTexts* out = nullptr;
    ASSERT_EQ(uiComAllConstCheckCreate(resource_get_hInstance(), printer_.h, handle_.get(), devmode_.get(),
                                       nullptr, &printerData_, TRUE, UI_ALLCONST_CHECK_DEVMODE, FALSE,
                                       UINT(-3), mm, &out),
              1);
    ASSERT_NE(out, nullptr);
    BOOL noText = TRUE;
    const LPCWSTR first = uiComAllConstCheckStrGet(out, 0, &noText);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(utf8(first).rfind("Paper Size: ", 0), 0u) << utf8(first);
    uiComAllConstCheckDestroy(&out);
}

TEST_F(SheetConstCheckTest, FontBlockAndIconOfAStaticControl) {
    // The sheet's font enumeration block goes with its names.
    data_.fontInfo = static_cast<uiFontEnumInfo*>(qdlib_MemAlloc(sizeof(uiFontEnumInfo)));
    ASSERT_NE(data_.fontInfo, nullptr);
    auto* node = static_cast<UI_FONTNAME*>(qdlib_MemAlloc(sizeof(UI_FONTNAME)));
    ASSERT_NE(node, nullptr);
    node->pName = qdlib_WideDup(u"Face");
    data_.fontInfo->pFirstName = node;
    data_.fontInfo->dwNameCount = 1;
    uiFreeFontInfo(&data_);
    EXPECT_EQ(data_.fontInfo, nullptr);
    uiFreeFontInfo(&data_);

    // The test's resource file has no icons: a missing icon or control fails.
    EXPECT_EQ(local_DrawIcon(&info_, 859, 1001), -1);
    EXPECT_EQ(local_DrawIcon(&info_, 859, 4444), -1);
    EXPECT_EQ(local_DrawIcon(nullptr, 859, 1001), -1);
}

struct IconAsk {
    WORD functionId;
    int controlId;
};
std::vector<IconAsk> g_asked;
int askIcon(uiMsgInfo*, WORD functionId, int controlId, int* iconId) {
    g_asked.push_back({functionId, controlId});
    *iconId = 859;
    return 0;
}

TEST_F(SheetConstCheckTest, RowIconIsAskedOnActivationAndRedisplayOnly) {
    static const uiDspInfo shown[] = {{270, 0}};
    const UiIdTbl row{1001, 1, shown, 0, nullptr, nullptr, -3, -3, nullptr};
    g_asked.clear();
    struct Case {
        UINT message;
        int notification;
        bool asked;
    } cases[] = {
        {WM_NOTIFY, int(PSN_SETACTIVE), true},
        {0x9DC, 0, true},
        {WM_NOTIFY, int(PSN_KILLACTIVE), false},
        {WM_INITDIALOG, 0, false},
        {WM_COMMAND, 0, false},
    };
    for (const Case& c : cases) {
        g_asked.clear();
        EXPECT_EQ(uiCom_DrawIconByUiSetting(&info_, c.message, 0, c.notification, &row, askIcon), 0);
        ASSERT_EQ(g_asked.size(), c.asked ? 1u : 0u) << c.message << " " << c.notification;
        if (c.asked) {
            EXPECT_EQ(g_asked[0].functionId, 270);
            EXPECT_EQ(g_asked[0].controlId, 1001);
        }
    }
}

} // namespace

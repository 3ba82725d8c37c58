// The TrueType substitution dialog over the sample printer: its rows from the screen's
// faces and the stored table, the printer-font choice by double click and by the list,
// what OK stores and what Cancel and Escape leave, and a user without permission.
#include <gtest/gtest.h>

#include <filesystem>

#include "detail_fixture.h"
#include "printer_data/tt_subst_table.h"

namespace detail_test {
namespace {

constexpr int kFaces = 1223;
constexpr int kPrinterFonts = 1268;

// A table of pairs as the printer data holds it: NUL-ended strings, a NUL at the end.
std::u16string tableOf(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) {
    std::u16string t;
    for (const auto& [face, device] : pairs)
        t += face + u'\0' + device + u'\0';
    return t + u'\0';
}

// The bytes of a table up to and including its final NUL.
std::u16string tableText(LPCBYTE table) {
    if (table == nullptr)
        return u"<none>";
    const auto* p = reinterpret_cast<const char16_t*>(table);
    std::u16string t;
    while (*p != 0) {
        const std::u16string face = p;
        p += face.size() + 1;
        const std::u16string device = p;
        p += device.size() + 1;
        t += face + u'\0' + device + u'\0';
    }
    return t + u'\0';
}

class FontSubstitution : public DetailTest {
protected:
    void SetUp() override {
        DetailTest::SetUp();
        if (HasFatalFailure())
            return;
        store(tableOf({{u"Liberation Sans", u"Helvetica"}, {u"DejaVu Sans", u"No Such Font"}}));
        noSubstitution_ = loaded(81);
    }
    void store(const std::u16string& table) {
        ASSERT_TRUE(ttsb_SetTrueTypeSubstTable(printer_.h, nullptr, reinterpret_cast<LPCBYTE>(table.data())));
    }
    std::u16string stored() {
        LPBYTE table = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer_.h, nullptr);
        const std::u16string t = tableText(table);
        ttsb_FreeTrueTypeSubstTable(table);
        return t;
    }
    static std::u16string loaded(UINT id) {
        WCHAR text[256] = {};
        LoadStringW(uiGetDlgHInst(nullptr), id, text, 256);
        return text;
    }
    // The line of the face in list 1223, -1 when none.
    static int lineOf(HWND dialog, const std::u16string& face) {
        const std::vector<std::u16string> rows = lines(dialog, kFaces);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].substr(0, rows[i].find(u'\t')) == face)
                return int(i);
        return -1;
    }
    static std::u16string rowOf(HWND dialog, const std::u16string& face) {
        const int line = lineOf(dialog, face);
        return line < 0 ? u"<missing>" : lines(dialog, kFaces)[size_t(line)];
    }
    INT_PTR run(std::vector<Step> steps) { return runDialog(513, uiDlgFontSubst, std::move(steps)); }

    std::u16string noSubstitution_;
};

TEST_F(FontSubstitution, RowsPairEachFaceWithItsPrinterFontByExactName) {
    run({[&](HWND d) {
        EXPECT_EQ(lines(d, kPrinterFonts, true),
                  (std::vector<std::u16string>{noSubstitution_, u"Courier", u"Helvetica", u"Times Roman",
                                               u"Symbol"}));
        EXPECT_EQ(rowOf(d, u"Liberation Sans"), u"Liberation Sans\tHelvetica");
        // A pair naming a printer font the description lacks, and a face without a pair.
        EXPECT_EQ(rowOf(d, u"DejaVu Sans"), u"DejaVu Sans\t" + noSubstitution_);
        EXPECT_EQ(rowOf(d, u"Liberation Mono"), u"Liberation Mono\t" + noSubstitution_);
        // The first row is chosen, and the printer-font list shows its font.
        EXPECT_EQ(SendDlgItemMessageW(d, kFaces, LB_GETCURSEL, 0, 0), 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kPrinterFonts)));
        // The dialog as it looks, for people: the build's pictures folder.
        const std::filesystem::path pictures = std::string(KAV_TOOLS_DIR) + "/../pictures/sheets";
        std::filesystem::create_directories(pictures);
        EXPECT_TRUE(KavPlat_SaveWindowPng(d, (pictures / "font-substitution.png").string().c_str()));
    }});
    EXPECT_EQ(data_.fontInfo, nullptr); // Escape freed the information
}

TEST_F(FontSubstitution, OkStoresExactlyTheWorkingTable) {
    const INT_PTR result = run({
        [&](HWND d) {
            // Helvetica, then Times Roman and Symbol, the last printer font: the next
            // double click wraps to no substitution, which removes the pair.
            const int line = lineOf(d, u"Liberation Sans");
            for (const char16_t* expected : {u"Times Roman", u"Symbol"}) {
                act(d, KAVUI_DOUBLE_CLICK, kFaces, line);
                EXPECT_EQ(rowOf(d, u"Liberation Sans"), std::u16string(u"Liberation Sans\t") + expected);
            }
            act(d, KAVUI_DOUBLE_CLICK, kFaces, line);
            EXPECT_EQ(rowOf(d, u"Liberation Sans"), u"Liberation Sans\t" + noSubstitution_);
            EXPECT_EQ(SendDlgItemMessageW(d, kPrinterFonts, CB_GETCURSEL, 0, 0), 0);
        },
        [&](HWND d) {
            // The list replaces one pair and adds another; the rows keep their places.
            act(d, KAVUI_CHOOSE, kFaces, lineOf(d, u"DejaVu Sans"));
            act(d, KAVUI_CHOOSE, kPrinterFonts, -1, u"Courier");
            const int mono = lineOf(d, u"Liberation Mono");
            act(d, KAVUI_CHOOSE, kFaces, mono);
            act(d, KAVUI_CHOOSE, kPrinterFonts, -1, u"Times Roman");
            EXPECT_EQ(lineOf(d, u"Liberation Mono"), mono);
            EXPECT_EQ(rowOf(d, u"DejaVu Sans"), u"DejaVu Sans\tCourier");
            EXPECT_EQ(rowOf(d, u"Liberation Mono"), u"Liberation Mono\tTimes Roman");
            EXPECT_EQ(stored(),
                      tableOf({{u"Liberation Sans", u"Helvetica"}, {u"DejaVu Sans", u"No Such Font"}}));
            act(d, KAVUI_CLICK, 1307);
        },
    });
    EXPECT_EQ(result, 1307);
    EXPECT_EQ(stored(), tableOf({{u"DejaVu Sans", u"Courier"}, {u"Liberation Mono", u"Times Roman"}}));
    EXPECT_EQ(data_.fontInfo, nullptr);
}

TEST_F(FontSubstitution, CancelEscapeAndDefaultThenCancelStoreNothing) {
    const std::u16string before = stored();
    struct Case {
        const char* name;
        std::function<void(HWND)> close;
    } cases[] = {
        {"cancel", [this](HWND d) { act(d, KAVUI_CLICK, 1308); }},
        {"escape", [this](HWND d) { act(d, KAVUI_KEY, 0, VK_ESCAPE); }},
        {"default, then cancel",
         [this](HWND d) {
             act(d, KAVUI_CLICK, 1309);
             // The description's default pairs no face of this machine.
             EXPECT_EQ(rowOf(d, u"Liberation Sans"), u"Liberation Sans\t" + noSubstitution_);
             act(d, KAVUI_CLICK, 1308);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run({[&](HWND d) {
            act(d, KAVUI_DOUBLE_CLICK, kFaces, lineOf(d, u"Liberation Sans"));
            c.close(d);
        }});
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(data_.fontInfo, nullptr);
    }
}

TEST_F(FontSubstitution, WithoutPermissionThePrinterFontsAreDimmedAndDoubleClicksChangeNothing) {
    data_.permission = 0;
    run({[&](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kPrinterFonts)));
        // OK and Default have no administrator table: without permission they are dimmed
        // too, and the table cannot be stored from here.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1307)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1309)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1308)));
        act(d, KAVUI_DOUBLE_CLICK, kFaces, lineOf(d, u"Liberation Sans"));
        EXPECT_EQ(rowOf(d, u"Liberation Sans"), u"Liberation Sans\tHelvetica");
        act(d, KAVUI_CLICK, 1308);
    }});
}

// A printer that cannot be opened for changes at OK: the user is told, the dialog stays
// with the choices made, and nothing is stored.
TEST_F(FontSubstitution, OkThatCannotOpenThePrinterKeepsTheDialogAndTheChoices) {
    name_ = u"No Such Printer";
    data_.printerName = name_.data();
    Boxes boxes;
    const INT_PTR result = run({
        [&](HWND d) {
            act(d, KAVUI_DOUBLE_CLICK, kFaces, lineOf(d, u"Liberation Sans"));
            act(d, KAVUI_CLICK, 1307);
        },
        [&](HWND d) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_NE(boxes.shown[0].find(u"could not be stored"), std::u16string::npos);
            EXPECT_EQ(rowOf(d, u"Liberation Sans"), u"Liberation Sans\tTimes Roman");
            act(d, KAVUI_CLICK, 1308);
        },
    });
    EXPECT_EQ(result, 1308);
    EXPECT_EQ(stored(), tableOf({{u"Liberation Sans", u"Helvetica"}, {u"DejaVu Sans", u"No Such Font"}}));
}

} // namespace
} // namespace detail_test

// The description's paper of a spooler form: found by exact name among the items of the
// paper-size setting, and the walk's ends.
#include <string>

#include "printer_fixture.h"
#include "qdlib/qdlib.h"

namespace {

using namespace printer_test;

class FormPaperTest : public PrinterTest {
protected:
    // The 1-based position of the form in the spooler's forms; 0 when there is none.
    static DWORD formPosition(HANDLE printer, const std::u16string& name) {
        FORM_INFO_1W* forms = nullptr;
        DWORD size = 0, count = 0;
        if (MyEnumForms(printer, &forms, &size, &count) != QDLIB_FORM_OK)
            return 0;
        DWORD position = 0;
        for (DWORD i = 0; i < count && position == 0; ++i)
            if (forms[i].pName != nullptr && name == forms[i].pName)
                position = i + 1;
        qdlib_MemFree(forms);
        return position;
    }

    // The answer for the form of that name; the paper id is 12345 when none came.
    WORD paperOfForm(HANDLE printer, const std::u16string& form, SHORT* paperId) {
        *paperId = 12345;
        const DWORD position = formPosition(printer, form);
        EXPECT_NE(position, 0u) << kavtest::utf8(form);
        return form_GetPaperIDByFormID(printer, position, paperId);
    }
};

TEST_F(FormPaperTest, FormsFindThePaperOfTheirNameExactly) {
    makePrinter();
    PrinterHandle printer(openPrinter());
    ASSERT_NE(printer.h, nullptr);
    struct Case {
        const char16_t* form;
        WORD result;
        SHORT paperId;
    };
    const Case cases[] = {
        {u"A4", FORM_PAPER_FOUND, 9},
        {u"A3", FORM_PAPER_FOUND, 8},             // a paper of the base file
        {u"A5", FORM_PAPER_FOUND, SHORT(-32763)}, // the item's value 0x8005, read as signed
        {u"Letter", FORM_PAPER_NOT_FOUND, 12345}, // the paper is "LETTER": names compare exactly
        {u"Legal", FORM_PAPER_NOT_FOUND, 12345},  // no paper of that name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kavtest::utf8(c.form));
        SHORT paperId = 0;
        EXPECT_EQ(paperOfForm(printer.h, c.form, &paperId), c.result);
        EXPECT_EQ(paperId, c.paperId);
    }
}

TEST_F(FormPaperTest, WithoutFormOrDescriptionTheAnswerIsTen) {
    makePrinter();
    PrinterHandle printer(openPrinter());
    ASSERT_NE(printer.h, nullptr);
    SHORT paperId = 12345;
    EXPECT_EQ(form_GetPaperIDByFormID(printer.h, 0, &paperId), FORM_PAPER_NO_FORM);
    EXPECT_EQ(form_GetPaperIDByFormID(printer.h, 100000, &paperId), FORM_PAPER_NO_FORM);
    EXPECT_EQ(form_GetPaperIDByFormID(printer.h, 1, nullptr), FORM_PAPER_NO_FORM);
    EXPECT_EQ(form_GetPaperIDByFormID(nullptr, 1, &paperId), FORM_PAPER_NO_FORM);
    EXPECT_EQ(paperId, 12345);

    const DWORD a4 = formPosition(printer.h, u"A4");
    ASSERT_NE(a4, 0u);
    removeDriverFile("PTEST.DDD");
    EXPECT_EQ(form_GetPaperIDByFormID(printer.h, a4, &paperId), FORM_PAPER_NO_FORM);
    EXPECT_EQ(paperId, 12345);
}

TEST_F(FormPaperTest, APaperWithoutNameEndsTheWalk) {
    ModelOptions options;
    options.extraPaper = R"(, {"id": 70, "sizeId": 1, "imageableId": 1, "marginId": 5})";
    options.extraItem =
        R"(, {"name": "Nameless", "refCategory": 10, "refId": 70, "value": {"type": 2, "value": 70}})";
    makePrinter(options);
    PrinterHandle printer(openPrinter());
    ASSERT_NE(printer.h, nullptr);
    SHORT paperId = 0;
    EXPECT_EQ(paperOfForm(printer.h, u"A4", &paperId), FORM_PAPER_FOUND); // before the nameless paper
    EXPECT_EQ(paperId, 9);
    EXPECT_EQ(paperOfForm(printer.h, u"Legal", &paperId), 0);
    EXPECT_EQ(paperId, 12345);
}

TEST_F(FormPaperTest, AnItemWithoutPaperRecordEndsTheWalk) {
    struct Case {
        const char* what;
        const char* extraPaper;
        const char* extraItem;
        WORD result;
    };
    const Case cases[] = {
        // No record behind the item: "not found", as after the last item.
        {"no reference", "", R"(, {"name": "Loose", "value": {"type": 2, "value": 71}})",
         FORM_PAPER_NOT_FOUND},
        // A paper record cut short (the last record of the base file): the access error 1
        // must not read as "found".
        {"unreadable paper", R"(, {"id": 72, "file": "base", "raw": "05 00"})",
         R"(, {"name": "Broken", "refCategory": 10, "refId": 72, "value": {"type": 2, "value": 72}})", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = std::to_string(++n);
        ModelOptions options;
        options.base = "FBASE" + tag + ".DDD";
        options.extraPaper = c.extraPaper;
        options.extraItem = c.extraItem;
        const std::u16string name = u"Forms " + kavtest::utf16(tag);
        makePrinter(options, name, "FORMS" + tag + ".DDD");
        PrinterHandle printer(openPrinter(name));
        ASSERT_NE(printer.h, nullptr);
        SHORT paperId = 0;
        EXPECT_EQ(paperOfForm(printer.h, u"Legal", &paperId), c.result);
        EXPECT_EQ(paperId, 12345);
        EXPECT_EQ(paperOfForm(printer.h, u"A5", &paperId), FORM_PAPER_FOUND); // before the item
    }
}

} // namespace

// The spooler's forms database: enumeration, names by 1-based position, and the
// failure codes.
#include <gtest/gtest.h>

#include <string>

#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "support/machine.h"

namespace {

using kavtest::utf8;

class FormsDatabaseTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Administer rights, so that a test may add a form.
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ALL_ACCESS};
        // A null printer name opens the print server itself, which owns the forms database.
        ASSERT_TRUE(OpenPrinterW(nullptr, &server_, &defaults));
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp fails, and then there may be no handle to
        // close.
        if (server_ != nullptr)
            ClosePrinter(server_);
        MachineTest::TearDown();
    }
    // A handle that the spooler does not know.
    HANDLE bogus() const { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x5eed)); }

    HANDLE server_ = nullptr;
};

TEST_F(FormsDatabaseTest, EnumeratesAllFormsIntoOneBlock) {
    FORM_INFO_1W* forms = nullptr;
    DWORD size = 0;
    DWORD count = 0;
    // The result codes these tests rely on are 1 for success, 2 for a position with no form, 3 for
    // a spooler error, and 10 for a missing argument or lack of memory.
    ASSERT_EQ(MyEnumForms(server_, &forms, &size, &count), 1);
    ASSERT_NE(forms, nullptr);
    // The checks below read index 8, so fewer than nine forms must stop the test here.
    ASSERT_GE(count, 9u);
    EXPECT_EQ(qdLib_GetGlobalSize(forms), size);
    // The block holds the texts as well as the structures, so its size may exceed count times the
    // structure size. One free releases everything.
    EXPECT_GE(size, count * sizeof(FORM_INFO_1W));
    EXPECT_EQ(utf8(forms[0].pName), "Letter");
    EXPECT_EQ(utf8(forms[8].pName), "A4");
    // Form sizes are in thousandths of a millimetre: 210000 is 210 mm.
    EXPECT_EQ(forms[8].Size.cx, 210000);
    EXPECT_EQ(forms[8].Size.cy, 297000);
    qdlib_MemFree(forms);
}

TEST_F(FormsDatabaseTest, NamesByPosition) {
    FORM_INFO_1W* forms = nullptr;
    DWORD size = 0;
    DWORD count = 0;
    // This enumeration is made for its count, which gives the table the first position past the
    // end; the block itself can go at once.
    ASSERT_EQ(MyEnumForms(server_, &forms, &size, &count), 1);
    qdlib_MemFree(forms);

    struct Case {
        DWORD formId;
        WORD result;
        const char* name; // for result 1
    };
    // Positions start at 1, so 9 names the form at index 8. Position 0 and the largest DWORD must
    // both be refused, not wrapped round into the list.
    const Case cases[] = {
        {1, 1, "Letter"}, {9, 1, "A4"}, {0, 2, nullptr}, {count + 1, 2, nullptr}, {0xFFFFFFFF, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "form " << c.formId);
        // A non-null start value shows that the function itself clears the output on failure.
        LPWSTR name = reinterpret_cast<LPWSTR>(1);
        EXPECT_EQ(GetDatabaseFormNameByID(server_, c.formId, &name), c.result);
        // This variant returns the name directly, so its null covers every failure code.
        LPWSTR same = GetFormNameByID(server_, c.formId);
        if (c.result == 1) {
            ASSERT_NE(name, nullptr);
            ASSERT_NE(same, nullptr);
            EXPECT_EQ(utf8(name), c.name);
            EXPECT_EQ(utf8(same), c.name);
            // The copy is exactly as long as its text: "A4" takes three characters with the NUL,
            // or 6 bytes.
            EXPECT_EQ(qdLib_GetGlobalSize(name), (std::string(c.name).size() + 1) * sizeof(WCHAR));
        } else {
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(same, nullptr);
        }
        // On the failing rows both pointers are null, which qdlib_MemFree accepts.
        qdlib_MemFree(name);
        qdlib_MemFree(same);
    }
}

TEST_F(FormsDatabaseTest, AddedFormComesLast) {
    FORM_INFO_1W form = {};
    form.Flags = FORM_USER;
    form.pName = const_cast<LPWSTR>(u"Envelope Kav 120x235");
    form.Size = {120000, 235000};
    form.ImageableArea = {0, 0, 120000, 235000};
    // Adding a form needs the administer access requested in SetUp.
    ASSERT_TRUE(AddFormW(server_, 1, reinterpret_cast<LPBYTE>(&form)));

    FORM_INFO_1W* forms = nullptr;
    DWORD size = 0;
    DWORD count = 0;
    ASSERT_EQ(MyEnumForms(server_, &forms, &size, &count), 1);
    qdlib_MemFree(forms);
    // As positions start at 1, the new count is itself the position of the last form.
    LPWSTR name = GetFormNameByID(server_, count);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(utf8(name), "Envelope Kav 120x235");
    qdlib_MemFree(name);
}

TEST_F(FormsDatabaseTest, SpoolerErrors) {
    FORM_INFO_1W* forms = reinterpret_cast<FORM_INFO_1W*>(1);
    DWORD size = 0;
    DWORD count = 0;
    EXPECT_EQ(MyEnumForms(bogus(), &forms, &size, &count), 3);
    EXPECT_EQ(forms, nullptr);
    LPWSTR name = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(GetDatabaseFormNameByID(bogus(), 1, &name), 3);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(GetFormNameByID(bogus(), 1), nullptr);
}

TEST_F(FormsDatabaseTest, MissingArguments) {
    DWORD size = 0;
    DWORD count = 0;
    FORM_INFO_1W* forms = nullptr;
    EXPECT_EQ(MyEnumForms(server_, nullptr, &size, &count), 10);
    EXPECT_EQ(MyEnumForms(server_, &forms, nullptr, &count), 10);
    EXPECT_EQ(forms, nullptr);
    EXPECT_EQ(MyEnumForms(server_, &forms, &size, nullptr), 10);
    EXPECT_EQ(GetDatabaseFormNameByID(server_, 1, nullptr), 10);
}

TEST_F(FormsDatabaseTest, OutOfMemory) {
    FORM_INFO_1W* forms = reinterpret_cast<FORM_INFO_1W*>(1);
    DWORD size = 0;
    DWORD count = 0;
    // The first number is how many allocations still succeed, the second how many fail after them.
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(MyEnumForms(server_, &forms, &size, &count), 10);
    EXPECT_EQ(forms, nullptr);

    // The enumeration gets its block, the copy of the name does not.
    LPWSTR name = reinterpret_cast<LPWSTR>(1);
    // Form 9 exists, so the code 10 below can come only from the failed copy.
    KavPlat_FailAllocations(1, 1);
    EXPECT_EQ(GetDatabaseFormNameByID(server_, 9, &name), 10);
    EXPECT_EQ(name, nullptr);
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(GetFormNameByID(server_, 9), nullptr);
}

} // namespace

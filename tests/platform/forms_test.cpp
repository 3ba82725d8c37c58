// The spooler's printer handles and forms database: the standard forms in paper
// number order, size queries, adding and changing user forms, and rights.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kavplat_text.h"
#include "support/machine.h"
#include "support/printers.h"
#include "winapi/windows.h"

namespace {

using kavtest::openPrinter;
using kavtest::Printer;
using kavtest::utf8;

// Relative to HKEY_LOCAL_MACHINE. Each stored form is one value of this key, named after the form.
constexpr const char16_t* kFormsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
// A printer exists for the spooler once it has a subkey here, so the tests set one up by creating
// that key.
constexpr const char16_t* kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

// An owning copy of a FORM_INFO_1W. The name needs a string of its own because pName points into
// the buffer the call filled, which is gone when the helpers return.
struct Form {
    std::u16string name;
    DWORD flags;
    SIZEL size;
    RECTL area;
};

// Must run while the buffer behind info is alive, and needs a non-null pName, from which the
// string is built.
Form copy_form(const FORM_INFO_1W& info) {
    return Form{info.pName, info.Flags, info.Size, info.ImageableArea};
}

// Asks for the size with no buffer, then fetches into one of that size. The first call is expected
// to fail, so the helper suits only handles that can read a list with something in it. The
// structures stand in one array at the front of the buffer, which is why it can be indexed
// directly.
std::vector<Form> enum_forms(HANDLE h) {
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(EnumFormsW(h, 1, buffer.data(), needed, &needed, &count));
    std::vector<Form> forms;
    for (DWORD i = 0; i < count; ++i)
        forms.push_back(copy_form(reinterpret_cast<const FORM_INFO_1W*>(buffer.data())[i]));
    return forms;
}

// Looks a form up by the same two calls and returns false on any failure, leaving the output
// untouched. The name is copied because GetFormW takes a pointer to non-const characters.
bool get_form(HANDLE h, const char16_t* name, Form& form) {
    std::u16string n = name;
    DWORD needed = 0;
    // The size query has to fail in exactly this way. Any other error, such as an unknown name,
    // means there is no form to fetch.
    if (GetFormW(h, n.data(), 1, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!GetFormW(h, n.data(), 1, buffer.data(), needed, &needed))
        return false;
    form = copy_form(*reinterpret_cast<const FORM_INFO_1W*>(buffer.data()));
    return true;
}

// Keeps the name pointer without copying it, so the text has to outlive the structure; the tests
// pass literals, or null where the name is given separately. Lengths are in thousandths of a
// millimetre: A4 is 210000 by 297000.
FORM_INFO_1W form_info(const char16_t* name, LONG cx, LONG cy, RECTL area, DWORD flags = FORM_USER) {
    return FORM_INFO_1W{flags, const_cast<LPWSTR>(name), {cx, cy}, area};
}

bool same_rect(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Forms : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // A null printer name opens the print server itself. Administer access is what lets admin_
        // add and change forms in the tests.
        ASSERT_TRUE(openPrinter(nullptr, SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE, admin_));
    }
    Printer admin_;
};

TEST_F(Forms, StandardFormsInPaperNumberOrder) {
    const std::vector<Form> forms = enum_forms(admin_.get());
    // Fatal, because the table below reaches up to index 67.
    ASSERT_GE(forms.size(), 68u);
    struct Case {
        // One-based, as paper numbers are, while the list starts at 0: paper 9, A4, is forms[8].
        size_t paper;
        const char16_t* name;
        LONG cx, cy;
    };
    // A sample of the list. Inch sizes are converted exactly, so Letter at 8.5 by 11 inches is
    // 215900 by 279400, and Ledger is kept wider than it is tall.
    const Case cases[] = {
        {1, u"Letter", 215900, 279400},
        {2, u"Letter Small", 215900, 279400},
        {4, u"Ledger", 431800, 279400},
        {5, u"Legal", 215900, 355600},
        {7, u"Executive", 184150, 266700},
        {8, u"A3", 297000, 420000},
        {9, u"A4", 210000, 297000},
        {11, u"A5", 148000, 210000},
        {12, u"B4 (JIS)", 257000, 364000},
        {13, u"B5 (JIS)", 182000, 257000},
        {20, u"Envelope #10", 104775, 241300},
        {27, u"Envelope DL", 110000, 220000},
        {28, u"Envelope C5", 162000, 229000},
        {37, u"Envelope Monarch", 98425, 190500},
        {41, u"German Legal Fanfold", 215900, 330200},
        {43, u"Japanese Postcard", 100000, 148000},
        {47, u"Envelope Invite", 220000, 220000},
        {50, u"Letter Extra", 241300, 304800},
        {55, u"A4 Transverse", 210000, 297000},
        {66, u"A2", 420000, 594000},
        {68, u"A3 Extra Transverse", 322000, 445000},
    };
    for (const Case& c : cases) {
        const Form& f = forms[c.paper - 1];
        EXPECT_EQ(f.name, c.name) << "paper " << c.paper;
        EXPECT_EQ(f.size.cx, c.cx) << utf8(c.name);
        EXPECT_EQ(f.size.cy, c.cy) << utf8(c.name);
    }
    // Papers 48 and 49 hold placeholders. Without them the later forms would move up by two, and
    // Letter Extra would no longer be found at its number, 50.
    EXPECT_EQ(forms[47].name, u"Reserved48");
    EXPECT_EQ(forms[48].name, u"Reserved49");
    // Names are found without regard to case, so two that differ only in case would make one of
    // the forms unreachable. The loop covers the whole list, including forms the table above
    // leaves out.
    std::set<std::u16string> folded;
    for (const Form& f : forms) {
        EXPECT_EQ(f.flags, DWORD(FORM_BUILTIN)) << utf8(f.name);
        EXPECT_TRUE(same_rect(f.area, RECTL{0, 0, f.size.cx, f.size.cy})) << utf8(f.name);
        std::u16string n = f.name;
        for (char16_t& ch : n)
            ch = kavplat::fold(ch);
        EXPECT_TRUE(folded.insert(n).second) << "two forms named " << utf8(f.name);
    }
}

TEST_F(Forms, EnumSizeQueryAndLayout) {
    // The count starts at 99 so that the zero expected below proves the failing call wrote it.
    DWORD needed = 0, count = 99;
    SetLastError(0);
    EXPECT_FALSE(EnumFormsW(admin_.get(), 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 0u);
    const std::vector<Form> forms = enum_forms(admin_.get());
    // The size is exact: one structure per form plus its name with the terminating zero, without
    // padding. "A4" adds 3 characters, 6 bytes, to its structure.
    size_t expected = forms.size() * sizeof(FORM_INFO_1W);
    for (const Form& f : forms)
        expected += (f.name.size() + 1) * sizeof(WCHAR);
    EXPECT_EQ(needed, expected);

    std::vector<BYTE> buffer(needed);
    DWORD again = 0;
    // One byte too few is refused as a whole, and the full size is reported again so that a caller
    // can retry with it.
    EXPECT_FALSE(EnumFormsW(admin_.get(), 1, buffer.data(), needed - 1, &again, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    ASSERT_TRUE(EnumFormsW(admin_.get(), 1, buffer.data(), needed, &again, &count));
    EXPECT_EQ(count, forms.size());
    const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    // The names start where the array of count structures ends. The loop checks that each lies at
    // or after this point and ends, terminator included, within the buffer.
    const BYTE* names = buffer.data() + count * sizeof(FORM_INFO_1W);
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* p = reinterpret_cast<const BYTE*>(info[i].pName);
        EXPECT_GE(p, names) << "names lie behind the array";
        EXPECT_LE(p + (forms[i].name.size() + 1) * sizeof(WCHAR), buffer.data() + needed);
    }

    SetLastError(0);
    // The buffer is large enough, so the unsupported level is the only reason to fail.
    EXPECT_FALSE(EnumFormsW(admin_.get(), 2, buffer.data(), needed, &again, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(EnumFormsW(admin_.get(), 1, buffer.data(), needed, nullptr, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A readable address that is no printer handle: it has to be told apart from a real one and
    // refused, not just tested for null.
    int notAPrinter = 0;
    EXPECT_FALSE(EnumFormsW(&notAPrinter, 1, buffer.data(), needed, &again, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Forms, GetFormByName) {
    // Lower case on purpose: the lookup ignores case, while the form returned below carries the
    // stored "A4".
    std::u16string name = u"a4";
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetFormW(admin_.get(), name.data(), 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // The three characters are 'A', '4' and the terminating zero.
    EXPECT_EQ(needed, sizeof(FORM_INFO_1W) + 3 * sizeof(WCHAR));
    std::vector<BYTE> buffer(needed);
    // The size minus one is passed by value before the call writes to the same variable, so needed
    // holds the full size again for the fetch that follows.
    EXPECT_FALSE(GetFormW(admin_.get(), name.data(), 1, buffer.data(), needed - 1, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(GetFormW(admin_.get(), name.data(), 1, buffer.data(), needed, &needed));
    const auto& info = *reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    EXPECT_EQ(std::u16string(info.pName), u"A4") << "the stored spelling";
    // With a single form the name directly follows its structure.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(info.pName), buffer.data() + sizeof(FORM_INFO_1W));
    EXPECT_EQ(info.Size.cx, 210000);
    EXPECT_EQ(info.Size.cy, 297000);
    EXPECT_EQ(info.Flags, DWORD(FORM_BUILTIN));

    std::u16string missing = u"No Such Form";
    EXPECT_FALSE(GetFormW(admin_.get(), missing.data(), 1, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FORM_NAME));
    EXPECT_FALSE(GetFormW(admin_.get(), name.data(), 2, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(Forms, AddFormAppendsAUserForm) {
    const size_t standard = enum_forms(admin_.get()).size();
    // Claims to be built in, to check that the caller's flag is not taken over: the form is listed
    // below as FORM_USER. The area leaves a margin of 1000, one millimetre, on each side.
    FORM_INFO_1W card = form_info(u"Kelpo Card", 90000, 55000, {1000, 1000, 89000, 54000}, FORM_BUILTIN);
    ASSERT_TRUE(AddFormW(admin_.get(), 1, reinterpret_cast<LPBYTE>(&card)));
    std::vector<Form> forms = enum_forms(admin_.get());
    ASSERT_EQ(forms.size(), standard + 1);
    EXPECT_EQ(forms.back().name, u"Kelpo Card");
    EXPECT_EQ(forms.back().flags, DWORD(FORM_USER)) << "an added form is a user form";
    Form got;
    // Found under another case than it was added with.
    ASSERT_TRUE(get_form(admin_.get(), u"KELPO CARD", got));
    EXPECT_EQ(got.size.cx, 90000);
    EXPECT_TRUE(same_rect(got.area, RECTL{1000, 1000, 89000, 54000}));

    struct Case {
        const char* what;
        FORM_INFO_1W form;
        DWORD error;
    };
    // Covers a sheet of 100000 by 100000 completely, so the rows that use it are at fault only in
    // their names.
    const RECTL sheet{0, 0, 100000, 100000};
    // The area rows sit right at the limits: a right edge of 100001 is one unit beyond the width,
    // and a left edge equal to the right one, 50 and 50, encloses nothing. A taken name is
    // reported differently from a malformed form.
    const Case cases[] = {
        {"same name, other case", form_info(u"kelpo card", 100000, 100000, sheet), ERROR_FILE_EXISTS},
        {"a standard name", form_info(u"a4", 100000, 100000, sheet), ERROR_FILE_EXISTS},
        {"empty name", form_info(u"", 100000, 100000, sheet), ERROR_INVALID_PARAMETER},
        {"no name", form_info(nullptr, 100000, 100000, sheet), ERROR_INVALID_PARAMETER},
        {"zero width", form_info(u"W", 0, 100000, {0, 0, 0, 100000}), ERROR_INVALID_PARAMETER},
        {"negative height", form_info(u"H", 100000, -5, {0, -5, 100000, 0}), ERROR_INVALID_PARAMETER},
        {"area beyond the sheet", form_info(u"A", 100000, 100000, {0, 0, 100001, 100000}),
         ERROR_INVALID_PARAMETER},
        {"empty area", form_info(u"E", 100000, 100000, {50, 50, 50, 60}), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // A fresh copy for each call, because the interface takes a pointer to non-const bytes and
        // the table is const.
        FORM_INFO_1W form = c.form;
        SetLastError(0);
        EXPECT_FALSE(AddFormW(admin_.get(), 1, reinterpret_cast<LPBYTE>(&form))) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(enum_forms(admin_.get()).size(), standard + 1) << "no failed form was added";
    // The card is already stored, so adding it again would fail as a duplicate; getting the level
    // error instead shows that the level is checked first.
    EXPECT_FALSE(AddFormW(admin_.get(), 2, reinterpret_cast<LPBYTE>(&card)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(AddFormW(admin_.get(), 1, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Forms, SetFormChangesAUserFormInPlace) {
    // Two forms, so that the change to the earlier one can show whether it keeps its place or
    // moves to the end.
    FORM_INFO_1W first = form_info(u"First User", 100000, 150000, {0, 0, 100000, 150000});
    FORM_INFO_1W second = form_info(u"Second User", 120000, 120000, {0, 0, 120000, 120000});
    ASSERT_TRUE(AddFormW(admin_.get(), 1, reinterpret_cast<LPBYTE>(&first)));
    ASSERT_TRUE(AddFormW(admin_.get(), 1, reinterpret_cast<LPBYTE>(&second)));

    std::u16string name = u"first user";
    // The name argument selects the form to change, so the structure may leave its own name null.
    FORM_INFO_1W changed = form_info(nullptr, 110000, 160000, {2000, 3000, 108000, 157000});
    ASSERT_TRUE(SetFormW(admin_.get(), name.data(), 1, reinterpret_cast<LPBYTE>(&changed)));
    std::vector<Form> forms = enum_forms(admin_.get());
    ASSERT_GE(forms.size(), 2u);
    // The last but one entry: "First User" was added before "Second User" and both come after the
    // standard forms.
    const Form& f = forms[forms.size() - 2];
    EXPECT_EQ(f.name, u"First User") << "same place, same spelling";
    EXPECT_EQ(f.flags, DWORD(FORM_USER));
    EXPECT_EQ(f.size.cx, 110000);
    EXPECT_EQ(f.size.cy, 160000);
    EXPECT_TRUE(same_rect(f.area, RECTL{2000, 3000, 108000, 157000}));
    EXPECT_EQ(forms.back().name, u"Second User");

    struct Case {
        const char16_t* name;
        FORM_INFO_1W form;
        DWORD error;
    };
    // The first three rows pass a form that was accepted above, so the name decides the outcome.
    // The last two name an existing user form and fail on their measures: a negative width, and a
    // bottom edge of 101 on a sheet 100 high.
    const Case cases[] = {
        {u"Missing Form", changed, ERROR_INVALID_FORM_NAME},
        {u"", changed, ERROR_INVALID_FORM_NAME},
        {u"A4", changed, ERROR_INVALID_PARAMETER}, // built-in forms stay as they are
        {u"First User", form_info(nullptr, -1, 100, {0, 0, 1, 100}), ERROR_INVALID_PARAMETER},
        {u"First User", form_info(nullptr, 100, 100, {0, 0, 100, 101}), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        std::u16string n = c.name;
        FORM_INFO_1W form = c.form;
        SetLastError(0);
        EXPECT_FALSE(SetFormW(admin_.get(), n.data(), 1, reinterpret_cast<LPBYTE>(&form))) << utf8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.name);
    }
    // The refused change has left the built-in form at its standard size.
    Form a4;
    ASSERT_TRUE(get_form(admin_.get(), u"A4", a4));
    EXPECT_EQ(a4.size.cx, 210000);
    EXPECT_FALSE(SetFormW(admin_.get(), name.data(), 2, reinterpret_cast<LPBYTE>(&changed)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(Forms, NonAdministratorCannotChangeForms) {
    struct Case {
        const char16_t* printer;
        ACCESS_MASK access;
        bool opens;
    };
    // The printer's key is the administrator's to make.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kPrintersKey) + u"\\Kelpo").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Takes effect on the printers opened from here on. admin_ was opened earlier and is not used
    // again in this test.
    setDword(u"IsAdministrator", 0);
    // Only requests that include administer access are refused; use, enumerate and an access of 0
    // open. The same holds for the server, with a null name, and for the printer.
    const Case cases[] = {
        {nullptr, SERVER_ACCESS_ADMINISTER, false},   {nullptr, SERVER_ALL_ACCESS, false},
        {nullptr, SERVER_ACCESS_ENUMERATE, true},     {nullptr, 0, true},
        {u"Kelpo", PRINTER_ACCESS_ADMINISTER, false}, {u"Kelpo", PRINTER_ALL_ACCESS, false},
        {u"Kelpo", PRINTER_ACCESS_USE, true},         {u"Kelpo", 0, true},
    };
    FORM_INFO_1W card = form_info(u"Card", 90000, 55000, {0, 0, 90000, 55000});
    for (const Case& c : cases) {
        Printer p;
        SetLastError(0);
        ASSERT_EQ(openPrinter(c.printer, c.access, p), c.opens ? TRUE : FALSE) << std::hex << c.access;
        // An excessive request is turned down when opening, so there is no handle to try the forms
        // on.
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
            continue;
        }
        EXPECT_FALSE(enum_forms(p.get()).empty()) << "reading needs no rights";
        // The card is valid and its name is not taken, so the lack of rights is the only thing
        // that can stop it.
        EXPECT_FALSE(AddFormW(p.get(), 1, reinterpret_cast<LPBYTE>(&card)));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        std::u16string name = u"A4";
        EXPECT_FALSE(SetFormW(p.get(), name.data(), 1, reinterpret_cast<LPBYTE>(&card)));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    // An administrator's handle without administer rights cannot change forms either;
    // one with them on a printer can.
    setDword(u"IsAdministrator", 1);
    // Being an administrator is not enough: what counts is the access the handle was opened with.
    Printer user, printerAdmin;
    ASSERT_TRUE(openPrinter(nullptr, SERVER_ACCESS_ENUMERATE, user));
    EXPECT_FALSE(AddFormW(user.get(), 1, reinterpret_cast<LPBYTE>(&card)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(openPrinter(u"Kelpo", PRINTER_ALL_ACCESS, printerAdmin));
    // Success also shows that none of the refused attempts stored the card, since a taken name
    // fails with ERROR_FILE_EXISTS.
    EXPECT_TRUE(AddFormW(printerAdmin.get(), 1, reinterpret_cast<LPBYTE>(&card)));
}

TEST_F(Forms, OpenAndClosePrinters) {
    Printer p;
    SetLastError(0);
    // No key exists for this printer yet, so the name is refused; the same name opens once the key
    // is there.
    EXPECT_FALSE(openPrinter(u"Kelpo 1", PRINTER_ACCESS_USE, p));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(p.get(), nullptr);
    HKEY key = nullptr;
    // Creating the deeper key also creates "Kelpo 1" above it, and that is what makes the printer
    // exist.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              (std::u16string(kPrintersKey) + u"\\Kelpo 1\\PrinterDriverData").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(openPrinter(u"kelpo 1", PRINTER_ACCESS_USE, p)) << "printer names ignore case";
    // The second name leads to a key that does exist, but a path below a printer is not a printer.
    // The last one has the form of a printer on another server, which is refused even though a
    // local printer has the same last part.
    for (const char16_t* bad : {u"", u"Kelpo 1\\PrinterDriverData", u"\\\\server\\Kelpo 1"}) {
        Printer q;
        SetLastError(0);
        EXPECT_FALSE(openPrinter(bad, PRINTER_ACCESS_USE, q)) << utf8(bad);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME)) << utf8(bad);
    }
    EXPECT_FALSE(OpenPrinterW(nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Opened by the plain call and held in a bare handle, so the test itself can close it and go
    // on to use the closed value.
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));

    EXPECT_TRUE(ClosePrinter(server));
    SetLastError(0);
    // A closed handle is recognised as such, both by a second close and by the forms call below,
    // and gives an error instead of acting on a former printer.
    EXPECT_FALSE(ClosePrinter(server));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumFormsW(server, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ClosePrinter(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// Spells out the bytes by shifting, so the result does not depend on the byte order of the host:
// 210000 is 0x00033450 and becomes 50 34 03 00.
std::vector<BYTE> le32s(std::initializer_list<uint32_t> values) {
    std::vector<BYTE> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(BYTE(v >> (8 * i)));
    return out;
}

// The stored bytes of a form are fixed: seven little-endian 32-bit fields. Values
// that are no form are skipped, never read past.
TEST_F(Forms, StoredLayoutAndDamagedValues) {
    HKEY key = nullptr;
    // Opened without creating it: the key has to be present by the time the fixture is set up.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Larger than the 28 bytes of a stored form, so a value that had grown would still be read and
    // fail the comparison, not the query.
    BYTE data[64];
    DWORD type = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key, u"A4", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    // The order is width, height, the area's left, top, right and bottom, and then the flags.
    EXPECT_EQ(std::vector<BYTE>(data, data + size),
              le32s({210000, 297000, 0, 0, 210000, 297000, FORM_BUILTIN}));

    const size_t standard = enum_forms(admin_.get()).size();
    // The valid pattern from which the damaged values differ in one respect at a time.
    const std::vector<BYTE> good = le32s({50000, 60000, 0, 0, 50000, 60000, FORM_USER});
    // 27 bytes, one short of a form; the long value has 29. The length must match exactly.
    std::vector<BYTE> shortValue(good.begin(), good.end() - 1);
    std::vector<BYTE> longValue = good;
    longValue.push_back(0);
    // The right edge is a single unit beyond the width of 50000.
    const std::vector<BYTE> areaOutside = le32s({50000, 60000, 0, 0, 50001, 60000, FORM_USER});
    const std::vector<BYTE> badFlags = le32s({50000, 60000, 0, 0, 50000, 60000, 7});
    struct Damaged {
        const char16_t* name;
        DWORD type;
        // A reference to one of the vectors above, which have to live as long as the table does.
        const std::vector<BYTE>& bytes;
    };
    // "Typed" holds the valid bytes under another registry type, so the type alone rules it out.
    const Damaged damaged[] = {
        {u"Short", REG_BINARY, shortValue},    {u"Long", REG_BINARY, longValue},
        {u"Outside", REG_BINARY, areaOutside}, {u"Flags", REG_BINARY, badFlags},
        {u"Typed", REG_DWORD, good},           {u"", REG_BINARY, good},
    };
    for (const Damaged& d : damaged)
        ASSERT_EQ(RegSetValueExW(key, d.name, 0, d.type, d.bytes.data(), DWORD(d.bytes.size())),
                  ERROR_SUCCESS);
    // Written after the damaged values, so a reader that gave up at the first bad one would not
    // reach it.
    ASSERT_EQ(RegSetValueExW(key, u"Good", 0, REG_BINARY, good.data(), DWORD(good.size())), ERROR_SUCCESS);
    RegCloseKey(key);

    std::vector<Form> forms = enum_forms(admin_.get());
    // Of all the values written only this one counts as a form.
    ASSERT_EQ(forms.size(), standard + 1);
    EXPECT_EQ(forms.back().name, u"Good");
    Form f;
    EXPECT_FALSE(get_form(admin_.get(), u"Short", f));
    // A damaged value is treated as if no form had that name. Changing it with a valid structure
    // therefore fails, and SetFormW does not serve to repair it.
    std::u16string name = u"Outside";
    FORM_INFO_1W form = form_info(nullptr, 100, 100, {0, 0, 100, 100});
    SetLastError(0);
    EXPECT_FALSE(SetFormW(admin_.get(), name.data(), 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FORM_NAME));
}

} // namespace

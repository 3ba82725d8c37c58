// Document events on a recording device context: the escapes the events send are
// recorded, and the graphics library's answers are scripted.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "docevents/doc_events.h"
#include "printer_data/non_device_data.h"
#include "printer_data/paper_margins.h"
#include "printer_data/printer_data_store.h"
#include "services_fixture.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "spooler/fax/fax_blob_builder.h"

extern "C" int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                PVOID pvOut);

namespace {

using namespace services_test;
using Bytes = std::vector<BYTE>;

struct Call {
    int escape;
    Bytes input;
};

// What the recording context answers: a result per escape (1 unless scripted), the
// settings record of 0x5002 and the flags of 0x5009 and 0x502A.
struct Script {
    std::vector<Call> calls;
    std::map<int, int> results;
    Bytes devmode = Bytes(TVKDEVMODE_FULL_SIZE);
    DWORD fax = 0;
    DWORD emfSpool = 0;

    std::vector<int> escapes() const {
        std::vector<int> out;
        for (const Call& c : calls)
            out.push_back(c.escape);
        return out;
    }
    const Call* last(int escape) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->escape == escape)
                return &*it;
        return nullptr;
    }
};

Script* g_script = nullptr;

int recordEscape(HDC, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    const auto* in = reinterpret_cast<const BYTE*>(input);
    g_script->calls.push_back({escape, in != nullptr ? Bytes(in, in + inputSize) : Bytes()});
    const auto r = g_script->results.find(escape);
    if (r != g_script->results.end())
        return r->second;
    if (output != nullptr && outputSize > 0) {
        std::memset(output, 0, size_t(outputSize));
        if (escape == DOCESC_GETDEVMODE && size_t(outputSize) == g_script->devmode.size())
            std::memcpy(output, g_script->devmode.data(), g_script->devmode.size());
        if (escape == DOCESC_GETISFAX && outputSize == 4)
            std::memcpy(output, &g_script->fax, 4);
        if (escape == DOCESC_EMFSPOOL && outputSize == 4)
            std::memcpy(output, &g_script->emfSpool, 4);
    }
    return 1;
}

HDC const kDC = reinterpret_cast<HDC>(uintptr_t(0xDC));

class DocumentEventsTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        g_script = &script_;
        DocEvent_SetEscapeForTest(recordEscape);
        target_ = printer_.h;
        targetHandle_ = handle_.get();
    }
    void TearDown() override {
        for (HANDLE h : contexts_)
            DrvDocumentEvent(h, kDC, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
        DocEvent_SetEscapeForTest(nullptr);
        g_script = nullptr;
        ServicesTest::TearDown();
    }

    // CREATEDCPRE with the application's record: its result and the record handed out.
    int createDC(HANDLE printer, DEVMODEW* application, Bytes& handedOut) {
        DOCEVENT_CREATEDCPRE in{const_cast<LPWSTR>(u"kavrodhk.dll"), const_cast<LPWSTR>(kTestPrinter),
                                application, FALSE};
        DEVMODEW* out = nullptr;
        const int r =
            DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof out, &out);
        contexts_.push_back(printer);
        handedOut.clear();
        if (out != nullptr) {
            const auto* bytes = reinterpret_cast<const BYTE*>(out);
            handedOut.assign(bytes, bytes + GlobalSize(out));
            EXPECT_EQ(
                DrvDocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof out, &out, 0, nullptr),
                1);
            EXPECT_EQ(out, nullptr);
        }
        return r;
    }
    // A context of the test printer whose graphics library answers 0x5002 with the
    // record handed out, the non-device part empty.
    void openContext() {
        Bytes record;
        ASSERT_EQ(createDC(target_, nullptr, record), 1);
        ASSERT_EQ(record.size(), TVKDEVMODE_PUBLIC_SIZE);
        std::memcpy(script_.devmode.data(), record.data(), record.size());
    }
    TVKDEVMODE* scriptRecord() { return reinterpret_cast<TVKDEVMODE*>(script_.devmode.data()); }
    // A setting of the job: in the record the graphics library answers, or in the
    // printer's stored printer data.
    void setSetting(WORD id, DWORD value) {
        PrinterData pd{};
        ASSERT_TRUE(pd_GetPrinterData(target_, &pd, targetHandle_));
        ASSERT_TRUE(ddm_SetNumber(id, scriptRecord(), &pd, value)) << "setting " << id;
        ASSERT_TRUE(pd_SetPrinterData(target_, &pd, targetHandle_, TRUE));
    }
    int startDoc(const DOCINFOW* info = nullptr) {
        const DOCINFOW* given = info;
        return DrvDocumentEvent(target_, kDC, DOCUMENTEVENT_STARTDOC, sizeof given, &given, 0, nullptr);
    }
    int startDocPost() {
        return DrvDocumentEvent(target_, kDC, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
    }

    // The heads block of the last escape 0x5025, its head texts in order.
    std::vector<std::string> sentHeads() {
        const Call* heads = script_.last(DOCESC_JCLHEADERS);
        std::vector<std::string> texts;
        if (heads == nullptr)
            return texts;
        const std::span<const BYTE> block{heads->input};
        const DWORD count = kav_u32le(block, 0), entrySize = kav_u32le(block, 4);
        EXPECT_EQ(block.size(), (entrySize + 4) * count + 16);
        for (DWORD i = 0; i < count; ++i) {
            const size_t at = 16 + size_t(i) * entrySize;
            const DWORD length = kav_u32le(block, at);
            EXPECT_LE(length, entrySize - 4);
            texts.emplace_back(reinterpret_cast<const char*>(block.data()) + at + 4, length);
        }
        return texts;
    }

    HANDLE target_ = nullptr;
    Finfo* targetHandle_ = nullptr;
    Script script_;
    std::vector<HANDLE> contexts_;
};

// The record handed out for a new context: the printer's own 1548 bytes with setting 387
// off; with it on, a known paper's margins behind it (the defaults, or the user's stored
// ones mapped to left, right, top, bottom); an unknown form hands out nothing.
TEST_F(DocumentEventsTest, HandedOutRecordCarriesTheApplicationMarginsWhenAsked) {
    Bytes own;
    ASSERT_EQ(createDC(printer_.h, nullptr, own), 1);
    ASSERT_EQ(own.size(), TVKDEVMODE_PUBLIC_SIZE);
    auto* record = reinterpret_cast<TVKDEVMODE*>(own.data());
    DWORD extra = 0, form = 0;
    ASSERT_TRUE(ddm_GetNumber(DDMID_DRIVEREXTRA, record, nullptr, &extra));
    EXPECT_EQ(extra, TVKDEVMODE_PRIVATE_SIZE);
    ASSERT_TRUE(ddm_SetNumber(DOCEV_APPMARGIN_SETTING, record, nullptr, 1));
    ASSERT_TRUE(ddm_GetNumber(DDMID_PAPERSIZE, record, nullptr, &form));
    SHORT paper = 0;
    ASSERT_EQ(form_GetPaperIDByFormID(printer_.h, form, &paper), FORM_PAPER_FOUND);

    struct Case {
        const char* name;
        bool stored;
        std::vector<WORD> margins; // left, right, top, bottom
    };
    for (const Case& c :
         {Case{"defaults", false, {46, 46, 46, 46}}, Case{"stored", true, {30, 40, 10, 20}}}) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            DWORD stored[4] = {10, 20, 30, 40};
            ASSERT_EQ(PpMgn_SetMargin(printer_.h, handle_.get(),
                                      u"SOFTWARE\\Solvi Dalmor\\KAV Printer Driver\\", DWORD(paper), stored),
                      PPMGN_OK);
        }
        DEVMODEW* given = nullptr;
        ASSERT_EQ(addAppMarginInfo(printer_.h, record, &given), 1);
        ASSERT_NE(given, nullptr);
        ASSERT_EQ(GlobalSize(given), TVKDEVMODE_PUBLIC_SIZE + APPMARGININFO_SIZE);
        const std::span<const BYTE> bytes{reinterpret_cast<const BYTE*>(given), GlobalSize(given)};
        DWORD raised = 0;
        ASSERT_TRUE(ddm_GetNumber(DDMID_DRIVEREXTRA, reinterpret_cast<TVKDEVMODE*>(given), nullptr, &raised));
        EXPECT_EQ(raised, 1338u);
        EXPECT_EQ(kav_u16le(bytes, 1548), WORD(form));
        const std::vector<WORD> margins{kav_u16le(bytes, 1550), kav_u16le(bytes, 1552),
                                        kav_u16le(bytes, 1554), kav_u16le(bytes, 1556)};
        EXPECT_EQ(margins, c.margins);
        GlobalFree(given);
    }

    ASSERT_TRUE(ddm_SetNumber(DDMID_PAPERSIZE, record, nullptr, 0x7FFF));
    DEVMODEW* none = nullptr;
    EXPECT_EQ(addAppMarginInfo(printer_.h, record, &none), 1);
    EXPECT_EQ(none, nullptr);
}

// Events without a handler answer 0; a null printer handle fails at once, before the
// exit line of the trace.
TEST_F(DocumentEventsTest, UnhandledEventsAnswerZeroAndANullPrinterFails) {
    traceEntryPoints();
    for (int event : {DOCUMENTEVENT_ABORTDOC, DOCUMENTEVENT_ESCAPE, DOCUMENTEVENT_ENDDOCPOST, 14, 0})
        EXPECT_EQ(DrvDocumentEvent(printer_.h, kDC, event, 0, nullptr, 0, nullptr), 0) << event;
    EXPECT_EQ(DrvDocumentEvent(nullptr, kDC, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), -1);
    const std::string trace = traced();
    EXPECT_NE(trace.find("DrvDocumentEvent RetValue = 0"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("DrvDocumentEvent RetValue = -1"), std::string::npos) << trace;
    EXPECT_TRUE(script_.calls.empty());
}

// Two printer handles keep separate records from CREATEDCPRE to DELETEDC; a reset
// context makes none, and a new context after the last one went makes one again.
TEST_F(DocumentEventsTest, EachPrinterHandleKeepsItsOwnRecord) {
    PrinterHandle second(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    Bytes record;
    ASSERT_EQ(createDC(printer_.h, nullptr, record), 1);
    ASSERT_EQ(createDC(second.h, nullptr, record), 1);
    ASSERT_EQ(DocEvent_RecordCountForTest(), 2u);
    GetDocEventData(printer_.h)->dwFaxFlag = 7;
    EXPECT_EQ(GetDocEventData(second.h)->dwFaxFlag, 0u);

    DEVMODEW* reset = nullptr;
    DEVMODEW* given = reinterpret_cast<DEVMODEW*>(record.data());
    EXPECT_EQ(
        DrvDocumentEvent(second.h, kDC, DOCUMENTEVENT_RESETDCPRE, sizeof given, &given, sizeof reset, &reset),
        1);
    EXPECT_NE(reset, nullptr);
    EXPECT_EQ(DrvDocumentEvent(second.h, kDC, DOCUMENTEVENT_RESETDCPOST, sizeof reset, &reset, 0, nullptr),
              1);
    EXPECT_EQ(DocEvent_RecordCountForTest(), 2u);

    EXPECT_EQ(DrvDocumentEvent(second.h, kDC, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(GetDocEventData(second.h), nullptr);
    EXPECT_EQ(GetDocEventData(printer_.h)->dwFaxFlag, 7u);
    EXPECT_EQ(DrvDocumentEvent(printer_.h, kDC, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(DocEvent_RecordCountForTest(), 0u);
    ASSERT_EQ(createDC(printer_.h, nullptr, record), 1);
    EXPECT_NE(GetDocEventData(printer_.h), nullptr);
}

// STARTDOC reads in order and stops at the first failed read; a refused record sent back
// fails the event after everything was tried.
TEST_F(DocumentEventsTest, StartDocReadsInOrderAndStopsAtTheFirstFailure) {
    const std::vector<int> all{DOCESC_STARTDOCFLAG, DOCESC_GETDEVMODE, DOCESC_GETPESCSTATUS,
                               DOCESC_GETKWZDATA,   DOCESC_GETISFAX,   DOCESC_SETDEVMODE};
    struct Case {
        int failing;
        int result;
        size_t sent;
    };
    for (const Case& c :
         {Case{0, 1, 6}, Case{DOCESC_STARTDOCFLAG, -1, 1}, Case{DOCESC_GETDEVMODE, -1, 2},
          Case{DOCESC_GETPESCSTATUS, -1, 3}, Case{DOCESC_GETISFAX, -1, 5}, Case{DOCESC_SETDEVMODE, -1, 6}}) {
        SCOPED_TRACE(c.failing);
        ASSERT_NO_FATAL_FAILURE(openContext());
        script_.calls.clear();
        script_.results.clear();
        if (c.failing != 0)
            script_.results[c.failing] = 0;
        EXPECT_EQ(startDoc(), c.result);
        EXPECT_EQ(script_.escapes(), std::vector<int>(all.begin(), all.begin() + long(c.sent)));
    }
    const Call* flag = script_.last(DOCESC_STARTDOCFLAG);
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->input, (Bytes{1, 0, 0, 0}));
}

// The accounting popup, asked for by the settings, cancelled by the user: STARTDOC fails,
// but the settings record still goes back to the graphics library.
TEST_F(DocumentEventsTest, CancelledPopupFailsTheStartButSendsTheRecordBack) {
    ASSERT_NO_FATAL_FAILURE(openContext());
    ASSERT_NO_FATAL_FAILURE(setSetting(5163, 0));
    ASSERT_NO_FATAL_FAILURE(setSetting(5164, 1));
    EXPECT_EQ(startDoc(), -1);
    EXPECT_NE(script_.last(DOCESC_SETDEVMODE), nullptr);
}

// The client data: computer, document, user and printer names at their offsets, each
// terminated in its room and zero-filled behind; a longer document name is cut at 260.
TEST_F(DocumentEventsTest, ClientDataNamesTheComputerDocumentUserAndPrinter) {
    ASSERT_TRUE(KavPlat_SetSettingString(u"HostName", u"KAVHOST"));
    const std::u16string longName(300, u'd');
    for (const std::u16string& document : {std::u16string(u"one.json"), longName}) {
        ASSERT_NO_FATAL_FAILURE(openContext());
        const DOCINFOW info{int(sizeof info), document.c_str(), nullptr, nullptr, 0};
        ASSERT_EQ(startDoc(&info), 1);
        ASSERT_EQ(startDocPost(), 1);
        const Call* csdx = script_.last(DOCESC_CSDX);
        ASSERT_NE(csdx, nullptr);
        ASSERT_EQ(csdx->input.size(), CSDX_SIZE);
        const auto field = [&](size_t offset, size_t room) {
            std::u16string text;
            size_t i = 0;
            for (; i < room; ++i) {
                const WORD c = kav_u16le(std::span<const BYTE>(csdx->input), offset + 2 * i);
                if (c == 0)
                    break;
                text += char16_t(c);
            }
            for (; i < room; ++i)
                EXPECT_EQ(kav_u16le(std::span<const BYTE>(csdx->input), offset + 2 * i), 0) << offset;
            return text;
        };
        const std::u16string shown = document.substr(0, 260);
        EXPECT_EQ(field(0, 261), u"KAVHOST");
        EXPECT_EQ(field(522, 277), shown);
        EXPECT_EQ(field(1076, 257), u"kavuser");
        EXPECT_EQ(field(1590, 261), kTestPrinter);
        const Call* name = script_.last(DOCESC_DOCNAME);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name->input.data())), shown);
    }
}

// The accounting popup's answer: a confirmation (the dialog's copy, edited, becomes the
// record sent back), Cancel, or a dialog that could not be shown (-1): the start fails
// for the last two. The record goes back every time.
TEST_F(DocumentEventsTest, PopupAnswerDecidesTheStart) {
    struct Case {
        INT_PTR answer;
        int result;
    };
    for (const Case& c : {Case{IDOK, 1}, Case{0, -1}, Case{-1, -1}}) {
        SCOPED_TRACE(c.answer);
        ASSERT_NO_FATAL_FAILURE(openContext());
        ASSERT_NO_FATAL_FAILURE(setSetting(5163, 0));
        ASSERT_NO_FATAL_FAILURE(setSetting(5164, 1));
        static INT_PTR answer;
        answer = c.answer;
        KavPlat_SetDialogAnswerer(
            [](HINSTANCE, LPCWSTR name, HWND, DLGPROC, LPARAM param, void*) -> INT_PTR {
                EXPECT_EQ(name, MAKEINTRESOURCEW(3550));
                auto* popup = reinterpret_cast<uiRWCPopupData*>(param);
                EXPECT_TRUE(popup->bAdministrator);
                ddm_SetNumber(DDMID_COPIES, popup->pDevmode, nullptr, 7);
                return answer;
            },
            nullptr);
        const int result = startDoc();
        KavPlat_SetDialogAnswerer(nullptr, nullptr);
        EXPECT_EQ(result, c.result);
        const Call* back = script_.last(DOCESC_SETDEVMODE);
        ASSERT_NE(back, nullptr);
        DWORD copies = 0;
        ASSERT_TRUE(ddm_GetNumber(DDMID_COPIES,
                                  reinterpret_cast<TVKDEVMODE*>(const_cast<BYTE*>(back->input.data())),
                                  nullptr, &copies));
        EXPECT_EQ(copies == 7, c.result == 1);
    }
}

// The account mode decides which popup setting asks and what the popup is told: the
// administrator's mode (0) asks through setting 5164 with the administrator flag 1, the
// user's mode through setting 5165 with the flag 0; the other popup setting asks nothing.
TEST_F(DocumentEventsTest, AccountModeDecidesThePopupAndItsAdministratorFlag) {
    struct Case {
        DWORD mode, administratorPopup, userPopup;
        int shown; // the administrator flag the popup got, -1 for no popup
    };
    const Case cases[] = {{0, 1, 0, 1}, {0, 0, 1, -1}, {1, 0, 1, 0}, {1, 1, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " popups " << c.administratorPopup << "/" << c.userPopup);
        ASSERT_NO_FATAL_FAILURE(openContext());
        ASSERT_NO_FATAL_FAILURE(setSetting(5163, c.mode));
        ASSERT_NO_FATAL_FAILURE(setSetting(5164, c.administratorPopup));
        ASSERT_NO_FATAL_FAILURE(setSetting(5165, c.userPopup));
        static int shown;
        shown = -1;
        KavPlat_SetDialogAnswerer(
            [](HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM param, void*) -> INT_PTR {
                shown = reinterpret_cast<uiRWCPopupData*>(param)->bAdministrator ? 1 : 0;
                return IDOK;
            },
            nullptr);
        const int result = startDoc();
        KavPlat_SetDialogAnswerer(nullptr, nullptr);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shown, c.shown);
    }
}

// A form-registering job through a printer shared on the network, spooled as EMF: the
// warning is shown; OK goes on and tells the graphics library to write no form file,
// Cancel fails before anything is sent.
TEST_F(DocumentEventsTest, SharedNetworkPrinterWarnsAFormRegisteringJob) {
    ASSERT_TRUE(
        KavPlat_SetPrinterAttributes(kTestPrinter, PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK));
    script_.emfSpool = 1;
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        ASSERT_NO_FATAL_FAILURE(openContext());
        ASSERT_NO_FATAL_FAILURE(setSetting(336, 1));
        ASSERT_EQ(startDoc(), 1);
        script_.calls.clear();
        static int given;
        given = answer;
        static std::u16string caption;
        KavPlat_SetMessageBoxAnswerer(
            [](HWND, LPCWSTR, LPCWSTR title, UINT type, void*) {
                caption = title;
                EXPECT_EQ(type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
                return given;
            },
            nullptr);
        const int result = startDocPost();
        KavPlat_SetMessageBoxAnswerer(nullptr, nullptr);
        EXPECT_EQ(caption, kTestPrinter);
        if (answer == IDOK) {
            EXPECT_EQ(result, 1);
            const Call* off = script_.last(DOCESC_FORMFILEOFF);
            ASSERT_NE(off, nullptr);
            EXPECT_EQ(off->input, (Bytes{1, 0, 0, 0}));
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(script_.escapes(), std::vector<int>{DOCESC_EMFSPOOL});
        }
    }
}

// The job owner: the process's user; for SYSTEM the machine's default user; with blanks
// or none "UnknownUser".
TEST_F(DocumentEventsTest, JobOwnerFallsBackToTheDefaultUserThenUnknownUser) {
    struct Case {
        const char16_t* user;
        const char16_t* defaultUser; // nullptr: no value
        std::u16string owner;
    };
    const Case cases[] = {{u"kavuser", nullptr, u"kavuser"},
                          {u"SYSTEM", u"operator", u"operator"},
                          {u"SYSTEM", u" \u3000 ", u"UnknownUser"},
                          {u"SYSTEM", nullptr, u"UnknownUser"},
                          {u"", nullptr, u"UnknownUser"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kavtest::utf8(c.owner));
        ASSERT_TRUE(KavPlat_SetSettingString(u"UserName", c.user));
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                  u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegDeleteValueW(key, u"DefaultUserName");
        if (c.defaultUser != nullptr)
            RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.defaultUser),
                           DWORD((std::u16string(c.defaultUser).size() + 1) * 2));
        RegCloseKey(key);
        WCHAR name[DOCEV_USER_CHARS] = {};
        DWORD size = DOCEV_USER_CHARS;
        EXPECT_EQ(GetUserName(name, &size), 1);
        EXPECT_EQ(std::u16string(name), c.owner);
        EXPECT_EQ(size, c.owner.size());
    }
}

// STARTDOCPOST needs a started document; then the job data goes between the status
// escapes 0 and 1, the fax addresses, heads and hidden-mark group only when there are any.
TEST_F(DocumentEventsTest, StartDocPostSendsTheJobDataInsideTheStatusBracket) {
    ASSERT_NO_FATAL_FAILURE(openContext());
    EXPECT_EQ(startDocPost(), -1);
    EXPECT_TRUE(script_.calls.empty());
    ASSERT_EQ(startDoc(), 1);
    script_.calls.clear();
    EXPECT_EQ(startDocPost(), 1);
    EXPECT_EQ(script_.escapes(),
              (std::vector<int>{DOCESC_EMFSPOOL, DOCESC_GETDEVMODE, DOCESC_STATUS, DOCESC_LETTERFLAG,
                                DOCESC_DOCNAME, DOCESC_SETDEVMODE, DOCESC_SETPRINTERDATA,
                                DOCESC_SETHEADERFOOTER, DOCESC_SETPESCSTATUS, DOCESC_CSDX, DOCESC_STATUS}));
    EXPECT_EQ(script_.calls[2].input, (Bytes{0, 0}));
    EXPECT_EQ(script_.calls.back().input, (Bytes{1, 0}));
    const std::map<int, size_t> sizes{{DOCESC_DOCNAME, 522},         {DOCESC_SETDEVMODE, 5364},
                                      {DOCESC_SETPRINTERDATA, 4480}, {DOCESC_SETHEADERFOOTER, 768},
                                      {DOCESC_SETPESCSTATUS, 12},    {DOCESC_CSDX, 2112},
                                      {DOCESC_LETTERFLAG, 2}};
    for (const auto& [escape, size] : sizes)
        EXPECT_EQ(script_.last(escape)->input.size(), size) << escape;

    // A refused data escape fails the event, the rest is still sent.
    script_.calls.clear();
    script_.results[DOCESC_DOCNAME] = 0;
    EXPECT_EQ(startDocPost(), -1);
    EXPECT_EQ(script_.calls.back().escape, DOCESC_STATUS);
}

// Ready-made heads of a printer that is no fax: one entry, and the escape carries the
// entry size and 20 bytes.
TEST_F(DocumentEventsTest, OneReadyMadeHeadForAPrinterThatIsNoFax) {
    ASSERT_NO_FATAL_FAILURE(installDriverFiles()); // the generator's document-house library
    ASSERT_NO_FATAL_FAILURE(openContext());
    ASSERT_NO_FATAL_FAILURE(setSetting(1333, 1));
    ASSERT_EQ(startDoc(), 1);
    EXPECT_EQ(startDocPost(), 1);
    const Call* heads = script_.last(DOCESC_JCLHEADERS);
    ASSERT_NE(heads, nullptr);
    const std::span<const BYTE> block{heads->input};
    ASSERT_GE(block.size(), 16u);
    EXPECT_EQ(kav_u32le(block, 0), 1u);
    const DWORD entrySize = kav_u32le(block, 4);
    EXPECT_EQ(block.size(), entrySize + 20);
    EXPECT_EQ(kav_u32le(block, 8), 0u);
    EXPECT_EQ(kav_u32le(block, 12), 0u);
    const DWORD length = kav_u32le(block, 16);
    ASSERT_GT(length, 0u);
    ASSERT_LE(length, entrySize - 4);
    const std::string text(reinterpret_cast<const char*>(block.data()) + 20, length);
    EXPECT_NE(text.find("@PJL"), std::string::npos) << text;
}

// The accounting component's answers go, in order, to the user id, the account id and
// the password; an answer buffer without terminators is read within its size.
TEST_F(DocumentEventsTest, AccountingAnswersLandInTheirSettings) {
    ASSERT_NO_FATAL_FAILURE(openContext());
    PrinterData pd{};
    ASSERT_TRUE(pd_GetPrinterData(printer_.h, &pd, handle_.get()));
    const char answers[] = "a=1\0b=2\0c=pw";
    EXPECT_EQ(local_SaveAltRWCAnswers(answers, sizeof answers - 1, scriptRecord(), &pd, handle_.get()), 1);
    for (const auto& [id, value] :
         std::map<WORD, std::u16string>{{5174, u"1"}, {5176, u"2"}, {5175, u"pw"}}) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT slot = 0;
        ASSERT_EQ(ddm_GetValue(id, scriptRecord(), &pd, &type, &size, &slot), DDM_OK) << id;
        EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(slot)), value) << id;
    }
    const char cut[] = {'a', '=', '1', 0, 'b', '=', '2'};
    EXPECT_EQ(local_SaveAltRWCAnswers(cut, sizeof cut, scriptRecord(), &pd, handle_.get()), 0);
}

// The fax sample printer with the stored fax destinations of the non-device data.
class FaxDocumentEventsTest : public DocumentEventsTest {
protected:
    void SetUp() override {
        DocumentEventsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(installDriverFiles());
        addPrinter(kFax, u"KAVF200.DDD");
        fax_.h = openPrinter(kFax, PRINTER_ALL_ACCESS);
        ASSERT_NE(fax_.h, nullptr);
        faxHandle_.reset(cddd_Open(fax_.h));
        ASSERT_NE(faxHandle_, nullptr);
        target_ = fax_.h;
        targetHandle_ = faxHandle_.get();
        script_.fax = 1;
    }
    void TearDown() override {
        DrvDocumentEvent(fax_.h, kDC, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
        faxHandle_.reset();
        DocumentEventsTest::TearDown();
    }
    // The printer's stored non-device data with a blob of these numbers.
    void storeDestinations(const std::vector<std::u16string>& numbers) {
        std::vector<faxtest::Entry> entries;
        for (const auto& n : numbers)
            entries.push_back(faxtest::Entry().number(n).recipient(u"R" + n));
        const Bytes blob = faxtest::blob(entries);
        Bytes nonDev(NONDEVDAT_SIZE);
        ASSERT_TRUE(nonDev_SetDefaultData(fax_.h, nonDev.data()));
        ASSERT_TRUE(nonDev_SaveNonDevDat(fax_.h, nullptr, nullptr, nullptr, blob.data(), WORD(blob.size()),
                                         nonDev.data(), nullptr, 0));
        blobSize_ = blob.size();
    }

    static constexpr char16_t kFax[] = u"KAV F200";
    PrinterHandle fax_;
    printer_test::FinfoPtr faxHandle_;
    size_t blobSize_ = 0;
};

// Heads per destination (379 = 0) or one for all (379 = 1), each with its numbers; a
// destination the generator cannot write drops every head and fails the event. The
// stored fax addresses go with the job data.
TEST_F(FaxDocumentEventsTest, HeadsPerDestinationOrOneForTheJob) {
    struct Case {
        DWORD eachOwnJob; // setting 379
        size_t stored;
        int result;
        std::vector<std::vector<std::string>> numbers; // of each head
    };
    const Case cases[] = {
        {0, 3, 1, {{"0101"}, {"0202"}, {"0303"}}},
        {1, 3, 1, {{"0101", "0202", "0303"}}},
        {0, 2, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "379=" << c.eachOwnJob << ", " << c.stored << " stored");
        const std::vector<std::u16string> all{u"0101", u"0202", u"0303"};
        ASSERT_NO_FATAL_FAILURE(storeDestinations({all.begin(), all.begin() + long(c.stored)}));
        ASSERT_NO_FATAL_FAILURE(openContext());
        ASSERT_NO_FATAL_FAILURE(setSetting(1333, 1));
        ASSERT_NO_FATAL_FAILURE(setSetting(379, c.eachOwnJob));
        ASSERT_NO_FATAL_FAILURE(setSetting(380, 3));
        script_.calls.clear();
        ASSERT_EQ(startDoc(), 1);
        EXPECT_EQ(startDocPost(), c.result);
        const Call* addresses = script_.last(DOCESC_FAXADDRESS);
        ASSERT_NE(addresses, nullptr);
        EXPECT_EQ(addresses->input.size(), blobSize_);
        const std::vector<std::string> heads = sentHeads();
        ASSERT_EQ(heads.size(), c.numbers.size());
        for (size_t i = 0; i < heads.size(); ++i)
            for (const std::string n : {"0101", "0202", "0303"}) {
                const bool wanted =
                    std::find(c.numbers[i].begin(), c.numbers[i].end(), n) != c.numbers[i].end();
                EXPECT_EQ(heads[i].find(n) != std::string::npos, wanted) << i << " " << n << "\n" << heads[i];
            }
    }
}

// Setting 374 names the job's document-property file: only a file the driver made in the
// user's temporary folder is read; any other leaves the printer's stored data in use.
TEST_F(FaxDocumentEventsTest, OnlyTheDriversOwnPropertyFileIsRead) {
    ASSERT_NO_FATAL_FAILURE(storeDestinations({u"0101", u"0202", u"0303"}));
    const size_t stored = blobSize_;
    const Bytes single = faxtest::blob({faxtest::Entry().number(u"0909")});
    Bytes nonDev(NONDEVDAT_SIZE);
    ASSERT_TRUE(nonDev_SetDefaultData(fax_.h, nonDev.data()));
    WCHAR folder[MAX_PATH + 1] = {}, own[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, folder), 0u);
    ASSERT_NE(GetTempFileNameW(folder, u"QDF", 0, own), 0u);
    const std::u16string other = std::u16string(folder) + u"notes.tmp";
    const std::u16string outside = u"C:\\QDF1.TMP";
    for (const std::u16string& path : {std::u16string(own), other, outside}) {
        writeHostFile(host(path), "");
        ASSERT_TRUE(nonDev_SaveNonDevDat(fax_.h, nullptr, path.c_str(), nullptr, single.data(),
                                         WORD(single.size()), nonDev.data(), nullptr, 0));
    }
    struct Case {
        std::u16string path;
        size_t sent;
    };
    for (const Case& c : {Case{own, single.size()}, Case{other, stored}, Case{outside, stored}}) {
        SCOPED_TRACE(kavtest::utf8(c.path));
        ASSERT_NO_FATAL_FAILURE(openContext());
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(c.path.c_str());
        ASSERT_EQ(ddm_SetValue(374, scriptRecord(), nullptr, 6, DWORD((c.path.size() + 1) * 2), &slot),
                  DDM_OK);
        ASSERT_NO_FATAL_FAILURE(setSetting(439, 1));
        ASSERT_EQ(startDoc(), 1);
        ASSERT_EQ(startDocPost(), 1);
        const Call* addresses = script_.last(DOCESC_FAXADDRESS);
        ASSERT_NE(addresses, nullptr);
        EXPECT_EQ(addresses->input.size(), c.sent);
    }
}

} // namespace

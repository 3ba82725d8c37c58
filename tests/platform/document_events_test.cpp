// The document events of printer device contexts: the configuration library's
// DrvDocumentEvent (a double that logs into the graphics-library double's log) around
// the graphics library's entries, records handed out at CREATEDCPRE and RESETDCPRE,
// failures that fail the call, escapes and pages the library makes during an event,
// and a driver without the export.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/driver_double.h"
#include "winapi/printer_driver.h"
#include "winapi/windows.h"

namespace {

namespace fs = std::filesystem;

// Puts the event double into the driver directory as the configuration library and keeps its own
// load of it, through which the tests steer the double while the printing calls run.
class DocumentEvents : public kavtest::DriverDoubleTest {
protected:
    void SetUp() override {
        DriverDoubleTest::SetUp();
        std::u16string dir = KAVPLAT_DRIVER_DIRECTORY;
        // The double has to be in place before a test makes a context; an existing library of that
        // name is replaced.
        fs::copy_file(KAV_EVENT_DOUBLE, host(dir + u"kavrodhu.dll"), fs::copy_options::overwrite_existing);
        events_ = LoadLibraryW((dir + u"kavrodhu.dll").c_str());
        ASSERT_NE(events_, nullptr) << GetLastError();
        answer_ = event<void (*)(int, int)>("EventDouble_Answer");
        handOut_ = event<void (*)(WORD)>("EventDouble_HandOut");
        escapeDuring_ = event<void (*)(int, int)>("EventDouble_EscapeDuring");
        stampSheet_ = event<void (*)(int)>("EventDouble_StampSheet");
        // The event double gets the graphics double's note function, so both write to one log and
        // the tests can check the order of events and library entries against each other.
        event<void (*)(void (*)(const char*))>("EventDouble_Reset")(
            control<void (*)(const char*)>("DriverDouble_Note"));
    }
    void TearDown() override {
        // The handle is null when SetUp stopped before or at the load, and TearDown still runs
        // then. The function pointers fetched from the library must not be called after this.
        if (events_)
            FreeLibrary(events_);
        DriverDoubleTest::TearDown();
    }
    // Looks up a control function of the event double. EXPECT is used because ASSERT cannot return
    // from a function with a result; a missing export is thus reported and comes back as null.
    template <typename F> F event(const char* name) {
        FARPROC p = GetProcAddress(events_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(reinterpret_cast<void*>(p));
    }
    // A context, its creation's lines dropped.
    HDC context() {
        // calls() hands over the lines logged since it was last called, so calling it here leaves
        // the test a log that starts after the creation.
        HDC hdc = printerDc();
        EXPECT_NE(hdc, nullptr) << GetLastError();
        calls();
        return hdc;
    }

    HMODULE events_ = nullptr;
    // Takes an event and the answer the double shall give to it.
    void (*answer_)(int, int) = nullptr;
    // Takes the size of the private part of the record to hand out: 10 makes a record of
    // sizeof(DEVMODEW) + 10 bytes.
    void (*handOut_)(WORD) = nullptr;
    // Takes an event and the number of the escape to make while that event is handled.
    void (*escapeDuring_)(int, int) = nullptr;
    void (*stampSheet_)(int) = nullptr;
};

// Answers what StartDocW does: the job's number, above zero, or SP_ERROR. The name shows up in the
// log as doc=.
int start_doc(HDC hdc, const char16_t* name = u"Report") {
    DOCINFOW info{int(sizeof(DOCINFOW)), name, nullptr, nullptr, 0};
    return StartDocW(hdc, &info);
}

// The lines of a log that name one of the given steps (the first word of a line).
std::string only(const std::string& log, const std::vector<std::string>& steps) {
    // Keeps the order of the lines. Every line of the log, the last one too, has to end in a
    // newline, since the search goes on one character behind it.
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end - at);
        // The space is compared along with the step, so only the whole first word counts:
        // "StartDoc" picks "StartDoc Report job=1 1" but not a line starting with "StartDocument".
        // Case matters as well.
        for (const std::string& s : steps)
            if (line.compare(0, s.size() + 1, s + " ") == 0)
                out += line + "\n";
        at = end + 1;
    }
    return out;
}

// The log gives the sizes of the events' buffers in bytes; a pointer's size depends on the build,
// so it is not written as a fixed number.
const std::string kPtr = std::to_string(sizeof(void*));
const std::string kDevmode = std::to_string(sizeof(DEVMODEW));

TEST_F(DocumentEvents, EachCallRaisesItsEventsAroundTheLibrarysEntries) {
    // Made with printerDc() and not context(), because the lines of the creation are checked here.
    HDC hdc = printerDc();
    ASSERT_NE(hdc, nullptr) << GetLastError();
    // CREATEDCPRE comes before there is a device and so is logged with nodc; CREATEDCPOST follows
    // once the surface is enabled.
    EXPECT_EQ(only(calls(), {"Event", "EnablePDEV", "EnableSurface"}),
              "Event CREATEDCPRE nodc in=" + std::to_string(sizeof(DOCEVENT_CREATEDCPRE)) + " out=" + kPtr +
                  " record=null\n"
                  "EnablePDEV 1 devmode=-1 port=FILE: patterns=6 caps=" +
                  std::to_string(sizeof(GDIINFO)) + " devinfo=" + std::to_string(sizeof(DEVINFO)) +
                  " device=Double\n"
                  "EnableSurface 1\n"
                  "Event CREATEDCPOST in=" +
                  kPtr + " out=0 handed=null\n");

    const int job = start_doc(hdc);
    ASSERT_GT(job, 0) << GetLastError();
    EXPECT_EQ(StartPage(hdc), 1);
    EXPECT_EQ(EndPage(hdc), 1);
    EXPECT_EQ(EndDoc(hdc), 1);
    // A second document on the same context gets the next job number, and is aborted to show the
    // other way a job can end.
    EXPECT_EQ(start_doc(hdc, u"Second"), job + 1);
    EXPECT_EQ(AbortDoc(hdc), 1);
    EXPECT_TRUE(DeleteDC(hdc));
    const std::string j = std::to_string(job);
    // The whole log is compared, so an extra event would fail too. STARTDOC and ENDDOC have a
    // partner after the library's entry, while STARTPAGE, ENDPAGE and ABORTDOC come only before
    // it. DELETEDC is raised while surface and device are still enabled.
    EXPECT_EQ(calls(), "Event STARTDOC in=" + kPtr +
                           " out=0 doc=Report\n"
                           "StartDoc Report job=" +
                           j +
                           " 1\n"
                           "Event STARTDOCPOST in=" +
                           kPtr +
                           " out=0 doc=Report\n"
                           "Event STARTPAGE in=0 out=0\nStartPage 1\n"
                           "Event ENDPAGE in=0 out=0\nSendPage 1\n"
                           "Event ENDDOC in=0 out=0\nEndDoc 1\n"
                           "Event ENDDOCPOST in=0 out=0\n"
                           "Event STARTDOC in=" +
                           kPtr +
                           " out=0 doc=Second\n"
                           "StartDoc Second job=" +
                           std::to_string(job + 1) +
                           " 1\n"
                           "Event STARTDOCPOST in=" +
                           kPtr +
                           " out=0 doc=Second\n"
                           "Event ABORTDOC in=0 out=0\nEndDoc abort 1\n"
                           "Event DELETEDC in=0 out=0\n"
                           "DisableSurface 1\nDisablePDEV 1\n");
}

TEST_F(DocumentEvents, TheRecordHandedOutReplacesTheApplicationsAndIsGivenBack) {
    // The library hands out 10 private bytes where the application's record has 4, so the size in
    // a log line tells whose record arrived.
    handOut_(10);
    std::vector<BYTE> app(sizeof(DEVMODEW) + 4);
    auto* dm = reinterpret_cast<DEVMODEW*>(app.data());
    // dmSize and dmDriverExtra together give the record's length, which must match the buffer
    // allocated for it.
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 4;
    HDC ic = CreateICW(nullptr, u"Double", nullptr, dm);
    ASSERT_NE(ic, nullptr) << GetLastError();
    const std::string handed = std::to_string(sizeof(DEVMODEW) + 10);
    const std::string log = calls();
    // The library sees the application's record at CREATEDCPRE, the device is enabled with the one
    // handed out, and CREATEDCPOST gets that same one back.
    EXPECT_NE(log.find("record=" + std::to_string(app.size()) + " ic\n"), std::string::npos) << log;
    EXPECT_NE(log.find("EnablePDEV 1 devmode=" + handed + " "), std::string::npos) << log;
    EXPECT_NE(log.find("Event CREATEDCPOST in=" + kPtr + " out=0 handed=" + handed + "\n"), std::string::npos)
        << log;

    // A reset keeps the handle, though a second device is made behind it.
    EXPECT_EQ(ResetDCW(ic, dm), ic) << GetLastError();
    // The new device 2 is enabled with the handed out record before ResetPDEV passes over from 1
    // to 2, and RESETDCPOST gives the record back last.
    EXPECT_EQ(only(calls(), {"Event", "EnablePDEV", "ResetPDEV"}),
              "Event RESETDCPRE in=" + kPtr + " out=" + kPtr + " record=" + std::to_string(app.size()) +
                  "\n"
                  "EnablePDEV 2 devmode=" +
                  handed + " port=FILE: patterns=6 caps=" + std::to_string(sizeof(GDIINFO)) +
                  " devinfo=" + std::to_string(sizeof(DEVINFO)) +
                  " device=Double\n"
                  "ResetPDEV 1 2\n"
                  "Event RESETDCPOST in=" +
                  kPtr + " out=0 handed=" + handed + "\n");
    EXPECT_TRUE(DeleteDC(ic));
}

// A failure of CREATEDCPRE, RESETDCPRE, STARTDOC or STARTDOCPOST fails the call; the
// others' answers change nothing.
TEST_F(DocumentEvents, AFailingEventFailsItsCall) {
    answer_(DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(printerDc(), nullptr);
    // The failure ends the creation at once: no device is enabled and CREATEDCPOST is not raised.
    EXPECT_EQ(only(calls(), {"Event", "EnablePDEV"}),
              "Event CREATEDCPRE nodc in=" + std::to_string(sizeof(DOCEVENT_CREATEDCPRE)) + " out=" + kPtr +
                  " record=null\n");
    // Each answer is put back to success before the next step, so that only the event under test
    // fails.
    answer_(DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_SUCCESS);

    // A context the library cannot make is deleted for the events too.
    failStep_("EnablePDEV");
    EXPECT_EQ(printerDc(), nullptr);
    EXPECT_EQ(only(calls(), {"Event"}),
              "Event CREATEDCPRE nodc in=" + std::to_string(sizeof(DOCEVENT_CREATEDCPRE)) + " out=" + kPtr +
                  " record=null\nEvent CREATEDCPOST nodc in=" + kPtr +
                  " out=0 handed=null\nEvent DELETEDC nodc in=0 out=0\n");
    failStep_("");

    HDC hdc = context();
    answer_(DOCUMENTEVENT_RESETDCPRE, DOCUMENTEVENT_FAILURE);
    // Only the reset fails; the context stays usable, and the documents below are started on it.
    EXPECT_EQ(ResetDCW(hdc, nullptr), nullptr);
    EXPECT_EQ(calls(), "Event RESETDCPRE in=" + kPtr + " out=" + kPtr + " record=null\n");

    answer_(DOCUMENTEVENT_STARTDOC, DOCUMENTEVENT_FAILURE);
    // Cleared first, so that ERROR_PRINT_CANCELLED can only come from the failing StartDocW.
    SetLastError(0);
    EXPECT_EQ(start_doc(hdc), SP_ERROR);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    // The unfiltered log shows that the graphics library's StartDoc was never reached, so there is
    // no job to abort.
    EXPECT_EQ(calls(), "Event STARTDOC in=" + kPtr + " out=0 doc=Report\n");
    answer_(DOCUMENTEVENT_STARTDOC, DOCUMENTEVENT_SUCCESS);

    // STARTDOCPOST comes after the job started: the job is aborted.
    answer_(DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_FAILURE);
    EXPECT_EQ(start_doc(hdc), SP_ERROR);
    EXPECT_EQ(only(calls(), {"Event", "EndDoc"}), "Event STARTDOC in=" + kPtr +
                                                      " out=0 doc=Report\nEvent STARTDOCPOST in=" + kPtr +
                                                      " out=0 doc=Report\nEvent ABORTDOC in=0 out=0\n"
                                                      "EndDoc abort 2\n");
    answer_(DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_SUCCESS);

    // All three fail during one job, and each call must still answer as usual.
    for (int event : {DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_ENDDOC})
        answer_(event, DOCUMENTEVENT_FAILURE);
    ASSERT_GT(start_doc(hdc), 0);
    EXPECT_EQ(StartPage(hdc), 1);
    EXPECT_EQ(EndPage(hdc), 1);
    EXPECT_EQ(EndDoc(hdc), 1);
    EXPECT_TRUE(DeleteDC(hdc));
}

// The library talks to the graphics library during its events, and prints a stamp sheet
// at ENDDOC whose page calls raise no events of their own.
TEST_F(DocumentEvents, TheLibrarysOwnCallsOnTheContextGoThroughDuringAnEvent) {
    HDC hdc = context();
    // The event is added to the escape number so that each log line can be matched to its event:
    // 0x5000 is 20480, so 20485 belongs to event 5, STARTDOC, and 20493 to event 13, STARTDOCPOST.
    for (int event : {DOCUMENTEVENT_STARTDOC, DOCUMENTEVENT_STARTDOCPOST, DOCUMENTEVENT_STARTPAGE,
                      DOCUMENTEVENT_ENDPAGE, DOCUMENTEVENT_ENDDOC})
        escapeDuring_(event, 0x5000 + event);
    stampSheet_(1);
    const int job = start_doc(hdc);
    ASSERT_GT(job, 0);
    EXPECT_EQ(StartPage(hdc), 1);
    EXPECT_EQ(EndPage(hdc), 1);
    EXPECT_EQ(EndDoc(hdc), 1);
    // Both "Escape" and "escape" are listed because the filter minds case. Each escape stands
    // between its event and the library's entry. The stamp sheet's StartPage and SendPage follow
    // ENDDOC without STARTPAGE or ENDPAGE events, and before EndDoc, while the job is still open.
    EXPECT_EQ(
        only(calls(), {"Event", "Escape", "escape", "StartDoc", "StartPage", "SendPage", "EndDoc", "stamp"}),
        "Event STARTDOC in=" + kPtr +
            " out=0 doc=Report\n"
            "Escape 20485 in=4 out=4\nescape answer=5\n"
            "StartDoc Report job=" +
            std::to_string(job) +
            " 1\n"
            "Event STARTDOCPOST in=" +
            kPtr +
            " out=0 doc=Report\n"
            "Escape 20493 in=4 out=4\nescape answer=5\n"
            "Event STARTPAGE in=0 out=0\nEscape 20486 in=4 out=4\nescape answer=5\nStartPage 1\n"
            "Event ENDPAGE in=0 out=0\nEscape 20487 in=4 out=4\nescape answer=5\nSendPage 1\n"
            "Event ENDDOC in=0 out=0\nEscape 20488 in=4 out=4\nescape answer=5\n"
            "StartPage 1\nSendPage 1\nstamp sheet 1 1\n"
            "EndDoc 1\n"
            "Event ENDDOCPOST in=0 out=0\n");
    EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(DocumentEvents, TheEventsOfAContextNameOnePrinterHandle) {
    HDC hdc = context();
    ASSERT_GT(start_doc(hdc), 0);
    EXPECT_EQ(EndDoc(hdc), 1);
    EXPECT_TRUE(DeleteDC(hdc));
    // context() dropped the creation's lines, so this covers the events from STARTDOC to DELETEDC.
    EXPECT_EQ(calls().find("otherprinter"), std::string::npos);
}

// A configuration library that loads but lacks the export: its contexts work as without
// events.
class DocumentEventsAbsent : public kavtest::DriverDoubleTest {
protected:
    void SetUp() override {
        DriverDoubleTest::SetUp();
        std::u16string dir = KAVPLAT_DRIVER_DIRECTORY;
        // The bare double takes the same file name as the event double, so the library is found
        // and loaded but has no DrvDocumentEvent. The fixture holds no load of its own and needs
        // no TearDown.
        fs::copy_file(KAV_CONFIG_DOUBLE_BARE, host(dir + u"kavrodhu.dll"),
                      fs::copy_options::overwrite_existing);
    }
};

TEST_F(DocumentEventsAbsent, ADriverWithoutTheExportGetsNoEvents) {
    HDC hdc = printerDc();
    ASSERT_NE(hdc, nullptr) << GetLastError();
    const int job = start_doc(hdc);
    ASSERT_GT(job, 0);
    EXPECT_EQ(StartPage(hdc), 1);
    EXPECT_EQ(EndPage(hdc), 1);
    EXPECT_EQ(EndDoc(hdc), 1);
    // A reset must work without the events that could hand out a record, and keep the handle.
    EXPECT_EQ(ResetDCW(hdc, nullptr), hdc);
    EXPECT_TRUE(DeleteDC(hdc));
    // Read once after the context is gone, so the search for events covers its whole life,
    // creation and deletion included.
    const std::string log = calls();
    EXPECT_EQ(log.find("Event"), std::string::npos);
    // The lines are looked for as one piece, which shows that nothing else was logged between the
    // steps of the job.
    EXPECT_NE(
        log.find("StartDoc Report job=" + std::to_string(job) + " 1\nStartPage 1\nSendPage 1\nEndDoc 1\n"),
        std::string::npos)
        << log;
}

} // namespace

// Form re-entry: a kept form file sent to the printer again as a job of its own, on a
// printer of the job-attribute syntax (the sample model) and on one of its own syntax
// (the sample model without capability 0x40000).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "form_reentry.h"
#include "job_control_head/vjcl_generator.h"
#include "services_fixture.h"
#include "support/setting_values.h"

namespace {

using services_test::kTestPrinter;
using services_test::ServicesTest;

constexpr char16_t kOwnSyntaxPrinter[] = u"Own Syntax Printer";
// Must stay above the strings below, which are built from it when the program starts. The hex
// escape ends at the percent sign, as that is no hex digit.
const std::string kUel = "\x1b%-12345X";

// Two kinds of form head, differing in the start line that ends them: ENTER LANGUAGE here, @PL> in
// the next. The data begins right after that line's newline.
const std::string kPjlHead = kUel + "@PJL JOB\n@PJL ENTER LANGUAGE=KELPO\n";
const std::string kOwnHead = kUel + "@PJL JOB\n@PL>KELPO\n";
// An end part begins with the universal exit, which marks where the data stops.
const std::string kPlainEnd = kUel + "@PJL EOJ\n";
const std::string kJobInfoEnd =
    kUel +
    "@PJL COMMENT QDJOBINFO BEGIN\n@PJL COMMENT QDJOBINFO JOBTYPE=3\n@PJL COMMENT QDJOBINFO END\n@PJL EOJ\n";

// The values run from 0 to 250 and start over. An escape byte, 27, is followed by 28 and never by
// a percent sign, so the data cannot hold a universal exit by accident. As 251 does not divide
// 512, a repeated or swapped block would also show.
std::string dataBytes(size_t n) {
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = char(i % 251); // zero bytes and others, as printer-language data has
    return data;
}

class FormReEntryTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The sample model of its own syntax: capability 0x40000 of item 26 cleared.
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        std::stringstream source;
        source << in.rdbuf();
        std::string model = source.str();
        const std::string from = "\"26\": \"0x05640A1C\"";
        // The model is changed as text before it is compiled: 0x05640A1C less 0x00040000 is
        // 0x05600A1C. If the model file no longer holds this exact text, setup stops instead of
        // testing the same syntax twice.
        const size_t at = model.find(from);
        ASSERT_NE(at, std::string::npos);
        model.replace(at, from.size(), "\"26\": \"0x05600A1C\"");
        compile(model, "KAVOWN.DDD");
        addPrinter(kOwnSyntaxPrinter, u"KAVOWN.DDD");
        ownPrinter_.h = openPrinter(kOwnSyntaxPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(ownPrinter_.h, nullptr);
        ownHandle_.reset(cddd_Open(ownPrinter_.h));
        ASSERT_NE(ownHandle_, nullptr);
        // Turned on last, so that the recorded writes are those of the test and not of the setup.
        KavPlat_RecordWritePrinterCalls(TRUE);
    }
    void TearDown() override {
        KavPlat_RecordWritePrinterCalls(FALSE);
        // Planned faults are set by a global call and not held by the fixture, so they are cleared
        // here, or a test that sets them could make a later one fail.
        const KAVPLAT_SPOOLER_FAULTS none{};
        KavPlat_SetSpoolerFaults(&none);
        ownHandle_.reset();
        ServicesTest::TearDown();
    }

    Finfo* description(bool ownSyntax) { return ownSyntax ? ownHandle_.get() : handle_.get(); }
    const char16_t* printerName(bool ownSyntax) const { return ownSyntax ? kOwnSyntaxPrinter : kTestPrinter; }
    HANDLE printerHandle(bool ownSyntax) const { return ownSyntax ? ownPrinter_.h : printer_.h; }

    // Puts the bytes in the form file and sends it. The file is rewritten on each call, so a test
    // may run many forms one after another.
    int reenter(bool ownSyntax, const std::string& file) {
        writeHostFile(host(kFormPath), file);
        return FormReEntry_NT(description(ownSyntax), records_.devmode(), &records_.pd, kFormPath,
                              printerName(ownSyntax), u"FILE:");
    }

    std::vector<JOB_INFO_1W> jobs(bool ownSyntax) {
        DWORD needed = 0, count = 0;
        EnumJobsW(printerHandle(ownSyntax), 0, 100, 1, nullptr, 0, &needed, &count);
        // One byte more than asked for, so that the block is not empty when the printer has no
        // jobs.
        std::vector<BYTE> block(needed + 1);
        EXPECT_TRUE(EnumJobsW(printerHandle(ownSyntax), 0, 100, 1, block.data(), needed, &needed, &count));
        const auto* infos = reinterpret_cast<const JOB_INFO_1W*>(block.data());
        // The structures are copied, but their string pointers lead into the block, which is gone
        // on return. Callers may use plain values such as JobId and Status, not the strings.
        return std::vector<JOB_INFO_1W>(infos, infos + count);
    }
    // The bytes of the printer's last job, which must have been printed.
    std::string printed(bool ownSyntax) {
        const auto all = jobs(ownSyntax);
        EXPECT_FALSE(all.empty());
        if (all.empty())
            return {};
        // An aborted job stays in the list with the deleted status, so being last is not enough to
        // count as printed.
        EXPECT_EQ(all.back().Status & JOB_STATUS_DELETED, 0u);
        KAVPLAT_JOB job{};
        EXPECT_TRUE(KavPlat_GetJob(printerHandle(ownSyntax), all.back().JobId, &job));
        return readHostFile(job.SpoolFile);
    }
    // False as well when there is no job at all, so a failure before the job began does not pass
    // for an abort.
    bool lastJobAborted(bool ownSyntax) {
        const auto all = jobs(ownSyntax);
        return !all.empty() && (all.back().Status & JOB_STATUS_DELETED) != 0;
    }
    // The tail the driver's own generator makes for the printer of its own syntax, used as the
    // expected value. A negative result fails the test and is treated as length 0, since converted
    // to an unsigned size it would be huge.
    std::string ownTail() {
        Finfo* d = ownHandle_.get();
        std::vector<BYTE> buffer(size_t(vjcl_bufferSizeTail(d->mainContext, d->baseContext)) + 1);
        const LONG n =
            vjcl_getVJCLCommandsTail(d->mainContext, d->baseContext, buffer.data(), DWORD(buffer.size()));
        EXPECT_GE(n, 0);
        return std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n < 0 ? 0 : n));
    }
    // The first call, without a buffer, gives the number of writes and the second fetches their
    // byte counts in order.
    std::vector<DWORD> writes() {
        std::vector<DWORD> counts(KavPlat_GetWritePrinterCalls(nullptr, 0));
        KavPlat_GetWritePrinterCalls(counts.data(), DWORD(counts.size()));
        return counts;
    }

    static constexpr char16_t kFormPath[] = u"C:\\LOGO.vfd";
    kavtest::SettingRecords records_;
    printer_test::PrinterHandle ownPrinter_;
    printer_test::FinfoPtr ownHandle_;
};

// What follows the data on the printer: the file's own end part, or a tail of ours.
enum class After { FileEnd, OwnTail, JobInfoTail };

struct FormCase {
    const char* name;
    std::string head;
    std::string end;
    bool ownSyntax;
    After after;
};

TEST_F(FormReEntryTest, SendsHeadDataAndTheTailThePrinterSyntaxNeeds) {
    const std::string data = dataBytes(300);
    // The file's end part is kept where it suits the printer: job information on the job-attribute
    // printer, a plain end after an @PL> head on the other. In the remaining combinations it is
    // replaced by a generated tail.
    const FormCase cases[] = {
        {"PJL form, own syntax", kPjlHead, kPlainEnd, true, After::OwnTail},
        {"job-information form, job-attribute syntax", kOwnHead, kJobInfoEnd, false, After::FileEnd},
        {"job-information form, own syntax", kOwnHead, kJobInfoEnd, true, After::OwnTail},
        {"own form, own syntax", kOwnHead, kPlainEnd, true, After::FileEnd},
        {"own form, job-attribute syntax", kOwnHead, kPlainEnd, false, After::JobInfoTail},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(reenter(c.ownSyntax, c.head + data + c.end), FORMRENT_OK);
        const std::string out = printed(c.ownSyntax);
        // The data must come through unbroken. Its position then splits the output into the head
        // before it and the tail after it.
        const size_t at = out.find(data);
        ASSERT_NE(at, std::string::npos);
        // A fresh head of our own, never the file's.
        EXPECT_EQ(out.compare(0, kUel.size(), kUel), 0);
        // Both heads used in the table contain this line, so finding it would mean that the file's
        // head was copied.
        EXPECT_EQ(out.find("@PJL JOB\n"), std::string::npos);
        const std::string after = out.substr(at + data.size());
        switch (c.after) {
            case After::FileEnd:
                EXPECT_EQ(after, c.end);
                break;
            case After::OwnTail:
                EXPECT_EQ(after, ownTail());
                break;
            case After::JobInfoTail:
                // This tail is checked by its start and three of its lines, not as a whole.
                EXPECT_EQ(after.compare(0, kUel.size(), kUel), 0);
                EXPECT_NE(after.find("@PJL COMMENT QDJOBINFO PDLTYPE=PDL[KELPO]:VERSION[1.8.2]\n"),
                          std::string::npos)
                    << after;
                EXPECT_NE(after.find("@PJL COMMENT QDJOBINFO JOBTYPE=FORMREGISTRATION\n"), std::string::npos)
                    << after;
                EXPECT_NE(after.find("@PJL COMMENT QDJOBINFO END\n"), std::string::npos) << after;
                break;
        }
    }
}

TEST_F(FormReEntryTest, CopiesTheDataInBlocksOf512Bytes) {
    const std::string data = dataBytes(1000);
    ASSERT_EQ(reenter(true, kPjlHead + data + kPlainEnd), FORMRENT_OK);
    // For 1000 bytes of data four writes are expected: head, 512, the remaining 488, and the tail.
    // The second data block is short because copying stops at the universal exit, so the file's
    // end part is not in it.
    const std::vector<DWORD> counts = writes();
    // The head, the data up to the universal exit, the tail.
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[1], 512u);
    EXPECT_EQ(counts[2], 488u);
    EXPECT_EQ(counts[3], ownTail().size());
    // The first write is the head, so its length is where the data starts in the printed bytes.
    EXPECT_EQ(printed(true).substr(counts[0]), data + ownTail());
}

TEST_F(FormReEntryTest, AStartLineOf1024BytesMustEndThere) {
    // Four characters and 1020 more make exactly 1024. With the line end right after them the form
    // is accepted; one more character, as in the second form, is refused.
    const std::string line = "@PL>" + std::string(1020, 'A');
    ASSERT_EQ(reenter(true, kUel + "\n" + line + "\r\n" + "data" + kPlainEnd), FORMRENT_OK);
    EXPECT_EQ(printed(true).find(line), std::string::npos);

    ASSERT_EQ(reenter(true, kUel + "\n" + line + "X\n" + "data" + kPlainEnd), FORMRENT_FAILED);
    EXPECT_TRUE(lastJobAborted(true));
}

TEST_F(FormReEntryTest, RefusesDamagedFilesAndAbortsTheJob) {
    const struct {
        const char* name;
        // Where a file has a zero byte, its length is given explicitly, as a plain literal would
        // end at that byte. In the case of the early exit, 1100 bytes follow it, so it lies
        // outside the last 1024.
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"no start line", kUel + "@PJL JOB\n" + "data" + kPlainEnd},
        {"start line without its end", kUel + "@PJL ENTER LANGUAGE=KELPO"},
        {"no universal exit", kPjlHead + "data\n@PJL EOJ\n"},
        {"universal exit before the last 1024 bytes", kPjlHead + kUel + std::string(1100, 'x')},
        {"zero byte after the universal exit", kPjlHead + "data" + kUel + std::string("@PJL\0EOJ\n", 9)},
        {"zero byte in a head line", kUel + std::string("@PJL\0\n", 6) + kOwnHead + "data" + kPlainEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = jobs(true).size();
        EXPECT_EQ(reenter(true, c.file), FORMRENT_FAILED);
        // One job more even for an empty file: the damage is found after the job has started,
        // which is why it has to be aborted.
        EXPECT_EQ(jobs(true).size(), before + 1);
        EXPECT_TRUE(lastJobAborted(true));
    }
}

TEST_F(FormReEntryTest, AMissingFileReachesNoSpooler) {
    // Unlike a damaged file, a missing one has a result code of its own and must leave neither a
    // job nor a write behind.
    const size_t before = jobs(false).size();
    EXPECT_EQ(FormReEntry_NT(handle_.get(), records_.devmode(), &records_.pd, u"C:\\NONE.vfd", kTestPrinter,
                             u"FILE:"),
              FORMRENT_NO_FILE);
    EXPECT_EQ(jobs(false).size(), before);
    EXPECT_TRUE(writes().empty());
}

TEST_F(FormReEntryTest, AnyFailedOrShortWriteAbortsTheJob) {
    // Writes of a form of its own syntax on the job-attribute printer: head, data, then
    // universal exit, job information comment and end of job.
    const std::string form = kOwnHead + dataBytes(100) + kPlainEnd;
    // Five writes, each tried short and failed, make ten runs, so a fault is met at every stage
    // from the head to the end of the job.
    for (DWORD call = 1; call <= 5; ++call) {
        for (bool shortWrite : {true, false}) {
            SCOPED_TRACE("write " + std::to_string(call) + (shortWrite ? " short" : " failed"));
            KAVPLAT_SPOOLER_FAULTS faults{};
            (shortWrite ? faults.writeShortCall : faults.writeFailCall) = call;
            // The test relies on the count of calls starting anew here, as the second run again
            // expects its fault at write 1.
            KavPlat_SetSpoolerFaults(&faults);
            EXPECT_EQ(reenter(false, form), FORMRENT_FAILED);
            EXPECT_TRUE(lastJobAborted(false));
        }
    }
    const KAVPLAT_SPOOLER_FAULTS none{};
    KavPlat_SetSpoolerFaults(&none);
    // Starts the record afresh: the closing count of 5 is for the one good run, not for the ten
    // before it. That count also shows that the loop covered all writes.
    KavPlat_RecordWritePrinterCalls(TRUE);
    ASSERT_EQ(reenter(false, form), FORMRENT_OK);
    EXPECT_EQ(writes().size(), 5u);
}

// A failed end of the job is a failure after the printer was opened: the job is
// aborted, and nothing of it stays in the spooler.
TEST_F(FormReEntryTest, AFailedEndOfTheJobAbortsIt) {
    KAVPLAT_SPOOLER_FAULTS faults{};
    faults.endCall = 1;
    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_EQ(reenter(true, kPjlHead + "data" + kPlainEnd), FORMRENT_FAILED);
    EXPECT_TRUE(lastJobAborted(true));
    // All jobs of the printer are looked at, so one left behind in an error state is noticed
    // wherever it is in the list.
    for (const JOB_INFO_1W& j : jobs(true))
        EXPECT_EQ(j.Status & JOB_STATUS_ERROR, 0u) << j.JobId;
}

TEST_F(FormReEntryTest, ARefusedStartOfTheJobFails) {
    KAVPLAT_SPOOLER_FAULTS faults{};
    faults.startCall = 1;
    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_EQ(reenter(true, kPjlHead + "data" + kPlainEnd), FORMRENT_FAILED);
    // Clears the start fault first, so that the second attempt fails at opening the printer and
    // for no other reason.
    faults = {};
    faults.openCall = 1;
    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_EQ(reenter(true, kPjlHead + "data" + kPlainEnd), FORMRENT_FAILED);
}

TEST(FormRentSafeName, RefusesNamesThatLeaveTheFormDirectory) {
    // Separators, a colon and an empty name are refused. Two dots in a row are refused anywhere,
    // even in "a..b", while the single dot of "logo.v1" is allowed.
    const struct {
        const char16_t* name;
        BOOL safe;
    } cases[] = {{u"LOGO", TRUE}, {u"logo.v1", TRUE}, {u"", FALSE},   {u"..\\x", FALSE}, {u"a\\b", FALSE},
                 {u"a/b", FALSE}, {u"C:x", FALSE},    {u"..", FALSE}, {u"a..b", FALSE}};
    for (const auto& c : cases)
        EXPECT_EQ(FormRent_IsSafeName(c.name), c.safe) << kavtest::utf8(c.name);
}

} // namespace

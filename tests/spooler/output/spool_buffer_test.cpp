// The job data output on a RAW job of the sample printer: the spool buffer's edge, the
// directions, the output file's write-failure box, the page store's command blocks and
// the growable arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_order.h"
#include "output/spool_buffer.h"
#include "output/raw_job_fixture.h"

namespace spooltest {
namespace {

using kavtest::utf8;

// Holds a job data state opened on the printer whose RAW job the base class has started. The tests
// write through it and compare what reached the spool file with what is still in the buffer.
class JobDataTest : public RawPrintJobTest {
protected:
    // The base goes first, since jobData_open needs its printer handle.
    void SetUp() override {
        RawPrintJobTest::SetUp();
        state_ = jobData_enable(kavtest::ownModule());
        ASSERT_NE(state_, nullptr);
        ASSERT_EQ(jobData_open(state_, printer_.get()), 0);
    }
    // The reverse order: the state is given up while the print job still exists, and the base then
    // ends that job.
    void TearDown() override {
        jobData_disable(state_);
        RawPrintJobTest::TearDown();
    }
    // Passes the result through: the number of bytes taken, whether buffered or sent on, or -1 on
    // failure.
    int write(const std::string& bytes) {
        return jobData_spool_write(state_, DWORD(bytes.size()), bytes.data());
    }
    // Gives the path as the output code sees it. Reading the file back in a test needs host()
    // around it.
    std::u16string tempPath(const char16_t* name) const {
        return std::u16string(u"C:\\Windows\\Temp\\") + name;
    }

    // Null once a test has disabled the state itself; TearDown then passes that null on.
    JobData* state_ = nullptr;
};

TEST_F(JobDataTest, TheSpoolBufferHoldsExactly2048Bytes) {
    const std::string full(2048, 'a');
    // An exactly full buffer is not sent yet, which is why nothing is printed after this write.
    EXPECT_EQ(write(full), 2048);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(write("b"), 1); // no room: the buffer goes first, then the byte directly
    EXPECT_EQ(printed(), full + "b");
    // One byte more than the buffer can ever hold, so it must go out directly. The "x" buffered
    // before it has to be sent first, or the two would change places in the job.
    const std::string over(2049, 'c');
    EXPECT_EQ(write("x"), 1);
    EXPECT_EQ(write(over), 2049);
    EXPECT_EQ(printed(), full + "b" + "x" + over);
    // The direct write leaves nothing behind in the buffer.
    EXPECT_EQ(state_->buffered, 0u);
    // Length 0 is a success that takes nothing, while a null pointer with a length is an error.
    EXPECT_EQ(write(""), 0);
    EXPECT_EQ(jobData_spool_write(state_, 1, nullptr), -1);
}

TEST_F(JobDataTest, ADirectionChangeFlushesIntoTheOldDirection) {
    const std::u16string file = tempPath(u"out.bin");
    ASSERT_EQ(write("to printer "), 11);
    // Starts at 1 so that the 0 checked below is known to have been stored by the call.
    DWORD end = 1;
    // Opening the file must first send the 11 waiting bytes to the printer; if they stayed in the
    // buffer, the next flush would put them into the file.
    ASSERT_EQ(jobData_openOutfile(state_, file.c_str(), &end, 1), 0);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(printed(), "to printer ");
    ASSERT_EQ(write("to file"), 7);
    DWORD size = 0;
    // Closing flushes the 7 bytes into the file, reports its size and turns the output back to the
    // printer, as the next write shows.
    ASSERT_EQ(jobData_closeOutfile(state_, &size), 0);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(readHostFile(host(file)), "to file");
    ASSERT_EQ(write("again"), 5);
    // Closing the state sends what is left, so "again" reaches the printer without a flush call.
    ASSERT_EQ(jobData_close(state_, 1), 0);
    EXPECT_EQ(printed(), "to printer again");
    EXPECT_EQ(write("closed"), -1);
}

TEST_F(JobDataTest, AFailedPrinterWriteFailsTheFlushAndTheDirectWrite) {
    // Makes the next printer write fail; shortNext below makes one take fewer bytes than it was
    // given. Both must count as failures.
    const KAVPLAT_SPOOLER_FAULTS failNext{0, 0, 1, 0, 0};
    ASSERT_EQ(write("abc"), 3);
    KavPlat_SetSpoolerFaults(&failNext);
    EXPECT_EQ(_jobData_spool_flush(state_), -1);
    // The buffer is emptied even though the flush failed, so "abc" is not sent again by a later
    // write.
    EXPECT_EQ(state_->buffered, 0u);
    const KAVPLAT_SPOOLER_FAULTS shortNext{0, 0, 0, 1, 0};
    KavPlat_SetSpoolerFaults(&shortNext);
    // 3000 bytes exceed the buffer, so this takes the direct path and not the flush.
    EXPECT_EQ(write(std::string(3000, 'z')), -1);
}

// Printer and file at once: a failed file write asks; OK retries only what is missing,
// Cancel fails. A file that could not be made asks at every flush: OK lets that flush's
// bytes go and printing goes on, Cancel fails.
TEST_F(JobDataTest, TheFileOfPrinterAndFileAsksWhenAWriteFails) {
    const std::u16string file = tempPath(u"form.vfd");
    state_->messageId = JOBDATA_MESSAGE_FORMFILE;
    ASSERT_EQ(jobData_startOutputPrinterAndFile(state_, file.c_str()), 0);
    setDword(u"MessageBoxAnswer", IDOK);
    ASSERT_EQ(write("12345678"), 8);
    // Armed after the write, because the 8 bytes are only buffered until the flush. If a retry
    // sent everything again after a partial write, the repeated bytes would show in the file
    // compared below.
    KavPlat_FailFileWrites(0, 1, 3);
    EXPECT_EQ(_jobData_spool_flush(state_), 0);
    EXPECT_NE(boxes().find("0x00010041\t警告\tフォームファイルに書き込めませんでした。"), std::string::npos)
        << boxes();
    setDword(u"MessageBoxAnswer", IDCANCEL);
    ASSERT_EQ(write("9"), 1);
    KavPlat_FailFileWrites(0, 1, 0);
    // After Cancel the file lacks the "9" but the printer has it, as the two comparisons below
    // show: a failure of the file does not hold back the printer's copy.
    EXPECT_EQ(_jobData_spool_flush(state_), -1);
    ASSERT_EQ(jobData_finishOutputPrinterAndFile(state_), 0);
    EXPECT_EQ(readHostFile(host(file)), "12345678");
    EXPECT_EQ(printed(), "123456789");

    // The folder does not exist, so the file can't be made. The start still succeeds with the
    // direction set, and the trouble shows at the first flush.
    const std::u16string nowhere = u"C:\\NoSuchFolder\\form.vfd";
    state_->messageId = JOBDATA_MESSAGE_FORMFILE;
    ASSERT_EQ(jobData_startOutputPrinterAndFile(state_, nowhere.c_str()), 0);
    EXPECT_EQ(state_->direction, JOBDATA_DIRECTION_PRINTER_AND_FILE);
    setDword(u"MessageBoxAnswer", IDOK);
    // The log keeps the boxes of the first half, so its length now marks where the new ones begin.
    const std::string before = boxes();
    ASSERT_EQ(write("ab"), 2);
    EXPECT_EQ(_jobData_spool_flush(state_), 0);
    ASSERT_EQ(write("cd"), 2);
    EXPECT_EQ(_jobData_spool_flush(state_), 0);
    const std::string after = boxes();
    ASSERT_GT(after.size(), before.size());
    // Each box adds one line to the log, so two flushes must give two lines. A single question for
    // the whole output would give one.
    EXPECT_EQ(std::count(after.begin() + long(before.size()), after.end(), '\n'), 2) << "one box a flush";
    EXPECT_NE(after.find("フォームファイルに書き込めませんでした。", before.size()), std::string::npos)
        << after;
    EXPECT_EQ(printed(), "123456789abcd");
    setDword(u"MessageBoxAnswer", IDCANCEL);
    ASSERT_EQ(write("ef"), 2);
    EXPECT_EQ(_jobData_spool_flush(state_), -1);
}

// The file of printer and file at once is written beside its target and put in its place
// when it ends: a reader meets the earlier form until then, and a job that does not end it
// (aborted) leaves the earlier form and nothing of its own.
TEST_F(JobDataTest, AFormFileTakesItsPlaceWholeOnlyWhenItsOutputEnds) {
    const std::u16string file = tempPath(u"form.vfd");
    const std::string folder = std::filesystem::path(host(file)).parent_path().string();
    // Lists the folder sorted, because a directory is walked in no fixed order. Comparing the list
    // before and after shows whether a file written beside the target was left there.
    const auto names = [&] {
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    };
    writeHostFile(host(file), "earlier form");
    const std::vector<std::string> before = names();
    state_->messageId = JOBDATA_MESSAGE_FORMFILE;
    ASSERT_EQ(jobData_startOutputPrinterAndFile(state_, file.c_str()), 0);
    // 5000 bytes are more than the buffer holds, so they have gone out before the output is
    // finished. The target is nevertheless still the earlier form.
    ASSERT_EQ(write(std::string(5000, 'n')), 5000);
    EXPECT_EQ(readHostFile(host(file)), "earlier form");
    ASSERT_EQ(jobData_finishOutputPrinterAndFile(state_), 0);
    EXPECT_EQ(readHostFile(host(file)), std::string(5000, 'n'));
    EXPECT_EQ(names(), before);

    // A job aborted while the form is being written: the earlier form stays.
    ASSERT_EQ(jobData_startOutputPrinterAndFile(state_, file.c_str()), 0);
    ASSERT_EQ(write(std::string(3000, 'h')), 3000);
    // Disabled without finishing the output, which stands for the aborted job. The 3000 bytes are
    // dropped and the form of 5000 bytes remains.
    EXPECT_EQ(jobData_disable(state_), 0);
    // Keeps TearDown from disabling the same state a second time.
    state_ = nullptr;
    EXPECT_EQ(readHostFile(host(file)), std::string(5000, 'n'));
    EXPECT_EQ(names(), before);
}

// Stored pages and their command blocks in the page-store file, read back as written.
TEST_F(JobDataTest, CommandBlocksChainEachToTheNextAndTheLastKeepsZero) {
    // Page 3 is the first number to be stored, and the last argument lets the index start with one
    // entry and grow by one.
    ASSERT_EQ(jobData_page_startToUse(state_, 3, 116, 1), 0);
    EXPECT_EQ(jobData_page_startToStore(state_, 4), -1) << "out of sequence";
    EXPECT_EQ(jobData_page_endToStore(state_), -1) << "no page stored";
    ASSERT_EQ(write("pre"), 3);
    // Turning to the page store flushes "pre" to the printer first, so it does not become part of
    // the page.
    ASSERT_EQ(jobData_page_startToStore(state_, 3), 0);
    EXPECT_EQ(printed(), "pre");
    ASSERT_EQ(write("R1"), 2);
    const BYTE params[3] = {7, 8, 9};
    ASSERT_EQ(jobData_page_writeCmdBlock(state_, 3, 3, params), 0);
    ASSERT_EQ(write("R2"), 2);
    ASSERT_EQ(jobData_page_writeCmdBlock(state_, 1, 0, nullptr), 0);
    ASSERT_EQ(write("R3"), 2);
    ASSERT_EQ(jobData_page_endToStore(state_), 0);
    EXPECT_EQ(state_->direction, JOBDATA_DIRECTION_PRINTER);
    // A second page without blocks (the arrays grow by one).
    ASSERT_EQ(jobData_page_startToStore(state_, 4), 0);
    ASSERT_EQ(write("plain"), 5);
    ASSERT_EQ(jobData_page_endToStore(state_), 0);
    EXPECT_EQ(state_->pageIndex.capacity, 2u);

    const std::string file = readHostFile(host(state_->pageStore.path));
    // The first header starts at byte 2 and the second at 15, so the distance is 13, or 0D: 8
    // header bytes, 3 parameter bytes and the 2 of "R2". The last header keeps 0. The lengths of 8
    // are given because the strings contain zero bytes.
    const std::string expected = std::string("R1") + std::string("\x03\x00\x03\x00\x0d\x00\x00\x00", 8) +
                                 "\x07\x08\x09" + "R2" + std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8) +
                                 "R3" + "plain";
    EXPECT_EQ(file, expected);
    JobDataPageIndex index[2];
    for (WORD i = 0; i < 2; ++i) {
        // Index entries are kept as little-endian bytes, so they are decoded field by field at
        // offsets 0, 4 and 8 and not copied into the struct.
        BYTE entry[JOBDATA_PAGEINDEX_SIZE];
        variableArray_getItem(&state_->pageIndex, i, entry);
        kav_get_u32le(entry, 0, &index[i].start);
        kav_get_u32le(entry, 4, &index[i].end);
        kav_get_u32le(entry, 8, &index[i].firstBlock);
    }
    EXPECT_EQ(index[0].start, 0u);
    // 2 + 8 + 3 + 2 + 8 + 2 = 25 bytes for the first page; the second starts right there.
    EXPECT_EQ(index[0].end, 25u);
    EXPECT_EQ(index[0].firstBlock, 2u);
    EXPECT_EQ(index[1].start, 25u);
    // Offset 0 could be a real block position, so a page without blocks has its own mark.
    EXPECT_EQ(index[1].firstBlock, JOBDATA_NO_OFFSET);

    ASSERT_EQ(jobData_page_startToRead(state_, 3), 0);
    char raw[16] = {};
    // Stops at the block although the buffer has room for 16.
    EXPECT_EQ(jobData_page_readToNextCmdBlock(state_, sizeof raw, raw), 2);
    EXPECT_EQ(std::string(raw, 2), "R1");
    JobDataCmdBlockHeader header{};
    ASSERT_EQ(jobData_page_readCmdBlockHeader(state_, &header), 0);
    EXPECT_EQ(header.id, 3);
    EXPECT_EQ(header.paramSize, 3u);
    BYTE got[3] = {};
    ASSERT_EQ(jobData_page_readCmdBlockParam(state_, 3, got), 0);
    EXPECT_EQ(got[2], 9);
    EXPECT_EQ(jobData_page_readToNextCmdBlock(state_, sizeof raw, raw), 2);
    ASSERT_EQ(jobData_page_readCmdBlockHeader(state_, &header), 0);
    EXPECT_EQ(header.distance, 0u);
    // A read of length 0 answers 0 and does not move on: the next call still delivers the two
    // bytes of "R3".
    EXPECT_EQ(jobData_page_readToNextCmdBlock(state_, 0, raw), 0);
    EXPECT_EQ(jobData_page_readToNextCmdBlock(state_, sizeof raw, raw), 2);
    EXPECT_EQ(jobData_page_readCmdBlockHeader(state_, &header), JOBDATA_READ_PAGE_END);
    EXPECT_EQ(jobData_page_startToRead(state_, 5), -1) << "not stored";

    // Taken before the store is given up, so that the file can still be looked for afterwards.
    const std::string storePath = host(state_->pageStore.path);
    EXPECT_EQ(jobData_page_endToUse(state_), 0);
    EXPECT_FALSE(hostFileExists(storePath));
}

// A page stored while the output goes into a file comes back to the file, not the printer.
TEST_F(JobDataTest, StoringAPageKeepsTheDirectionItInterrupted) {
    const std::u16string file = tempPath(u"whole.bin");
    DWORD end = 0;
    ASSERT_EQ(jobData_openOutfile(state_, file.c_str(), &end, 1), 0);
    ASSERT_EQ(jobData_page_startToUse(state_, 1, 116, 1), 0);
    ASSERT_EQ(write("before "), 7);
    // Flushes "before " into the open file. "stored" then goes to the page store and appears in
    // neither the file nor the print job.
    ASSERT_EQ(jobData_page_startToStore(state_, 1), 0);
    ASSERT_EQ(write("stored"), 6);
    ASSERT_EQ(jobData_page_endToStore(state_), 0);
    EXPECT_EQ(state_->direction, JOBDATA_DIRECTION_FILE);
    ASSERT_EQ(write("after"), 5);
    DWORD size = 0;
    ASSERT_EQ(jobData_closeOutfile(state_, &size), 0);
    EXPECT_EQ(readHostFile(host(file)), "before after");
    EXPECT_EQ(printed(), "");
}

// A damaged distance field is found before anything is read past the page.
TEST_F(JobDataTest, ABlockHeaderThatPointsOutOfItsPageIsRefused) {
    ASSERT_EQ(jobData_page_startToUse(state_, 1, 116, 4), 0);
    ASSERT_EQ(jobData_page_startToStore(state_, 1), 0);
    ASSERT_EQ(jobData_page_writeCmdBlock(state_, 1, 0, nullptr), 0);
    ASSERT_EQ(jobData_page_writeCmdBlock(state_, 2, 0, nullptr), 0);
    ASSERT_EQ(jobData_page_endToStore(state_), 0);
    // Little-endian 255, far beyond a page that is 16 bytes long: two headers of 8 bytes without
    // parameters.
    const BYTE far[4] = {0xFF, 0, 0, 0};
    // The distance field follows the 2-byte id and the 2-byte parameter size, hence offset 4. Its
    // true value was 8, from one header to the next.
    ASSERT_EQ(tempFile_seekSet(&state_->pageStore, 4), 4);
    ASSERT_EQ(tempFile_write(&state_->pageStore, far, 4), 4);
    ASSERT_EQ(jobData_page_startToRead(state_, 1), 0);
    JobDataCmdBlockHeader header{};
    EXPECT_EQ(jobData_page_readCmdBlockHeader(state_, &header), -1);
}

TEST(VariableArray, GrowsByItsGrowthKeepingItemsAndStopsAtTheCountLimit) {
    VariableArray a{};
    // An item size or a growth of 0 is refused.
    EXPECT_EQ(variableArray_create(&a, 0, 4), -1);
    EXPECT_EQ(variableArray_create(&a, 4, 0), -1);
    ASSERT_EQ(variableArray_create(&a, 4, 0x7FFF), 0);
    EXPECT_EQ(a.capacity, 0x7FFFu);
    const BYTE item[4] = {1, 2, 3, 4};
    // The last valid index, so that a copy one item short during growth would be noticed.
    variableArray_setItem(&a, 0x7FFE, item);
    ASSERT_EQ(variableArray_expand(&a), 0);
    // Growth adds the starting count again: 0x7FFF + 0x7FFF = 0xFFFE, or 65534 items.
    EXPECT_EQ(a.capacity, 0xFFFEu);
    BYTE got[4];
    variableArray_getItem(&a, 0x7FFE, got);
    EXPECT_EQ(got[3], 4);
    // The last of the new items: the added part must read as zeros.
    variableArray_getItem(&a, 0xFFFD, got);
    EXPECT_EQ(got[0], 0);
    const LPBYTE before = a.items;
    // A further step would give 98301 items. The refusal must leave the array as it was, which the
    // pointer and the capacity confirm.
    EXPECT_EQ(variableArray_expand(&a), -1) << "65535 items at most";
    EXPECT_EQ(a.items, before);
    EXPECT_EQ(a.capacity, 0xFFFEu);
    variableArray_fillItem(&a, 1, 0xAB);
    variableArray_getItem(&a, 1, got);
    EXPECT_EQ(got[2], 0xAB);
    variableArray_release(&a);
    EXPECT_EQ(a.items, nullptr);
}

} // namespace
} // namespace spooltest

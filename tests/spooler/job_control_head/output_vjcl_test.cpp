// OutputVJCL on a job of the sample printer: a ready-made head from the heads block
// (patched for the booklet, refused when the block does not hold its entry), a head built
// from the description, and the tail.
#include <gtest/gtest.h>

#include <cstring>

#include "command_stream.h"
#include "context/inidriver.h"
#include "job_control_head/job_control_header.h"
#include "job_control_head/vjcl_fixture.h"
#include "support/kelpo_capture.h"

namespace spooltest {
namespace {

void put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// A heads block of entries of entrySize bytes with their texts and placeholder positions.
Bytes headsBlock(uint32_t entrySize, const std::vector<std::string>& texts,
                 const std::vector<uint32_t>& positions) {
    const uint32_t count = uint32_t(texts.size());
    Bytes b(tvk_jclheaders_size(count, entrySize), 0);
    put32(b, TVK_JCL_COUNT, count);
    put32(b, TVK_JCL_ENTRYSIZE, entrySize);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = TVK_JCL_ENTRIES + size_t(i) * entrySize;
        put32(b, at, uint32_t(texts[i].size()));
        std::memcpy(b.data() + at + 4, texts[i].data(), texts[i].size());
        put32(b, TVK_JCL_ENTRIES + size_t(count) * entrySize + i * 4, positions[i]);
    }
    return b;
}

class OutputVjclTest : public VjclTest {
protected:
    void SetUp() override {
        VjclTest::SetUp();
        job_ = startJob();
        ASSERT_NE(job_, nullptr);
        startKelpoCapture();
    }
    void TearDown() override {
        stopKelpoCapture();
        if (job_ != nullptr)
            DrvSplClose(job_);
        VjclTest::TearDown();
    }
    void giveHeads(const Bytes& block) {
        job_->pJCLHeaders = static_cast<LPBYTE>(HeapAlloc(job_->hHeap, 0, block.size()));
        ASSERT_NE(job_->pJCLHeaders, nullptr);
        std::memcpy(job_->pJCLHeaders, block.data(), block.size());
        job_->dwJCLHeadersSize = DWORD(block.size());
    }
    std::string written() const {
        const Bytes b = capturedKelpo();
        return std::string(b.begin(), b.end());
    }
    INIDRIVER* job_ = nullptr;
};

TEST_F(OutputVjclTest, AReadyMadeHeadIsWrittenAsReceivedAndPatchedForTheBooklet) {
    const std::string first = kUel + "@A=1\n" + std::string(38, ' ') + "\n";
    giveHeads(headsBlock(80, {first, kUel + "@B=2\n"}, {uint32_t(kUel.size() + 5), 0}));
    ASSERT_TRUE(OutputVJCL(job_, 1));
    EXPECT_EQ(written(), first);

    stopKelpoCapture();
    startKelpoCapture();
    job_->jobInfo.bookletByPrinter = 1;
    job_->pageCtrl.storedPagesStopped = 6; // the job's pages
    ASSERT_TRUE(OutputVJCL(job_, 1));
    // The sample printer speaks job-attribute mode: 6 pages make 4 booklet sheets.
    const std::string patch = "@PJL SET JOBATTR=\"@BKTP=4\"";
    EXPECT_EQ(written(), kUel + "@A=1\n" + patch + std::string(38 - patch.size(), ' ') + "\n");
}

TEST_F(OutputVjclTest, AHeadsBlockThatDoesNotHoldItsEntryWritesNothing) {
    struct Case {
        const char* name;
        Bytes block;
    };
    Bytes longText = headsBlock(16, {"0123456789ab"}, {0});
    put32(longText, TVK_JCL_ENTRIES, 13);
    Bytes shortBlock = headsBlock(16, {"x"}, {0});
    shortBlock.resize(shortBlock.size() - 1);
    Bytes farPosition = headsBlock(24, {"@BKTP" + std::string(15, ' ')}, {10});
    const std::vector<Case> cases = {
        {"no entries", headsBlock(16, {}, {})},
        {"text longer than its entry", longText},
        {"block shorter than its counts", shortBlock},
        {"placeholder reaching past the text", farPosition},
    };
    job_->jobInfo.bookletByPrinter = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopKelpoCapture();
        startKelpoCapture();
        job_ReleaseJCLHeaders(job_);
        giveHeads(c.block);
        EXPECT_FALSE(OutputVJCL(job_, 1));
        EXPECT_EQ(written(), "");
    }
}

TEST_F(OutputVjclTest, TheSamplePrintersHeadAndTail) {
    // The settings of the job's start: one copy, simplex, 2-up.
    job_->bJobStartDevmodeTaken = TRUE;
    job_->jobStartDevmode.tvk.wStructVersion = TVK_STRUCT_VERSION;
    for (const auto& [id, v] : {std::pair<WORD, DWORD>{12, 1}, {16, 1}, {295, 2}})
        ASSERT_TRUE(ddm_SetNumber(id, &job_->jobStartDevmode.tvk, &job_->printerData, v));
    ASSERT_TRUE(OutputVJCL(job_, 1));
    const std::string head = written();
    EXPECT_EQ(head.rfind(kUel + "@PJL JOB MODE=KELPO\n@PJL SET JOBATTR=\"@CPYS=1\"\n", 0), 0u) << head;
    EXPECT_NE(head.find("@PJL SET JOBATTR=\"@DUPX=OFF\"\n"), std::string::npos) << head;
    EXPECT_NE(head.find("@PJL SET JOBATTR=\"@NLPP=1\"\n@PJL SET JOBATTR=\"@HOAD=192.0.2.7\"\n"
                        "@PJL SET JOBATTR=\"@JOWN=5,0,0,kavuser@kavhost\"\n"),
              std::string::npos)
        << head;
    EXPECT_NE(head.find("@PJL SET JOBATTR=\"@CNAM=kavhost\"\n"), std::string::npos) << head;
    EXPECT_NE(head.find("@PJL SET JOBATTR=\"@USER=kavuser\"\n"), std::string::npos) << head;
    stopKelpoCapture();
    startKelpoCapture();
    ASSERT_TRUE(OutputVJCL(job_, 0));
    EXPECT_EQ(written(), kUel + "@PJL EOJ\n");
}

// The job's owner: the head's own user name replaces only "SYSTEM", the user setting
// (8193) "System" too, both by the machine's default user.
TEST_F(OutputVjclTest, TheJobOwnerReplacesOnlySystemWhereTheUserSettingReplacesSystemToo) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string bob = u"bob";
    ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(bob.c_str()),
                             DWORD((bob.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    job_->bJobStartDevmodeTaken = TRUE;
    job_->jobStartDevmode.tvk.wStructVersion = TVK_STRUCT_VERSION;
    struct Case {
        const char16_t* login;
        const char* owner; // in the job-owner text
        const char* user;  // setting 8193
    } cases[] = {{u"System", "@JOWN=5,0,0,System@kavhost", "@USER=bob"},
                 {u"SYSTEM", "@JOWN=5,0,0,bob@kavhost", "@USER=bob"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        setString(u"UserName", c.login);
        stopKelpoCapture();
        startKelpoCapture();
        ASSERT_TRUE(OutputVJCL(job_, 1));
        const std::string head = written();
        EXPECT_NE(head.find(c.owner), std::string::npos) << head;
        EXPECT_NE(head.find(c.user), std::string::npos) << head;
    }
}

// The job identifier goes out once: the head empties setting 329 in the job's settings
// record, so that the head of the job's next destination carries no identifier.
TEST_F(OutputVjclTest, TheJobIdentifierIsEmptiedInTheSettingsRecordOnceWritten) {
    ASSERT_TRUE(openModel(0, {{329, "@JOBI=", ""}, {12, "@CPYS=", ""}}));
    closeModel();
    ASSERT_TRUE(kavtest::installPrinter(u"VJCL Test", u"VJCLTEST.DDD"));
    kavtest::Printer printer;
    ASSERT_TRUE(kavtest::openPrinter(u"VJCL Test", PRINTER_ACCESS_USE, printer));
    // The job's heads come from the description of this printer.
    INIDRIVER* job = job_;
    const HANDLE own = job->hPrinter;
    job->hPrinter = printer.get();
    records_.dm.tvk.wStructVersion = TVK_STRUCT_VERSION;
    setText(329, u"J42");
    job->jobStartDevmode = records_.dm;
    job->bJobStartDevmodeTaken = TRUE;
    std::vector<std::string> heads;
    for (int destination = 0; destination < 2; ++destination) {
        stopKelpoCapture();
        startKelpoCapture();
        EXPECT_TRUE(OutputVJCL(job, 1));
        heads.push_back(written());
    }
    job->hPrinter = own;
    EXPECT_EQ(heads[0], kUel + "@JOBI=J42\n@CPYS=1\n");
    EXPECT_EQ(heads[1], kUel + "@CPYS=1\n");
}

} // namespace
} // namespace spooltest

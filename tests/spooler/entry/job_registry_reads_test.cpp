// How often a job of the spooler side reads the registry: its settings and printer data
// are read at the start of the job, never again per page or per record, so that a long
// job reads it as often as a short one; and the one page-store file of its pages goes
// with the job. The jobs are text files printed by kavrod print in a TrueType face, so
// that they hold glyph records, run through the spooler's hooks.
#include <strings.h>

#include <filesystem>

#include "support/spooler_job_fixture.h"
#include "support/run_tool.h"
#include "winapi/kavplat.h"

namespace spooltest {
namespace {

class JobRegistryReadsTest : public SpoolerJobTest {
protected:
    // The spooled job of a text of that many pages, each a few lines with letters that
    // no device font has, printed on a machine of its own that kavrod install made (with
    // its TrueType faces).
    Bytes printedText(int pages) {
        const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
        const std::string machine = root() + "/printing";
        if (!std::filesystem::exists(machine)) {
            const kavtest::ToolResult r =
                kavtest::runTool(kavrod + " install --root " + kavtest::quoted(machine));
            EXPECT_EQ(r.status, 0) << r.out;
        }
        std::string text;
        for (int page = 0; page < pages; ++page)
            text += "Page " + std::to_string(page + 1) +
                    ": signs \u00bf \u00a1 \u20ac \u00a7\n\tand digits 0123456789\n\f";
        const std::string input = root() + "/pages.txt", spool = root() + "/pages.spl";
        writeHostFile(input, text);
        const kavtest::ToolResult r = kavtest::runTool(
            kavrod + " print --root " + kavtest::quoted(machine) + " --printer 'KAV C3520' --spool " +
                kavtest::quoted(spool) + " " + kavtest::quoted(input),
            root() + "/stderr.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string bytes = readHostFile(spool);
        return Bytes(bytes.begin(), bytes.end());
    }
    // The registry's read transactions of one whole job of the stream, from its start to
    // its close; the job must succeed.
    DWORD readsOfJob(const Bytes& stream) {
        std::u16string document = u"pages", raw = u"RAW";
        DOC_INFO_1W doc{document.data(), nullptr, raw.data()};
        const DWORD jobId = StartDocPrinterW(printer_.get(), 1, reinterpret_cast<LPBYTE>(&doc));
        EXPECT_NE(jobId, 0u);
        const DWORD before = KavPlat_RegistryReads();
        auto* job = static_cast<INIDRIVER*>(DrvSplStartDoc(printer_.get(), jobId));
        EXPECT_NE(job, nullptr);
        if (job == nullptr)
            return 0;
        EXPECT_TRUE(writeInChunks(job, stream, 1u << 16));
        syncParser(job);
        EXPECT_FALSE(job->bJobFailed);
        EXPECT_TRUE(DrvSplEndDoc(job));
        DrvSplClose(job);
        const DWORD reads = KavPlat_RegistryReads() - before;
        EndDocPrinter(printer_.get());
        return reads;
    }
};

TEST_F(JobRegistryReadsTest, AJobOfTwentyPagesReadsTheRegistryAsOftenAsOneOfTwo) {
    const Bytes two = printedText(2), twenty = printedText(20);
    ASSERT_GT(twenty.size(), two.size());
    // The machine's first job finds no list of temporary files yet; later jobs walk it.
    readsOfJob(two);
    const DWORD shortJob = readsOfJob(two);
    const DWORD longJob = readsOfJob(twenty);
    EXPECT_GT(shortJob, 0u);
    EXPECT_EQ(longJob, shortJob);
}

// The pages of a job share one page-store file, which goes with the job's output: no
// file and no entry of the temporary-file list is left behind.
TEST_F(JobRegistryReadsTest, AJobOfTwentyPagesLeavesNoTemporaryFileBehind) {
    readsOfJob(printedText(20));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root() + "/C")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() >= 3 && strncasecmp(name.c_str(), "QDP", 3) == 0) << entry.path();
    }
    WCHAR listRoot[TFREG_ROOT_CHARS + 1];
    TFReg_GetRegRoot(listRoot);
    const std::u16string list = std::u16string(listRoot) + TFREG_SUBKEY;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD subkeys = 0;
        EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(subkeys, 0u);
    }
}

} // namespace
} // namespace spooltest

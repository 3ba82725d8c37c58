// Damaged description files: a model file cut at every byte, and a base file cut at
// every byte, read through everything the reader offers. Every cut model ends in an
// error code; no read leaves the file copy (the sanitizer build shows it).
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "ddd_fixture.h"

namespace {

using ddd_test::DddTest;
using ddd_test::Pair;

// Reads everything of the pair made of the two images (no base when base is NULL).
WORD readImages(const std::string& model, const std::string* base) {
    DFileContext modelContext{};
    DFileContext baseContext{};
    if (!ddd_fuzz::openBytes(model.data(), model.size(), &modelContext, nullptr))
        return 0xFFFF;
    if (base != nullptr && !ddd_fuzz::openBytes(base->data(), base->size(), &baseContext, &modelContext)) {
        DFILE_CloseFileX(&modelContext);
        return 0xFFFF;
    }
    ddd_fuzz::Reader reader{&modelContext, &baseContext};
    const WORD error = reader.readAll();
    DFILE_CloseFileX(&baseContext);
    DFILE_CloseFileX(&modelContext);
    return error;
}

class DddTruncationTest : public DddTest {};

TEST_F(DddTruncationTest, EveryCutOfTheModelFileEndsInAnErrorCode) {
    compile(ddd_test::fullModel("0x1600"));
    const std::string bytes = fileBytes("TEST.DDD");
    ASSERT_GT(bytes.size(), 1000u);
    ASSERT_EQ(readImages(bytes, nullptr), DDD_OK);
    for (size_t n = 0; n < bytes.size(); ++n) {
        const WORD error = readImages(bytes.substr(0, n), nullptr);
        EXPECT_TRUE(error == DDD_ERR_ARGUMENT || error == DDD_ERR_NOT_FOUND)
            << "cut at " << n << ": " << error;
    }
}

TEST_F(DddTruncationTest, CutFilesOpenAndFailOnDisk) {
    compile(ddd_test::fullModel("0x1600"));
    const std::string bytes = fileBytes("TEST.DDD");
    for (size_t n : {size_t(0), size_t(1), size_t(100), size_t(DDD_PRINTERINFO_OFFSET - 1),
                     size_t(DDD_PRINTERINFO_OFFSET), size_t(DDD_PRINTERINFO_OFFSET + 4), bytes.size() / 2,
                     bytes.size() - 1}) {
        putFileBytes("CUT.DDD", bytes.substr(0, n));
        DFileContext context{};
        ASSERT_EQ(DFILE_OpenFileX(nullptr, windowsPath("CUT.DDD").c_str(), &context, nullptr), DDD_OK) << n;
        EXPECT_EQ(context.size, n);
        DFileContext noBase{};
        ddd_fuzz::Reader reader{&context, &noBase};
        EXPECT_NE(reader.readAll(), DDD_OK) << n;
        DFILE_CloseFileX(&context);
    }
}

// The shipped sample models: a model file cut anywhere, even by one byte at its end, no
// longer reads whole (its last bytes belong to a record its tables name). Every cut of
// the last 128 bytes, and about 400 cuts spread over the bytes before them (every 13th
// byte or further apart, an odd step), keep the sanitizer build quick as the models grow.
TEST_F(DddTruncationTest, EveryCutOfASampleModelFileIsSeen) {
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string base = read(KAV_DRIVER_FILES_DIR "/KAVBASE.DDD");
    for (const char* name : {"KAVC3520.DDD", "KAVF200.DDD"}) {
        SCOPED_TRACE(name);
        const std::string model = read(std::string(KAV_DRIVER_FILES_DIR "/") + name);
        ASSERT_GT(model.size(), 1000u);
        ASSERT_EQ(readImages(model, &base), DDD_OK);
        const size_t tail = model.size() - 128;
        const size_t step = std::max<size_t>(13, tail / 400) | 1;
        for (size_t n = 0; n < model.size(); n += n < tail ? step : 1) {
            const std::string cut = model.substr(0, n);
            EXPECT_NE(readImages(cut, &base), DDD_OK) << "cut at " << n;
        }
    }
}

TEST_F(DddTruncationTest, EveryCutOfTheBaseFileIsReadSafely) {
    compile(ddd_test::fullModel("0x0400", "TESTBASE.DDD"));
    const std::string model = fileBytes("TEST.DDD");
    const std::string base = fileBytes("TESTBASE.DDD");
    ASSERT_EQ(readImages(model, &base), DDD_OK);
    size_t failed = 0;
    for (size_t n = 0; n < base.size(); ++n) {
        const std::string cut = base.substr(0, n);
        if (readImages(model, &cut) != DDD_OK)
            ++failed;
    }
    // Cuts into the header, the items or the records of the base file are seen; its own
    // tables are read only for options it holds, which this pair has none of.
    EXPECT_GT(failed, 0u);
}

} // namespace

// A job whose image stage was started by EA, with images run through ImageComp; the
// records that reach the attribute cache are recorded, not written.
#pragma once

#include "cache/attribute_cache.h"
#include "compress/image_records.h"
#include "compress/image_test_doubles.h"
#include "support/spooler_job_fixture.h"

namespace imagetest {

class ImageStageTest : public spooltest::SpoolerJobTest {
protected:
    void SetUp() override {
        SpoolerJobTest::SetUp();
        job_ = startJob();
        ASSERT_NE(job_, nullptr);
        ASSERT_EQ(stage(TVKOP_EA), 1);
        ASSERT_NE(job_->hImageRotation, nullptr);
        spooltest::clearSeenRecords();
    }
    void TearDown() override {
        if (job_ != nullptr) {
            setRop(false);
            stage(TVKOP_EB);
            job_->pCompress[0] = job_->pCompress[1] = nullptr;
            DrvSplClose(job_);
        }
        SpoolerJobTest::TearDown();
    }
    // A record without payload through the stage.
    int stage(WORD opcode) { return ImageComp(job_, TVKAllocObj(job_, 0, opcode, nullptr)); }
    // The current raster operation of the page: source copy, or none.
    void setRop(bool sourceCopy) {
        LPBYTE& slot = job_->attrCache.apSlots[CGS_SLOT_ROP];
        TVKFreeObj(job_, slot);
        slot = nullptr;
        if (sourceCopy) {
            slot = TVKAllocObj(job_, 5, TVKOP_ROPMODE, nullptr);
            slot[0] = IMAGECOMP_ROP_KIND;
            kav_put_le({slot, 5}, 1, 4, IMAGECOMP_ROP_SRCCOPY);
        }
    }
    // The stage's answer for the image; the record the cache got is last().
    int run(const ImageFields& image) {
        spooltest::clearSeenRecords();
        return ImageComp(job_, makeImageRecord(job_, image));
    }
    bool cacheGotOne() const { return spooltest::seenRecords().size() == 1; }
    spooltest::SeenRecord last() const { return spooltest::seenRecords().back(); }
    // Fields of the record that reached the cache.
    static BYTE u8(const spooltest::SeenRecord& r, DWORD at) { return r.payload.at(at); }
    static uint32_t u16(const spooltest::SeenRecord& r, DWORD at) {
        return getAt<uint16_t>(r.payload.data(), at);
    }
    static uint32_t u32(const spooltest::SeenRecord& r, DWORD at) {
        return getAt<uint32_t>(r.payload.data(), at);
    }
    // The pixels it carries (as many as its data length says).
    static std::vector<BYTE> pixelsOf(const spooltest::SeenRecord& r, DWORD shift = 0) {
        const std::vector<BYTE>& part = r.partBytes[TVKOBJ_IMAGE_DATA];
        const size_t n = std::min<size_t>(u32(r, 40 + shift), part.size());
        return {part.begin(), part.begin() + long(n)};
    }

    INIDRIVER* job_ = nullptr;
    ResetDoubles reset_;
};

} // namespace imagetest

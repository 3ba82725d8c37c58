// A job of the sample printer whose settings record the test sets before the start of the
// job, with the records that leave the colour stage seen by the recording cache, and
// builders of the colour-bearing records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "color/color_conv.h"
#include "ddd/printer_description.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "support/spooler_job_fixture.h"

namespace colortest {

using spooltest::Bytes;
using spooltest::letter;
using spooltest::setU16;
using spooltest::setU32;
using spooltest::StreamBuilder;

// The sample printer's default settings record.
inline TVKDEVMODEEX defaultSettings(HANDLE printer) {
    TVKDEVMODEEX settings{};
    Finfo* description = cddd_Open(printer);
    EXPECT_NE(description, nullptr);
    if (description != nullptr) {
        cdm_SetDefaultDevmode(description, &settings.tvk, nullptr, u"KAV C3520");
        cddd_Close(description);
    }
    return settings;
}

inline void setNumber(TVKDEVMODEEX& settings, WORD id, LONG value) {
    ASSERT_TRUE(ddm_SetNumber(id, &settings.tvk, nullptr, DWORD(value))) << "setting " << id;
}

inline void setText(TVKDEVMODEEX& settings, WORD id, const char16_t* text) {
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(text);
    ASSERT_TRUE(cdm_SetValue(id, &settings.tvk, nullptr, DDM_SIZE_OF_TYPE, DDM_TYPE_STRING, &slot)) << id;
}

// An image record "CQ": the head, the palette (three bytes an entry) and the pixels.
inline Bytes imageRecord(WORD width, WORD height, BYTE kind, BYTE bits, const Bytes& palette,
                         const Bytes& pixels, BYTE processFlag = 1) {
    Bytes h(58, 0);
    setU16(h, 16, width);
    setU16(h, 18, height);
    h[20] = 1;
    h[26] = 2;
    h[27] = kind;
    h[28] = kind == 11 || kind == 10 ? 8 : 0;
    setU16(h, 29, uint16_t(palette.size() / 3));
    setU16(h, 31, uint16_t(palette.size()));
    setU32(h, 33, 58);
    h[37] = processFlag;
    h[38] = bits;
    h[39] = 1;
    setU32(h, 40, uint32_t(pixels.size()));
    setU32(h, 48, uint32_t(58 + palette.size()));
    h[52] = 1;
    h.insert(h.end(), palette.begin(), palette.end());
    h.insert(h.end(), pixels.begin(), pixels.end());
    return h;
}

// A solid colour "AM" of text (use 0) or graphics (use 1), blue, green, red.
inline Bytes solidColor(BYTE use, BYTE b, BYTE g, BYTE r) {
    return Bytes{use, 2, 4, b, g, r, 0};
}

class ColorStageTest : public spooltest::SpoolerJobTest {
protected:
    void SetUp() override {
        SpoolerJobTest::SetUp();
        settings_ = defaultSettings(printer_.get());
    }
    void TearDown() override {
        if (job_ != nullptr)
            DrvSplClose(job_);
        job_ = nullptr;
        KavPlat_SetAvailablePageFile(SIZE_T(-1));
        KavPlat_DeleteSetting(u"MessageBoxAnswer");
        SpoolerJobTest::TearDown();
    }
    // A job with the test's settings record; true when its start (0xDCFF) was taken.
    bool start() {
        job_ = startJob();
        EXPECT_NE(job_, nullptr);
        if (job_ == nullptr)
            return false;
        job_->devmode = settings_;
        return feed(StreamBuilder().record(TVKOP_STARTJOB).bytes());
    }
    // Feeds records; true while no record of the job has failed.
    bool feed(const Bytes& stream) {
        write(job_, stream);
        const bool taken = write(job_, StreamBuilder().record(letter("EG")).bytes()).result;
        return taken && !job_->bJobFailed;
    }
    std::vector<spooltest::SeenRecord> seen() const { return spooltest::seenRecords(); }
    // The host path of a file of the machine's driver directory.
    std::string driverFile(const std::string& name) const {
        return host(KAVPLAT_DRIVER_DIRECTORY) + "/" + name;
    }

    TVKDEVMODEEX settings_{};
    INIDRIVER* job_ = nullptr;
};

} // namespace colortest

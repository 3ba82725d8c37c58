// A machine with the sample printer whose document monitor is a test double
// (tests/outside/doubles/monitor_api_double.cpp) registered under the monitor's key; the
// test holds the double loaded, tells it what to answer and reads what it was given.
#pragma once

#include <string>
#include <vector>

#include "outside/optional_components_fixture.h"
#include "clients/document_monitor_client.h"
#include "support/spooler_job_fixture.h"

namespace spooltest {

class MonitorTest : public optionaltest::WithOptionalComponents<SpoolerJobTest> {
protected:
    void TearDown() override {
        // No test may leave a monitor user behind for the next one.
        EXPECT_EQ(Pandor_UserCountForTest(), 0u);
        if (double_ != nullptr)
            FreeLibrary(double_);
        WithOptionalComponents::TearDown();
    }
    // Registers the double (one of its builds) and loads it for the test's controls.
    void useDouble(const char* built = KAV_MONITOR_DOUBLE) {
        registerMonitor(built);
        const std::u16string path = std::u16string(optionaltest::kMonitorFolder) + u"kavwvnapi.dll";
        double_ = LoadLibraryW(path.c_str());
        ASSERT_NE(double_, nullptr);
        control<void (*)()>("MonitorDouble_Reset")();
    }
    template <typename F> F control(const char* name) {
        FARPROC p = GetProcAddress(double_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(reinterpret_cast<void*>(p));
    }
    // The 64 bytes each id export writes (a text of 64 bytes has no NUL in them).
    void setIds(const std::string& client, const std::string& job) {
        char c[WVN_ID_BYTES] = {}, j[WVN_ID_BYTES] = {};
        client.copy(c, WVN_ID_BYTES);
        job.copy(j, WVN_ID_BYTES);
        control<void (*)(const char*, const char*)>("MonitorDouble_SetIds")(c, j);
    }
    void setAnswers(int giveHandle, int data, int exec) {
        control<void (*)(int, int, int)>("MonitorDouble_SetAnswers")(giveHandle, data, exec);
    }
    std::string calls() { return control<const char* (*)()>("MonitorDouble_Calls")(); }
    std::vector<BYTE> data() {
        size_t size = 0;
        const BYTE* bytes = control<const BYTE* (*)(size_t*)>("MonitorDouble_Data")(&size);
        return std::vector<BYTE>(bytes, bytes + size);
    }
    static DWORD u32(const std::vector<BYTE>& b, size_t at) {
        DWORD v = 0;
        if (at + 4 <= b.size())
            std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static std::string text(const std::vector<BYTE>& b, size_t at, size_t size) {
        if (at + size > b.size())
            return "<outside>";
        return std::string(reinterpret_cast<const char*>(b.data() + at),
                           strnlen(reinterpret_cast<const char*>(b.data() + at), size));
    }

    HMODULE double_ = nullptr;
};

} // namespace spooltest

// A machine with the sample printer and the spooler-side library's services started (the
// test executable stands for the library), and helpers that drive a job through the
// spooler's hooks as the spooler does.
#pragma once

#include <chrono>
#include <future>
#include <string>

#include "context/inidriver.h"
#include "entry/spooler_entry.h"
#include "support/printer_machine.h"
#include "support/recording_attribute_cache.h"
#include "support/stream_builder.h"
#include "tempfiles/temp_files.h"

namespace spooltest {

class SpoolerJobTest : public PrinterMachineTest {
protected:
    SpoolerJobTest() : PrinterMachineTest(KAVPLAT_DRIVER_DIRECTORY u"kavrodhm.dll") {}

    void SetUp() override {
        PrinterMachineTest::SetUp();
        clearSeenRecords();
    }
    void TearDown() override {
        clearSeenRecords();
        PrinterMachineTest::TearDown();
    }

    INIDRIVER* startJob() { return static_cast<INIDRIVER*>(DrvSplStartDoc(printer_.get(), 7)); }

    // One DrvSplWritePrinter; the answer and the count written.
    struct Write {
        BOOL result;
        DWORD written;
    };
    static Write write(INIDRIVER* job, const Bytes& bytes, size_t from = 0, size_t count = SIZE_MAX) {
        if (count == SIZE_MAX)
            count = bytes.size() - from;
        DWORD written = 0xDEAD;
        const BOOL result =
            DrvSplWritePrinter(job, const_cast<uint8_t*>(bytes.data() + from), DWORD(count), &written);
        return {result, written};
    }
    // The whole stream in chunks of the size given; FALSE when any write was refused.
    static bool writeInChunks(INIDRIVER* job, const Bytes& bytes, size_t chunk) {
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            const size_t n = std::min(chunk, bytes.size() - at);
            const Write w = write(job, bytes, at, n);
            if (!w.result || w.written != n)
                return false;
        }
        return true;
    }
    // Returns once the parser has finished every record written so far: a write returns
    // when its bytes are read, and the header of a further record that does nothing
    // ("EG") is read only after the records before it were handled.
    static void syncParser(INIDRIVER* job) { write(job, StreamBuilder().record(letter("EG")).bytes()); }

    // Runs f on its own thread and fails the test when it does not end in time.
    template <class F> static bool endsInTime(F f, std::chrono::seconds limit = std::chrono::seconds(10)) {
        auto done = std::async(std::launch::async, f);
        if (done.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "the call did not end in time";
            done.wait(); // a hang would leave the thread running; the test run times out
            return false;
        }
        return true;
    }
};

} // namespace spooltest

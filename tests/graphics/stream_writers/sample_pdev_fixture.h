// A physical device of the sample printer, enabled as an application's CreateDCW does
// it, whose engine writes are recorded instead of reaching the spooler; the stream
// writers of the graphics library are called on it directly.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "devdata.h"
#include "stream_reader.h"
#include "support/machine.h"
#include "support/printers.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace streamtest {

// Bytes from hexadecimal digits; blanks are ignored.
inline std::vector<BYTE> hexBytes(const std::string& text) {
    std::vector<BYTE> bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(BYTE(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string hexText(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0)
            out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// One record of a stream as the reader decodes it.
struct Decoded {
    std::string op;
    std::map<std::string, std::string> fields;
};

// Every record of the stream through the reader and the decoders; a fault, a record no
// decoder takes, or a field name given twice (or one of the framing's, which kavrod
// dump writes itself) fails the test.
inline std::vector<Decoded> decode(const std::vector<BYTE>& stream) {
    kavstream::MemorySource source{stream};
    kavstream::StreamReader reader(kavstream::MemorySource::read, &source);
    std::vector<Decoded> out;
    kavstream::ObjectHeader header{};
    std::vector<uint8_t> payload;
    kavstream::StreamReader::Result r;
    while ((r = reader.next(header, payload)) == kavstream::StreamReader::Result::Object) {
        kavstream::Fields fields;
        std::string error;
        EXPECT_EQ(kavstream::describe_record(header.opcode, payload, fields, error),
                  kavstream::Describe::Done)
            << kavstream::opcode_name(header.opcode) << ": " << error;
        Decoded d{kavstream::opcode_name(header.opcode), {}};
        for (const kavstream::Field& f : fields) {
            EXPECT_TRUE(f.name != "offset" && f.name != "op" && f.name != "length") << d.op << ": " << f.name;
            EXPECT_TRUE(d.fields.emplace(f.name, f.json).second) << d.op << ": " << f.name;
        }
        out.push_back(d);
    }
    EXPECT_EQ(r, kavstream::StreamReader::Result::End) << reader.fault();
    return out;
}

class SamplePdevTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        installDriverFiles();
        kavtest::addPrinter(u"KAV C3520", u"KAVC3520.DDD");
        withoutDocumentEvents();
        dc_ = CreateDCW(u"WINSPOOL", u"KAV C3520", nullptr, nullptr);
        ASSERT_NE(dc_, nullptr) << GetLastError();
        pdev_ = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
        ASSERT_NE(pdev_, nullptr);
        record();
    }
    void TearDown() override {
        KavPlat_StopRecordingEngineWrites();
        if (dc_ != nullptr)
            DeleteDC(dc_);
        kavtest::MachineTest::TearDown();
    }

    // Starts recording again: call failCall fails, call shortCall writes one byte less.
    void record(DWORD failCall = 0, DWORD shortCall = 0) { KavPlat_RecordEngineWrites(failCall, shortCall); }
    // What reached the spooler so far, and in how many calls.
    std::vector<BYTE> written(DWORD* calls = nullptr) const {
        std::vector<BYTE> bytes(KavPlat_RecordedEngineWrites(nullptr, 0, nullptr));
        KavPlat_RecordedEngineWrites(bytes.data(), DWORD(bytes.size()), calls);
        return bytes;
    }
    DWORD calls() const {
        DWORD n = 0;
        KavPlat_RecordedEngineWrites(nullptr, 0, &n);
        return n;
    }

    HDC dc_ = nullptr;
    DEVDATA* pdev_ = nullptr;
};

} // namespace streamtest

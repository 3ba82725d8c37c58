// Fax address blobs and their entries for tests, written field by field at the offsets of
// the "DFAX001" layout.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fax_blob.h"
#include "winapi/windows.h"

namespace faxtest {

using Bytes = std::vector<BYTE>;

// Builds address blobs in memory for the fax tests. An Entry holds the raw bytes of one
// destination, and its chained setters write 16-bit values and UTF-16 text at the field offsets of
// DFaxEntry. Bytes that no setter touches stay zero. blob() then puts a header with the magic, the
// count and the comments in front of the entries, whose order gives the index they are read back
// by.
struct Entry {
    Bytes b = Bytes(DFAX_ENTRY_SIZE, 0);

    // Stores the low byte first. The checked b.at throws for an offset past the entry, so a wrong
    // one cannot write beyond it.
    Entry& u16(size_t at, WORD v) {
        b.at(at) = BYTE(v);
        b.at(at + 1) = BYTE(v >> 8);
        return *this;
    }
    // A text of up to `bytes` bytes (no terminator when it fills the field).
    Entry& text(size_t at, size_t bytes, const std::u16string& s) {
        // A field of 42 bytes lets i reach 20, so 21 characters fill it and further ones are
        // dropped.
        for (size_t i = 0; i < s.size() && 2 * i + 1 < bytes; ++i)
            u16(at + 2 * i, WORD(s[i]));
        return *this;
    }
    Entry& number(const std::u16string& s) { return text(offsetof(DFaxEntry, szNumber), 258, s); }
    Entry& speedDial(const std::u16string& s) { return u16(offsetof(DFaxEntry, wNumberKind), 1).number(s); }
    Entry& line(WORD choice) { return u16(offsetof(DFaxEntry, wLine), choice); }
    Entry& mode(WORD m) { return u16(offsetof(DFaxEntry, wCommMode), m); }
    Entry& recipient(const std::u16string& s) { return text(offsetof(DFaxEntry, szRecipient), 82, s); }
    Entry& recipient2(const std::u16string& s) { return text(offsetof(DFaxEntry, szRecipient2), 166, s); }
    Entry& confidential(WORD box, const std::u16string& password) {
        u16(offsetof(DFaxEntry, wBoxKind), 1).u16(offsetof(DFaxEntry, wConfidentialBox), box);
        return text(offsetof(DFaxEntry, szBoxPassword), 18, password);
    }
    // Shares wBoxKind with confidential(), so the later of the two calls decides the kind of box.
    Entry& relay(WORD box, bool on, const std::u16string& stations) {
        u16(offsetof(DFaxEntry, wBoxKind), 2).u16(offsetof(DFaxEntry, wRelayBox), box);
        u16(offsetof(DFaxEntry, wRelayFlag), on ? 1 : 0);
        return text(offsetof(DFaxEntry, szRelayStations), 120, stations);
    }
    Entry& fCode(const std::u16string& s) { return text(offsetof(DFaxEntry, szFCode), 42, s); }
    Entry& pCode(const std::u16string& s) { return text(offsetof(DFaxEntry, szPCode), 42, s); }
};

// A blob of the entries with the two comment texts.
inline Bytes blob(const std::vector<Entry>& entries, const std::u16string& comment1 = u"",
                  const std::u16string& comment2 = u"") {
    Bytes b(DFAX_HEADER_SIZE, 0);
    std::memcpy(b.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES);
    b[offsetof(DFaxHeader, wCount)] = BYTE(entries.size());
    b[offsetof(DFaxHeader, wCount) + 1] = BYTE(entries.size() >> 8);
    // The text is copied whole, without the cut that Entry::text makes, so it must fit its field.
    for (size_t i = 0; i < comment1.size(); ++i) {
        b[offsetof(DFaxHeader, szComment1) + 2 * i] = BYTE(comment1[i]);
        b[offsetof(DFaxHeader, szComment1) + 2 * i + 1] = BYTE(comment1[i] >> 8);
    }
    for (size_t i = 0; i < comment2.size(); ++i) {
        b[offsetof(DFaxHeader, szComment2) + 2 * i] = BYTE(comment2[i]);
        b[offsetof(DFaxHeader, szComment2) + 2 * i + 1] = BYTE(comment2[i] >> 8);
    }
    for (const Entry& e : entries)
        b.insert(b.end(), e.b.begin(), e.b.end());
    return b;
}

} // namespace faxtest

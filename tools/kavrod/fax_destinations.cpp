// The fax destinations file of kavrod print: every member is checked against the field
// of the address blob it fills, so that a file the command takes always makes a blob
// the driver takes too.
#include "fax_destinations.h"

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "fax_blob.h"
#include "kavplat_text.h"

namespace kavrod {

namespace {

using json = nlohmann::json;

// The largest count whose blob fits the 16-bit size the blob is handed over with.
constexpr unsigned kMaxDestinations = (DFAX_MAX_BLOB_SIZE - DFAX_HEADER_SIZE) / DFAX_ENTRY_SIZE;

// The checks for one file. Each returns true to go on, or false once fail has put the message in
// error, so callers chain them with || and stop at the first fault. Both members are references,
// so the file name and the error string must outlive the Reader.
struct Reader {
    const std::string& file;
    std::string& error;

    // Returns false in every case, so a check can set the message and give up in one return
    // statement.
    bool fail(const std::string& where, const std::string& what) {
        error = file + ": " + where + ": " + what;
        return false;
    }

    // Refuses a misspelt name instead of ignoring it. A name left out is no fault here; text
    // decides that through its required argument.
    bool members(const json& object, const std::string& where, const std::set<std::string>& known) {
        if (!object.is_object())
            return fail(where, "an object is expected");
        for (const auto& item : object.items())
            if (known.count(item.key()) == 0)
                return fail(where, "unknown member \"" + item.key() + "\"");
        return true;
    }

    // A text member into the UTF-16 field at offset of the record, of `bytes` bytes with its zero.
    bool text(const json& object, const char* name, const std::string& where, std::string& record,
              size_t offset, size_t bytes, bool required = false) {
        // One unit is kept back for the closing zero: a field of 40 bytes takes 19 units. The
        // limit counts UTF-16 units, so a character outside the Basic Multilingual Plane uses two
        // of them.
        const size_t units = bytes / 2 - 1;
        if (!object.contains(name)) {
            if (required)
                return fail(where, "\"" + std::string(name) + "\" is missing");
            return true;
        }
        const json& v = object.at(name);
        if (!v.is_string())
            return fail(where + "." + name, "a text is expected");
        const std::u16string wide = kavplat::from_utf8(v.get<std::string>());
        if (wide.size() > units)
            return fail(where + "." + name, "at most " + std::to_string(units) + " characters, not " +
                                                std::to_string(wide.size()));
        if (wide.find(u'\0') != std::u16string::npos)
            return fail(where + "." + name, "a text without NUL characters is expected");
        // Low byte first. Nothing writes the closing zero: the record must come in zero-filled,
        // and the bytes past the text stay as they are.
        for (size_t i = 0; i < wide.size(); ++i) {
            record[offset + 2 * i] = char(wide[i] & 0xFF);
            record[offset + 2 * i + 1] = char(wide[i] >> 8);
        }
        // Only a required text must hold something; an optional empty one leaves its field zero,
        // just as if it were absent.
        if (required && wide.empty())
            return fail(where + "." + name, "must not be empty");
        return true;
    }

    // A member left out keeps the zero already in the record. The highest bound any caller passes
    // is 9999, so the cast to WORD loses nothing.
    bool number(const json& object, const char* name, const std::string& where, unsigned low, unsigned high,
                std::string& record, size_t offset) {
        if (!object.contains(name))
            return true;
        const json& v = object.at(name);
        // The JSON type counts, not just the value: 1.0 is a floating-point number and is refused.
        if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > high)
            return fail(where + "." + name, "a whole number from " + std::to_string(low) + " to " +
                                                std::to_string(high) + " is expected");
        put16(record, offset, WORD(v.get<long long>()));
        return true;
    }

    // Low byte first whatever the host's order: 9999 (0x270F) is stored as 0F 27. Static, because
    // the header's count is written with it too.
    static void put16(std::string& record, size_t offset, WORD v) {
        record[offset] = char(v & 0xFF);
        record[offset + 1] = char(v >> 8);
    }

    // Leaves out alone when the member is absent, so the caller's initial value is the default.
    bool flag(const json& object, const char* name, const std::string& where, bool& out) {
        if (!object.contains(name))
            return true;
        if (!object.at(name).is_boolean())
            return fail(where + "." + name, "true or false is expected");
        out = object.at(name).get<bool>();
        return true;
    }

// Expands to the three arguments of text that place a field: record, offset and size in bytes. The
// length limits thus follow the declaration of DFaxEntry.
#define KAV_FIELD(record, member) record, offsetof(DFaxEntry, member), sizeof(DFaxEntry::member)
    // Fills one zeroed record of DFAX_ENTRY_SIZE bytes. After a failure e may be partly filled and
    // must be dropped.
    bool destination(const json& d, const std::string& where, std::string& e) {
        if (!members(d, where,
                     {"number", "speedDial", "line", "recipient", "recipient2", "mode", "confidentialBox",
                      "relayBox", "fCode", "pCode"}))
            return false;
        bool speedDial = false;
        // The fault reported is the first in this order, not the first in the file.
        if (!flag(d, "speedDial", where, speedDial) ||
            !text(d, "number", where, KAV_FIELD(e, szNumber), true) ||
            !number(d, "line", where, 0, 2, e, offsetof(DFaxEntry, wLine)) ||
            !text(d, "recipient", where, KAV_FIELD(e, szRecipient)) ||
            !text(d, "recipient2", where, KAV_FIELD(e, szRecipient2)) ||
            !number(d, "mode", where, 0, 2, e, offsetof(DFaxEntry, wCommMode)) ||
            !text(d, "fCode", where, KAV_FIELD(e, szFCode)) ||
            !text(d, "pCode", where, KAV_FIELD(e, szPCode)))
            return false;
        put16(e, offsetof(DFaxEntry, wNumberKind), speedDial ? 1 : 0);
        // Both boxes set the same wBoxKind: 1 for confidential, 2 for relay, and 0 left when there
        // is neither.
        if (d.contains("confidentialBox") && d.contains("relayBox"))
            return fail(where, "a destination takes \"confidentialBox\" or \"relayBox\", not both");
        if (d.contains("confidentialBox")) {
            const json& box = d.at("confidentialBox");
            const std::string at = where + ".confidentialBox";
            if (!members(box, at, {"box", "password"}) ||
                !number(box, "box", at, 0, 9999, e, offsetof(DFaxEntry, wConfidentialBox)) ||
                !text(box, "password", at, KAV_FIELD(e, szBoxPassword)))
                return false;
            put16(e, offsetof(DFaxEntry, wBoxKind), 1);
        }
        if (d.contains("relayBox")) {
            const json& box = d.at("relayBox");
            const std::string at = where + ".relayBox";
            bool relay = false;
            // Only stations is required; a box number left out stays 0.
            if (!members(box, at, {"box", "relay", "stations"}) ||
                !number(box, "box", at, 0, 9999, e, offsetof(DFaxEntry, wRelayBox)) ||
                !flag(box, "relay", at, relay) ||
                !text(box, "stations", at, KAV_FIELD(e, szRelayStations), true))
                return false;
            put16(e, offsetof(DFaxEntry, wRelayFlag), relay ? 1 : 0);
            put16(e, offsetof(DFaxEntry, wBoxKind), 2);
        }
        return true;
    }
#undef KAV_FIELD
};

} // namespace

// Use blob and count only after true: count is set last, and a fault in a later destination leaves
// blob holding the header and the entries before it.
bool read_fax_destinations(const std::string& file, std::string& blob, unsigned& count, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the fax destinations file " + file;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
    json root = json::parse(text.str(), nullptr, false);
    if (root.is_discarded()) {
        error = file + ": not a JSON text";
        return false;
    }
    Reader r{file, error};
    if (!r.members(root, "the file", {"subject", "message", "destinations"}))
        return false;
    std::string header(DFAX_HEADER_SIZE, '\0');
    std::memcpy(header.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES);
    if (!r.text(root, "subject", "the file", header, offsetof(DFaxHeader, szComment1),
                sizeof(DFaxHeader::szComment1)) ||
        !r.text(root, "message", "the file", header, offsetof(DFaxHeader, szComment2),
                sizeof(DFaxHeader::szComment2)))
        return false;
    // The order matters: at throws for a missing name, so contains has to come first.
    if (!root.contains("destinations") || !root.at("destinations").is_array() ||
        root.at("destinations").empty() || root.at("destinations").size() > kMaxDestinations)
        return r.fail("destinations",
                      "a list of 1 to " + std::to_string(kMaxDestinations) + " destinations is expected");
    const json& list = root.at("destinations");
    // Fits a WORD, since the list was just held to kMaxDestinations.
    Reader::put16(header, offsetof(DFaxHeader, wCount), WORD(list.size()));
    blob = header;
    for (size_t i = 0; i < list.size(); ++i) {
        // A fresh zeroed record for each destination, so no field carries over from the one
        // before.
        std::string entry(DFAX_ENTRY_SIZE, '\0');
        if (!r.destination(list[i], "destinations[" + std::to_string(i) + "]", entry))
            return false;
        // Entries follow the header in list order without gaps, so the blob ends at
        // DFAX_HEADER_SIZE + count * DFAX_ENTRY_SIZE bytes.
        blob += entry;
    }
    count = unsigned(list.size());
    return true;
}

} // namespace kavrod

// Decoding of the job, layout and page-control records for the stream reader: every
// field of the record's table in include/job_records.h by its name.
#include "stream_reader.h"

#include <algorithm>
#include <cstdio>

#include "byte_order.h"
#include "job_records.h"

namespace kavstream {

namespace {

// Decodes fixed-size records by table instead of by code for each record. describe_job_record
// finds the opcode's row, insists on the exact payload size and then turns each field of the row
// into JSON. l_fieldJson chooses between text, single value and array, and a paper field leads
// back through l_objectJson with a table of its own. The size check has to come first, because the
// paper path slices the bytes without a check.
struct RecordKind {
    uint16_t opcode;
    const char* what;
    uint32_t size;
    std::span<const JobField> fields;
};

constexpr RecordKind kRecords[] = {
    {TVKOP_JOBINFO, "job information", TVK_JOBINFO_SIZE, kJobInfoFields},
    {TVKOP_LAYOUTINFO, "layout information", TVK_LAYOUTINFO_SIZE, kLayoutInfoFields},
    {TVKOP_PAGECONTROL, "page-control record", TVK_PAGECONTROL_SIZE, kPageCtrlFields},
};

// count UTF-16 characters at offset up to the first NUL, as a JSON string.
std::string l_textJson(std::span<const uint8_t> bytes, size_t offset, size_t count) {
    // subspan must not start beyond the end, so such an offset gives an empty string. Text that
    // starts inside but runs over the end is clipped by the min below.
    if (offset > bytes.size())
        return "\"\"";
    return json_utf16(bytes.subspan(offset, std::min(2 * count, bytes.size() - offset)));
}

// Paper and Text16 are handled by the callers, so the width of 4 is left for U32 and S32. Only S32
// is signed: FF FF FF FF gives -1 there and 4294967295 as U32.
std::string l_numberJson(std::span<const uint8_t> bytes, size_t offset, JobFieldKind kind) {
    uint32_t v = 0;
    const size_t width = kind == JobFieldKind::U8 ? 1 : kind == JobFieldKind::U16 ? 2 : 4;
    kav_get_le(bytes, offset, width, &v);
    return kind == JobFieldKind::S32 ? std::to_string(int32_t(v)) : std::to_string(v);
}

size_t l_width(JobFieldKind kind) {
    switch (kind) {
        case JobFieldKind::U8:
            return 1;
        case JobFieldKind::U16:
            return 2;
        case JobFieldKind::U32:
        case JobFieldKind::S32:
            return 4;
        case JobFieldKind::Text16:
            return 2;
        case JobFieldKind::Paper:
            return sizeof(PaperInfo);
    }
    return 0;
}

// Declared ahead because l_objectJson and l_fieldJson call each other through l_elementJson.
std::string l_fieldJson(std::span<const uint8_t> bytes, const JobField& field);

// The fields of a table over bytes, as a JSON object.
std::string l_objectJson(std::span<const uint8_t> bytes, std::span<const JobField> fields) {
    std::string out = "{";
    for (const JobField& f : fields) {
        // A length above 1 means that a field already follows the opening brace.
        if (out.size() > 1)
            out += ", ";
        out += "\"" + std::string(f.name) + "\": " + l_fieldJson(bytes, f);
    }
    return out + "}";
}

std::string l_elementJson(std::span<const uint8_t> bytes, size_t offset, JobFieldKind kind) {
    // The slice makes the offsets in kPaperInfoFields count from the start of this paper entry,
    // not from the start of the record.
    if (kind == JobFieldKind::Paper)
        return l_objectJson(bytes.subspan(offset, sizeof(PaperInfo)), kPaperInfoFields);
    return l_numberJson(bytes, offset, kind);
}

std::string l_fieldJson(std::span<const uint8_t> bytes, const JobField& field) {
    if (field.kind == JobFieldKind::Text16)
        return l_textJson(bytes, field.offset, field.count);
    // A count of 1 gives a bare value; other counts give an array, with 0 giving [].
    if (field.count == 1)
        return l_elementJson(bytes, field.offset, field.kind);
    std::string out = "[";
    for (size_t i = 0; i < field.count; ++i) {
        if (i != 0)
            out += ", ";
        // Elements lie without gaps: a U16 field at offset 10 with count 3 is read at 10, 12 and
        // 14.
        out += l_elementJson(bytes, field.offset + i * l_width(field.kind), field.kind);
    }
    return out + "]";
}

} // namespace

Describe describe_job_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                             std::string& error) {
    for (const RecordKind& record : kRecords) {
        if (record.opcode != opcode)
            continue;
        // A longer payload is refused as well as a shorter one, and out is still untouched at this
        // point.
        if (payload.size() != record.size) {
            error = std::string(record.what) + " of " + std::to_string(payload.size()) + " bytes, " +
                    std::to_string(record.size) + " expected";
            return Describe::Malformed;
        }
        for (const JobField& f : record.fields)
            out.push_back({f.name, l_fieldJson(payload, f)});
        return Describe::Done;
    }
    return Describe::NotMine;
}

} // namespace kavstream

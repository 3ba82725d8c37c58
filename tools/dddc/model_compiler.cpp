/*
 * Compiles a JSON model source into the bytes of a model file and, if the header names one, a base
 * file. Compiler::run() reads the headers, collects explicit and then inline records, compiles
 * each to bytes, checks the references between them, fixes the record offsets and only then writes
 * the files. The order matters: tables hold offsets that depend on the sizes of all that goes
 * before. The record lists, one per category, are shared by all steps, and errors are raised at
 * the source node that caused them.
 */
#include "model_compiler.h"

#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "ansi_text.h"
#include "printer_info.h"
#include "records.h"
#include "stored_values.h"

namespace dddc {
namespace {

// The sum of what header_bytes() writes: 64 + 24 + 4 + 4 + 64 + 64. The offsets are computed from
// this constant, so the two must change together.
constexpr size_t kHeaderSize = 224;
constexpr size_t kTitleField = 64;
constexpr size_t kVersionField = 24;
constexpr size_t kNameField = 64;
// An entry is a 16-bit category, a zero byte and a 32-bit offset.
constexpr size_t kCategoryEntrySize = 7;
constexpr size_t kCategoryTableSize = 4 + 2 + kCategoryCount * kCategoryEntrySize;
// An entry is a file byte, a 16-bit id and a 32-bit offset.
constexpr size_t kDataEntrySize = 7;
constexpr size_t kDataTableHead = 4 + 2;
constexpr uint8_t kFileModel = 2;
constexpr uint8_t kFileBase = 1;
// Arrays indexed by category have one slot more than this. Slot 0 stays empty, since category_of()
// gives 0 for an unknown name.
constexpr int kMaxCategory = 23;

struct HeaderFields {
    std::string title, version, modelName, baseName; // ANSI (version: ASCII)
    // The base name is kept in UTF-8 as well: the header stores the ANSI form, while the caller of
    // the compiler gets this one to name the file.
    std::string baseNameUtf8;
    uint32_t formatVersion = 0;
};

// Collected with empty bytes and offset 0; run() fills in the bytes first and the offset once all
// sizes are known. The offset counts from the start of the file that holds the record.
struct Record {
    int category;
    uint32_t id;
    bool inBase;
    Node node;
    Bytes bytes;
    uint32_t offset = 0;
};

// The length is checked after the conversion, because the limit is on stored bytes: 63 and a
// closing NUL in a field of 64. The title uses it too, as its field has the same size.
std::string fixed_text(const Node& n, int codePage, const char* what) {
    std::string a = ansi_text(n, n.text(), codePage);
    if (a.size() >= kNameField)
        n.fail(std::string(what) + " holds at most 63 bytes");
    return a;
}

// The version text must read as the readers parse it: anything up to ':', then
// major, a non-digit, minor, a non-digit, build (major, minor <= 255, build <= 65535).
bool version_text_readable(const std::string& s) {
    // For "X:4.3.86" the scan starts at the 4. Without a colon the text is refused.
    size_t i = s.find(':');
    if (i == std::string::npos)
        return false;
    ++i;
    // Takes as many digits as there are, at least one. The limit is tested at each digit, so a
    // long number fails before v can overflow.
    auto digits = [&](uint32_t max) {
        size_t start = i;
        uint32_t v = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            v = v * 10 + uint32_t(s[i] - '0');
            if (v > max)
                return false;
            ++i;
        }
        return i > start;
    };
    // Takes any one character. It cannot be a digit, since digits() has just used those up.
    auto separator = [&] {
        if (i >= s.size())
            return false;
        ++i;
        return true;
    };
    // All parts move the same index, so they must run from left to right. Text after the build
    // number is not looked at.
    return digits(255) && separator() && digits(255) && separator() && digits(65535);
}

// Called without defaults for the model header, where version and formatVersion are required. The
// base header passes the model header as defaults and overrides just the members it gives.
HeaderFields read_header(const Node& h, const HeaderFields* defaults, int codePage) {
    if (defaults)
        h.only({"title", "version", "formatVersion", "model", "unchecked"});
    else
        h.only({"title", "version", "formatVersion", "model", "base", "unchecked"});
    // Lifts only the checks on the form of the version text and on the bytes of the format
    // version. ASCII and the length limits still hold.
    bool unchecked = h.has("unchecked") && h.need("unchecked").boolean();
    HeaderFields f;
    if (defaults)
        f = *defaults;
    // The defaults carry the model's base name, which must not get into the base file's own
    // header.
    f.baseName.clear();
    f.baseNameUtf8.clear();
    if (std::optional<Node> t = h.find("title"))
        f.title = fixed_text(*t, codePage, "the title");
    if (std::optional<Node> v = h.find("version")) {
        f.version = v->text();
        for (char c : f.version)
            if (static_cast<unsigned char>(c) >= 0x80 || c == 0)
                v->fail("the version text is ASCII");
        if (f.version.size() >= kVersionField)
            v->fail("the version text holds at most 23 characters");
        if (!unchecked && !version_text_readable(f.version))
            v->fail(
                "the version text must read as \"...:major.minor.build\" (major and minor up to 255, build "
                "up to 65535)");
    } else if (!defaults) {
        // Called for the error it reports: find() has just shown that the member is absent.
        h.need("version");
    }
    if (std::optional<Node> fv = h.find("formatVersion")) {
        f.formatVersion = fv->u32();
        // The four bytes are tested one by one: 0x01000080 is refused for its lowest byte.
        if (!unchecked)
            for (int i = 0; i < 4; ++i)
                if (((f.formatVersion >> (8 * i)) & 0xFF) > 0x7F)
                    fv->fail("each byte of the format version is at most 0x7F");
    } else if (!defaults) {
        h.need("formatVersion");
    }
    if (std::optional<Node> m = h.find("model"))
        f.modelName = fixed_text(*m, codePage, "the model name");
    if (!defaults) {
        if (std::optional<Node> b = h.find("base")) {
            f.baseNameUtf8 = b->text();
            f.baseName = fixed_text(*b, codePage, "the base file name");
            if (f.baseName.find_first_of("\\/:") != std::string::npos)
                b->fail("the base file name has no folder");
        }
    }
    return f;
}

// Fills the rest of the field with zeros. A longer string would be cut without a word, so
// read_header() checks the lengths beforehand.
void put_fixed(Bytes& out, const std::string& s, size_t field) {
    for (size_t i = 0; i < field; ++i)
        out.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

Bytes header_bytes(const HeaderFields& f) {
    Bytes out;
    put_fixed(out, f.title, kTitleField);
    put_fixed(out, f.version, kVersionField);
    kav_append_u32le(out, 0);
    // The one big-endian field among the header's numbers.
    kav_append_u32be(out, f.formatVersion);
    put_fixed(out, f.modelName, kNameField);
    put_fixed(out, f.baseName, kNameField);
    return out;
}

// inherited is the answer when the member is absent: false for an explicit record, the option's
// own file for an inline item.
bool parse_file_member(const Node& rec, bool inherited) {
    std::optional<Node> f = rec.find("file");
    if (!f)
        return inherited;
    std::string s = f->text();
    if (s == "base")
        return true;
    if (s == "model")
        return false;
    f->fail("\"file\" is \"model\" or \"base\"");
}

// Good for a single run(): the record lists and id sets are filled during it and never cleared.
class Compiler {
public:
    explicit Compiler(const Json& source) : root_(source, "$") {}

    CompiledPair run();

private:
    void collect_records();
    void collect_inline_items();
    void check_references() const;
    void check_ref(const Node& rec, std::string_view member, int category, bool required) const;
    Bytes build_file(bool base, const HeaderFields& header, const std::optional<Node>& printerInfo);
    std::vector<const Record*> table_of(int category, bool base) const;

    Node root_;
    int codePage_ = 1252;
    bool allowMissingRefs_ = false;
    bool hasBase_ = false;
    // False means that the base file's tables list the records of both files, true that they list
    // its own only.
    bool baseOwnTables_ = false;
    HeaderFields modelHeader_, baseHeader_;
    // Indexed by category number. The order within a category is the order of its table and of its
    // records in the file.
    std::array<std::vector<Record>, kMaxCategory + 1> records_;
    std::array<std::set<uint32_t>, kMaxCategory + 1> ids_;
    // Keyed by the address of the item's JSON, so the source document must stay in place and
    // unchanged until the records are compiled.
    std::map<const Json*, uint32_t> inlineIds_;
};

void Compiler::collect_records() {
    std::optional<Node> recs = root_.find("records");
    if (!recs)
        return;
    recs->expect_object();
    std::array<bool, kMaxCategory + 1> seen{};
    for (auto it = recs->json().begin(); it != recs->json().end(); ++it) {
        const std::string& key = it.key();
        // Keys that start with # are passed over, which leaves room for remarks in the source.
        if (!key.empty() && key[0] == '#')
            continue;
        Node list = *recs->find(key);
        int cat = category_of(key);
        if (cat == 0)
            list.fail("unknown category \"" + key + "\"");
        // The test is on the number, not the key, so two keys that stand for one category are
        // caught as well.
        if (seen[cat])
            list.fail("category " + std::to_string(cat) + " is given twice");
        seen[cat] = true;
        for (size_t i = 0; i < list.size(); ++i) {
            Node rec = list.at(i);
            rec.expect_object();
            uint32_t id = rec.need("id").u16();
            bool inBase = parse_file_member(rec, false);
            if (inBase && !hasBase_)
                rec.need("file").fail("the header names no base file");
            records_[cat].push_back(Record{cat, id, inBase, rec, {}, 0});
        }
    }
}

// Inline items go after the explicit records of their category, in source order; an
// item without its own id gets its 1-based position in the model file's table.
void Compiler::collect_inline_items() {
    for (int cat : {3, 4}) {
        int itemCat = item_category_of(cat);
        // The loop appends to records_[itemCat] while it walks records_[cat]. The two must differ,
        // or the push_back would invalidate the loop's iterators and option.
        for (const Record& option : records_[cat]) {
            if (option.node.has("raw"))
                continue;
            std::optional<Node> items = option.node.find("items");
            if (!items)
                continue;
            Node entries = list_entries(*items);
            for (size_t i = 0; i < entries.size(); ++i) {
                Node e = entries.at(i);
                // An entry that is no object is the id of a record given elsewhere;
                // check_references() looks it up.
                if (!e.is_object())
                    continue;
                bool inBase = parse_file_member(e, option.inBase);
                if (inBase && !hasBase_)
                    e.need("file").fail("the header names no base file");
                // The position counts the explicit records and earlier inline items: after three
                // of them the next item gets id 4.
                uint32_t id = e.has("id") ? e.need("id").u16() : uint32_t(records_[itemCat].size() + 1);
                records_[itemCat].push_back(Record{itemCat, id, inBase, e, {}, 0});
                // Remembered so that compile_record(), which gets the map through RecordEnv, can
                // find the id given to an item.
                inlineIds_[&e.json()] = id;
            }
        }
    }
}

void Compiler::check_ref(const Node& rec, std::string_view member, int category, bool required) const {
    std::optional<Node> n = rec.find(member);
    if (!n) {
        if (required)
            rec.fail("\"" + std::string(member) + "\" is missing: it names a " + category_name(category) +
                     " record");
        return;
    }
    uint32_t id = n->u16();
    // In an optional member 0 means no reference. A required one has no such exception, so 0 must
    // then be the id of a record.
    if (id == 0 && !required)
        return;
    if (!ids_[category].count(id))
        n->fail("no " + std::string(category_name(category)) + " record (category " +
                std::to_string(category) + ") has id " + std::to_string(id));
}

// Needs ids_ complete, inline items included. Records with a "raw" member are left out throughout,
// as their references are not given as members.
void Compiler::check_references() const {
    for (int cat : {5, 6}) {
        for (const Record& r : records_[cat]) {
            if (r.node.has("raw"))
                continue;
            check_ref(r.node, "sizeId", 17, true);
            if (std::optional<Node> papers = r.node.find("papers")) {
                Node e = list_entries(*papers);
                for (size_t i = 0; i < e.size(); ++i)
                    if (!ids_[10].count(e.at(i).u16()))
                        e.at(i).fail("no paper record (category 10) has id " + std::to_string(e.at(i).u16()));
            }
        }
    }
    for (const Record& r : records_[10]) {
        if (r.node.has("raw"))
            continue;
        check_ref(r.node, "sizeId", 17, true);
        check_ref(r.node, "imageableId", 17, true);
        check_ref(r.node, "marginId", 17, true);
        check_ref(r.node, "duplexSizeId", 17, false);
    }
    for (int cat : {3, 4}) {
        int itemCat = item_category_of(cat);
        for (const Record& r : records_[cat]) {
            if (r.node.has("raw"))
                continue;
            check_ref(r.node, "iconId", 18, false);
            size_t count = 0;
            if (std::optional<Node> items = r.node.find("items")) {
                Node e = list_entries(*items);
                count = e.size();
                for (size_t i = 0; i < e.size(); ++i) {
                    Node entry = e.at(i);
                    // An inline item was made into a record by collect_inline_items(), so it
                    // cannot be missing.
                    if (entry.is_object())
                        continue;
                    if (!ids_[itemCat].count(entry.u16()))
                        entry.fail("no " + std::string(category_name(itemCat)) + " record (category " +
                                   std::to_string(itemCat) + ") has id " + std::to_string(entry.u16()));
                }
            }
            // With three items the values 0 to 3 pass; an option without items allows only 0.
            if (std::optional<Node> d = r.node.find("defaultItem"))
                if (d->u16() > count)
                    d->fail("the default item lies beyond the " + std::to_string(count) +
                            " item(s) of the option");
        }
    }
    for (int cat : {13, 14})
        for (const Record& r : records_[cat])
            if (!r.node.has("raw"))
                check_ref(r.node, "iconId", 18, false);
    for (const Record& r : records_[9])
        if (!r.node.has("raw"))
            check_ref(r.node, "imageId", 12, false);
    if (std::optional<Node> pi = root_.find("printerInfo")) {
        // A logo id of 0 is not looked up.
        if (uint32_t logo = printer_info_logo_id(pi); logo && !ids_[12].count(logo))
            pi->need("1").fail("no image record (category 12) has id " + std::to_string(logo));
    }
}

// The model file's table lists the records of both files, whatever the base file's own table does.
// The pointers lead into records_, which must not grow while they are in use.
std::vector<const Record*> Compiler::table_of(int category, bool base) const {
    std::vector<const Record*> t;
    for (const Record& r : records_[category])
        if (!base || !baseOwnTables_ || r.inBase)
            t.push_back(&r);
    return t;
}

// Layout: header, printer information, category table, the 21 data-offset tables in
// category-table order, then the file's records in the same order.
Bytes Compiler::build_file(bool base, const HeaderFields& header, const std::optional<Node>& printerInfo) {
    WriteContext ctx{codePage_, header.formatVersion};
    Bytes out = header_bytes(header);
    Bytes pi = printer_info_section(printerInfo, ctx);
    const size_t categoryTable = kHeaderSize + pi.size();
    // The section starts with the distance from the end of this 32-bit field to the category
    // table. A section of 10 bytes stores 6. It must be set before the section is copied into out.
    kav_put_u32le(pi, 0, uint32_t(categoryTable - (kHeaderSize + 4)));
    put_bytes(out, pi);

    // The category table comes before the tables it points at, so their places are added up first:
    // a table with no records takes 6 bytes, one with two takes 20.
    std::array<size_t, kCategoryCount> tableOffset{};
    size_t at = categoryTable + kCategoryTableSize;
    for (size_t i = 0; i < kCategoryCount; ++i) {
        tableOffset[i] = at;
        at += kDataTableHead + kDataEntrySize * table_of(kCategoryOrder[i], base).size();
    }
    kav_append_u32le(out, 0);
    kav_append_u16le(out, uint32_t(kCategoryCount));
    for (size_t i = 0; i < kCategoryCount; ++i) {
        kav_append_u16le(out, uint32_t(kCategoryOrder[i])); // not read; names the category for people
        put_u8(out, 0);
        kav_append_u32le(out, uint32_t(tableOffset[i]));
    }
    for (size_t i = 0; i < kCategoryCount; ++i) {
        int cat = kCategoryOrder[i];
        std::vector<const Record*> table = table_of(cat, base);
        kav_append_u32le(out, uint32_t(cat));
        kav_append_u16le(out, uint32_t(table.size()));
        for (const Record* r : table) {
            // The file byte says which of the two files the offset belongs to, since a table can
            // list records stored in the other file.
            put_u8(out, r->inBase ? kFileBase : kFileModel);
            kav_append_u16le(out, r->id);
            kav_append_u32le(out, r->offset);
        }
    }
    // Must visit the records in the same order as place_records in run(), or the offsets already
    // written would point at the wrong bytes.
    for (int cat : kCategoryOrder)
        for (const Record& r : records_[cat])
            if (r.inBase == base)
                put_bytes(out, r.bytes);
    return out;
}

CompiledPair Compiler::run() {
    root_.only({"codePage", "allowMissingRefs", "header", "printerInfo", "base", "records"});
    if (std::optional<Node> cp = root_.find("codePage")) {
        codePage_ = int(cp->number(0, 65535));
        if (!known_code_page(codePage_))
            cp->fail("the code page is 1252 or 932");
    }
    if (std::optional<Node> a = root_.find("allowMissingRefs"))
        allowMissingRefs_ = a->boolean();

    // Read before the records, which may ask for the base file only if the header names one.
    modelHeader_ = read_header(root_.need("header"), nullptr, codePage_);
    hasBase_ = !modelHeader_.baseName.empty();
    std::optional<Node> base = root_.find("base");
    std::optional<Node> basePrinterInfo;
    // Without a "base" member, or without a header in it, the base file repeats the model's title,
    // version and model name.
    baseHeader_ = modelHeader_;
    baseHeader_.baseName.clear();
    if (base) {
        if (!hasBase_)
            base->fail("the header names no base file");
        base->only({"header", "printerInfo", "tables"});
        if (std::optional<Node> h = base->find("header"))
            baseHeader_ = read_header(*h, &modelHeader_, codePage_);
        basePrinterInfo = base->find("printerInfo");
        if (std::optional<Node> t = base->find("tables")) {
            std::string s = t->text();
            if (s != "mirror" && s != "own")
                t->fail("\"tables\" is \"mirror\" or \"own\"");
            baseOwnTables_ = s == "own";
        }
    }

    collect_records();
    collect_inline_items();
    // Done once both collections are complete, so a record may refer to one that comes later in
    // the source.
    for (int cat = 0; cat <= kMaxCategory; ++cat)
        for (const Record& r : records_[cat])
            ids_[cat].insert(r.id);

    RecordEnv env;
    env.inlineIds = &inlineIds_;
    for (int cat : kCategoryOrder) {
        // The table stores its number of records in 16 bits.
        if (records_[cat].size() > 0xFFFF)
            root_.need("records").fail(std::string("more than 65535 records of category ") +
                                       category_name(cat));
        for (Record& r : records_[cat]) {
            // A record is written in the format version of the file that stores it, and the two
            // files may differ in that.
            env.ctx =
                WriteContext{codePage_, r.inBase ? baseHeader_.formatVersion : modelHeader_.formatVersion};
            r.bytes = compile_record(cat, r.node, r.id, env);
        }
    }
    // After compiling, so that a misspelt member is reported as such and not as the
    // missing reference that it leaves behind.
    if (!allowMissingRefs_)
        check_references();

    // Record offsets depend only on the sizes of what goes before them, so they are
    // fixed before the tables that point at them are written.
    auto place_records = [&](bool base, size_t start) {
        // 64 bits wide, so that passing 4 GiB is seen and does not wrap round to a small offset.
        uint64_t at = start;
        for (int cat : kCategoryOrder)
            for (Record& r : records_[cat])
                if (r.inBase == base) {
                    // Tests where a record starts. The end of the last record is covered by the
                    // size check at the end of run().
                    if (at > 0xFFFFFFFFu)
                        root_.fail("the file would be larger than 4 GiB");
                    r.offset = uint32_t(at);
                    at += r.bytes.size();
                }
    };
    // Adds up the parts that build_file() writes before the first record, so a change to that
    // layout must be made here too.
    auto records_start = [&](bool base, const std::optional<Node>& pi, uint32_t fv) {
        size_t n =
            kHeaderSize + printer_info_section(pi, WriteContext{codePage_, fv}).size() + kCategoryTableSize;
        for (int cat : kCategoryOrder)
            n += kDataTableHead + kDataEntrySize * table_of(cat, base).size();
        return n;
    };
    std::optional<Node> modelPrinterInfo = root_.find("printerInfo");
    place_records(false, records_start(false, modelPrinterInfo, modelHeader_.formatVersion));
    // Both files are placed before either is built, because the model's tables hold offsets into
    // the base file.
    if (hasBase_)
        place_records(true, records_start(true, basePrinterInfo, baseHeader_.formatVersion));

    CompiledPair pair;
    pair.model = build_file(false, modelHeader_, modelPrinterInfo);
    pair.hasBase = hasBase_;
    if (hasBase_) {
        // The name goes out in UTF-8, not in the ANSI form stored in the header.
        pair.baseName = modelHeader_.baseNameUtf8;
        pair.base = build_file(true, baseHeader_, basePrinterInfo);
    }
    // Catches a file whose last record starts below the limit but ends beyond it.
    if (pair.model.size() > 0xFFFFFFFFu || pair.base.size() > 0xFFFFFFFFu)
        root_.fail("the file would be larger than 4 GiB");
    return pair;
}

} // namespace

// Each call gets a fresh Compiler, so nothing carries over from one source to the next.
CompiledPair compile_model(const Json& source) {
    Compiler c(source);
    return c.run();
}

} // namespace dddc

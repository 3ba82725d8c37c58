// Writes the seed inputs of the fuzz formats from the good output of the library's own
// writers (and of dddc and vrzc), in each format's input layout (the header comment of
// its entry), into CORPUS/<format>/seed-*. A seed file that exists is kept, so that the
// committed seeds stay as they are:
//
//   fuzz_seeds CORPUS [FORMAT...]       (all formats without FORMAT)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"
#include "printer_data/font_info_record.h"
#include "fax_blob.h"
#include "spooler/support/stream_builder.h"
#include "support/icc_profiles.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using kav_fuzz::appendRecord;

namespace {

fs::path g_corpus;
std::string g_format;
int g_written = 0;

void seed(const std::string& name, const Bytes& bytes) {
    const fs::path path = g_corpus / g_format / ("seed-" + name);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (fs::exists(path, ec))
        return;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    ++g_written;
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A printer data value as stored, or empty when it cannot be read.
Bytes printerData(const std::u16string& name) {
    std::u16string valueName = name;
    DWORD type = 0, needed = 0;
    GetPrinterDataW(kav_fuzz::machine().printer, valueName.data(), &type, nullptr, 0, &needed);
    Bytes out(needed);
    if (needed == 0 || GetPrinterDataW(kav_fuzz::machine().printer, valueName.data(), &type, out.data(),
                                       needed, &needed) != ERROR_SUCCESS)
        return {};
    return out;
}

// A chunked value read whole by the library.
Bytes chunkedValue(const std::u16string& name) {
    LPBYTE block = nullptr;
    DWORD size = 0;
    if (!pd_LoadChunkedValue(kav_fuzz::machine().printer, name.c_str(), &block, &size))
        return {};
    Bytes out(block, block + size);
    GlobalFree(block);
    return out;
}

// Every value of a key and, below it, of its subkeys: (subkey path relative to the key,
// value name) -> (type, data).
struct StoredValue {
    std::u16string subkey;
    std::u16string name;
    DWORD type;
    Bytes data;
};
void collectValues(HKEY root, const std::u16string& path, const std::u16string& relative,
                   std::vector<StoredValue>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyW(root, path.c_str(), &key) != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        WCHAR name[300];
        DWORD nameChars = 300, type = 0;
        Bytes data(65536);
        DWORD size = DWORD(data.size());
        if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        out.push_back({relative, std::u16string(name, nameChars), type, data});
    }
    const std::vector<std::u16string> children = kav_fuzz::subkeyNames(key);
    RegCloseKey(key);
    for (const std::u16string& c : children)
        collectValues(root, path + u"\\" + c, relative.empty() ? c : relative + u"\\" + c, out);
}

std::u16string userKey() {
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string key = kav_fuzz::kUserRoot;
    for (BYTE b : kav_fuzz::kPrnid) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// ---- The formats ---------------------------------------------------------------------------

void printerDataSeeds() {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    auto storedRecord = [&](const std::string& name, const PrinterData& record, DWORD size) {
        kav_fuzz::clearPrinterData();
        kav_fuzz::clearUserKeys();
        kav_fuzz::putPrnid();
        if (!qdSavePrinterDataToRegistry(m.printer, &record, size, PD_KIND_PRINTER_DATA, nullptr))
            return;
        Bytes input;
        appendRecord(input, 0, printerData(u"PrinterDataSize"));
        for (unsigned piece = 1; piece <= (size + PD_CHUNK_BYTES - 1) / PD_CHUNK_BYTES; ++piece)
            appendRecord(input, uint8_t(piece), printerData(u"PrinterData" + kav_fuzz::decimal(piece)));
        appendRecord(input, 100, printerData(u"PRNID"));
        seed(name, input);
    };
    // The printer's default record as the chunk writer stores it, and the same record as
    // an older driver version and layout would have it (the older layouts' seeds).
    PrinterData record = stored_fuzz::defaultPrinterData(m.description);
    storedRecord("current", record, sizeof record);
    PrinterData older = record;
    older.wStructVersion = 0x5010;
    older.wDriverVersion = 0x2140;
    storedRecord("key-by-key-5010", older, sizeof older);
    older.wStructVersion = 0x4006;
    storedRecord("legacy-4006", older, sizeof older);
    older.wStructVersion = 0x3000;
    storedRecord("legacy-3000-short", older, 5 * PD_CHUNK_BYTES);
}

void userSettingInfoSeeds(int version) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::clearUserKeys();
    kav_fuzz::putPrnid();
    PrinterData record = stored_fuzz::defaultPrinterData(m.description);
    UserSettingInfo info;
    if (!GetCurrentUserSettingInfo(m.printer, m.description, &record, &info) ||
        !SaveCurrentUserSettingInfo(m.printer, m.description, &info, CU_PART_ALL))
        return;
    LPBYTE stored = nullptr;
    DWORD size = 0;
    if (local_LoadCurrentUserData(m.printer, m.description, &stored, &size, REG_BINARY, nullptr,
                                  u"UserSettingInfo") != 0)
        return;
    Bytes v3(stored, stored + size);
    GlobalFree(stored);
    // The stored value of the version without its version word: version 2 is the first
    // 556 bytes of version 3, version 1 keeps six of its fields at places of its own.
    Bytes value;
    if (version == 3) {
        value = v3;
    } else if (version == 2) {
        value.assign(v3.begin(), v3.begin() + 556);
    } else {
        struct Moved {
            size_t v1, v3, size;
        };
        value.assign(484, 0);
        for (const Moved& f : {Moved{72, 432, 66}, Moved{138, 498, 26}, Moved{164, 74, 50},
                               Moved{214, 124, 10}, Moved{224, 134, 2}, Moved{226, 136, 258}})
            std::memcpy(value.data() + f.v1, v3.data() + f.v3, f.size);
    }
    seed("stored", Bytes(value.begin() + 2, value.end()));
}

void stampSeeds() {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::clearUserKeys();
    kav_fuzz::putPrnid();
    DWORD count = 0;
    if (qdStamp_GetEntryNum(m.printer, &count, m.description) != QDSTAMP_OK)
        return;
    StampInfo mine;
    if (qdStamp_GetStampInfo(m.printer, nullptr, &mine, FALSE, m.description) == QDSTAMP_OK) {
        std::memcpy(mine.name, u"Mine", sizeof u"Mine");
        qdStamp_Registration(m.printer, &mine, m.description);
    }
    std::vector<StoredValue> values;
    collectValues(HKEY_CURRENT_USER, userKey() + u"\\Stamps", u"", values);
    Bytes user, machineTemplate;
    for (const StoredValue& v : values) {
        const unsigned key = v.subkey.empty() ? 0 : 1;
        const unsigned type = v.type == REG_SZ ? 1 : 0;
        const Bytes named = kav_fuzz::joinName(v.name, v.data);
        appendRecord(user, uint8_t(key + 4 * type), named);
        appendRecord(machineTemplate, uint8_t(key + 2 + 4 * type), named);
    }
    seed("user", user);
    seed("template", machineTemplate);
}

void favoriteSeeds() {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    auto storedFavorites = [&](const std::string& name) {
        std::vector<StoredValue> values;
        collectValues(HKEY_CURRENT_USER, userKey() + u"\\Favorite", u"", values);
        Bytes input;
        for (const StoredValue& v : values) {
            if (v.subkey.empty()) {
                if (v.name == u"UserIndex")
                    appendRecord(input, 0, v.data);
                continue;
            }
            // "UserSel<n>" or "UserSel<n>\PaperMargin".
            const size_t end = std::min(v.subkey.find(u'\\'), v.subkey.size());
            unsigned number = 0;
            for (size_t i = 7; i < end; ++i)
                number = number * 10 + unsigned(v.subkey[i] - u'0');
            const bool margins = end < v.subkey.size();
            unsigned field = 7;
            if (margins)
                field = v.name == u"Num" ? 6 : 5;
            else if (v.name == u"DEVMODE")
                field = 1;
            else if (v.name == u"Name")
                field = 2;
            else if (v.name == u"Comment")
                field = 3;
            else if (v.name == u"Flag")
                field = 4;
            const Bytes data = field == 5 || field == 7 ? kav_fuzz::joinName(v.name, v.data) : v.data;
            appendRecord(input, uint8_t(number * 8 + field), data);
        }
        seed(name, input);
    };
    // A favorite of the user's own, with one paper's margins.
    kav_fuzz::clearUserKeys();
    kav_fuzz::putPrnid();
    stored_fuzz::RecordPtr record = stored_fuzz::defaultRecord(m.description, kav_fuzz::kPrinter);
    const DWORD user = CU_FAVORITE_USER;
    const WORD list[1] = {1};
    const DWORD margins[4] = {50, 60, 70, 80};
    if (SaveCurrentUserUserSel(m.printer, m.description, 1, record.get(), u"Mine", u"My settings", &user) &&
        SaveCurrentUserUserInfo(m.printer, m.description, list, 1) &&
        SaveCurrentUserUserSelPpMgnbyPaperID(m.printer, m.description, 1, 1, u"9", margins) &&
        SaveCurrentUserUserSelPpMgnNum(m.printer, m.description, 1, 1))
        storedFavorites("user");
    // The presets of the description.
    kav_fuzz::clearUserKeys();
    kav_fuzz::putPrnid();
    WORD presets[stored_fuzz::kFavoriteCapacity] = {};
    if (CreateCurrentUserBaseSel(m.printer, m.description, kav_fuzz::kPrinter, presets,
                                 stored_fuzz::kFavoriteCapacity))
        storedFavorites("presets");
}

void ttSubstTableSeeds() {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::clearPrinterData();
    LPBYTE table = ttsb_DefaultTrueTypeSubstTable(m.description);
    if (table == nullptr)
        return;
    if (ttsb_SetTrueTypeSubstTable(m.printer, nullptr, table))
        seed("default", chunkedValue(u"FontSubTable"));
    LPBYTE changed = ttsb_ModifyTrueTypeSubstTable(table, u"Times New Roman", u"Dev Mincho");
    if (changed != nullptr && ttsb_SetTrueTypeSubstTable(m.printer, nullptr, changed))
        seed("changed", chunkedValue(u"FontSubTable"));
    ttsb_FreeTrueTypeSubstTable(changed);
    ttsb_FreeTrueTypeSubstTable(table);
}

// A fax address blob of one destination, as the spooler side hands it over.
Bytes faxBlob() {
    Bytes blob(dfax_BlobSize(1), 0);
    DFaxHeader header{};
    std::memcpy(header.szMagic, DFAX_MAGIC, sizeof header.szMagic);
    header.wCount = 1;
    std::memcpy(blob.data(), &header, sizeof header);
    DFaxEntry entry{};
    entry.wNumberKind = 2;
    std::memcpy(entry.szNumber, u"0123456789", sizeof u"0123456789");
    std::memcpy(blob.data() + sizeof header, &entry, sizeof entry);
    return blob;
}

void nonDeviceDataSeeds(bool file) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    std::vector<BYTE> data(NONDEVDAT_SIZE);
    if (!nonDev_SetDefaultData(m.printer, data.data()))
        return;
    const Bytes fax = faxBlob();
    static constexpr BYTE mark[] = {'H', 'I', 'D', 'D', 'E', 'N', 0, 1};
    static constexpr char16_t kFile[] = u"C:\\Windows\\Temp\\seed.kdp";
    for (bool withFax : {false, true}) {
        const BYTE* blob = withFax ? fax.data() : nullptr;
        const WORD blobSize = withFax ? WORD(fax.size()) : 0;
        if (file) {
            const std::string host = kav_fuzz::hostPath(kFile);
            kav_fuzz::writeHostFile(host, {});
            if (nonDev_SaveNonDevDat(m.printer, nullptr, kFile, nullptr, blob, blobSize, data.data(), mark,
                                     sizeof mark))
                seed(withFax ? "with-fax" : "plain", fileBytes(host));
        } else {
            kav_fuzz::clearPrinterData();
            if (!nonDev_SaveNonDevDat(m.printer, nullptr, nullptr, nullptr, blob, blobSize, data.data(), mark,
                                      sizeof mark))
                continue;
            Bytes input;
            appendRecord(input, 0, chunkedValue(u"N_Dev"));
            appendRecord(input, 1, chunkedValue(u"KWZInfo"));
            if (withFax)
                appendRecord(input, 2, fax);
            seed(withFax ? "with-fax" : "plain", input);
        }
    }
}

void preConfigSeeds() {
    seed("model-section", text(stored_fuzz::kPreConfigSample));
    seed("default-section", text("[default]\r\n"
                                 "Special1.enforced=on\r\n"
                                 "JobType.default=12ab\r\n"
                                 "banner.default=2\r\n"
                                 "font_subst.enforced=0\r\n"
                                 "AccountMode.enforced=1\r\n"
                                 "popup_admin.default=true\r\n"
                                 "popup_user.display=show\r\n"
                                 "USE_SPECIAL1=true\r\n"
                                 "SECURE_PRINT=1\r\n"));
    // The same text as UTF-16 with its byte-order mark, which the profile reader takes.
    Bytes wide = {0xFF, 0xFE};
    for (char c : std::string_view("[kav_c3520]\r\nduplex.enforced=2\r\nCOMMENT=wide\r\n")) {
        wide.push_back(uint8_t(c));
        wide.push_back(0);
    }
    seed("utf16", wide);
}

void resourceSeeds() {
    // A tiny string table compiled by vrzc: the ids the library reads and a few more.
    const fs::path source = fs::temp_directory_path() / "kavrod-fuzz-seed-strings.txt";
    const fs::path out = fs::temp_directory_path() / "kavrod-fuzz-seed-strings.vrz";
    {
        std::ofstream s(source);
        s << "16 Custom\n703 %1s x %2s mm\n1200 KAV C3520 Printer Driver\n1790 1\n1791 Draft\n"
             "1792 DRAFT\n1793 Arial\n1794 Copy\n1812 Arial\n5052 User\n5146 1041\n5149 -40\n"
             "5158 0\n5159 0\n9247 %1s x %2s in\n32767 kavrodhr.vrz\n";
    }
    const std::string vrzc = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc";
    if (kavtest::runTool(kavtest::quoted(vrzc) + " -o " + kavtest::quoted(out.string()) + " " +
                         kavtest::quoted(source.string()))
            .status == 0)
        seed("strings", fileBytes(out.string()));
    // The window system's gallery: a dialog template with one control of each class.
    if (kavtest::runTool(kavtest::quoted(vrzc) + " -o " + kavtest::quoted(out.string()) + " " +
                         kavtest::quoted(KAV_FUZZ_GALLERY_DLG))
            .status == 0)
        seed("gallery", fileBytes(out.string()));
    // A picture and an icon of the same small PNG.
    const fs::path picture = fs::temp_directory_path() / "kavrod-fuzz-seed-12.png";
    const fs::path icon = fs::temp_directory_path() / "kavrod-fuzz-seed-13.icon.png";
    std::error_code copied;
    fs::copy_file(KAV_FUZZ_SMALL_PNG, picture, fs::copy_options::overwrite_existing, copied);
    fs::copy_file(KAV_FUZZ_SMALL_PNG, icon, fs::copy_options::overwrite_existing, copied);
    if (kavtest::runTool(kavtest::quoted(vrzc) + " -o " + kavtest::quoted(out.string()) + " " +
                         kavtest::quoted(picture.string()) + " " + kavtest::quoted(icon.string()))
            .status == 0)
        seed("pictures", fileBytes(out.string()));
    fs::remove(picture, copied);
    fs::remove(icon, copied);
    std::error_code ec;
    fs::remove(source, ec);
    fs::remove(out, ec);
}

void systemFontListSeeds() {
    const std::string list = kav_fuzz::hostPath(u"C:\\Windows\\System32\\kavrttvk.tmp");
    const std::string fonts = kav_fuzz::hostPath(u"C:\\Windows\\Fonts");
    for (const char* name : {"empty", "faces"}) {
        if (std::string(name) == "faces") {
            for (const char* face : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                     "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"})
                kav_fuzz::writeHostFile(fonts + "/" + fs::path(face).filename().string(), fileBytes(face));
        }
        UI_FONTINFO* info = nullptr;
        if (SetSystemTrueTypeFontList(&info))
            seed(name, fileBytes(list));
    }
}

void dddSeeds() {
    // The compiled sample models, under their own names as the corpus has them.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(KAV_DRIVER_FILES_DIR, ec)) {
        if (entry.path().extension() != ".DDD")
            continue;
        const fs::path target = g_corpus / "ddd" / entry.path().filename();
        if (fs::exists(target, ec))
            continue;
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(entry.path(), target, ec);
        std::printf("wrote %s\n", target.c_str());
        ++g_written;
    }
}

// Command streams of a job, each written whole, in small random chunks, byte by byte and
// with an abort after the first chunk (the entry's two leading bytes).
void spoolStreamSeeds() {
    using namespace spooltest;
    auto with = [](const char* name, const Bytes& stream) {
        const struct {
            const char* how;
            uint8_t chunk, seed;
        } ways[] = {{"whole", 0, 0}, {"chunks7", 7, 3}, {"bytes", 1, 0}, {"abort", 5, 0x85}};
        for (const auto& w : ways) {
            Bytes input{w.chunk, w.seed};
            input.insert(input.end(), stream.begin(), stream.end());
            seed(std::string(name) + "-" + w.how, input);
        }
    };
    Bytes page{1, 1, 9};
    putF32(page, 209.96f);
    putF32(page, 297.04f);
    putU32(page, 1);
    Bytes style{6, 0x10, 0x00, 2};
    putU32(style, 8);
    putU16(style, 3);
    putU16(style, 5);
    Bytes points;
    putU16(points, 2);
    putU32(points, 6);
    for (int v : {1, 2, 3, 4})
        putU16(points, uint16_t(v));
    Bytes image = zeros(58);
    image[20] = 2;
    setU32(image, 22, 2);
    image[26] = 2;
    image[27] = 10;
    image[28] = 8;
    setU16(image, 31, 3);
    setU32(image, 40, 4);
    image.insert(image.end(), {0xA1, 0xA2, 0xB1, 0xB2, 0xB3, 0xC1, 0xC2, 0xC3, 0xC4});
    Bytes pattern = zeros(20);
    setU32(pattern, 12, 3);
    pattern.insert(pattern.end(), {1, 2, 3});
    Bytes glyph = zeros(16);
    setU32(glyph, 2, 8);
    setU32(glyph, 6, 8);
    with("job", StreamBuilder()
                    .record(TVKOP_STARTJOB)
                    .record(TVKOP_DEVMODE, zeros(TVK_DEVMODE_SIZE))
                    .record(TVKOP_DOCNAME, utf16le(u"document"))
                    .record(TVKOP_JOBINFO, zeros(TVK_JOBINFO_SIZE))
                    .record(TVKOP_LAYOUTINFO, zeros(TVK_LAYOUTINFO_SIZE))
                    .record(TVKOP_PAGECONTROL, zeros(TVK_PAGECONTROL_SIZE))
                    .record(TVKOP_ENABLE)
                    .record(TVKOP_OPEN, utf16le(u"doc"))
                    .record(letter("EA"), {1})
                    .record(TVKOP_STARTPAGE, page)
                    .record(letter("AM"), {1, 2, 4, 0x10, 0x20, 0x30})
                    .record(letter("AH"), style)
                    .record(letter("BP"), points)
                    .record(letter("CQ"), image)
                    .record(letter("AP"), pattern)
                    .record(letter("DL"), glyph)
                    .record(letter("EP"), {2, 0, 0, 0, 0, 0})
                    .record(letter("FC"))
                    .record(TVKOP_SETCOORDINATE, zeros(TVK_SETCOORDINATE_SIZE))
                    .record(TVKOP_SHOWPAGE)
                    .record(TVKOP_ENDPAGE)
                    .record(letter("EB"))
                    .record(TVKOP_CLOSE)
                    .record(TVKOP_DISABLE)
                    .bytes());
    Bytes fax = zeros(TVK_FAXINFO_SIZE);
    setU32(fax, 0, 1);
    setU32(fax, 16, 2);
    setU32(fax, 20, 1);
    Bytes second;
    putU16(second, 1);
    with("fax", StreamBuilder()
                    .record(TVKOP_OPEN)
                    .record(TVKOP_FAXINFO, fax)
                    .record(TVKOP_ADDRESSINFO, utf16le(u"DFAX001"))
                    .record(TVKOP_GETADDRESSINFO, zeros(2))
                    .record(TVKOP_OPENPRINTER)
                    .record(TVKOP_SENDSHEET_STRING)
                    .record(TVKOP_CLOSEFAXHEADER)
                    .record(letter("BA"))
                    .record(TVKOP_CLOSEPRINTER, zeros(4))
                    .record(TVKOP_GETADDRESSINFO, second)
                    .record(TVKOP_OPENPRINTER)
                    .record(TVKOP_CLOSEPRINTER, zeros(4))
                    .bytes());
    Bytes blob;
    putU32(blob, 3);
    blob.insert(blob.end(), {1, 2, 3});
    with("storing",
         StreamBuilder()
             .record(TVKOP_OPEN)
             .record(TVKOP_PAGESTORING_INIT, zeros(4))
             .record(TVKOP_PAGESTORING_START, {1, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
             .record(letter("BA"))
             .record(TVKOP_PAGESTORING_STOP, zeros(2))
             .record(TVKOP_OUTPUT_STORED_PAGE, zeros(38))
             .record(TVKOP_PAGESTORING_DISPOSE)
             .record(TVKOP_OVDATA, blob)
             .record(TVKOP_EXTOVDATA, blob)
             .record(TVKOP_JCIDS, blob)
             .record(TVKOP_JCLHEADERS, zeros(16))
             .record(TVKOP_TMPFILE_SPOOL)
             .record(TVKOP_TMPFILE_STOP)
             .record(letter("ZZ"))
             .bytes());
}

// Escapes as the fuzz entry takes them: records of a u32 escape, a u16 output size and
// the input; slot 1 starts a document.
void privateEscapeSeeds() {
    auto escape = [](Bytes& out, uint32_t number, uint16_t outSize, Bytes in) {
        Bytes bytes(6);
        std::memcpy(bytes.data(), &number, 4);
        std::memcpy(bytes.data() + 4, &outSize, 2);
        bytes.insert(bytes.end(), in.begin(), in.end());
        kav_fuzz::appendRecord(out, 0, bytes);
    };
    Bytes gate;
    escape(gate, 0x1071, 0, {8, 0, 0, 0, 1, 0, 0, 0});
    escape(gate, 0x1071, 18, {8, 0, 0, 0, 3, 0, 0x04, 0x11});
    escape(gate, 0x1078, 0, {3, 0, 0, 0, 7, 8, 9});
    escape(gate, 0x502E, 4, {0, 0});
    escape(gate, 0x1074, 2, {8, 0, 0, 0, 0x01, 0x13, 0, 0});
    seed("gate", gate);
    Bytes job;
    kav_fuzz::appendRecord(job, 1, {});
    escape(job, 0x5025, 0, Bytes(224, 0));
    escape(job, 0x502D, 0, {1, 2, 3, 4});
    escape(job, 0x5023, 0, {'N', 0, 'a', 0});
    escape(job, 0x5028, 12, {});
    escape(job, 0x5002, 0, {});
    seed("job", job);
    // A direct image in two parts (JPEG), and one of 8-bit PNG with three colours and a
    // clip: part header, drawing description at 36, bitmap header at 68, colours at 108.
    auto imagePart = [](uint32_t total, uint32_t offset, uint16_t id, uint32_t compression, uint16_t bits,
                        uint32_t colours, bool clip, Bytes bytes) {
        const size_t clipAt = 108 + 4 * colours, bytesAt = clipAt + 8;
        Bytes b(bytesAt + bytes.size(), 0);
        auto put32 = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
        auto put16 = [&b](size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
        put32(0, uint32_t(b.size()));
        put32(4, 36);
        put32(8, total);
        put32(12, offset);
        put32(16, uint32_t(bytes.size()));
        put16(20, id);
        put32(32, clip ? uint32_t(clipAt) : 0);
        put16(36, 10);
        put16(38, 20);
        put16(48, 8);
        put16(50, 4);
        put32(52, uint32_t(bytesAt));
        put32(56, 68);
        put32(64, 0xCC0020);
        put32(68, 40);
        put16(82, bits);
        put32(84, compression);
        put32(100, colours);
        if (clip)
            put16(clipAt + 4, 50);
        std::memcpy(b.data() + bytesAt, bytes.data(), bytes.size());
        return b;
    };
    Bytes image;
    escape(image, 0x1071, 0, {8, 0, 0, 0, 1, 0, 0, 0});
    kav_fuzz::appendRecord(image, 1, {});
    escape(image, 0x1072, 0, imagePart(6, 0, 0, 4, 24, 0, false, {1, 2, 3}));
    escape(image, 0x1072, 0, imagePart(6, 3, 1, 4, 24, 0, false, {4, 5, 6}));
    escape(image, 0x1072, 0, imagePart(2, 0, 0, 5, 8, 3, true, {0, 2}));
    seed("image", image);
    // The header/footer record given and read back.
    Bytes headerFooter;
    Bytes record(768, 0);
    record[16] = 'u';
    record[144] = 'h';
    record[754] = 't';
    escape(headerFooter, 0x5006, 768, {});
    escape(headerFooter, 0x5007, 0, record);
    kav_fuzz::appendRecord(headerFooter, 1, {});
    escape(headerFooter, 0x5006, 768, {});
    seed("header-footer", headerFooter);
    Bytes engine;
    escape(engine, 8, 0, {0x72, 0x10});
    escape(engine, 17, 4, {3, 0, 0, 0});
    escape(engine, 20, 4, {0});
    seed("engine", engine);
}

// Colour profiles from the tests' builder: matrix monitor profiles with each kind of tone
// curve, and scanner tables of 16 and 8 bits in XYZ and L*a*b*.
void iccProfileSeeds() {
    const double colorants[3][3] = {
        {0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
    const double white[3] = {0.9642, 1.0, 0.8249};
    seed("gamma.icm", kavtest::iccMatrixProfile(colorants, white, kavtest::iccGammaTag(2.2)));
    seed("identity.icm", kavtest::iccMatrixProfile(colorants, white, kavtest::iccCurveTag({})));
    seed("curve.icm",
         kavtest::iccMatrixProfile(colorants, white, kavtest::iccCurveTag({0, 900, 8000, 30000, 65535})));
    seed("parametric.icm",
         kavtest::iccMatrixProfile(
             colorants, white,
             kavtest::iccParametricTag(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})));
    kavtest::IccLut lut;
    lut.gridPoints = 3;
    for (int c = 0; c < 3; ++c) {
        lut.input[c] = kavtest::iccIdentityCurve(256);
        lut.output[c] = kavtest::iccIdentityCurve(256);
    }
    for (int node = 0; node < 27; ++node)
        lut.grid.insert(lut.grid.end(),
                        {uint16_t(node * 1200), uint16_t(32768), uint16_t(65280 - node * 900)});
    const kavtest::IccTag wtpt = {"wtpt", kavtest::iccXyzTag(white[0], white[1], white[2])};
    seed("table16.icm",
         kavtest::iccProfile("scnr", "RGB", "XYZ", {{"A2B0", kavtest::iccLut16Tag(lut)}, wtpt}));
    seed("table8.icm", kavtest::iccProfile("scnr", "RGB", "Lab", {{"A2B0", kavtest::iccLut8Tag(lut)}, wtpt}));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS [FORMAT...]\n", argv[0]);
        return 2;
    }
    g_corpus = argv[1];
    const std::map<std::string, std::function<void()>> formats = {
        {"ddd", dddSeeds},
        {"printer_data", printerDataSeeds},
        {"user_setting_info_v1", [] { userSettingInfoSeeds(1); }},
        {"user_setting_info_v2", [] { userSettingInfoSeeds(2); }},
        {"user_setting_info_v3", [] { userSettingInfoSeeds(3); }},
        {"stamps", stampSeeds},
        {"favorites", favoriteSeeds},
        {"tt_subst_table", ttSubstTableSeeds},
        {"non_device_data", [] { nonDeviceDataSeeds(false); }},
        {"document_properties", [] { nonDeviceDataSeeds(true); }},
        {"preconfig", preConfigSeeds},
        {"resource", resourceSeeds},
        {"system_font_list", systemFontListSeeds},
        {"spool_stream", spoolStreamSeeds},
        {"private_escapes", privateEscapeSeeds},
        {"icc_profile", iccProfileSeeds},
        // Their seeds are committed files: the sample printer's settings record as
        // `kavrod settings --save-devmode` writes it, whole and cut to the part
        // applications see, and with its sizes changed, a job kavrod print wrote,
        // scripts of the drawing script's documentation, KELPO jobs and page stores
        // built by hand from the record layouts of docs/kelpo.md, small jobs of shapes,
        // a picture and text that kavrod print wrote (for the renderer), small PNG and
        // JPEG pictures, the sample models' font metric records, text files and fax
        // destinations files, and UI scripts of kavrod sheet.
        {"settings_record", [] {}},
        // Favorites files: a file the edit dialog wrote and hostile ones, committed.
        {"favorites_file", [] {}},
        {"stream_dump", [] {}},
        {"drawing_script", [] {}},
        {"kelpo_dump", [] {}},
        {"pagestore_dump", [] {}},
        {"kelpo_render", [] {}},
        {"image_input", [] {}},
        {"vfm_metrics", [] {}},
        {"text_input", [] {}},
        {"fax_destinations", [] {}},
        {"ui_script", [] {}},
        // Committed too: form files of the sample printer's registration jobs and
        // hostile ones, answers files of the device configuration library's
        // documentation and hostile ones, the sample printer's settings record with
        // single bytes flipped, dialog templates that vrzc compiled and hostile ones,
        // model sources, accounting answers files, and UI scripts to play (the
        // documented one, one that writes a favorites file, hostile ones).
        {"form_file", [] {}},
        {"device_answers", [] {}},
        {"constraint_check", [] {}},
        {"dialog_template", [] {}},
        {"model_source", [] {}},
        {"accounting_answers", [] {}},
        {"ui_script_play", [] {}},
    };
    std::vector<std::string> wanted(argv + 2, argv + argc);
    if (wanted.empty())
        for (const auto& [name, writer] : formats)
            wanted.push_back(name);
    for (const std::string& name : wanted) {
        const auto it = formats.find(name);
        if (it == formats.end()) {
            std::fprintf(stderr, "%s: no format '%s'\n", argv[0], name.c_str());
            return 2;
        }
        g_format = name;
        it->second();
    }
    std::printf("%d seed files written\n", g_written);
    return 0;
}

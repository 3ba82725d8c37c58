// The faces of the machine's Fonts folder, read with FreeType. Each file's faces are
// kept with the file's size and time, so that an enumeration only reads the files
// that are new or changed since the one before; the cache is dropped when the process
// switches to another machine.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "byte_order.h"
#include "gdi_internal.h"

namespace kavplat::gdi {

namespace {

constexpr char16_t kFontsFolder[] = u"C:\\Windows\\Fonts";
// A collection claiming more faces than this is not believed beyond it.
constexpr FT_Long kMaxFacesPerFile = 64;
// Names from a file are cut to this many characters before they are used.
constexpr size_t kMaxNameChars = 256;
// Enumerated metrics are those of a font whose character cell is this many pixels
// high, as the display enumerates TrueType faces.
constexpr LONG kCellHeight = 16;
constexpr LONG kDisplayDpi = 96;

// Font files larger than this are not read.
constexpr off_t kMaxFontFileBytes = off_t(256) << 20;

struct CachedFile {
    off_t size = 0;
    struct timespec mtime = {};
    ino_t inode = 0;
    std::vector<Face> faces;
};

std::mutex g_fontMutex;
uint64_t g_generation = ~uint64_t(0);
std::map<std::string, CachedFile> g_files; // by file name within the folder

} // namespace

bool read_font_file(const std::string& hostPath, std::string& bytes) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxFontFileBytes)
        return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(size_t(size));
    in.read(bytes.data(), size);
    bytes.resize(size_t(in.gcount()));
    return !bytes.empty();
}

namespace {

bool is_font_file_name(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

std::string folded(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A name record's text: UTF-16BE for the Unicode and Microsoft platforms, cut at a
// NUL and at kMaxNameChars.
std::u16string utf16be_text(const FT_SfntName& name) {
    const std::span<const uint8_t> bytes(name.string, name.string_len);
    std::u16string out;
    uint16_t c = 0;
    for (size_t i = 0; out.size() < kMaxNameChars && kav_get_u16be(bytes, i, &c) && c != 0; i += 2)
        out += char16_t(c);
    return out;
}

// The name with this id as the display shows it: the Microsoft platform's US English
// record first, then any of its languages, then a Unicode-platform record.
std::u16string sfnt_name(FT_Face face, FT_UShort nameId) {
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    int bestScore = 0;
    std::u16string best;
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId)
            continue;
        int score = 0;
        if (name.platform_id == TT_PLATFORM_MICROSOFT &&
            (name.encoding_id == TT_MS_ID_SYMBOL_CS || name.encoding_id == TT_MS_ID_UNICODE_CS ||
             name.encoding_id == TT_MS_ID_UCS_4))
            score = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
        else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE)
            score = 1;
        if (score > bestScore) {
            std::u16string text = utf16be_text(name);
            if (!text.empty()) {
                bestScore = score;
                best = std::move(text);
            }
        }
    }
    return best;
}

std::u16string latin_text(const char* s) {
    std::u16string out = from_utf8(s ? s : "");
    if (out.size() > kMaxNameChars)
        out.resize(kMaxNameChars);
    return out;
}

// Copies text into a fixed field of `capacity` characters with its NUL, never
// splitting a surrogate pair.
void put_text(WCHAR* field, size_t capacity, const std::u16string& text) {
    size_t n = std::min(text.size(), capacity - 1);
    if (n > 0 && n < text.size() && text[n] >= 0xDC00 && text[n] <= 0xDFFF)
        --n;
    std::copy(text.begin(), text.begin() + n, field);
    field[n] = 0;
}

LONG scaled(long value, double scale) {
    double v = double(value) * scale;
    return LONG(v < 0 ? v - 0.5 : v + 0.5);
}

BYTE family_of(const TT_OS2* os2, bool fixedPitch) {
    if (fixedPitch)
        return FF_MODERN;
    if (!os2)
        return FF_DONTCARE;
    switch (os2->panose[0]) {
        case 2: // Latin text: sans serif styles are 11 to 13
            return (os2->panose[1] >= 11 && os2->panose[1] <= 13) ? FF_SWISS : FF_ROMAN;
        case 3:
            return FF_SCRIPT;
        case 4:
            return FF_DECORATIVE;
        default:
            return FF_DONTCARE;
    }
}

BYTE charset_of(const TT_OS2* os2, FT_Face face) {
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
            return SYMBOL_CHARSET;
    if (os2 && os2->version >= 1) {
        if (os2->ulCodePageRange1 & 1u) // Latin 1
            return ANSI_CHARSET;
        if (os2->ulCodePageRange1 & (1u << 17)) // Japanese
            return SHIFTJIS_CHARSET;
    }
    return ANSI_CHARSET;
}

// The enumeration records of one face; false when it is no face with TrueType
// outlines or has no family name.
bool describe(FT_Face face, Face& out) {
    if (!FT_IS_SFNT(face))
        return false;
    FT_ULong glyfLength = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyfLength) != 0)
        return false; // outlines in CFF, or none: not a TrueType face

    std::u16string family = sfnt_name(face, TT_NAME_ID_FONT_FAMILY);
    if (family.empty())
        family = latin_text(face->family_name);
    std::u16string style = sfnt_name(face, TT_NAME_ID_FONT_SUBFAMILY);
    if (style.empty())
        style = latin_text(face->style_name);
    if (style.empty())
        style = u"Regular";
    std::u16string full = sfnt_name(face, TT_NAME_ID_FULL_NAME);
    if (full.empty())
        full = iequals(style, u"Regular") ? family : family + u" " + style;
    if (family.empty())
        return false;

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version == 0xFFFF)
        os2 = nullptr;
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));

    long ascent = os2 ? long(os2->usWinAscent) : (hhea ? long(hhea->Ascender) : long(face->ascender));
    long descent = os2 ? long(os2->usWinDescent) : (hhea ? -long(hhea->Descender) : -long(face->descender));
    if (ascent < 0)
        ascent = 0;
    if (descent < 0)
        descent = 0;
    long cell = ascent + descent;
    if (cell <= 0)
        cell = face->units_per_EM > 0 ? face->units_per_EM : 1;
    const double scale = double(kCellHeight) / double(cell);

    LONG weight = os2 ? LONG(os2->usWeightClass) : 0;
    if (weight > 0 && weight < 10)
        weight *= 100; // the older 1-9 scale
    if (weight <= 0)
        weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
    weight = std::min<LONG>(weight, 1000);
    const bool italic = os2 ? (os2->fsSelection & 1u) != 0 : (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    const bool fixedPitch = FT_IS_FIXED_WIDTH(face) || (os2 && os2->panose[0] == 2 && os2->panose[3] == 9);
    const BYTE familyBits = family_of(os2, fixedPitch);
    const BYTE charset = charset_of(os2, face);

    TEXTMETRICW& tm = out.metrics;
    tm = TEXTMETRICW{};
    tm.tmHeight = kCellHeight;
    tm.tmAscent = scaled(ascent, scale);
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - scaled(face->units_per_EM, scale));
    if (hhea) {
        long lineSpacing = long(hhea->Ascender) - long(hhea->Descender) + long(hhea->Line_Gap);
        tm.tmExternalLeading = std::max<LONG>(0, scaled(lineSpacing - cell, scale));
        tm.tmMaxCharWidth = std::max<LONG>(1, scaled(hhea->advance_Width_Max, scale));
    } else {
        tm.tmMaxCharWidth = std::max<LONG>(1, scaled(face->max_advance_width, scale));
    }
    tm.tmAveCharWidth = std::max<LONG>(1, os2 ? scaled(os2->xAvgCharWidth, scale) : tm.tmMaxCharWidth / 2);
    tm.tmWeight = weight;
    tm.tmDigitizedAspectX = kDisplayDpi;
    tm.tmDigitizedAspectY = kDisplayDpi;
    tm.tmFirstChar = os2 ? WCHAR(os2->usFirstCharIndex) : WCHAR(0x20);
    tm.tmLastChar = os2 ? WCHAR(os2->usLastCharIndex) : WCHAR(0xFF);
    tm.tmDefaultChar = (os2 && os2->version >= 2) ? WCHAR(os2->usDefaultChar) : WCHAR(0x1F);
    tm.tmBreakChar = (os2 && os2->version >= 2 && os2->usBreakChar) ? WCHAR(os2->usBreakChar) : WCHAR(0x20);
    tm.tmItalic = italic ? 0xFF : 0;
    tm.tmPitchAndFamily =
        BYTE(TMPF_VECTOR | TMPF_TRUETYPE | (fixedPitch ? 0 : TMPF_FIXED_PITCH) | familyBits);
    tm.tmCharSet = charset;

    ENUMLOGFONTW& elf = out.logFont;
    elf = ENUMLOGFONTW{};
    LOGFONTW& lf = elf.elfLogFont;
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 0xFF : 0;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = BYTE((fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | familyBits);
    put_text(lf.lfFaceName, LF_FACESIZE, family);
    put_text(elf.elfFullName, LF_FULLFACESIZE, full);
    put_text(elf.elfStyle, LF_FACESIZE, style);
    out.fontType = TRUETYPE_FONTTYPE;
    return true;
}

// A font file being enumerated, read through a window: FreeType asks for a table
// directory, the tables' headers and their records in reads of a few bytes each, most
// of them next to the one before.
struct WindowedFile {
    static constexpr unsigned long kWindowBytes = 8192;
    int fd = -1;
    unsigned long start = 0; // the file offset of window[0]
    unsigned long held = 0;  // bytes of the file in the window
    unsigned char window[kWindowBytes];
};

// Reads up to count bytes at offset with pread, stopping short at the file's end or an
// error.
unsigned long pread_all(int fd, unsigned char* buffer, unsigned long count, unsigned long offset) {
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (unsigned long)n;
    }
    return done;
}

// FreeType's reads of a font file being enumerated: pread at the offset asked for, small
// reads through the file's window. A file that another process cuts short meanwhile reads
// short, which FreeType takes as a broken file; no mapped view can fault.
unsigned long read_at(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) // a seek: an error past the end
        return offset > stream->size ? 1 : 0;
    auto* file = static_cast<WindowedFile*>(stream->descriptor.pointer);
    if (count >= WindowedFile::kWindowBytes)
        return pread_all(file->fd, buffer, count, offset);
    if (offset < file->start || offset + count > file->start + file->held) {
        file->start = offset;
        file->held = pread_all(file->fd, file->window, WindowedFile::kWindowBytes, offset);
    }
    const unsigned long at = offset - file->start;
    const unsigned long n = at >= file->held ? 0 : std::min(count, file->held - at);
    std::memcpy(buffer, file->window + at, n);
    return n;
}

// Every TrueType face of one file; a file FreeType cannot read has none. Only the tables
// the enumeration looks at are read (the names, metrics and character maps), not the
// outlines: enumerating the Fonts folder reads a small part of its bytes.
std::vector<Face> read_file(FT_Library library, const std::string& hostPath) {
    std::vector<Face> faces;
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return faces;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxFontFileBytes) {
        ::close(fd);
        return faces;
    }
    auto file = std::make_unique<WindowedFile>();
    file->fd = fd;
    FT_StreamRec stream{};
    stream.size = (unsigned long)st.st_size;
    stream.descriptor.pointer = file.get();
    stream.read = read_at;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    FT_Long count = 1;
    for (FT_Long index = 0; index < count && index < kMaxFacesPerFile; ++index) {
        FT_Face face = nullptr;
        if (FT_Open_Face(library, &args, index, &face) != 0)
            break;
        if (index == 0)
            count = face->num_faces;
        Face described;
        if (describe(face, described)) {
            described.hostFile = hostPath;
            described.faceIndex = index;
            faces.push_back(described);
        }
        FT_Done_Face(face);
    }
    ::close(fd);
    return faces;
}

struct Listed {
    std::string name;
    struct stat st;
};

// Font files of the folder, in enumeration order.
std::vector<Listed> list_folder(const std::string& folder) {
    std::vector<Listed> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return files;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!is_font_file_name(name))
            continue;
        struct stat st;
        if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({name, st});
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end(), [](const Listed& a, const Listed& b) {
        std::string fa = folded(a.name), fb = folded(b.name);
        return fa != fb ? fa < fb : a.name < b.name;
    });
    return files;
}

bool unchanged(const CachedFile& cached, const struct stat& st) {
    return cached.size == st.st_size && cached.inode == st.st_ino &&
           cached.mtime.tv_sec == st.st_mtim.tv_sec && cached.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

} // namespace

std::vector<Face> machine_faces() {
    std::lock_guard<std::mutex> lock(g_fontMutex);
    if (g_generation != machine_generation()) {
        g_files.clear();
        g_generation = machine_generation();
    }
    std::vector<Face> faces;
    std::string folder;
    if (!host_path(kFontsFolder, folder)) {
        g_files.clear();
        return faces;
    }
    FT_Library library = nullptr;
    bool libraryFailed = false;
    std::map<std::string, CachedFile> current;
    for (const Listed& file : list_folder(folder)) {
        auto old = g_files.find(file.name);
        CachedFile entry;
        if (old != g_files.end() && unchanged(old->second, file.st)) {
            entry = std::move(old->second);
        } else {
            if (!library && !libraryFailed)
                libraryFailed = FT_Init_FreeType(&library) != 0;
            if (libraryFailed)
                continue; // not remembered, so that a later enumeration reads it
            entry.size = file.st.st_size;
            entry.mtime = file.st.st_mtim;
            entry.inode = file.st.st_ino;
            entry.faces = read_file(library, folder + "/" + file.name);
        }
        faces.insert(faces.end(), entry.faces.begin(), entry.faces.end());
        current.emplace(file.name, std::move(entry));
    }
    if (library)
        FT_Done_FreeType(library);
    g_files = std::move(current);
    return faces;
}

} // namespace kavplat::gdi

// Display device contexts and the enumeration of the TrueType faces in the machine's
// Fonts folder, over copies of real faces from the host's font packages.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fonts.h"
#include "support/machine.h"

namespace fs = std::filesystem;

namespace {

using kavtest::utf8;

using kavtest::kDejaVu;
using kavtest::kLiberation;

// Assembles the value most significant byte first, the byte order of TrueType fields. Each char
// passes through uint8_t because plain char may be signed: a byte of 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the higher bits. Nothing is checked here, so at + 3 must lie within the
// string.
uint32_t get_u32be(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
uint16_t get_u16be(const std::string& b, size_t at) {
    // The shift runs in int after promotion, so the cast brings the result back to 16 bits: the
    // bytes 0x00 0x13 give 19.
    return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}
// Overwrites four bytes in place and does not lengthen the string, so the caller has to reserve
// the room first. The narrowing to char keeps the low eight bits of each shifted value.
void put_u32be(std::string& b, size_t at, uint32_t v) {
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// A TrueType collection of whole font files: each file's tables move by the offset at
// which the file lands.
std::string make_collection(const std::vector<std::string>& fonts) {
    // Tag, version and font count take 12 bytes, then comes one four-byte offset per font: two
    // fonts make a header of 20 bytes. It is laid out in full before any font is appended, so the
    // offset slots can be filled in as the fonts land.
    const size_t header = 12 + 4 * fonts.size();
    std::string out(header, '\0');
    out.replace(0, 4, "ttcf");
    put_u32be(out, 4, 0x00010000);
    put_u32be(out, 8, uint32_t(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Fonts start on a four-byte boundary, which keeps their tables as aligned as they were in
        // their own files. With two fonts the first lands at 20 without padding; the second is
        // padded by up to three bytes, depending on the length of the first.
        while (out.size() % 4)
            out += '\0';
        const uint32_t base = uint32_t(out.size());
        // A copy, since the table offsets are rewritten below and the caller's strings are const.
        std::string font = fonts[i];
        const uint16_t tables = get_u16be(font, 4);
        for (uint16_t t = 0; t < tables; ++t) {
            // The table directory follows the 12-byte font header in records of 16 bytes, with the
            // table's offset at byte 8 of a record. For t = 2 the record starts at 44 and its
            // offset field at 52.
            const size_t record = 12 + 16 * size_t(t);
            // Offsets inside a collection count from the start of the whole file, not of the font.
            // A table at 300 in a font that lands at 20 therefore has to say 320. The table bytes
            // themselves are unchanged.
            put_u32be(font, record + 8, get_u32be(font, record + 8) + base);
        }
        put_u32be(out, 12 + 4 * i, base);
        out += font;
    }
    return out;
}

// What one callback saw.
struct Seen {
    // The three names are held as UTF-8, so that they compare with plain literals and print
    // readably when an expectation fails.
    std::string family;
    std::string fullName;
    std::string style;
    DWORD fontType;
    // Held by value, as is the metrics structure: the pointers a callback receives are only good
    // for the length of that call.
    LOGFONTW logFont;
    TEXTMETRICW metrics;
};

// Appends one Seen to the vector whose address travels in lParam. Answering 1 keeps the
// enumeration going and, as the last answer, becomes the result that enumerate() expects.
int CALLBACK record_proc(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lParam) {
    // LOGFONTW is the first member of ENUMLOGFONTW, so the pointer can be cast to the larger
    // structure, where the full name and the style follow.
    const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
    auto* seen = reinterpret_cast<std::vector<Seen>*>(lParam);
    seen->push_back(
        {utf8(elf->elfLogFont.lfFaceName), utf8(elf->elfFullName), utf8(elf->elfStyle), type, *lf, *tm});
    return 1;
}

// Gives each test a display context on top of the machine that the base class prepares. The
// context is made after the base set-up and deleted before the base tear-down, so it exists only
// while the machine does.
class FontsTest : public kavtest::FontsMachineTest {
protected:
    void SetUp() override {
        kavtest::FontsMachineTest::SetUp();
        dc_ = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
        // A fatal failure here makes googletest skip the test body but still run TearDown, which
        // is why the deletion there checks for null.
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        if (dc_)
            DeleteDC(dc_);
        kavtest::FontsMachineTest::TearDown();
    }
    // With a null family the callback gets one face per family; with a name it gets the faces of
    // that family. The result has to be 1 even when no face matches and the callback does not run.
    std::vector<Seen> enumerate(const char16_t* family = nullptr) const {
        std::vector<Seen> seen;
        EXPECT_EQ(EnumFontFamiliesW(dc_, family, record_proc, reinterpret_cast<LPARAM>(&seen)), 1);
        return seen;
    }
    // Keeps the order of the callbacks, so comparing the returned list checks the order of the
    // enumeration as well as its content.
    static std::vector<std::string> fullNames(const std::vector<Seen>& seen) {
        std::vector<std::string> names;
        for (const Seen& s : seen)
            names.push_back(s.fullName);
        return names;
    }
    static std::vector<std::string> families(const std::vector<Seen>& seen) {
        std::vector<std::string> names;
        for (const Seen& s : seen)
            names.push_back(s.family);
        return names;
    }
    // Null until SetUp succeeds, which TearDown relies on.
    HDC dc_ = nullptr;
};

TEST_F(FontsTest, EmptyFontsFolderEnumeratesNothing) {
    // An empty result is no error: enumerate() itself still expects the call to return 1.
    EXPECT_TRUE(enumerate().empty());
    EXPECT_TRUE(enumerate(u"DejaVu Sans").empty());
}

TEST_F(FontsTest, FamiliesOnceEachWithTheirRegularFace) {
    addStandardSet();
    const std::vector<Seen> seen = enumerate();
    EXPECT_EQ(families(seen),
              (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "Liberation Serif"}));
    // A full name equal to the family name shows that the regular face was picked. The choice is
    // not simply the first face, since the bold and the italic face come first when their families
    // are listed by name.
    EXPECT_EQ(fullNames(seen),
              (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "Liberation Serif"}));
    for (const Seen& s : seen) {
        EXPECT_EQ(s.fontType, DWORD(TRUETYPE_FONTTYPE)) << s.family;
        EXPECT_EQ(s.logFont.lfWeight, FW_NORMAL) << s.family;
        EXPECT_EQ(s.logFont.lfItalic, 0) << s.family;
    }
}

TEST_F(FontsTest, FacesOfOneFamilyWithFullNameAndStyle) {
    addStandardSet();
    struct Case {
        const char16_t* family;
        std::vector<std::string> fullNames;
        std::vector<std::string> styles;
    };
    // The name is compared without regard to case but as a whole, so "DejaVu" finds nothing
    // although two families begin with it. Bold comes before the regular face because '-' (0x2D)
    // sorts before '.' (0x2E) in the file names. The style is the face's own wording, hence "Book"
    // for one font and "Regular" for another.
    const Case cases[] = {
        {u"DejaVu Sans", {"DejaVu Sans Bold", "DejaVu Sans"}, {"Bold", "Book"}},
        {u"dejavu sans", {"DejaVu Sans Bold", "DejaVu Sans"}, {"Bold", "Book"}},
        {u"Liberation Serif", {"Liberation Serif Italic", "Liberation Serif"}, {"Italic", "Regular"}},
        {u"DejaVu Sans Mono", {"DejaVu Sans Mono"}, {"Book"}},
        {u"DejaVu", {}, {}},
        {u"Nonesuch", {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Seen> seen = enumerate(c.family);
        EXPECT_EQ(fullNames(seen), c.fullNames) << utf8(c.family);
        // Collected first and compared as a list after the loop, so a missing or surplus face
        // fails too, not just a wrong style.
        std::vector<std::string> styles;
        for (const Seen& s : seen) {
            styles.push_back(s.style);
            EXPECT_EQ(s.fontType, DWORD(TRUETYPE_FONTTYPE));
        }
        EXPECT_EQ(styles, c.styles) << utf8(c.family);
    }
}

TEST_F(FontsTest, LogicalFontAndMetricsDescribeTheFace) {
    addStandardSet();
    struct Case {
        const char* fullName;
        LONG weight;
        // An italic face is marked with 0xFF, not 1, in both the logical font and the metrics, so
        // code that compares with TRUE would miss it.
        BYTE italic;
        // The low two bits hold the pitch and the high four the family: FIXED_PITCH | FF_MODERN is
        // 0x31, VARIABLE_PITCH | FF_SWISS is 0x22.
        BYTE pitchAndFamily;
    };
    const Case cases[] = {
        {"DejaVu Sans Bold", FW_BOLD, 0, VARIABLE_PITCH | FF_SWISS},
        {"DejaVu Sans", FW_NORMAL, 0, VARIABLE_PITCH | FF_SWISS},
        {"DejaVu Sans Mono", FW_NORMAL, 0, FIXED_PITCH | FF_MODERN},
        {"Liberation Serif Italic", FW_NORMAL, 0xFF, VARIABLE_PITCH | FF_ROMAN},
        {"Liberation Serif", FW_NORMAL, 0, VARIABLE_PITCH | FF_ROMAN},
    };
    std::vector<Seen> all;
    // Goes family by family, because a pass with a null family reports one face for each and would
    // leave out the bold and the italic one.
    for (const char16_t* family : {u"DejaVu Sans", u"DejaVu Sans Mono", u"Liberation Serif"})
        for (const Seen& s : enumerate(family))
            all.push_back(s);
    // With the sizes equal and each expected name found below, there can be no unexpected face in
    // the list.
    ASSERT_EQ(all.size(), std::size(cases));
    for (const Case& c : cases) {
        auto it =
            std::find_if(all.begin(), all.end(), [&](const Seen& s) { return s.fullName == c.fullName; });
        // Fatal, because the iterator is dereferenced on the next line.
        ASSERT_NE(it, all.end()) << c.fullName;
        const LOGFONTW& lf = it->logFont;
        const TEXTMETRICW& tm = it->metrics;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.fullName;
        EXPECT_EQ(tm.tmWeight, c.weight) << c.fullName;
        EXPECT_EQ(lf.lfItalic, c.italic) << c.fullName;
        EXPECT_EQ(tm.tmItalic, c.italic) << c.fullName;
        EXPECT_EQ(lf.lfPitchAndFamily, c.pitchAndFamily) << c.fullName;
        EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET) << c.fullName;
        EXPECT_EQ(lf.lfOutPrecision, OUT_STROKE_PRECIS);
        EXPECT_EQ(lf.lfClipPrecision, CLIP_STROKE_PRECIS);
        // The logical height is the positive cell height, ascent plus descent, and comes out as 16
        // for each of these faces, whatever the font's own design units are.
        EXPECT_EQ(lf.lfHeight, tm.tmHeight);
        EXPECT_EQ(tm.tmHeight, 16);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << c.fullName;
        EXPECT_GT(tm.tmAscent, tm.tmDescent) << c.fullName;
        EXPECT_GT(tm.tmAveCharWidth, 0) << c.fullName;
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth) << c.fullName;
        // Only these two bits are masked out here; the pitch bit is checked on its own below and
        // the family bits through the logical font.
        EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE), TMPF_VECTOR | TMPF_TRUETYPE);
        // TMPF_FIXED_PITCH is set for variable pitch.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, (c.pitchAndFamily & 3) == VARIABLE_PITCH);
    }
}

// Each family of the family pass is enumerated again by face from inside the
// callback, as the driver's font list does.
struct Nested {
    // Carried along because a callback receives no device context, only lParam.
    HDC dc;
    std::vector<std::string> faces;
};
int CALLBACK nested_face_proc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM lParam) {
    reinterpret_cast<Nested*>(lParam)->faces.push_back(
        utf8(reinterpret_cast<const ENUMLOGFONTW*>(lf)->elfFullName));
    return 1;
}
int CALLBACK nested_family_proc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM lParam) {
    auto* nested = reinterpret_cast<Nested*>(lParam);
    // The inner pass shares lParam, so its callback adds to the same list. Its result becomes the
    // answer to the outer pass: 1 moves on to the next family, while a 0 would end the outer pass
    // as well.
    return EnumFontFamiliesW(nested->dc, lf->lfFaceName, nested_face_proc, lParam);
}

TEST_F(FontsTest, CallbackMayEnumerateAgainByFamily) {
    addStandardSet();
    Nested nested{dc_, {}};
    EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, nested_family_proc, reinterpret_cast<LPARAM>(&nested)), 1);
    // All five faces, grouped by family in the order of the family pass: the inner enumerations
    // have not disturbed the position of the outer one.
    EXPECT_EQ(nested.faces, (std::vector<std::string>{"DejaVu Sans Bold", "DejaVu Sans", "DejaVu Sans Mono",
                                                      "Liberation Serif Italic", "Liberation Serif"}));
}

// The family pass changes the folder from its first callback: the enumerations inside
// the callbacks keep to the folder as the pass found it, the next pass sees the change.
struct ChangingFolder {
    HDC dc;
    std::string folder;
    std::vector<std::string> faces;
    // Stays true across passes, so the folder is altered once. A second copy would throw, since
    // fs::copy_file refuses an existing target by default.
    bool changed = false;
};
int CALLBACK changing_face_proc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM lParam) {
    reinterpret_cast<ChangingFolder*>(lParam)->faces.push_back(
        utf8(reinterpret_cast<const ENUMLOGFONTW*>(lf)->elfFullName));
    return 1;
}
int CALLBACK changing_family_proc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM lParam) {
    auto* state = reinterpret_cast<ChangingFolder*>(lParam);
    if (!state->changed) {
        state->changed = true;
        // Both changes would show if the running pass read the folder again: the copy adds a face
        // to the family being visited, and the removal takes away the only file of the family that
        // is still to come.
        fs::copy_file(kavtest::kDejaVu + "DejaVuSans-Bold.ttf", state->folder + "/DejaVuSans-Bold.ttf");
        fs::remove(state->folder + "/LiberationSerif-Regular.ttf");
    }
    return EnumFontFamiliesW(state->dc, lf->lfFaceName, changing_face_proc, lParam);
}

TEST_F(FontsTest, CallbacksEnumerateTheFolderAsTheirPassFoundIt) {
    addFont(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    addFont(kLiberation + "LiberationSerif-Regular.ttf", "LiberationSerif-Regular.ttf");
    ChangingFolder state{dc_, fontsFolder(), {}};
    EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, changing_family_proc, reinterpret_cast<LPARAM>(&state)), 1);
    // Neither the added bold face nor the removed serif file has had an effect inside the pass.
    EXPECT_EQ(state.faces, (std::vector<std::string>{"DejaVu Sans", "Liberation Serif"}));
    // Once the pass has returned, enumerations (at the top or in callbacks) list the folder again.
    EXPECT_EQ(fullNames(enumerate(u"DejaVu Sans")),
              (std::vector<std::string>{"DejaVu Sans Bold", "DejaVu Sans"}));
    // Only the list is reset. The changed flag remains set, so the callback leaves the folder
    // alone during this second pass.
    state.faces.clear();
    EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, changing_family_proc, reinterpret_cast<LPARAM>(&state)), 1);
    // The serif family is gone now and the bold face is listed by the inner enumeration, although
    // the same context is in use.
    EXPECT_EQ(state.faces, (std::vector<std::string>{"DejaVu Sans Bold", "DejaVu Sans"}));
}

struct Counting {
    int calls = 0;
    int stopAt = 0; // 1-based call that answers 0; 0 never
    int answer = 1;
};
// Counts before comparing, so stopAt = 1 stops at the first call, and stopAt = 0 matches none
// because the count is at least 1 by then.
int CALLBACK counting_proc(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lParam) {
    auto* c = reinterpret_cast<Counting*>(lParam);
    ++c->calls;
    return c->calls == c->stopAt ? 0 : c->answer;
}

TEST_F(FontsTest, CallbackResultStopsOrIsReturned) {
    addStandardSet();
    struct Case {
        const char16_t* family;
        int stopAt;
        int answer;
        int calls;
        int result;
    };
    // Only 0 stops the enumeration; other answers, negative ones included, let it run on, and the
    // last one is returned. So the answer 7 over three families gives 3 calls and 7, and -3 over
    // the two DejaVu Sans faces gives 2 calls and -3. Stopping at the second of two faces still
    // returns 0.
    const Case cases[] = {
        {nullptr, 1, 1, 1, 0},
        {nullptr, 2, 1, 2, 0},
        {nullptr, 0, 7, 3, 7},
        {u"", 0, 1, 3, 1},
        {u"DejaVu Sans", 1, 1, 1, 0},
        {u"DejaVu Sans", 0, -3, 2, -3},
        {u"Liberation Serif", 2, 1, 2, 0},
    };
    for (const Case& c : cases) {
        Counting counting{0, c.stopAt, c.answer};
        EXPECT_EQ(EnumFontFamiliesW(dc_, c.family, counting_proc, reinterpret_cast<LPARAM>(&counting)),
                  c.result);
        EXPECT_EQ(counting.calls, c.calls);
    }
}

TEST_F(FontsTest, OnlyTrueTypeFilesOfTheFolderCount) {
    addFont(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    // Not a font file name, a broken file, a folder, and a file below the folder.
    addFont(kDejaVu + "DejaVuSansMono.ttf", "DejaVuSansMono.ttf.bak");
    writeHostFile(fontsFolder() + "/broken.ttf", "not a font at all");
    // The first 300 bytes begin like a real font, with the header and room for at most (300 - 12)
    // / 16 = 18 table records, but the tables those records point to are cut off. Recognising the
    // header is thus not enough to accept a file.
    writeHostFile(fontsFolder() + "/short.ttf", readHostFile(kDejaVu + "DejaVuSerif.ttf").substr(0, 300));
    // A directory that bears a font's extension, so the name alone must not decide.
    fs::create_directories(fontsFolder() + "/folder.ttf");
    addFont(kLiberation + "LiberationMono-Regular.ttf", "sub/LiberationMono-Regular.ttf");
    // A face whose outlines are not TrueType glyphs.
    std::string noGlyf = readHostFile(kLiberation + "LiberationSans-Regular.ttf");
    // The tag is the first four bytes of a table record. Renaming "glyf" there hides the outline
    // table from a lookup by tag, and since the new tag is equally long, the offsets and the rest
    // of the file stay valid.
    const uint16_t tables = get_u16be(noGlyf, 4);
    for (uint16_t t = 0; t < tables; ++t)
        if (noGlyf.compare(12 + 16 * size_t(t), 4, "glyf") == 0)
            noGlyf.replace(12 + 16 * size_t(t), 4, "glyX");
    writeHostFile(fontsFolder() + "/noglyf.ttf", noGlyf);

    // Of all the entries only the plain font remains, and the bad ones neither end the enumeration
    // nor make it fail.
    EXPECT_EQ(fullNames(enumerate()), (std::vector<std::string>{"DejaVu Sans"}));
}

TEST_F(FontsTest, CollectionsAndTrueTypeOpenTypeFiles) {
    // The upper-case extensions here and below check that case does not matter in the file name.
    writeHostFile(fontsFolder() + "/pair.TTC",
                  make_collection({readHostFile(kLiberation + "LiberationMono-Regular.ttf"),
                                   readHostFile(kLiberation + "LiberationMono-Bold.ttf")}));
    // A file with TrueType outlines under the OpenType extension: the content makes it count.
    addFont(kDejaVu + "DejaVuSerif.ttf", "serif.OTF");
    // Families follow the file names, not their own names: "pair.TTC" sorts before "serif.OTF", so
    // Liberation Mono precedes DejaVu Serif. Within the collection the faces keep their stored
    // order, regular before bold.
    EXPECT_EQ(families(enumerate()), (std::vector<std::string>{"Liberation Mono", "DejaVu Serif"}));
    EXPECT_EQ(fullNames(enumerate(u"Liberation Mono")),
              (std::vector<std::string>{"Liberation Mono", "Liberation Mono Bold"}));
}

TEST_F(FontsTest, FolderChangesShowAtTheNextEnumeration) {
    addFont(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    // Listing once before the changes means that a list kept from this call would give itself away
    // in the expectations that follow.
    EXPECT_EQ(fullNames(enumerate(u"DejaVu Sans")), (std::vector<std::string>{"DejaVu Sans"}));

    addFont(kDejaVu + "DejaVuSans-Oblique.ttf", "DejaVuSans-Oblique.ttf");
    // "DejaVuSans-Oblique.ttf" sorts before "DejaVuSans.ttf".
    EXPECT_EQ(fullNames(enumerate(u"DejaVu Sans")),
              (std::vector<std::string>{"DejaVu Sans Oblique", "DejaVu Sans"}));

    // The same file name now holds another face.
    addFont(kLiberation + "LiberationSans-Regular.ttf", "DejaVuSans.ttf");
    // The oblique face is now the only one of DejaVu Sans, so it stands for the family in a pass
    // that would otherwise report the regular face.
    EXPECT_EQ(fullNames(enumerate()), (std::vector<std::string>{"DejaVu Sans Oblique", "Liberation Sans"}));

    fs::remove(fontsFolder() + "/DejaVuSans-Oblique.ttf");
    EXPECT_EQ(fullNames(enumerate()), (std::vector<std::string>{"Liberation Sans"}));
}

TEST_F(FontsTest, EachMachineEnumeratesItsOwnFolder) {
    addFont(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    EXPECT_EQ(families(enumerate()), (std::vector<std::string>{"DejaVu Sans"}));

    std::string other = root() + "-other";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    // Only the machine root changes; dc_ was made under the first machine and goes on being used,
    // so the folder is looked up per enumeration and not fixed by the context.
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    writeHostFile(other + "/C/Windows/Fonts/LiberationSerif-Regular.ttf",
                  readHostFile(kLiberation + "LiberationSerif-Regular.ttf"));
    EXPECT_EQ(families(enumerate()), (std::vector<std::string>{"Liberation Serif"}));

    // Switching back shows that the first machine's fonts are found again, and leaves the
    // fixture's own root in force for TearDown.
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(families(enumerate()), (std::vector<std::string>{"DejaVu Sans"}));
    // The overload with an error code does not throw, so trouble while cleaning up cannot fail the
    // test.
    std::error_code ec;
    fs::remove_all(other, ec);
}

TEST_F(FontsTest, DeviceContextsOfTheDisplay) {
    // The driver name is matched without regard to case: the fixture passes it in capitals.
    HDC info = CreateICW(u"display", nullptr, nullptr, nullptr);
    ASSERT_NE(info, nullptr);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(info, dc_);
    EXPECT_NE(screen, info);

    // One counter serves all the enumerations of this test, so the final check of its calls covers
    // them together.
    Counting counting;
    EXPECT_EQ(EnumFontFamiliesW(info, nullptr, counting_proc, reinterpret_cast<LPARAM>(&counting)), 1);
    EXPECT_EQ(EnumFontFamiliesW(screen, nullptr, counting_proc, reinterpret_cast<LPARAM>(&counting)), 1);

    // Each kind is given back its own way.
    EXPECT_EQ(ReleaseDC(nullptr, info), 0);
    // The wrong way of giving a context back fails without using up the handle: the screen context
    // can still be released on the next line, and the information context still be deleted further
    // down.
    EXPECT_FALSE(DeleteDC(screen));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    EXPECT_TRUE(DeleteDC(info));
    SetLastError(0);
    EXPECT_FALSE(DeleteDC(info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // Cleared before a call that has to fail, so that the code read afterwards comes from that
    // call and not from an earlier one.
    SetLastError(0);
    EXPECT_EQ(EnumFontFamiliesW(info, nullptr, counting_proc, reinterpret_cast<LPARAM>(&counting)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    // The context is still valid here, so the null callback alone is at fault and the error
    // differs from that of a deleted context.
    EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The test adds no fonts, so even the two successful enumerations had nothing to report, and
    // the failed ones did not reach the callback.
    EXPECT_EQ(counting.calls, 0);
}

// Any driver but the display names a printer, so a context without one fails.
TEST_F(FontsTest, AContextOtherThanTheDisplayNeedsAPrinterName) {
    struct Case {
        const char16_t* driver;
        DWORD error;
    };
    // "DISPLAY1" shows that the display is recognised by its whole name and not by its beginning.
    const Case cases[] = {{nullptr, ERROR_INVALID_PARAMETER},
                          {u"", ERROR_INVALID_PARAMETER},
                          {u"WINSPOOL", ERROR_INVALID_PARAMETER},
                          {u"DISPLAY1", ERROR_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateDCW(c.driver, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(CreateICW(c.driver, nullptr, nullptr, nullptr), nullptr);
    }
    SetLastError(0);
    // An arbitrary value that belongs to no window; the null window used elsewhere stands for the
    // screen.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t(0x1234))), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

} // namespace

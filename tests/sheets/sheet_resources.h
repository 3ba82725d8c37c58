// What the tests of the sheets' resources share: the built resource file read as bytes
// (its entry table and its dialog templates decoded), and a fixture with a fresh window
// system whose Fonts folder holds the dialogs' face and which has the resource file loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fonts.h"
#include "support/window_system.h"

namespace kavtest {

inline constexpr uint32_t kTypeDialog = 5;
inline constexpr uint32_t kTypeString = 6;

struct ResourceEntry {
    uint32_t type = 0, id = 0, offset = 0, size = 0;
};

// The host path of the resource file the build made.
inline std::string builtResourcePath() {
    return std::string(KAV_DRIVER_FILES_DIR) + "/kavrodhr.vrz";
}

inline uint32_t readU32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The entry table of a container; empty when the header or the table is damaged.
inline std::vector<ResourceEntry> resourceEntries(const std::string& bytes) {
    std::vector<ResourceEntry> entries;
    if (bytes.size() < 12 || bytes.compare(0, 4, "VRZ1") != 0)
        return entries;
    const uint64_t count = readU32(bytes, 8);
    if (12 + 16 * count > bytes.size())
        return entries;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = size_t(12 + 16 * i);
        const ResourceEntry e{readU32(bytes, at), readU32(bytes, at + 4), readU32(bytes, at + 8),
                              readU32(bytes, at + 12)};
        if (uint64_t(e.offset) + e.size > bytes.size())
            return {};
        entries.push_back(e);
    }
    return entries;
}

// One control item of a template; ordinal classes are given by their names.
struct TemplateControl {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD id = 0;
    std::u16string className, text;
};

struct DialogResource {
    uint32_t id = 0;
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string caption;
    WORD points = 0; // with DS_SETFONT
    std::u16string face;
    std::vector<TemplateControl> controls;
};

namespace detail {

class TemplateReader {
public:
    explicit TemplateReader(std::string_view b) : b_(b) {}
    bool ok() const { return ok_; }
    uint16_t word() {
        if (at_ + 2 > b_.size()) {
            ok_ = false;
            return 0;
        }
        const uint16_t v = uint16_t(uint8_t(b_[at_]) | uint8_t(b_[at_ + 1]) << 8);
        at_ += 2;
        return v;
    }
    DWORD dword() {
        const DWORD low = word();
        return low | DWORD(word()) << 16;
    }
    std::u16string text() {
        std::u16string s;
        for (uint16_t c = word(); ok_ && c != 0; c = word())
            s.push_back(char16_t(c));
        return s;
    }
    // A name-or-ordinal field: the class name, or the name of a built-in ordinal class.
    std::u16string nameOrOrdinal() {
        if (at_ + 2 <= b_.size() && uint8_t(b_[at_]) == 0xFF && uint8_t(b_[at_ + 1]) == 0xFF) {
            word();
            static const char16_t* const names[] = {u"Button",  u"Edit",      u"Static",
                                                    u"ListBox", u"ScrollBar", u"ComboBox"};
            const uint16_t ordinal = word();
            return ordinal >= 0x80 && ordinal <= 0x85 ? std::u16string(names[ordinal - 0x80])
                                                      : u"#" + utf16(std::to_string(ordinal));
        }
        return text();
    }
    void align4() { at_ = (at_ + 3) & ~size_t(3); }

private:
    std::string_view b_;
    size_t at_ = 0;
    bool ok_ = true;
};

} // namespace detail

// A dialog template decoded; nothing when it ends early.
inline std::optional<DialogResource> decodeDialog(uint32_t id, std::string_view bytes) {
    detail::TemplateReader r(bytes);
    DialogResource d;
    d.id = id;
    d.style = r.dword();
    d.exStyle = r.dword();
    const uint16_t count = r.word();
    d.x = short(r.word());
    d.y = short(r.word());
    d.cx = short(r.word());
    d.cy = short(r.word());
    r.nameOrOrdinal(); // menu
    r.nameOrOrdinal(); // class
    d.caption = r.text();
    if (d.style & DS_SETFONT) {
        d.points = r.word();
        d.face = r.text();
    }
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        r.align4();
        TemplateControl c;
        c.style = r.dword();
        c.exStyle = r.dword();
        c.x = short(r.word());
        c.y = short(r.word());
        c.cx = short(r.word());
        c.cy = short(r.word());
        c.id = r.word();
        c.className = r.nameOrOrdinal();
        c.text = r.nameOrOrdinal();
        const uint16_t extra = r.word();
        for (uint16_t k = 0; k < (extra + 1) / 2; ++k)
            r.word();
        d.controls.push_back(c);
    }
    if (!r.ok())
        return std::nullopt;
    return d;
}

// Every dialog template of a container, in id order. A template that does not decode
// is a test failure naming its id.
inline std::vector<DialogResource> dialogTemplates(const std::string& container) {
    std::vector<DialogResource> out;
    for (const ResourceEntry& e : resourceEntries(container)) {
        if (e.type != kTypeDialog)
            continue;
        std::optional<DialogResource> d =
            decodeDialog(e.id, std::string_view(container).substr(e.offset, e.size));
        if (d)
            out.push_back(*d);
        else
            ADD_FAILURE() << "dialog " << e.id << ": the template ends early";
    }
    return out;
}

// A fresh window system whose Fonts folder holds the dialogs' face, with the built
// resource file copied onto the machine and loaded as a data file (module()).
class SheetResourcesTest : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        const std::string fonts = host(u"C:\\Windows\\Fonts");
        for (const char* face : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"})
            writeHostFile(fonts + "/" + face, readHostFile(kLiberation + face));
        container_ = readHostFile(builtResourcePath());
        writeHostFile(host(u"C:\\Windows\\kavrodhr.vrz"), container_);
        module_ = LoadLibraryExW(u"C:\\Windows\\kavrodhr.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "the resource file " << builtResourcePath()
                                    << " does not load: " << GetLastError();
    }
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
        WindowSystemTest::TearDown();
    }

    HINSTANCE module() const { return reinterpret_cast<HINSTANCE>(module_); }
    const std::string& container() const { return container_; }

    // The dialog made from the template with a procedure that does nothing; null with
    // a failure naming the template when it cannot be made.
    HWND createQuiet(uint32_t id) const {
        HWND dlg = CreateDialogParamW(module(), MAKEINTRESOURCEW(id), nullptr, quiet, 0);
        if (!dlg)
            ADD_FAILURE() << "dialog " << id << " cannot be made: error " << GetLastError();
        return dlg;
    }

    static INT_PTR CALLBACK quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

private:
    HMODULE module_ = nullptr;
    std::string container_;
};

} // namespace kavtest

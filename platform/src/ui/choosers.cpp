// The file and colour choosers: each call is recorded (for tests, and as a line of the
// machine's "choosers.log") and answered by the UI driver's queue of answers, else by
// the machine settings "FileChooserAnswer" and "ColorChooserAnswer", else as the user's
// Cancel. While a window has the focus the chooser takes it for its time, as a box does.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

#include "internal.h"
#include "ui/log_fields.h"
#include "ui/recorded_calls.h"
#include "ui/window_system.h"

namespace kavui {
namespace {

// Both choosers run the same course: check the caller's structure, copy its inputs into a record,
// hold a ChooserWindow while the next answer is fetched, then write the answer back, log the call
// and store the record. The state sits in one Choosers object, shared by the entry points and the
// KavUi functions. Answers are pushed before the call that is to use them, and are used up in
// order. Records stay readable by index, oldest first, until reset_choosers clears them with the
// answers and the last error.
struct FileAnswer {
    std::optional<std::u16string> path; // none: cancel
    DWORD error = 0;                    // non-zero: the call fails with it
};

// The texts are copies, so they outlive the caller's buffers. The optionals keep a null pointer
// apart from an empty text, and c_text turns the first back into null. fileOut stays empty unless
// a path was really written.
struct FileRecord {
    bool save = false;
    HWND owner = nullptr;
    std::optional<std::u16string> filter, initialDir, fileIn, title, defExt;
    DWORD filterIndex = 0, flags = 0, maxFile = 0;
    bool result = false;
    DWORD error = 0;
    std::u16string fileOut;
};

struct ColorRecord {
    KAVUI_COLOR_CHOOSER_CALL call{};
};

struct Choosers {
    std::deque<FileAnswer> fileAnswers;
    std::deque<std::optional<COLORREF>> colorAnswers; // none: cancel
    std::deque<FileRecord> files;                     // a deque: the texts handed out never move
    std::deque<ColorRecord> colors;
    // Zero after a choice and after a cancel alike, so a FALSE from a chooser with zero here means
    // the user cancelled.
    DWORD lastError = 0;
};
// Created at the first use and not freed, so the object is still there for code that runs late in
// the process's exit.
Choosers& choosers() {
    static auto* c = new Choosers;
    return *c;
}

std::optional<std::u16string> text(LPCWSTR p) {
    if (!p)
        return std::nullopt;
    return std::u16string(kavplat::wview(p));
}

// The filter pairs up to the empty string that ends them, that last NUL kept.
std::optional<std::u16string> filter_list(LPCWSTR p) {
    if (!p)
        return std::nullopt;
    std::u16string out;
    // For "Text\0*.txt\0\0" this collects 11 characters, "Text\0*.txt\0". The string's own
    // terminator then supplies the second NUL that ends a filter list.
    for (;;) {
        const std::u16string_view s = kavplat::wview(p);
        if (s.empty())
            break;
        out.append(s);
        out.push_back(u'\0');
        p += s.size() + 1;
    }
    return out;
}

// The pointer belongs to the stored text and is good for as long as that text is neither changed
// nor destroyed.
LPCWSTR c_text(const std::optional<std::u16string>& s) {
    return s ? s->c_str() : nullptr;
}

std::string optional_field(const std::optional<std::u16string>& s) {
    return s ? log_field(*s) : std::string();
}

// The file is opened and closed for each line, so a line is written out by the time the chooser
// returns. If it can't be opened the line is dropped and the call's answer stays the same.
void append_line(const std::string& line) {
    if (std::FILE* f = std::fopen((kavplat::machine_root() + "/choosers.log").c_str(), "a")) {
        std::fputs(line.c_str(), f);
        std::fclose(f);
    }
}

// The digits are a minimum width: hex(0xFF, 6) gives "0x0000FF". A DWORD needs at most 8 digits,
// so with "0x" and the NUL the widths used here fit the 16 characters.
std::string hex(DWORD v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// While a window has the focus, the chooser's window takes it and gives it back at the end.
class ChooserWindow {
public:
    // Without a focused window no box is made, and the destructor then has nothing to undo. An
    // owner that is no live window is replaced by none instead of being passed on.
    ChooserWindow(HWND owner, LPCWSTR title) : focus_(GetFocus()) {
        if (focus_)
            box_ = CreateWindowExW(0, u"#32770", title, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                   IsWindow(owner) ? owner : nullptr, nullptr, nullptr, nullptr);
        if (box_)
            SetFocus(box_);
    }
    ~ChooserWindow() {
        // The box may be gone already, for instance destroyed together with its owner.
        if (box_ && IsWindow(box_))
            DestroyWindow(box_);
        // The focus goes back after the box is destroyed, so that the destruction can't move it
        // again. box_ still holds its old value here and just tells that the focus was taken.
        if (box_ && IsWindow(focus_))
            SetFocus(focus_);
    }
    // A copy would destroy the box and restore the focus a second time.
    ChooserWindow(const ChooserWindow&) = delete;
    ChooserWindow& operator=(const ChooserWindow&) = delete;

private:
    HWND focus_;
    HWND box_ = nullptr;
};

FileAnswer next_file_answer() {
    Choosers& c = choosers();
    if (!c.fileAnswers.empty()) {
        // The answer is moved out first, as pop_front destroys the element.
        FileAnswer a = std::move(c.fileAnswers.front());
        c.fileAnswers.pop_front();
        return a;
    }
    FileAnswer a;
    std::u16string path;
    // Unlike a queued answer the setting isn't used up: it answers each call that finds the queue
    // empty. An empty setting counts as a cancel.
    if (kavplat::setting_string(u"FileChooserAnswer", path) && !path.empty())
        a.path = path;
    return a;
}

std::optional<COLORREF> next_color_answer() {
    Choosers& c = choosers();
    if (!c.colorAnswers.empty()) {
        const std::optional<COLORREF> a = c.colorAnswers.front();
        c.colorAnswers.pop_front();
        return a;
    }
    DWORD color = 0;
    // A COLORREF holds its colour in the low three bytes, so 0x12345678 becomes 0x00345678.
    if (kavplat::setting_dword(u"ColorChooserAnswer", color))
        return COLORREF(color & 0x00FFFFFF);
    return std::nullopt;
}

// Writes the chosen path as the chooser does; 0, or the failure's code.
DWORD write_path(OPENFILENAMEW& ofn, bool save, std::u16string path, std::u16string& written) {
    // In "C:\docs\a.txt" the last separator is at 7 and the name starts at 8. The colon counts
    // too: "C:a.txt" has its name at 2.
    size_t nameAt = path.find_last_of(u"\\/:");
    nameAt = nameAt == std::u16string::npos ? 0 : nameAt + 1;
    if (nameAt >= path.size())
        return FNERR_INVALIDFILENAME; // a folder, no name
    // The first search starts at the name, so the dot in "C:\v1.2\readme" isn't taken for the
    // start of an extension.
    size_t dot = path.find(u'.', nameAt) == std::u16string::npos ? std::u16string::npos : path.rfind(u'.');
    // With the default extension "txt" a saved "report" becomes "report.txt" and dot is 6. A name
    // that has a dot, even as its last character, is left alone.
    if (save && dot == std::u16string::npos && ofn.lpstrDefExt && *ofn.lpstrDefExt) {
        path += u'.';
        dot = path.size() - 1;
        path += kavplat::wview(ofn.lpstrDefExt);
    }
    if (path.size() >= 0xFFFF)
        return FNERR_INVALIDFILENAME; // the offsets would not fit their WORDs
    // The length is checked after the extension was added and includes the NUL: "C:\docs\a.txt"
    // has 13 characters and needs 14. On failure the offsets and the file title stay untouched.
    if (path.size() + 1 > ofn.nMaxFile) {
        if (ofn.nMaxFile >= 1)
            ofn.lpstrFile[0] = WCHAR(path.size() + 1); // the size needed, as the first WORD
        return FNERR_BUFFERTOOSMALL;
    }
    std::copy(path.begin(), path.end(), ofn.lpstrFile);
    ofn.lpstrFile[path.size()] = u'\0';
    ofn.nFileOffset = WORD(nameAt);
    // After the dot; a name ending in a dot gives 0, a name without one the end.
    if (dot == std::u16string::npos)
        ofn.nFileExtension = WORD(path.size());
    else
        ofn.nFileExtension = dot + 1 == path.size() ? 0 : WORD(dot + 1);
    // A title too long for its buffer is cut without failing the call: "a.txt" in a buffer of 4
    // becomes "a.t".
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
        const size_t n = std::min(path.size() - nameAt, size_t(ofn.nMaxFileTitle - 1));
        std::copy_n(path.data() + nameAt, n, ofn.lpstrFileTitle);
        ofn.lpstrFileTitle[n] = u'\0';
    }
    written = path;
    return 0;
}

BOOL file_chooser(OPENFILENAMEW* ofn, bool save) {
    Choosers& c = choosers();
    // The shorter, older structure is accepted as well, since the fields used here exist in both.
    // A refused call leaves no record and uses up no answer.
    if (!ofn ||
        (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
        c.lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // The inputs are taken before an answer is written, because lpstrFile serves as both input and
    // output.
    FileRecord r;
    r.save = save;
    r.owner = ofn->hwndOwner;
    r.filter = filter_list(ofn->lpstrFilter);
    r.filterIndex = ofn->nFilterIndex;
    r.initialDir = text(ofn->lpstrInitialDir);
    if (ofn->lpstrFile) {
        // The search is bounded by nMaxFile, so a buffer without a NUL isn't read past its end.
        const WCHAR* end = std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0');
        r.fileIn = std::u16string(ofn->lpstrFile, size_t(end - ofn->lpstrFile));
    }
    r.title = text(ofn->lpstrTitle);
    r.flags = ofn->Flags;
    r.defExt = text(ofn->lpstrDefExt);
    r.maxFile = ofn->nMaxFile;

    DWORD error = 0;
    bool chosen = false;
    std::string answerText;
    {
        // The inner block ends the box's life, so the focus is back before the call is logged and
        // stored.
        ChooserWindow shown(ofn->hwndOwner, ofn->lpstrTitle);
        const FileAnswer a = next_file_answer();
        // An error wins over a path. An answer with neither leaves both error and chosen unset,
        // which is the cancel.
        if (a.error)
            error = a.error;
        else if (a.path) {
            // A missing file buffer matters just when there is a path to write; a cancel succeeds
            // without one.
            error = ofn->lpstrFile ? write_path(*ofn, save, *a.path, r.fileOut) : CDERR_INITIALIZATION;
            chosen = error == 0;
        }
    }
    r.result = chosen;
    r.error = error;
    answerText = chosen ? log_field(r.fileOut) : error ? "error " + hex(error, 4) : "cancel";
    // The ten fields are separated by tabs, and a missing text leaves its field empty so that the
    // columns keep their places.
    append_line(std::string(save ? "save" : "open") + "\t" + hex(r.flags, 8) + "\t" +
                optional_field(r.title) + "\t" + optional_field(r.initialDir) + "\t" +
                optional_field(r.fileIn) + "\t" + optional_field(r.filter) + "\t" +
                std::to_string(r.filterIndex) + "\t" + optional_field(r.defExt) + "\t" +
                std::to_string(r.maxFile) + "\t" + answerText + "\n");
    c.files.push_back(std::move(r));
    c.lastError = error;
    return chosen;
}

} // namespace

// Clearing the records also ends the texts that KavUi_FileChooserCall has handed out pointers to.
void reset_choosers() {
    Choosers& c = choosers();
    c.fileAnswers.clear();
    c.colorAnswers.clear();
    c.files.clear();
    c.colors.clear();
    c.lastError = 0;
}

} // namespace kavui

using kavui::choosers;

KAVPLAT_API BOOL WINAPI GetOpenFileNameW(OPENFILENAMEW* ofn) {
    return kavui::file_chooser(ofn, false);
}

KAVPLAT_API BOOL WINAPI GetSaveFileNameW(OPENFILENAMEW* ofn) {
    return kavui::file_chooser(ofn, true);
}

KAVPLAT_API BOOL WINAPI ChooseColorW(CHOOSECOLORW* cc) {
    kavui::Choosers& c = choosers();
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
        c.lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // The custom colours are required, as 16 of them are read from this pointer below.
    if (!cc->lpCustColors) {
        c.lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    kavui::ColorRecord r;
    r.call.owner = cc->hwndOwner;
    r.call.initial = (cc->Flags & CC_RGBINIT) ? cc->rgbResult : RGB(0, 0, 0); // the colour it starts with
    r.call.flags = cc->Flags;
    std::copy_n(cc->lpCustColors, 16, r.call.custom);
    std::optional<COLORREF> answer;
    {
        kavui::ChooserWindow shown(cc->hwndOwner, u"Color");
        answer = kavui::next_color_answer();
    }
    // On a cancel the caller's rgbResult keeps its value.
    if (answer)
        cc->rgbResult = *answer;
    r.call.result = answer.has_value();
    // Zero is also the colour black, so result has to be read to tell a cancel from that choice.
    r.call.chosen = answer.value_or(0);
    std::string custom;
    for (COLORREF v : r.call.custom)
        custom += (custom.empty() ? "" : " ") + kavui::hex(v, 6);
    kavui::append_line("color\t" + kavui::hex(r.call.flags, 8) + "\t" + kavui::hex(r.call.initial, 6) + "\t" +
                       custom + "\t" + (answer ? kavui::hex(*answer, 6) : std::string("cancel")) + "\n");
    c.colors.push_back(r);
    c.lastError = 0;
    return answer ? TRUE : FALSE;
}

KAVPLAT_API DWORD WINAPI CommDlgExtendedError(void) {
    return choosers().lastError;
}

// A null path queues a cancel. An empty path isn't one: it reaches write_path and fails with
// FNERR_INVALIDFILENAME.
KAVPLAT_API void WINAPI KavUi_PushFileAnswer(LPCWSTR path) {
    kavui::FileAnswer a;
    if (path)
        a.path = std::u16string(kavplat::wview(path));
    choosers().fileAnswers.push_back(std::move(a));
}

KAVPLAT_API void WINAPI KavUi_PushFileError(DWORD error) {
    kavui::FileAnswer a;
    a.error = error ? error : CDERR_DIALOGFAILURE; // a failure always has a reason
    choosers().fileAnswers.push_back(std::move(a));
}

KAVPLAT_API void WINAPI KavUi_PushColorAnswer(COLORREF color) {
    choosers().colorAnswers.push_back(color);
}

// The empty entry is needed because an empty queue would turn to the machine setting instead.
KAVPLAT_API void WINAPI KavUi_PushColorCancel(void) {
    choosers().colorAnswers.push_back(std::nullopt);
}

KAVPLAT_API int WINAPI KavUi_FileChooserCalls(void) {
    return int(choosers().files.size());
}

// The texts in the answer point into the record and are good until reset_choosers.
KAVPLAT_API BOOL WINAPI KavUi_FileChooserCall(int index, KAVUI_FILE_CHOOSER_CALL* call) {
    const auto& files = choosers().files;
    if (!call || index < 0 || index >= int(files.size()))
        return FALSE;
    const kavui::FileRecord& r = files[size_t(index)];
    *call = KAVUI_FILE_CHOOSER_CALL{};
    call->save = r.save;
    call->owner = r.owner;
    call->filter = kavui::c_text(r.filter);
    // The filter has NULs inside, so its length must be given. The count includes the terminator:
    // 12 for the 11 characters of "Text\0*.txt\0".
    call->filterChars = r.filter ? DWORD(r.filter->size() + 1) : 0;
    call->filterIndex = r.filterIndex;
    call->initialDir = kavui::c_text(r.initialDir);
    call->fileIn = kavui::c_text(r.fileIn);
    call->title = kavui::c_text(r.title);
    call->flags = r.flags;
    call->defExt = kavui::c_text(r.defExt);
    call->maxFile = r.maxFile;
    call->result = r.result;
    call->error = r.error;
    call->fileOut = r.fileOut.c_str();
    return TRUE;
}

KAVPLAT_API int WINAPI KavUi_ColorChooserCalls(void) {
    return int(choosers().colors.size());
}

KAVPLAT_API BOOL WINAPI KavUi_ColorChooserCall(int index, KAVUI_COLOR_CHOOSER_CALL* call) {
    const auto& colors = choosers().colors;
    if (!call || index < 0 || index >= int(colors.size()))
        return FALSE;
    *call = colors[size_t(index)].call;
    return TRUE;
}

// kavrod sheet: the script that plays the user of a property sheet or dialog
// (docs/ui-script.md), and the player that runs it from inside the window system's modal
// loops, pictures every tab, dialog and box and reports the boxes and choosers.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kavplat_ui_driver.h"
#include "ui_script_reader.h"

namespace kavrod::sheet {

// A label as a script names it: without the mnemonic's & and the colon after it, in
// lower case ("&Copies:" is "copies").
std::u16string label_key(std::u16string_view text);
// The window's push button whose label is key (as label_key gives it); NULL for none.
HWND labelled_button(HWND window, std::u16string_view key);

struct PlayerOptions {
    std::string scriptFile;            // for the FILE of FILE:LINE messages; empty: no script
    std::vector<ScriptLine> lines;     // the script
    std::string answer;                // --answer: ok, cancel, yes, no; empty for the machine's rule
    std::string pngDir;                // --png; empty for none
    std::string controlsFile;          // --controls; empty for none
    bool captureFirstControls = false; // keep the controls of the first window shown (--dialog's list)
};

// Plays the script while it is the loop hook (the constructor sets it, the destructor clears it).
class Player {
public:
    explicit Player(PlayerOptions options);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // After the sheet or dialog returned: false with a message when a line could not be
    // done (printed already on stderr) or lines were left that nothing could act on.
    bool finish();
    // Whether any loop ran (the library showed something).
    bool anyWindowShown() const { return shown_; }
    // The controls of the first window as JSON lines (with captureFirstControls).
    const std::string& firstControls() const { return firstControls_; }

private:
    struct Frame {
        int kind = 0;
        int templateId = 0;
        HWND page = nullptr; // a sheet's current page
        std::string name;    // of its pictures: the tab's title, dialog-ID, box
        long long picturedAt = -1;
        std::string pendingPng, pendingControls, pendingName; // the picture before the last action
        bool pending = false;
        int openedAtLine = 0;
        bool toured = false, autoClosed = false;
        std::u16string boxText;
    };

    static BOOL CALLBACK hook(const KAVUI_LOOP* loop, void* context);
    BOOL waiting(const KAVUI_LOOP& loop);
    void ended(const KAVUI_LOOP& loop);
    BOOL answerBox(HWND box, Frame& f);
    bool runLine(HWND window, Frame& f, const ScriptLine& line);
    bool act(HWND window, Frame& f, const ScriptLine& line, const KAVUI_ACTION& action, HWND target);
    bool closed(HWND window) const;
    void followPage(HWND window, Frame& f);
    void picture(HWND window, Frame& f, const std::string& name);
    void savePending(HWND window, Frame& f);
    void publishPending(Frame& f);
    std::string controlsLines(HWND window, const std::string& pictureName);
    std::string nextPictureName(const std::string& name);
    void addControls(const std::string& lines);
    bool savePng(HWND window, const std::string& path);
    void reportChoosers();
    bool fail(int line, const std::string& message);
    // "on tab \"Paper\"", "in dialog 510": where a line acts, for messages.
    static std::string where_of(const Frame& f);

    PlayerOptions o_;
    size_t next_ = 0;
    bool failed_ = false;
    bool shown_ = false;
    long long actions_ = 0;
    int pictures_ = 0;
    int fileCalls_ = 0, colourCalls_ = 0, shellCalls_ = 0;
    int lineNow_ = 0;
    std::map<HWND, Frame> frames_;
    std::vector<HWND> open_;
    struct PendingAnswer {
        int line = 0;
        int button = 0;
        std::string word;
        bool hasText = false;
        std::string text;
    };
    bool haveAnswer_ = false;
    PendingAnswer answer_;
    std::vector<std::u16string> boxesSinceAction_;
    std::string firstControls_;
    std::string controls_; // the lines of --controls so far
    bool capturedFirst_ = false;
};

} // namespace kavrod::sheet

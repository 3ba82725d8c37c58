// A configuration library that exports only DrvDocumentEvent, for the tests of the
// document events of device contexts: each event is a line in the log of the
// graphics-library double (through the note function the test hands over), so that the
// events and the library's entries are seen in one order. The test sets each event's
// answer, a record to hand out at the PRE events, an escape to send during an event,
// and a stamp sheet (a page of its own) to print at ENDDOC.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "winapi/gdi.h"
#include "winapi/memory.h"
#include "winapi/printer_driver.h"

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

struct Script {
    void (*note)(const char*) = nullptr;
    std::map<int, int> answers; // event -> answer; DOCUMENTEVENT_SUCCESS when absent
    WORD handOutExtra = 0;      // private bytes of the record handed out; 0 hands out none
    bool handOut = false;
    std::map<int, int> escapes; // event -> escape sent on the context during it
    bool stampSheet = false;
    HANDLE printer = nullptr; // the handle of the last CREATEDCPRE
};
std::mutex g_lock;
Script g_script;

const char* name_of(int event) {
    static const char* const names[] = {
        "0",       "CREATEDCPRE", "CREATEDCPOST", "RESETDCPRE", "RESETDCPOST", "STARTDOC",   "STARTPAGE",
        "ENDPAGE", "ENDDOC",      "ABORTDOC",     "DELETEDC",   "ESCAPE",      "ENDDOCPOST", "STARTDOCPOST"};
    return event >= 0 && event <= 13 ? names[event] : "other";
}

void note(const Script& s, const std::string& line) {
    if (s.note)
        s.note(line.c_str());
}

// A record of the application's public part (or an empty one) with zeroed private bytes.
DEVMODEW* hand_out(const DEVMODEW* from, WORD extra) {
    auto* dm = static_cast<DEVMODEW*>(GlobalAlloc(GPTR, sizeof(DEVMODEW) + extra));
    if (dm == nullptr)
        return nullptr;
    if (from != nullptr)
        std::memcpy(dm, from, sizeof(DEVMODEW));
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = extra;
    return dm;
}

std::string record(const DEVMODEW* dm) {
    return dm ? std::to_string(dm->dmSize + dm->dmDriverExtra) : std::string("null");
}

} // namespace

DOUBLE_API int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn,
                                       ULONG cbOut, PVOID pvOut) {
    Script s;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (iEsc == DOCUMENTEVENT_CREATEDCPRE)
            g_script.printer = hPrinter;
        s = g_script;
    }
    std::string line = std::string("Event ") + name_of(iEsc) + (hdc ? "" : " nodc") +
                       (hPrinter == nullptr     ? " noprinter"
                        : hPrinter == s.printer ? ""
                                                : " otherprinter") +
                       " in=" + std::to_string(cbIn) + " out=" + std::to_string(cbOut);
    switch (iEsc) {
        case DOCUMENTEVENT_CREATEDCPRE: {
            const auto* pre = static_cast<const DOCEVENT_CREATEDCPRE*>(pvIn);
            line += " record=" + record(pre->pdm) + (pre->bIC ? " ic" : "");
            if (s.handOut)
                *static_cast<DEVMODEW**>(pvOut) = hand_out(pre->pdm, s.handOutExtra);
            break;
        }
        case DOCUMENTEVENT_RESETDCPRE: {
            const DEVMODEW* asked = *static_cast<const DEVMODEW* const*>(pvIn);
            line += " record=" + record(asked);
            if (s.handOut)
                *static_cast<DEVMODEW**>(pvOut) = hand_out(asked, s.handOutExtra);
            break;
        }
        case DOCUMENTEVENT_CREATEDCPOST:
        case DOCUMENTEVENT_RESETDCPOST: {
            DEVMODEW* handed = *static_cast<DEVMODEW**>(pvIn);
            line += " handed=" + record(handed);
            if (handed)
                GlobalFree(handed);
            break;
        }
        case DOCUMENTEVENT_STARTDOC:
        case DOCUMENTEVENT_STARTDOCPOST: {
            const DOCINFOW* info = *static_cast<const DOCINFOW* const*>(pvIn);
            std::string name;
            for (const char16_t* c = info && info->lpszDocName ? info->lpszDocName : u""; *c; ++c)
                name += char(*c);
            line += " doc=" + name;
            break;
        }
        default:
            break;
    }
    note(s, line);
    if (auto e = s.escapes.find(iEsc); e != s.escapes.end() && hdc) {
        char in[4] = {1, 2, 3, 4}, out[4] = {};
        const int answer = ExtEscape(hdc, e->second, 4, in, 4, out);
        note(s, "escape answer=" + std::to_string(answer));
    }
    if (iEsc == DOCUMENTEVENT_ENDDOC && s.stampSheet) {
        const int started = StartPage(hdc);
        const int ended = EndPage(hdc);
        note(s, "stamp sheet " + std::to_string(started) + " " + std::to_string(ended));
    }
    auto a = s.answers.find(iEsc);
    return a == s.answers.end() ? DOCUMENTEVENT_SUCCESS : a->second;
}

// ---- the test's controls ----

DOUBLE_API void EventDouble_Reset(void (*noteFn)(const char*)) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_script = Script{};
    g_script.note = noteFn;
}

DOUBLE_API void EventDouble_Answer(int event, int answer) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_script.answers[event] = answer;
}

// From now on CREATEDCPRE and RESETDCPRE hand out a record with that many private bytes.
DOUBLE_API void EventDouble_HandOut(WORD extra) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_script.handOut = true;
    g_script.handOutExtra = extra;
}

DOUBLE_API void EventDouble_EscapeDuring(int event, int escape) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_script.escapes[event] = escape;
}

DOUBLE_API void EventDouble_StampSheet(int on) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_script.stampSheet = on != 0;
}

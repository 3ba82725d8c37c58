// The text of one category-15 record: its command, and the value of the setting it
// carries, with the special texts of some settings.
#include <algorithm>
#include <utility>
#include <cstdio>
#include <ctime>
#include <vector>

#include "ddd/ddd_access.h"
#include "job_control_head/vjcl_internal.h"
#include "qdlib/capabilities.h"
#include "qdlib/paper_locale.h"
#include "settings/setting_access.h"
#include "winapi/system.h"

namespace {

// Insert-tray paper names by paper id.
struct PaperName {
    WORD id;
    const char* name;
};
// An id absent from this table makes l_insertPaper fail with VJCL_ERR_REQUIRED, so a new insert
// paper needs an entry here.
constexpr PaperName kInsertPapers[] = {
    {8, "A3"},        {9, "A4"},         {11, "A5"},         {70, "A6"},       {12, "B4"},
    {13, "B5"},       {1, "INCH85_11"},  {14, "INCH85_13"},  {5, "INCH85_14"}, {3, "INCH11_17"},
    {6, "INCH55_85"}, {259, "INCH8_10"}, {260, "INCH12_18"}, {261, "SRA3"},    {257, "8KAI"},
    {258, "16KAI"},   {43, "HAGAKI"},
};

// The user paper's slot is added to both bases: slot 3 has its width in setting 5892 and its
// length in 5912.
constexpr WORD kUserPaperWidthBase = 5889;
constexpr WORD kUserPaperLengthBase = 5909;
// The sheet orientation of each insert paper: 412 goes with 410, 413 with 411 (the
// settings record and the cover-insert page pair them so).
constexpr WORD kInsertOrientationOf410 = 412;
constexpr WORD kInsertOrientationOf411 = 413;
constexpr DWORD kInsertOrientationShortEdge = 2;

std::string l_format(const char* format, long long v) {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The value of a setting by its type (vjclUtil_WriteCommandRefID) as ANSI text.
int vjclUtil_WriteCommandRefID(const VjclValue& value, std::string& text) {
    const DWORD v = value.number;
    // A size that does not match the type is an error, so a value is not printed from the wrong
    // number of bytes.
    auto sized = [&](DWORD size) { return value.size == size; };
    switch (value.type) {
        case 1:
            if (!sized(4))
                return VJCL_ERR_SIZE;
            text = v == 1 ? "ON" : "OFF";
            return 0;
        case 2:
            if (!sized(2))
                return VJCL_ERR_SIZE;
            // The cast brings back the sign: 0xFFFF prints as -1 here but as 65535 under type 3.
            text = l_format("%lld", SHORT(WORD(v)));
            return 0;
        case 3:
            if (!sized(2))
                return VJCL_ERR_SIZE;
            text = l_format("%lld", WORD(v));
            return 0;
        case 4:
        case 10: // printed as the other signed 4-byte type
            if (!sized(4))
                return VJCL_ERR_SIZE;
            text = l_format("%lld", LONG(v));
            return 0;
        case 5:
            if (!sized(4))
                return VJCL_ERR_SIZE;
            text = l_format("%lld", v);
            return 0;
        case 6:
            // Text is cut by vjcl_cutUnsafe while still wide and only then converted to ANSI.
            return vjcl_toAnsi(vjcl_cutUnsafe(value.text), text) ? 0 : VJCL_ERR_CONVERT;
        case 7:
            return VJCL_ERR_TYPE;
        case 8:
            if (!sized(1))
                return VJCL_ERR_SIZE;
            text = l_format("%lld", BYTE(v));
            return 0;
        default:
            return VJCL_ERR_NOT_WRITABLE;
    }
}

int l_settingText(const VJCLHeadParam* param, WORD id, std::string& text) {
    VjclValue value;
    const int read = vjcl_readSetting(param, id, value);
    return read != 0 ? read : vjclUtil_WriteCommandRefID(value, text);
}

// Setting 12: "1" when the printer makes the copies itself.
int l_copies(VjclHead& head, std::string& text) {
    const VJCLHeadParam* p = head.param;
    // The fixed "1" needs every one of these conditions; if a single one fails, the number stored
    // in setting 12 is written as it stands.
    if ((head.item26 & VJCL_CAP_COPIES_A) != 0 && (head.item26 & VJCL_CAP_COPIES_B) != 0 &&
        vjcl_number(p, 4099) == 0 && vjcl_number(p, 8211) == 0 &&
        qdLib_IsSupportFuncWithVersion(vjcl_number(p, 8205), 0x1010903) && vjcl_number(p, 18) == 1) {
        text = "1";
        return 0;
    }
    return l_settingText(p, 12, text);
}

// Setting 329: the job identifier, used once.
int l_jobIdentifier(VjclHead& head, std::string& text) {
    const VJCLHeadParam* p = head.param;
    // With setting 1321 on, the text stays empty and local_WriteCommand leaves the command out.
    // The stored identifier is then not used up.
    if (vjcl_number(p, 1321) != 0)
        return 0;
    const std::u16string id = vjcl_string(p, 329);
    if (id.empty())
        return 0;
    if (!vjcl_toAnsi(vjcl_cutUnsafe(id), text))
        return VJCL_ERR_CONVERT;
    // Emptying the setting marks the identifier as used. It changes the settings behind the head's
    // parameters, where l_keepUsedJobIdentifier later finds the empty text and clears the job's
    // own record too.
    WCHAR empty[1] = {0};
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(empty);
    ddm_SetValue(329, p->pDevmode, p->pPrinterData, 6, sizeof(WCHAR), &slot);
    return 0;
}

// Settings 410 and 411: the insert tray's paper; a user size gives its width and length
// in millimetres, the other way round when the sheets go in with orientation 2.
int l_insertPaper(VjclHead& head, WORD id, std::string& text) {
    const WORD paper = WORD(vjcl_number(head.param, id));
    if (qdLib_IsUsrDefPaper(paper)) {
        const WORD slot = qdLib_GetUsrDefPapIndex(paper);
        VjclValue width, length;
        // An unknown slot or an unreadable dimension fails the command, since a user size cannot
        // be written without both numbers.
        if (slot == 0xFFFF || vjcl_readSetting(head.param, WORD(kUserPaperWidthBase + slot), width) != 0 ||
            vjcl_readSetting(head.param, WORD(kUserPaperLengthBase + slot), length) != 0)
            return VJCL_ERR_REQUIRED;
        // The stored sizes are tenths of a millimetre and are rounded to the nearest whole one:
        // 2159 becomes (2159 + 5) / 10 = 216.
        WORD first = WORD((width.number + 5) / 10), second = WORD((length.number + 5) / 10);
        const WORD orientation = id == 410 ? kInsertOrientationOf410 : kInsertOrientationOf411;
        // Each tray has its own orientation setting. A 210 by 297 sheet is written as
        // "UNFIXED:210:297", and with orientation 2 as "UNFIXED:297:210".
        if (vjcl_number(head.param, orientation) == kInsertOrientationShortEdge)
            std::swap(first, second);
        char out[40];
        std::snprintf(out, sizeof out, "UNFIXED:%hu:%hu", first, second);
        text = out;
        return 0;
    }
    for (const PaperName& p : kInsertPapers)
        if (p.id == paper) {
            text = p.name;
            return 0;
        }
    return VJCL_ERR_REQUIRED;
}

// Settings 412 and 438: the manual feed's orientation.
int l_feedOrientation(VjclHead& head, WORD id, std::string& text) {
    const VJCLHeadParam* p = head.param;
    WORD deciding = id;
    if (id == 412) {
        // Setting 412 decides for itself only if one of the pairs 404/407, 405/408 or 406/409
        // holds 1 and 4; otherwise 438 decides. A request for 438 always reads 438.
        const bool pair = (vjcl_number(p, 404) == 1 && vjcl_number(p, 407) == 4) ||
                          (vjcl_number(p, 405) == 1 && vjcl_number(p, 408) == 4) ||
                          (vjcl_number(p, 406) == 1 && vjcl_number(p, 409) == 4);
        deciding = pair ? 412 : 438;
    }
    // Any value other than 2, including an unset one, gives "LEF".
    text = vjcl_number(p, deciding) == 2 ? "SEF" : "LEF";
    return 0;
}

// Setting 435: the box number without its leading zeros.
int l_boxNumber(VjclHead& head, std::string& text) {
    std::u16string box = vjcl_cutUnsafe(vjcl_string(head.param, 435));
    // "0042" becomes "42". A box that is empty or all zeros has no digit left and is an error, not
    // box 0.
    const size_t first = box.find_first_not_of(u'0');
    if (first == std::u16string::npos)
        return VJCL_ERR_BOX_NUMBER;
    return vjcl_toAnsi(box.substr(first), text) ? 0 : VJCL_ERR_CONVERT;
}

// The automatic security document name: the document name when it passes the owner
// character test, cut to 24 bytes on a character boundary, or nothing over 12 bytes.
int l_securityDocNameAuto(VjclHead& head, std::string& text) {
    const LPCWSTR doc = head.param->pDocName;
    std::string ansi;
    // A missing or unconvertible name, like one that fails the tests below, leaves the text empty
    // without an error. The command is then omitted and the head goes on.
    if (doc == nullptr || !vjcl_toAnsi(doc, ansi))
        return 0;
    if (!vjcl_isJobOwnerText(ansi))
        return 0;
    const bool long24 = (head.item26 & VJCL_CAP_SECURITY_NAME_24) != 0;
    const size_t limit = long24 ? 24 : 12;
    if (ansi.size() > limit) {
        if (!long24)
            return 0;
        size_t end = 0;
        for (size_t i = 0; i < ansi.size();) {
            // Stepping by whole characters keeps a double-byte one from being split: after 23
            // single bytes, a two-byte character would reach 25, so the name ends at 23.
            const size_t n = IsDBCSLeadByte(BYTE(ansi[i])) ? 2 : 1;
            if (i + n > limit)
                break;
            i += n;
            end = i;
        }
        ansi.resize(end);
    }
    // The text ends before its first double quote, because the command puts it between quotes.
    // Without one, find gives npos and the minimum keeps the whole name.
    text = ansi.substr(0, std::min(ansi.size(), ansi.find('"')));
    return 0;
}

// Setting 1831: the security document name by its mode (setting 335).
int l_securityDocName(VjclHead& head, std::string& text) {
    switch (vjcl_number(head.param, 335)) {
        case 0: {
            const std::u16string name = vjcl_cutUnsafe(vjcl_string(head.param, 1831));
            // In mode 0 the name is required, so an empty one is an error, whereas the automatic
            // mode just leaves the command out.
            if (name.empty())
                return VJCL_ERR_REQUIRED;
            return vjcl_toAnsi(name, text) ? 0 : VJCL_ERR_CONVERT;
        }
        case 1:
            return l_securityDocNameAuto(head, text);
        default:
            return VJCL_ERR_NAME_MODE;
    }
}

// Setting 1834: the insert positions 1834-1853 in 2..9998, ascending, joined by ":".
int l_insertPositions(VjclHead& head, std::string& text) {
    std::vector<WORD> positions;
    for (WORD id = 1834; id <= 1853; ++id) {
        // Values outside the range are skipped as unused slots. Stored values 40, 0 and 7 give
        // "7:40"; equal positions are all kept.
        const DWORD v = vjcl_number(head.param, id);
        if (v >= 2 && v <= 9998)
            positions.push_back(WORD(v));
    }
    std::sort(positions.begin(), positions.end());
    for (size_t i = 0; i < positions.size(); ++i)
        text += (i == 0 ? "" : ":") + std::to_string(positions[i]);
    return 0;
}

// Setting 8193: the user's name, "UnknownUser" unless it passes the owner test.
int local_WriteCommandLUNA(VjclHead&, std::string& text) {
    std::string ansi;
    const std::u16string name = vjcl_userName();
    if (name.empty() || !vjcl_toAnsi(name, ansi) || !vjcl_isJobOwnerText(ansi) || ansi == "UnknownUser")
        ansi = "UnknownUser";
    // Cutting at a double quote can leave nothing, which is why the fallback name is tested for
    // once more below.
    text = ansi.substr(0, std::min(ansi.size(), ansi.find('"')));
    if (text.empty())
        text = "UnknownUser";
    return 0;
}

// Setting 32784: the start time; tomorrow when the time of day has passed.
int l_startTime(VjclHead& head, std::string& text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const int hour = int(vjcl_number(head.param, 451));
    const int minute = int(vjcl_number(head.param, 452));
    std::tm when{};
    when.tm_year = now.wYear - 1900;
    when.tm_mon = now.wMonth - 1;
    when.tm_mday = now.wDay;
    // A start time equal to the current minute still means today. At 23:00 on 31 January, a start
    // at 06:30 gives day 32, which timegm turns into 1 February.
    if (hour * 60 + minute < now.wHour * 60 + now.wMinute)
        when.tm_mday += 1;
    when.tm_hour = 12; // noon keeps the date away from clock changes
    when.tm_isdst = -1;
    // The call is made for its side effect of normalising the date fields. If it fails, the text
    // stays empty and the command is left out.
    if (timegm(&when) == time_t(-1))
        return 0;
    char out[40];
    std::snprintf(out, sizeof out, "%04d:%02d:%02d:%02d:%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, hour, minute);
    text = out;
    return 0;
}

// The text for setting id n (local_WriteCommandWithHint).
int local_WriteCommandWithHint(VjclHead& head, WORD id, std::string& text) {
    // Clearing first lets a helper return 0 without touching the text to say that there is nothing
    // to write.
    text.clear();
    switch (id) {
        case 12:
            return l_copies(head, text);
        case 329:
            return l_jobIdentifier(head, text);
        case 410:
        case 411:
            return l_insertPaper(head, id, text);
        case 412:
        case 438:
            return l_feedOrientation(head, id, text);
        case 435:
            return l_boxNumber(head, text);
        case 1831:
            return l_securityDocName(head, text);
        case 36902:
            return l_securityDocNameAuto(head, text);
        case 1834:
            return l_insertPositions(head, text);
        case 8193:
            return local_WriteCommandLUNA(head, text);
        case 8201:
            // Without the job monitor the text stays empty and no job id command is written;
            // l_readyJobMonitor must therefore run before the head is built.
            if (head.param->bJobMonitor)
                text = std::string(head.param->szJobId).substr(0, VJCL_JOBID_BYTES - 1);
            return 0;
        case 32784:
            return l_startTime(head, text);
        default:
            break;
    }
    // A fax with setting 1800 at 1 gets a time from settings 1801 and 1802: 7 and 5 give "07:05".
    // In other cases 1800 is written as a plain value.
    if (head.fax && id == 1800 && vjcl_number(head.param, 1800) == 1) {
        char out[32];
        std::snprintf(out, sizeof out, "%02d:%02d", int(vjcl_number(head.param, 1801)),
                      int(vjcl_number(head.param, 1802)));
        text = out;
        return 0;
    }
    return l_settingText(head.param, id, text);
}

// Settings whose command is left out when they have no text to give.
bool l_writesNothingWhenEmpty(WORD id) {
    switch (id) {
        case 329:
        case 1831:
        case 1834:
        case 8201:
        case 32784:
        case 36902:
            return true;
        default:
            return false;
    }
}

} // namespace

// Appends one record's command to head.out and returns the number of bytes added, or an error
// code. 0 means the command was left out or added nothing.
int local_WriteCommand(VjclHead& head, LPVOID record) {
    const auto* vjcl = static_cast<const VJCL*>(record);
    LPCWSTR command = ddd_GetVJCLCommand(record);
    LPCWSTR argument = ddd_GetVJCLArgument(record);
    const WORD id = vjcl->attribute;
    const DWORD start = head.out.length;
    auto done = [&](int error) { return error != 0 ? error : int(head.out.length - start); };
    // A record without a setting id is fixed text: command and argument are written one after the
    // other, with no value and no added quotes.
    if (id == 0) {
        if (command == nullptr || command[0] == 0)
            return VJCL_ERR_NO_COMMAND;
        if (argument == nullptr)
            return VJCL_ERR_NO_ARGUMENT;
        int error = vjcl_putWide(head.out, command);
        return done(error != 0 ? error : vjcl_putWide(head.out, argument));
    }
    std::string text;
    int error = local_WriteCommandWithHint(head, id, text);
    // The value is complete before anything is written, so a failed setting leaves head.out
    // unchanged.
    if (error != 0)
        return error;
    // Only the listed settings vanish when empty; any other setting still writes its command with
    // an empty value.
    if (text.empty() && l_writesNothingWhenEmpty(id))
        return 0;
    const std::u16string c = command != nullptr ? command : u"";
    // Outside job attributes the value follows the command directly, and the record's argument is
    // not used.
    if (!head.jobAttribute) {
        error = vjcl_putWide(head.out, c);
        return done(error != 0 ? error : vjcl_putText(head.out, text));
    }
    // With an argument, the opening quote comes before it and the closing one after the value:
    // command @X=, argument A: and value 5 give @X="A:5".
    bool quoted = true;
    std::u16string lead = c + u"\"";
    if (argument != nullptr && argument[0] != 0) {
        lead += argument;
    } else {
        VjclValue value;
        // Without an argument only text settings are quoted: @X="abc" but @X=5. Setting 435 is
        // written bare whatever its type, and so is a setting that cannot be read.
        quoted = vjcl_readSetting(head.param, id, value) == 0 && value.type == 6 && id != 435;
        lead = quoted ? c + u"\"" : c;
    }
    error = vjcl_putWide(head.out, lead);
    if (error == 0)
        error = vjcl_putText(head.out, text);
    if (error == 0 && quoted)
        error = vjcl_putText(head.out, "\"");
    return done(error);
}

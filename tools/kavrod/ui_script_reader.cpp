// The UI script of kavrod sheet read into lines (docs/ui-script.md): words, quotes and
// the form of every verb's line checked before anything runs.
#include "ui_script_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "winapi/windows.h"

namespace kavrod::sheet {

namespace {

// The words of a line: separated by blanks, a word in double quotes may hold blanks, \"
// and \\. False with the message for an unclosed quote.
bool split_words(const std::string& text, std::vector<std::string>& words, std::string& error) {
    // One pass over the line, with i on the next unread character. Words are appended as they
    // close, so a failure leaves those before the open quote in words.
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        // A quote opens a quoted word only at a word's start. The closing quote ends the word even
        // with no blank after it, so "a"b gives two words, a and b. An empty pair of quotes gives
        // an empty word, which counts as an argument.
        if (text[i] == '"') {
            ++i;
            bool closedQuote = false;
            while (i < text.size()) {
                const char c = text[i++];
                if (c == '"') {
                    closedQuote = true;
                    break;
                }
                // A backslash before any other character stays as it is, so "C:\temp" needs no
                // doubling, while "a\\b" gives a\b.
                if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\'))
                    word += text[i++];
                else
                    word += c;
            }
            if (!closedQuote) {
                error = "a text in double quotes has no closing quote";
                return false;
            }
        } else {
            // Quotes and backslashes inside an unquoted word are plain characters: 5" stays 5".
            while (i < text.size() && text[i] != ' ' && text[i] != '\t')
                word += text[i++];
        }
        words.push_back(std::move(word));
    }
    return true;
}

struct VerbForm {
    const char* verb;
    // The counts leave out the verb itself. A row with most -1 needs least to be 1 or more, since
    // least - 1 is the number of words kept apart from the joined rest.
    int least, most; // word counts; -1: any number (the last argument is the rest of the line)
    const char* usage;
};
constexpr VerbForm kVerbs[] = {
    {"tab", 1, -1, "tab TITLE|N"},
    {"set", 2, -1, "set CONTROL VALUE"},
    {"type", 2, -1, "type CONTROL TEXT"},
    {"click", 1, 1, "click CONTROL"},
    {"dblclick", 2, -1, "dblclick CONTROL LINE"},
    {"step", 2, 3, "step CONTROL up|down [COUNT]"},
    {"key", 1, 2, "key [CONTROL] KEY"},
    {"ok", 0, 0, "ok"},
    {"cancel", 0, 0, "cancel"},
    {"apply", 0, 0, "apply"},
    {"answer", 1, 2, "answer ok|cancel|yes|no [\"TEXT\"]"},
    {"file", 1, -1, "file PATH|cancel"},
    {"colour", 1, 1, "colour RRGGBB|cancel"},
    {"expect", 2, 3, "expect CONTROL STATE [\"TEXT\"] or expect box \"TEXT\""},
    {"picture", 1, -1, "picture NAME"},
};

// The words after the first `keep` joined into one, for a last argument given unquoted.
void join_rest(std::vector<std::string>& words, size_t keep) {
    // Words are joined by one blank each, so runs of blanks or tabs between unquoted words shrink
    // to one; quotes keep them.
    if (words.size() <= keep + 1)
        return;
    std::string rest = words[keep];
    for (size_t i = keep + 1; i < words.size(); ++i)
        rest += " " + words[i];
    words.resize(keep);
    words.push_back(rest);
}

} // namespace

int button_of_word(const std::string& word) {
    if (word == "ok")
        return IDOK;
    if (word == "cancel")
        return IDCANCEL;
    if (word == "yes")
        return IDYES;
    if (word == "no")
        return IDNO;
    // 0 is none of the button IDs above, so read_script_text can take it as a refusal.
    return 0;
}

bool read_script_text(const std::string& script, const std::string& path, std::vector<ScriptLine>& lines,
                      std::string& error) {
    std::istringstream in(script);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Blank and comment lines count too, so that messages give the line's number in the file.
        ++number;
        // getline leaves the CR of a CR LF line end, which would otherwise become part of the last
        // word.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::vector<std::string> words;
        std::string problem;
        if (!split_words(text, words, problem)) {
            error = path + ":" + std::to_string(number) + ": " + problem;
            return false;
        }
        if (words.empty() || words[0].starts_with("#"))
            continue;
        ScriptLine line{number, words[0], {words.begin() + 1, words.end()}};
        const VerbForm* form = nullptr;
        for (const VerbForm& v : kVerbs)
            if (line.verb == v.verb)
                form = &v;
        if (form == nullptr) {
            error = path + ":" + std::to_string(number) + ": no action '" + line.verb +
                    "' (docs/ui-script.md lists them)";
            return false;
        }
        // For "set Title My report", least is 2, so one word is kept and the line's words become
        // Title and "My report". This comes before the count check, which then sees the joined
        // words.
        if (form->most < 0 && int(line.words.size()) > form->least)
            join_rest(line.words, size_t(form->least - 1));
        if (int(line.words.size()) < form->least ||
            (form->most >= 0 && int(line.words.size()) > form->most)) {
            error = path + ":" + std::to_string(number) + ": " + form->usage + " is the form of this line";
            return false;
        }
        // The count check above has made sure that words[0] exists.
        if (line.verb == "answer" && button_of_word(line.words[0]) == 0) {
            error = path + ":" + std::to_string(number) + ": answer takes ok, cancel, yes or no, not '" +
                    line.words[0] + "'";
            return false;
        }
        // Lines are appended without clearing the vector first, and those before a faulty line
        // stay in it when false is returned.
        lines.push_back(std::move(line));
    }
    return true;
}

bool read_script(const std::string& path, std::vector<ScriptLine>& lines, std::string& error) {
    // Binary mode passes the line ends on unchanged; read_script_text drops the CRs.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The state of the file's stream is tested, not that of text: an empty file inserts nothing,
    // which sets text's failbit, yet it is a valid script with no lines.
    if (in.bad()) {
        error = "cannot read the script '" + path + "': " + std::strerror(errno);
        return false;
    }
    return read_script_text(text.str(), path, lines, error);
}

} // namespace kavrod::sheet

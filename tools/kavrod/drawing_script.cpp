// Drawing scripts: {"pages": [PAGE, ...]} with one object per page; a page's "draw"
// lists its drawing operations, each {"op": NAME, ...}, in the order they are drawn.
// "{}" is a blank page. The operations are calls of the device-context interface that
// the system draws with; a script with an operation that is unknown or whose members
// do not fit is refused before the job starts.
#include "drawing_script.h"

#include <cmath>
#include <cstdint>

#include "../read_file.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

using nlohmann::json;

// The limit is 16 * 1048576 = 16777216 bytes. It holds for a script read from a file as well as
// for bytes that are already in memory.
constexpr tools::InputKind kDrawingScript{16u << 20, "a drawing script"};

// ---- the operations ----
//
// Each operation is one call (or a pen or brush made and selected) of the device
// context; its members are checked against the table when the script is read, so that
// drawing fails only where the system refuses the call itself.

enum class Arg { Int, Number, Points, Colour, Word, Bool, Lengths, Text, Widths };

// One row of an operation's table. The row covers the member on its own; conditions between
// members are in check_together.
struct Member {
    const char* name;
    Arg kind;
    bool required;
    std::vector<const char*> words; // the words a Word member takes
};

struct Operation {
    const char* name;
    std::vector<Member> members;
};

// The order is part of the meaning: make_pen uses a word's index as the PS_ style itself, from
// "solid" = PS_SOLID = 0 to "alternate" = PS_ALTERNATE = 8. A word inserted or moved here would
// draw with another style.
const std::vector<const char*> kPenStyles = {"solid", "dash",        "dot",  "dashdot",  "dashdotdot",
                                             "null",  "insideframe", "user", "alternate"};
// The index is passed to CreateHatchBrush as the HS_ value, so "horizontal" must stay 0 and
// "diagcross" 5.
const std::vector<const char*> kHatches = {"horizontal", "vertical", "fdiagonal",
                                           "bdiagonal",  "cross",    "diagcross"};
// In the order of the R2_ codes, which begin at 1: the drawing adds R2_BLACK to the index, so
// "copypen" at index 12 becomes 13, R2_COPYPEN.
const std::vector<const char*> kRop2s = {"black",      "notmergepen", "masknotpen", "notcopypen",
                                         "maskpennot", "not",         "xorpen",     "notmaskpen",
                                         "maskpen",    "notxorpen",   "nop",        "mergenotpen",
                                         "copypen",    "mergepennot", "mergepen",   "white"};
// Parallel to kPatRopCodes below: the index of a word here picks its code there, so both lists
// change together.
const std::vector<const char*> kPatRops = {"patcopy", "patinvert", "dstinvert", "blackness", "whiteness"};
constexpr DWORD kPatRopCodes[] = {PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS};

// The table is built on the first call and lives until the program ends, so the pointers that
// find_operation hands out stay valid.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"MoveTo", {{"x", Arg::Int, true, {}}, {"y", Arg::Int, true, {}}}},
        {"LineTo", {{"x", Arg::Int, true, {}}, {"y", Arg::Int, true, {}}}},
        {"Polyline", {{"points", Arg::Points, true, {}}}},
        {"Polygon", {{"points", Arg::Points, true, {}}}},
        {"PolyBezier", {{"points", Arg::Points, true, {}}}},
        {"Rectangle",
         {{"left", Arg::Int, true, {}},
          {"top", Arg::Int, true, {}},
          {"right", Arg::Int, true, {}},
          {"bottom", Arg::Int, true, {}}}},
        {"Ellipse",
         {{"left", Arg::Int, true, {}},
          {"top", Arg::Int, true, {}},
          {"right", Arg::Int, true, {}},
          {"bottom", Arg::Int, true, {}}}},
        {"Pen",
         {{"style", Arg::Word, false, kPenStyles},
          {"width", Arg::Int, false, {}},
          {"color", Arg::Colour, false, {}},
          {"geometric", Arg::Bool, false, {}},
          {"cap", Arg::Word, false, {"round", "square", "flat"}},
          {"join", Arg::Word, false, {"round", "bevel", "miter"}},
          {"dashes", Arg::Lengths, false, {}}}},
        {"Brush",
         {{"style", Arg::Word, false, {"solid", "hatch", "null"}},
          {"color", Arg::Colour, false, {}},
          {"hatch", Arg::Word, false, kHatches}}},
        {"Clip",
         {{"left", Arg::Int, false, {}},
          {"top", Arg::Int, false, {}},
          {"right", Arg::Int, false, {}},
          {"bottom", Arg::Int, false, {}},
          {"path", Arg::Bool, false, {}},
          {"reset", Arg::Bool, false, {}}}},
        {"ROP2", {{"rop2", Arg::Word, true, kRop2s}}},
        {"FillMode", {{"mode", Arg::Word, true, {"alternate", "winding"}}}},
        {"Transform",
         {{"m11", Arg::Number, false, {}},
          {"m12", Arg::Number, false, {}},
          {"m21", Arg::Number, false, {}},
          {"m22", Arg::Number, false, {}},
          {"dx", Arg::Number, false, {}},
          {"dy", Arg::Number, false, {}}}},
        {"BeginPath", {}},
        {"EndPath", {}},
        {"StrokePath", {}},
        {"FillPath", {}},
        {"StrokeAndFillPath", {}},
        {"Font",
         {{"face", Arg::Text, true, {}},
          {"height", Arg::Int, false, {}},
          {"weight", Arg::Int, false, {}},
          {"italic", Arg::Bool, false, {}}}},
        {"TextColor", {{"color", Arg::Colour, true, {}}}},
        {"Background",
         {{"mode", Arg::Word, false, {"opaque", "transparent"}}, {"color", Arg::Colour, false, {}}}},
        {"Text",
         {{"x", Arg::Int, true, {}},
          {"y", Arg::Int, true, {}},
          {"text", Arg::Text, true, {}},
          {"spacing", Arg::Widths, false, {}}}},
        // PatBlt stays the last: the drawing falls through to it.
        {"PatBlt",
         {{"x", Arg::Int, true, {}},
          {"y", Arg::Int, true, {}},
          {"width", Arg::Int, true, {}},
          {"height", Arg::Int, true, {}},
          {"rop", Arg::Word, false, kPatRops}}},
    };
    return table;
}

const Operation* find_operation(const std::string& name) {
    for (const Operation& o : operations())
        if (name == o.name)
            return &o;
    return nullptr;
}

// The JSON library keeps 5.0 as a floating-point number, so it is refused although it is whole.
// The bounds are those of a 32-bit integer: 2147483647 passes and 2147483648 does not.
bool is_int(const json& v) {
    return v.is_number_integer() && v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
}

// "#RRGGBB" as a COLORREF; false for anything else.
bool colour_of(const json& v, COLORREF& c) {
    if (!v.is_string())
        return false;
    const std::string s = v.get<std::string>();
    // The digits are checked from index 1 on, past the '#'. With exactly six hexadecimal digits
    // left, std::stoul below can neither throw nor stop early.
    if (s.size() != 7 || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return false;
    const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
    // RGB keeps the low byte of each argument, so the shifted values need no mask: "#FF8000" gives
    // 0xFF, 0xFF80 cut to 0x80, and 0x00. A COLORREF has red in its lowest byte, so the result is
    // 0x000080FF.
    c = RGB(rgb >> 16, rgb >> 8, rgb);
    return true;
}

// The index of a Word member's value in its words.
size_t word_index(const Member& m, const std::string& value) {
    for (size_t i = 0; i < m.words.size(); ++i)
        if (value == m.words[i])
            return i;
    // One past the last index stands for a word that is not in the list; check_member compares
    // against it.
    return m.words.size();
}

std::string words_of(const Member& m) {
    std::string out;
    // Joins the words for a message: the first gets no separator, the last gets "or" and those
    // between a comma, as in "round", "square" or "flat".
    for (size_t i = 0; i < m.words.size(); ++i)
        out += std::string(i == 0 ? "\"" : i + 1 == m.words.size() ? " or \"" : ", \"") + m.words[i] + "\"";
    return out;
}

// A member's value against its kind; the reason in words when it does not fit.
bool check_member(const Member& m, const json& v, std::string& why) {
    // Each case sets the reason before it tests the value, so why is filled even when the value
    // fits and has a meaning just when the result is false.
    switch (m.kind) {
        case Arg::Int:
            why = "a whole number";
            return is_int(v);
        case Arg::Number:
            why = "a number";
            return v.is_number() && std::isfinite(v.get<double>());
        case Arg::Bool:
            why = "true or false";
            return v.is_boolean();
        case Arg::Colour: {
            // The converted colour is dropped here, as the call serves as the test alone; the
            // drawing converts the text again.
            COLORREF c;
            why = "a colour \"#RRGGBB\"";
            return colour_of(v, c);
        }
        case Arg::Word:
            why = "one of " + words_of(m);
            return v.is_string() && word_index(m, v.get<std::string>()) < m.words.size();
        case Arg::Lengths:
            why = "a list of 1 to 16 lengths above 0";
            // ExtCreatePen takes at most 16 dash lengths for a pen, hence the upper limit.
            if (!v.is_array() || v.empty() || v.size() > 16)
                return false;
            for (const json& n : v)
                if (!is_int(n) || n.get<int64_t>() <= 0)
                    return false;
            return true;
        case Arg::Text:
            // The text operations cannot print a NUL character: refused before the job.
            why = "a text without NUL characters (\\u0000)";
            return v.is_string() && v.get_ref<const std::string&>().find('\0') == std::string::npos;
        case Arg::Widths:
            why = "a list of advances of 0 or more";
            if (!v.is_array())
                return false;
            for (const json& n : v)
                if (!is_int(n) || n.get<int64_t>() < 0)
                    return false;
            return true;
        case Arg::Points:
            why = "a list of points [x, y]";
            // An empty list passes at this stage; how many points an operation needs is decided in
            // check_together.
            if (!v.is_array())
                return false;
            for (const json& p : v)
                if (!p.is_array() || p.size() != 2 || !is_int(p[0]) || !is_int(p[1]))
                    return false;
            return true;
    }
    return false;
}

// What the members of an operation must say together; "" when they agree.
std::string check_together(const std::string& op, const json& o) {
    // Relies on l_checkOperation having checked every given member's kind and the presence of the
    // required ones. Without that, the at() and get() calls below would throw instead of giving a
    // message.
    auto has = [&](const char* n) { return o.contains(n); };
    auto word = [&](const char* n) { return has(n) ? o.at(n).get<std::string>() : std::string(); };
    if (op == "Polyline" || op == "Polygon")
        return o.at("points").size() >= 2 ? "" : "\"points\" needs at least 2 points";
    if (op == "PolyBezier") {
        const size_t n = o.at("points").size();
        // Each curve adds two control points and an end point to the start point: 4 points make
        // one curve and 7 make two, while 6 leave (6 - 1) % 3 = 2 and are refused.
        return n >= 4 && (n - 1) % 3 == 0 ? "" : "\"points\" needs a start point and 3 points per curve";
    }
    if (op == "Pen") {
        // A style that is not given is an empty word here, so it equals none of the names compared
        // below; make_pen later takes it as solid.
        const std::string style = word("style");
        if (has("width") && o.at("width").get<int64_t>() < 0)
            return "\"width\" cannot be negative";
        // Refused when one of the two comes without the other. make_pen can therefore pass the
        // dash list on as it is, with a count of 0 and a null pointer for every style but "user".
        if ((style == "user") != has("dashes"))
            return "\"dashes\" go with the style \"user\", and it needs them";
        // Without "geometric" the pen comes from CreatePen, which has no parameter for caps, joins
        // or dash lengths.
        if (!has("geometric") && (has("cap") || has("join") || style == "user" || style == "alternate"))
            return "caps, joins and the styles \"user\" and \"alternate\" need \"geometric\" (true or false)";
        if (has("geometric") && !o.at("geometric").get<bool>()) {
            // ExtCreatePen demands a width of 1 for a cosmetic pen. A missing width is accepted,
            // because make_pen fills in the 1.
            if (has("width") && o.at("width").get<int64_t>() != 1)
                return "a pen that is not geometric is 1 pixel wide";
            if (has("cap") || has("join"))
                return "a pen that is not geometric has no caps or joins";
        }
        if (has("geometric") && o.at("geometric").get<bool>() && style == "alternate")
            return "a geometric pen has no style \"alternate\"";
        return "";
    }
    if (op == "Brush") {
        if ((word("style") == "hatch") != has("hatch"))
            return "\"hatch\" goes with the style \"hatch\", and it needs one";
        return "";
    }
    if (op == "Clip") {
        // Counts how many of the four sides are given, each bool adding 0 or 1. "left" and "top"
        // alone make rect 2 and forms 1, refused for the incomplete rectangle; four sides with
        // "path" make forms 2, refused for mixing.
        const int rect = has("left") + has("top") + has("right") + has("bottom");
        const int forms = (rect > 0) + has("path") + has("reset");
        if (forms != 1 || (rect != 0 && rect != 4))
            return "a clip is a rectangle (left, top, right, bottom), \"path\" or \"reset\"";
        // The drawing looks at whether "path" or "reset" is present, not at its value, so a false
        // would clip or reset just as a true does.
        if ((has("path") && !o.at("path").get<bool>()) || (has("reset") && !o.at("reset").get<bool>()))
            return "\"path\" and \"reset\" are true when given";
        return "";
    }
    if (op == "Font") {
        const std::u16string face = kavplat::from_utf8(o.at("face").get<std::string>());
        // Counted in UTF-16 units after conversion. LF_FACESIZE is 32 with the terminating NUL,
        // which leaves 31 for the name.
        if (face.empty() || face.size() >= LF_FACESIZE)
            return "\"face\" needs 1 to 31 characters";
        if (has("weight") && (o.at("weight").get<int64_t>() < 0 || o.at("weight").get<int64_t>() > 1000))
            return "\"weight\" lies between 0 and 1000";
        return "";
    }
    if (op == "Text") {
        // ExtTextOutW reads one advance for each UTF-16 unit of the text, so the sizes must agree
        // or it would read past the list. A character outside the basic plane is two units and
        // needs two advances.
        if (has("spacing") &&
            o.at("spacing").size() != kavplat::from_utf8(o.at("text").get<std::string>()).size())
            return "\"spacing\" gives one advance per character of \"text\"";
        return "";
    }
    if (op == "Transform") {
        auto num = [&](const char* n, double d) { return has(n) ? o.at(n).get<double>() : d; };
        // Members that are not given count as those of the identity. {"m11": 2} has the
        // determinant 2 * 1 - 0 * 0 = 2 and passes; 1, 2, 2, 4 give 1 * 4 - 2 * 2 = 0 and are
        // refused. The offsets dx and dy play no part in it.
        const double det = num("m11", 1) * num("m22", 1) - num("m12", 0) * num("m21", 0);
        return det != 0 ? "" : "the transform has no inverse";
    }
    return "";
}

// An operation of a page: {"op": NAME, ...} with the members its table gives.
bool l_checkOperation(const json& op, const std::string& where, size_t index, std::string& error) {
    // Operations are counted from 1 in messages, as draw_page does when a call fails, so both
    // kinds of error point to the same place.
    const std::string at = where + ", operation " + std::to_string(index + 1);
    if (!op.is_object() || !op.contains("op") || !op.at("op").is_string()) {
        error = at + ": an operation is an object with its name in \"op\"";
        return false;
    }
    const std::string name = op.at("op").get<std::string>();
    const Operation* o = find_operation(name);
    if (o == nullptr) {
        error = at + ": no drawing operation \"" + name + "\" (docs/drawing-script.md lists them)";
        return false;
    }
    // Goes through what the script gives, so that a misspelt member is reported as unknown even
    // when it is also the reason why a required one is missing.
    for (const auto& [member, value] : op.items()) {
        if (member == "op")
            continue;
        const Member* m = nullptr;
        for (const Member& candidate : o->members)
            if (member == candidate.name)
                m = &candidate;
        if (m == nullptr) {
            error = at + " (" + name + "): unknown member \"" + member + "\"";
            return false;
        }
        std::string why;
        if (!check_member(*m, value, why)) {
            error = at + " (" + name + "): \"" + member + "\" is " + why;
            return false;
        }
    }
    // Must come before check_together, which reads members such as "points", "face" and "text"
    // without asking whether they are there.
    for (const Member& m : o->members)
        if (m.required && !op.contains(m.name)) {
            error = at + " (" + name + "): \"" + m.name + "\" is missing";
            return false;
        }
    const std::string together = check_together(name, op);
    if (!together.empty()) {
        error = at + " (" + name + "): " + together;
        return false;
    }
    return true;
}

// ---- drawing ----

// The objects a page made, deleted when the page ends.
struct PageObjects {
    // Nothing is deleted when this goes out of scope: l_endPage does it, so draw_page calls that
    // on both of its ways out.
    std::vector<HGDIOBJ> made;
};

// Takes the pairs unchecked; check_member has already made sure that each point is a list of two
// whole numbers.
std::vector<POINT> points_of(const json& v) {
    std::vector<POINT> pts;
    for (const json& p : v)
        pts.push_back(POINT{p[0].get<LONG>(), p[1].get<LONG>()});
    return pts;
}

// Black when no colour is given. The result of colour_of can be ignored because the text was
// checked when the script was read.
COLORREF colour_or_black(const json& o) {
    COLORREF c = 0;
    if (o.contains("color"))
        colour_of(o.at("color"), c);
    return c;
}

// The fallback is for a member that is not given. The words passed in must be those of the
// operation table and in the order the caller's codes expect, since the index alone goes back.
size_t word_of(const json& o, const char* member, const std::vector<const char*>& words, size_t otherwise) {
    if (!o.contains(member))
        return otherwise;
    const std::string v = o.at(member).get<std::string>();
    for (size_t i = 0; i < words.size(); ++i)
        if (v == words[i])
            return i;
    return otherwise;
}

HPEN make_pen(const json& o) {
    const DWORD style = DWORD(word_of(o, "style", kPenStyles, PS_SOLID));
    const COLORREF colour = colour_or_black(o);
    // A width of 0 gives a pen one pixel wide from CreatePen, whatever the transform.
    const int width = o.contains("width") ? o.at("width").get<int>() : 0;
    // The presence of "geometric" chooses the call, not its value: false still goes to
    // ExtCreatePen, for a cosmetic pen.
    if (!o.contains("geometric"))
        return CreatePen(int(style), width, colour);
    const bool geometric = o.at("geometric").get<bool>();
    static const DWORD caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
    static const DWORD joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
    // A cosmetic pen cannot name a cap or join, so both take index 0 here; PS_ENDCAP_ROUND and
    // PS_JOIN_ROUND are 0 and add nothing to its style.
    const DWORD cap = caps[word_of(o, "cap", {"round", "square", "flat"}, 0)];
    const DWORD join = joins[word_of(o, "join", {"round", "bevel", "miter"}, 0)];
    std::vector<DWORD> dashes;
    if (o.contains("dashes"))
        for (const json& n : o.at("dashes"))
            dashes.push_back(n.get<DWORD>());
    const LOGBRUSH brush{BS_SOLID, colour, 0};
    // A missing width becomes 1 and not the 0 used for CreatePen, because the cosmetic form
    // accepts no other value.
    return ExtCreatePen((geometric ? PS_GEOMETRIC : PS_COSMETIC) | style | cap | join,
                        o.contains("width") ? DWORD(width) : 1, &brush, DWORD(dashes.size()),
                        dashes.empty() ? nullptr : dashes.data());
}

HBRUSH make_brush(const json& o) {
    const size_t style = word_of(o, "style", {"solid", "hatch", "null"}, 0);
    // This brush is a stock object and not one made for the page, yet it goes through select_made
    // like the others.
    if (style == 2)
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (style == 1)
        return CreateHatchBrush(int(word_of(o, "hatch", kHatches, 0)), colour_or_black(o));
    return CreateSolidBrush(colour_or_black(o));
}

// Selects a pen or brush the page made.
BOOL select_made(HDC dc, HGDIOBJ made, PageObjects& objects) {
    // A pen, brush or font that could not be created arrives as null and fails the operation;
    // draw_page then reports the last error.
    if (made == nullptr)
        return FALSE;
    // Noted before it is selected, so that the object is deleted at the end of the page even when
    // the selection fails. The object selected before is not kept, because l_endPage selects
    // defaults instead of restoring it.
    objects.made.push_back(made);
    return SelectObject(dc, made) != nullptr;
}

// For members known to be present: at() throws for a missing one, so optional members are tested
// with contains() first.
int num(const json& o, const char* member) {
    return o.at(member).get<int>();
}

// One operation on the context: the result of its call.
BOOL l_drawOperation(HDC dc, const json& o, PageObjects& objects) {
    // The names here must match those of the operation table. One added to the table without a
    // branch of its own would end up in the PatBlt call.
    const std::string op = o.at("op").get<std::string>();
    if (op == "MoveTo")
        return MoveToEx(dc, num(o, "x"), num(o, "y"), nullptr);
    if (op == "LineTo")
        return LineTo(dc, num(o, "x"), num(o, "y"));
    if (op == "Polyline" || op == "Polygon" || op == "PolyBezier") {
        const std::vector<POINT> pts = points_of(o.at("points"));
        if (op == "Polyline")
            return Polyline(dc, pts.data(), int(pts.size()));
        if (op == "Polygon")
            return Polygon(dc, pts.data(), int(pts.size()));
        return PolyBezier(dc, pts.data(), DWORD(pts.size()));
    }
    if (op == "Rectangle")
        return Rectangle(dc, num(o, "left"), num(o, "top"), num(o, "right"), num(o, "bottom"));
    if (op == "Ellipse")
        return Ellipse(dc, num(o, "left"), num(o, "top"), num(o, "right"), num(o, "bottom"));
    if (op == "Pen")
        return select_made(dc, make_pen(o), objects);
    if (op == "Brush")
        return select_made(dc, make_brush(o), objects);
    if (op == "Clip") {
        // Clips add up: the path and the rectangle are both intersected with the current clip, so
        // a later clip can narrow it but not widen it. "reset" removes the clip.
        if (o.contains("path"))
            return SelectClipPath(dc, RGN_AND);
        // The region calls return the kind of the resulting region, and ERROR is 0. An empty
        // region is NULLREGION, which is not a failure.
        if (o.contains("reset"))
            return SelectClipRgn(dc, nullptr) != ERROR;
        return IntersectClipRect(dc, num(o, "left"), num(o, "top"), num(o, "right"), num(o, "bottom")) !=
               ERROR;
    }
    if (op == "ROP2")
        return SetROP2(dc, int(word_of(o, "rop2", kRop2s, 0)) + R2_BLACK) != 0;
    if (op == "FillMode")
        return SetPolyFillMode(dc, o.at("mode").get<std::string>() == "winding" ? WINDING : ALTERNATE) != 0;
    if (op == "Transform") {
        auto n = [&](const char* m, float d) { return o.contains(m) ? o.at(m).get<float>() : d; };
        const XFORM x{n("m11", 1), n("m12", 0), n("m21", 0), n("m22", 1), n("dx", 0), n("dy", 0)};
        // A world transform can be set only in the advanced graphics mode, so the mode comes
        // first. The new transform replaces the current one instead of multiplying it: a
        // "Transform" without members goes back to the identity.
        return SetGraphicsMode(dc, GM_ADVANCED) != 0 && SetWorldTransform(dc, &x);
    }
    if (op == "BeginPath")
        return BeginPath(dc);
    if (op == "EndPath")
        return EndPath(dc);
    if (op == "StrokePath")
        return StrokePath(dc);
    if (op == "FillPath")
        return FillPath(dc);
    if (op == "StrokeAndFillPath")
        return StrokeAndFillPath(dc);
    if (op == "Font") {
        // Starts zeroed, and at most 31 units are copied into the 32 of lfFaceName, so the name
        // stays terminated. A height or weight of 0 leaves the choice to the font mapper.
        LOGFONTW lf{};
        lf.lfHeight = o.contains("height") ? num(o, "height") : 0;
        lf.lfWeight = o.contains("weight") ? num(o, "weight") : 0;
        lf.lfItalic = o.contains("italic") && o.at("italic").get<bool>() ? 1 : 0;
        kavplat::from_utf8(o.at("face").get<std::string>()).copy(lf.lfFaceName, LF_FACESIZE - 1);
        return select_made(dc, CreateFontIndirectW(&lf), objects);
    }
    if (op == "TextColor")
        return SetTextColor(dc, colour_or_black(o)) != CLR_INVALID;
    if (op == "Background") {
        // Both members are optional: the colour is set first, a missing mode leaves the current
        // one, and with neither given the operation succeeds without a call.
        if (o.contains("color") && SetBkColor(dc, colour_or_black(o)) == CLR_INVALID)
            return FALSE;
        return !o.contains("mode") ||
               SetBkMode(dc, word_of(o, "mode", {"opaque", "transparent"}, 0) == 0 ? OPAQUE : TRANSPARENT) !=
                   0;
    }
    if (op == "Text") {
        const std::u16string text = kavplat::from_utf8(o.at("text").get<std::string>());
        std::vector<INT> spacing;
        if (o.contains("spacing"))
            for (const json& n : o.at("spacing"))
                spacing.push_back(n.get<INT>());
        // Without "spacing" the null pointer makes the call use the font's own advances. An empty
        // list is possible only with an empty text and is passed as null too.
        return ExtTextOutW(dc, num(o, "x"), num(o, "y"), 0, nullptr, text.c_str(), UINT(text.size()),
                           spacing.empty() ? nullptr : spacing.data());
    }
    // PatBlt, the last of the table.
    return PatBlt(dc, num(o, "x"), num(o, "y"), num(o, "width"), num(o, "height"),
                  kPatRopCodes[word_of(o, "rop", kPatRops, 0)]);
}

// The context's defaults again, and the page's objects deleted: every page starts
// alike.
void l_endPage(HDC dc, PageObjects& objects) {
    // The defaults are selected before the loop at the end deletes the page's objects, because a
    // pen or brush that is still selected cannot be deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectClipRgn(dc, nullptr);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    // The identity has to be set before the mode goes back: GM_COMPATIBLE is refused while another
    // world transform is in force. On a page without a "Transform" the mode is already compatible
    // and this call fails, which does no harm as the transform is still the identity.
    SetWorldTransform(dc, &identity);
    SetGraphicsMode(dc, GM_COMPATIBLE);
    SetROP2(dc, R2_COPYPEN);
    SetPolyFillMode(dc, ALTERNATE);
    MoveToEx(dc, 0, 0, nullptr);
    SetTextColor(dc, 0);
    SetBkColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, OPAQUE);
    // The default face at 10 points: a font of an empty logical font, which the context
    // keeps while it is selected.
    const LOGFONTW defaultFont{};
    HFONT font = CreateFontIndirectW(&defaultFont);
    if (font != nullptr) {
        SelectObject(dc, font);
        DeleteObject(font);
    }
    // By now the default pen, brush and font have taken the places of the page's own, the font
    // provided that the default one could be created.
    for (HGDIOBJ o : objects.made)
        DeleteObject(o);
}

} // namespace

bool read_drawing_script(const std::string& path, std::vector<ScriptPage>& pages, std::string& error) {
    const std::string file = "'" + path + "'";
    // The length test keeps the subtraction from wrapping for a short path. The comparison is
    // exact, so "PAGE.JSON" is refused.
    if (path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0) {
        error = "cannot print " + file + ": only drawing scripts (*.json) can be printed";
        return false;
    }
    std::string text;
    if (!tools::read_file(path, kDrawingScript, text, error)) {
        error = "cannot read the drawing script " + file + ": " + error;
        return false;
    }
    return parse_drawing_script(text, file, pages, error);
}

bool is_drawing_script(std::string_view bytes) {
    // A script is an object: anything else is no script, without parsing it. One that
    // begins with its "pages" is a script even when it goes wrong later, so that its
    // fault is told as a script's.
    constexpr std::string_view kSpace = " \t\r\n";
    // Steps over a UTF-8 byte order mark, which would otherwise hide the opening brace.
    const size_t bom = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const size_t first = bytes.find_first_not_of(kSpace, bom);
    // Bytes beyond the size limit are no script either, so the full parse below never sees them.
    if (first == std::string_view::npos || bytes[first] != '{' || bytes.size() > kDrawingScript.maxBytes)
        return false;
    const size_t member = bytes.find_first_not_of(kSpace, first + 1);
    if (member != std::string_view::npos && bytes.substr(member, 7) == "\"pages\"")
        return true;
    // Reached when the first member is not "pages", as in {"a": 1, "pages": []}. Exceptions are
    // switched off for this parse: broken text gives a discarded value, which is not an object,
    // and so the answer is false.
    const json script = json::parse(bytes, nullptr, false);
    return script.is_object() && script.contains("pages");
}

bool parse_drawing_script(std::string_view text, const std::string& file, std::vector<ScriptPage>& pages,
                          std::string& error) {
    // Checked here as well, because the text may come from a caller that holds it in memory and
    // has not gone through read_file.
    if (text.size() > kDrawingScript.maxBytes) {
        error = "cannot read the drawing script " + file + ": " +
                tools::too_large(kDrawingScript, std::to_string(text.size()));
        return false;
    }
    json script;
    try {
        script = json::parse(text);
    } catch (const json::parse_error& e) {
        error = file + " is no drawing script: it is no JSON text (at byte " + std::to_string(e.byte) + ")";
        return false;
    } catch (const json::exception&) {
        // A number beyond what a double holds, and the like.
        error = file + " is no drawing script: it holds a value out of range";
        return false;
    }
    if (!script.is_object() || !script.contains("pages") || !script.at("pages").is_array()) {
        error = file + " is no drawing script: it needs an object whose \"pages\" is a list of pages";
        return false;
    }
    for (const auto& [member, value] : script.items())
        if (member != "pages") {
            error = file + ": unknown member \"" + member + "\" (a drawing script has \"pages\")";
            return false;
        }
    // Pages are gathered here and handed over at the very end, so a script refused at its third
    // page leaves the caller's list as it was.
    std::vector<ScriptPage> read;
    for (const json& page : script.at("pages")) {
        // The number comes from the pages accepted so far, counted from 1. The empty list stays
        // when the page has no "draw", and draw_page then makes no drawing call for it.
        ScriptPage p{"page " + std::to_string(read.size() + 1) + " of " + file, json::array()};
        if (!page.is_object()) {
            error = p.where + ": a page is an object ({} for a blank page)";
            return false;
        }
        for (const auto& [member, value] : page.items()) {
            if (member != "draw") {
                error = p.where + ": unknown member \"" + member + "\" (a page has \"draw\")";
                return false;
            }
            if (!value.is_array()) {
                error = p.where + ": \"draw\" is a list of drawing operations";
                return false;
            }
            for (size_t i = 0; i < value.size(); ++i)
                if (!l_checkOperation(value[i], p.where, i, error))
                    return false;
            // Stored after all its operations have passed, which is what lets the drawing
            // functions read members without checking them again.
            p.draw = value;
        }
        read.push_back(std::move(p));
    }
    // Appended to what the list already holds, so several scripts can be gathered in one list;
    // where tells their pages apart by file.
    pages.insert(pages.end(), read.begin(), read.end());
    return true;
}

bool draw_page(HDC dc, const ScriptPage& page, std::string& error) {
    // Lives for this page alone: what one page makes is deleted before the next begins.
    PageObjects objects;
    for (size_t i = 0; i < page.draw.size(); ++i) {
        const json& op = page.draw[i];
        // Cleared before every operation, so that a call that fails without setting an error does
        // not get the code of an earlier one.
        SetLastError(ERROR_SUCCESS);
        if (!l_drawOperation(dc, op, objects)) {
            // Read before l_endPage, whose many calls could replace the code.
            const DWORD code = GetLastError();
            error = page.where + ", operation " + std::to_string(i + 1) + " (" +
                    op.at("op").get<std::string>() + ") failed: " + error_words(code);
            // A failed page is cleaned up like a finished one, so the context is left with the
            // defaults and without the page's objects.
            l_endPage(dc, objects);
            return false;
        }
    }
    l_endPage(dc, objects);
    return true;
}

} // namespace kavrod

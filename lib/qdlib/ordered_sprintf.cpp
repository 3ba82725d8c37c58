// The positional formatter for message templates: translations may reorder the
// arguments of a text ("%2s-%1s"), so every composed message goes through here.
//
// The format is split once into pieces (literal text and argument escapes); the
// arguments are then taken from the list in slot order, each with the type its escape
// names; last, the pieces are joined into the output, leaving out whole any piece that
// does not fit.
#include <cstring>

#include "qdlib/qdlib.h"

namespace {

constexpr int kMaxPieces = 20;
// Escapes are recognised only while fewer pieces than this exist.
constexpr int kEscapePieceLimit = 19;
// Argument escapes after the ninth are plain text and take no argument.
constexpr int kMaxArgumentEscapes = 9;

enum PieceKind : DWORD { kLiteral = 0, kStringArgument = 1, kNumberArgument = 2 };

struct FormatPiece {
    DWORD kind;    // PieceKind
    WORD slot;     // argument number from 0 (argument escapes only)
    LPCWSTR text;  // the piece's characters in the format
    SIZE_T length; // in characters
    DWORD shown;   // 1 literal and lower-case escapes, 0 upper-case escapes
};

struct ParsedFormat {
    FormatPiece pieces[kMaxPieces];
    int count = 0;
    int argumentEscapes = 0;
};

// The argument a slot took last, read with the type of the escape that took it.
struct SlotValue {
    DWORD kind = kLiteral; // kLiteral: nothing taken
    LPCWSTR string = nullptr;
    int number = 0;
};

// Kind and visibility of an escape letter; false for a letter that makes no escape.
bool l_getFormatStringType(WCHAR letter, DWORD* kind, DWORD* shown) {
    switch (letter) {
        case u's':
            *kind = kStringArgument;
            *shown = 1;
            return true;
        case u'S':
            *kind = kStringArgument;
            *shown = 0;
            return true;
        case u'd':
            *kind = kNumberArgument;
            *shown = 1;
            return true;
        case u'D':
            *kind = kNumberArgument;
            *shown = 0;
            return true;
        default:
            return false;
    }
}

// An argument escape at p ("%s", "%1s" ...): fills the piece and returns the number
// of characters it takes, 0 when p starts none.
SIZE_T l_getFormatEscape(LPCWSTR p, int escapesBefore, FormatPiece* piece) {
    if (p[0] != u'%')
        return 0;
    DWORD kind = 0;
    DWORD shown = 0;
    if (p[1] >= u'1' && p[1] <= u'9' && l_getFormatStringType(p[2], &kind, &shown)) {
        *piece = {kind, static_cast<WORD>(p[1] - u'1'), p, 3, shown};
        return 3;
    }
    if (l_getFormatStringType(p[1], &kind, &shown)) {
        *piece = {kind, static_cast<WORD>(escapesBefore), p, 2, shown};
        return 2;
    }
    return 0;
}

// Literal text: joins the literal piece just before it when that piece ends exactly
// where the text starts, else opens a new piece.
void l_addNormalString(ParsedFormat& parsed, LPCWSTR text, SIZE_T length) {
    if (parsed.count > 0) {
        FormatPiece& last = parsed.pieces[parsed.count - 1];
        if (last.kind == kLiteral && last.text + last.length == text) {
            last.length += length;
            return;
        }
    }
    // Cannot happen (no escape is recognised once 19 pieces exist, so the rest of the
    // format makes at most one more piece); kept so that the array is never overrun.
    if (parsed.count == kMaxPieces)
        return;
    parsed.pieces[parsed.count++] = {kLiteral, 0, text, length, 1};
}

void l_parseFormatString(LPCWSTR format, ParsedFormat& parsed) {
    LPCWSTR p = format;
    while (*p != 0) {
        if (*p == u'%' && parsed.count < kEscapePieceLimit) {
            if (p[1] == u'%') {
                // "%%": a piece of the second percent sign alone.
                l_addNormalString(parsed, p + 1, 1);
                p += 2;
                continue;
            }
            FormatPiece piece;
            SIZE_T taken = 0;
            if (parsed.argumentEscapes < kMaxArgumentEscapes)
                taken = l_getFormatEscape(p, parsed.argumentEscapes, &piece);
            if (taken != 0) {
                parsed.pieces[parsed.count++] = piece;
                ++parsed.argumentEscapes;
                p += taken;
                continue;
            }
        }
        l_addNormalString(parsed, p, 1);
        ++p;
    }
}

// Takes the arguments: slot by slot, every escape of the slot in format order takes
// the next argument with its own type; the slot keeps the last one.
void l_collectArguments(const ParsedFormat& parsed, va_list args, SlotValue* slots) {
    for (int slot = 0; slot < parsed.argumentEscapes; ++slot) {
        for (int i = 0; i < parsed.count; ++i) {
            const FormatPiece& piece = parsed.pieces[i];
            if (piece.kind == kLiteral || piece.slot != slot)
                continue;
            SlotValue& value = slots[slot];
            value.kind = piece.kind;
            if (piece.kind == kStringArgument)
                value.string = va_arg(args, LPCWSTR);
            else
                value.number = va_arg(args, int);
        }
    }
}

int l_makeOutputString(LPWSTR output, UINT capacity, const ParsedFormat& parsed, const SlotValue* slots) {
    SIZE_T written = 0;
    output[0] = 0;
    WCHAR number[16];
    for (int i = 0; i < parsed.count; ++i) {
        const FormatPiece& piece = parsed.pieces[i];
        if (piece.shown == 0)
            continue;
        LPCWSTR text = piece.text;
        SIZE_T length = piece.length;
        if (piece.kind != kLiteral && piece.slot < parsed.argumentEscapes) {
            const SlotValue& value = slots[piece.slot];
            if (value.kind == kNumberArgument) {
                length = static_cast<SIZE_T>(wsprintfW(number, u"%d", value.number));
                text = number;
            } else {
                text = value.string != nullptr ? value.string : u"";
                length = static_cast<SIZE_T>(lstrlenW(text));
            }
        }
        if (capacity != 0 && written + length >= capacity)
            continue;
        std::memcpy(output + written, text, length * sizeof(WCHAR));
        written += length;
        output[written] = 0;
    }
    return static_cast<int>(written);
}

} // namespace

int OrderedVSprintf(LPWSTR output, UINT capacity, LPCWSTR format, va_list args) {
    if (output == nullptr)
        return 0;
    if (format == nullptr) {
        output[0] = 0;
        return 0;
    }
    ParsedFormat parsed;
    l_parseFormatString(format, parsed);
    SlotValue slots[kMaxArgumentEscapes];
    l_collectArguments(parsed, args, slots);
    return l_makeOutputString(output, capacity, parsed, slots);
}

int OrderedSprintf(LPWSTR output, UINT capacity, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int length = OrderedVSprintf(output, capacity, format, args);
    va_end(args);
    return length;
}

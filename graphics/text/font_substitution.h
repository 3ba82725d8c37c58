// TrueType text: whether a printer-resident device font prints it instead (the
// substitution table, then a score over the description's device fonts with face-name
// alias groups), and, when the glyphs are sent, how: through the printer glyph cache or
// with the text, as outlines or bitmaps, with 16-bit or float points, with or without
// the gray flag.
#pragma once

#include "devdata.h"
#include "fonts/font_set.h"
#include "winapi/engine.h"

// Results of the two selections.
#define SUBST_FOUND 2
#define SUBST_NOT_FOUND 1
#define SUBST_NO_MEMORY 3
#define SUBST_NO_METRICS 4
#define SUBST_FAILED 5

#define SUBST_NONE 0xFFFFu

// The alias groups of the set in force: count groups, each a list of names ending in
// NULL.
const char16_t* const* const* common_aliasGroups(DWORD* count);

// 1 with the device font number in *number, SUBST_NONE for no substitute, 0 on failure.
DWORD SubstituteIFace(DEVDATA* pdev, FONTOBJ* font, WORD* number);
// The device font paired with name in the printer's substitution table.
int common_selectSubstFont(DEVDATA* pdev, FONTOBJ* font, LPCWSTR name, DWORD* index);
// The best-scoring device font for the TrueType font (after the table).
int common_selectDevFont(DEVDATA* pdev, FONTOBJ* font, LPCWSTR familyName, DWORD* index);
// Adds the italic and weight scores to every font at the best score; the new best.
BYTE scoreItalicsAndBold(const DEVDATA* pdev, FONTOBJ* font, const IFIMETRICS* ifi, BYTE* scores, BYTE best);
// The device font number of the chosen font (an index into the information list) with
// the style bits of the TrueType font; 1 or 0.
BOOL GetDevfontIDforSubstFont(DEVDATA* pdev, FONTOBJ* font, DWORD index, WORD* number);

// ---- how glyphs are sent -------------------------------------------------------------

// The font's em in whole device pixels; FALSE when it cannot be computed.
BOOL GetEmPixels(FONTOBJ* font, LONG* pixels);
// The font's size in points at the vertical resolution; FALSE when it cannot be computed.
BOOL GetPointSize(DEVDATA* pdev, FONTOBJ* font, LONG* points);
// The em's size on paper through the coordinate matrix in force, in points.
BOOL GetPhysicalPoint(DEVDATA* pdev, FONTOBJ* font, LONG* points);
BOOL IsScale(DEVDATA* pdev);
BOOL IsDrawOutline(DEVDATA* pdev, FONTOBJ* font);
BOOL IsFontStreamPrinter(DEVDATA* pdev, FONTOBJ* font);
BOOL IsFIX16Outline(DEVDATA* pdev, FONTOBJ* font);
// The gray flag of one outline glyph of pointCount points drawn in colour with mix.
BOOL IsTextGrayFlag(DEVDATA* pdev, FONTOBJ* font, MIX mix, ULONG colour, ULONG pointCount);

// While one batch of glyphs is drawn nothing changes the settings, the page matrix or
// the font, so within this scope (one a thread; an inner scope stands for its time) the
// settings that steer text and the decisions above of its font are asked once each. The
// outermost scope's answers are kept for the next batch while the settings record, the
// printer data, the description, the page matrix and the font are those they were
// worked out from; a change of any of them during a scope that worked out a new answer
// drops them at its end (answers all worked out before the scope stand for what the
// scope's start found, and the next scope compares that again).
class TextDecisionScope {
public:
    TextDecisionScope(DEVDATA* pdev, FONTOBJ* font);
    ~TextDecisionScope();
    TextDecisionScope(const TextDecisionScope&) = delete;
    TextDecisionScope& operator=(const TextDecisionScope&) = delete;

    // The kept answers; -1 not asked yet.
    struct Kept {
        DEVDATA* pdev = nullptr;
        FONTOBJ* font = nullptr;
        signed char drawOutline = -1, fontStream = -1, fix16 = -1, pointSize = -1;
        LONG points = 0;
        // Settings read as DDMS_GetUlong reads them.
        WORD ids[8] = {};
        DWORD values[8] = {};
        unsigned settings = 0;
    };

private:
    Kept kept_;
    Kept* active_;
    Kept* outer_;
    bool lasting_ = false;
    unsigned answeredAtStart_ = 0; // which kept answers the lasting ones held at the start
};

// DDMS_GetUlong and DDMS_GetShort of a setting, kept by the scope in force on this pdev.
DWORD TextSettingUlong(DEVDATA* pdev, WORD id);
WORD TextSettingShort(DEVDATA* pdev, WORD id);

// The settings tree of the edit dialog: what a favorite holds, one group per group of the
// sheets and one line per setting ("name : value"), "*" before a value off its default.
// Groups without a shown line go; groups that hold a changed value are opened. Static
// tables mirror the tabs and sub-dialogs; the variants chosen by a value are picked at
// display time and never written into the tables.
#include <cstring>
#include <string>
#include <vector>

#include "favorites/favorites_local.h"
#include "helpers/ui_units.h"
#include "controls/ui_controls.h"
#include "printer_data/current_user.h"
#include "printer_data/paper_margins.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/system_helpers.h"
#include "common/password_scramble.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/typed_values.h"
#include "winapi/tree_view.h"

namespace {

// A row: a group titled by a text (text only), a group titled by the option name of an
// id (id and sub-table), or a value line (id without sub-table; its name the text when
// given).
struct UserDevmodeRow {
    // Holds kEnd in the row that closes a table. A non-zero text on a value line replaces the
    // option's own name in l_CreateSubDispString.
    DWORD textId;
    // Zero marks a group titled by text; l_subDispUserSel tests this before anything else, so a
    // value line must have a non-zero id.
    WORD id;
    WORD zero;
    // Null on a value line. Rows 321 and 334 also keep it null, although a table can follow below
    // them: l_subTable finds that one from the record.
    const UserDevmodeRow* sub;
};
// The loop over a table has no length to go by and stops at this textId, so every table must close
// with END, and no real text id may equal it.
constexpr DWORD kEnd = DWORD(-3);
// The sub-table may be null: row 5133 has none because l_subDispPaperMargin builds everything
// below it.
#define T(text, sub)                                                                                         \
    { DWORD(text), 0, 0, sub }
// A non-null sub-table is what makes the row a heading. With null the same id would be handled as
// a value line.
#define F(id, sub)                                                                                           \
    { 0, WORD(id), 0, sub }
#define V(id)                                                                                                \
    { 0, WORD(id), 0, nullptr }
#define TV(text, id)                                                                                         \
    { DWORD(text), WORD(id), 0, nullptr }
#define END                                                                                                  \
    { kEnd, 0, 0, nullptr }

// Sub-tables stand before the tables that point to them, so a new group has to be defined above
// its parent. The order of rows is the order of lines in the tree.
constexpr UserDevmodeRow UserDevmodeTblMgn[] = {V(267), V(1283), V(268), V(269), END};
constexpr UserDevmodeRow UserDevmodeTblPrp[] = {V(382), V(459), V(460), V(461), END};
// Row 5133 depends on the setting above it: the margins per paper appear when 387 is off its
// default.
constexpr UserDevmodeRow UserDevmodeTblFll[] = {V(387), T(5133, nullptr), END};
constexpr UserDevmodeRow UserDevmodeTblMgnFll[] = {F(267, UserDevmodeTblMgn), F(36881, UserDevmodeTblPrp),
                                                   T(5110, UserDevmodeTblFll), END};
constexpr UserDevmodeRow UserDevmodeTblPbo[] = {V(321), V(437), V(294), V(1330), END};
// This table and the next have no row pointing at them. l_subTable returns them for setting 321:
// value 1 gives this one, value 2 gives UserDevmodeTblBkl.
constexpr UserDevmodeRow UserDevmodeTblPst[] = {V(296), V(1285), END};
constexpr UserDevmodeRow UserDevmodeTblBkl[] = {V(322), V(446),  V(323), V(1291), V(1292),
                                                V(324), V(1328), V(465), END};
// Four tables chosen by the value of setting 334: 1 gives Sec, 2 Smp, 3 Knl and 4 Dly. Values 3
// and 4 run against the order in which the tables stand here.
constexpr UserDevmodeRow UserDevmodeTblSec[] = {V(5129), V(5130), V(335), V(1831), END};
constexpr UserDevmodeRow UserDevmodeTblSmp[] = {V(5129), V(335), V(1831), END};
constexpr UserDevmodeRow UserDevmodeTblDly[] = {V(451), V(452), V(335), V(1831), END};
constexpr UserDevmodeRow UserDevmodeTblKnl[] = {V(435), V(436), V(335), V(1831), END};
constexpr UserDevmodeRow UserDevmodeTblPap[] = {V(334),
                                                V(8),
                                                V(7),
                                                V(262),
                                                V(12),
                                                V(1281),
                                                V(263),
                                                V(16),
                                                V(270),
                                                V(295),
                                                V(264),
                                                F(36880, UserDevmodeTblMgnFll),
                                                F(36891, UserDevmodeTblPbo),
                                                END};
constexpr UserDevmodeRow UserDevmodeTblMnl[] = {V(388), V(438), END};
constexpr UserDevmodeRow UserDevmodeTblAps[] = {V(453), END};
// The table named in row 36874, used when the cover dialog kind is neither 1 nor 2. Kind 1 puts
// UserDevmodeTblCvi in its place, kind 2 UserDevmodeTblCid.
constexpr UserDevmodeRow UserDevmodeTblCov[] = {V(332), V(333), V(388), END};
constexpr UserDevmodeRow UserDevmodeTblCvi_Manual[] = {V(410), V(414), V(412), END};
constexpr UserDevmodeRow UserDevmodeTblCvi_IntPos[] = {V(411), V(447), V(413), END};
constexpr UserDevmodeRow UserDevmodeTblCvi[] = {V(404),
                                                V(407),
                                                V(405),
                                                V(408),
                                                V(406),
                                                V(409),
                                                V(1834),
                                                T(5136, UserDevmodeTblCvi_Manual),
                                                T(5137, UserDevmodeTblCvi_IntPos),
                                                END};
constexpr UserDevmodeRow UserDevmodeTblCid_IntPos[] = {V(447), END};
constexpr UserDevmodeRow UserDevmodeTblCid[] = {
    V(404), V(1340), V(407), V(405), V(408), V(406), V(409), V(1834), T(9260, UserDevmodeTblCid_IntPos), END};
constexpr UserDevmodeRow UserDevmodeTblOhp[] = {V(1313), V(441), V(389), V(388), END};
constexpr UserDevmodeRow UserDevmodeTblMix_Top[] = {V(8), V(7), END};
constexpr UserDevmodeRow UserDevmodeTblMix_Mix[] = {V(327), V(328), END};
constexpr UserDevmodeRow UserDevmodeTblMix[] = {T(5147, UserDevmodeTblMix_Top),
                                                T(5148, UserDevmodeTblMix_Mix),
                                                V(437),
                                                V(342),
                                                V(343),
                                                V(445),
                                                V(1329),
                                                END};
constexpr UserDevmodeRow UserDevmodeTblOut[] = {V(265),
                                                F(36898, UserDevmodeTblMnl),
                                                F(36899, UserDevmodeTblAps),
                                                F(36874, UserDevmodeTblCov),
                                                F(36882, UserDevmodeTblOhp),
                                                V(444),
                                                V(331),
                                                V(18),
                                                V(320),
                                                V(341),
                                                V(445),
                                                V(448),
                                                V(449),
                                                V(450),
                                                F(36868, UserDevmodeTblMix),
                                                END};
// Shared, like the next three, by the colour and the mono variant of group 5104, so a change here
// shows in both.
constexpr UserDevmodeRow UserDevmodeTblClrAll[] = {V(274), V(278), V(282), END};
constexpr UserDevmodeRow UserDevmodeTblClrText[] = {V(275), V(279), V(283), END};
constexpr UserDevmodeRow UserDevmodeTblClrGraph[] = {V(276), V(280), V(284), END};
constexpr UserDevmodeRow UserDevmodeTblClrImage[] = {V(277), V(281), V(285), END};
constexpr UserDevmodeRow UserDevmodeTblClr[] = {V(1314),
                                                T(5130, UserDevmodeTblClrAll),
                                                T(5127, UserDevmodeTblClrText),
                                                T(5128, UserDevmodeTblClrGraph),
                                                T(5129, UserDevmodeTblClrImage),
                                                END};
constexpr UserDevmodeRow UserDevmodeTblClbBlack[] = {V(401), V(402), V(403), END};
constexpr UserDevmodeRow UserDevmodeTblClbCyan[] = {V(392), V(393), V(394), END};
constexpr UserDevmodeRow UserDevmodeTblClbMagenta[] = {V(395), V(396), V(397), END};
constexpr UserDevmodeRow UserDevmodeTblClbYellow[] = {V(398), V(399), V(400), END};
constexpr UserDevmodeRow UserDevmodeTblClb[] = {V(1315),
                                                T(5123, UserDevmodeTblClbBlack),
                                                T(5124, UserDevmodeTblClbCyan),
                                                T(5125, UserDevmodeTblClbMagenta),
                                                T(5126, UserDevmodeTblClbYellow),
                                                END};
constexpr UserDevmodeRow UserDevmodeTblPro[] = {V(286), V(287), V(288), V(1832), V(1833), END};
constexpr UserDevmodeRow UserDevmodeTblGrpClr[] = {V(270),
                                                   V(1289),
                                                   V(271),
                                                   V(293),
                                                   V(390),
                                                   V(23),
                                                   V(291),
                                                   V(1346),
                                                   T(5117, UserDevmodeTblClr),
                                                   T(5118, UserDevmodeTblClb),
                                                   T(5119, UserDevmodeTblPro),
                                                   END};
// Replaces UserDevmodeTblGrpClr when uiCom_CheckPrinterSupportColor answers 2. Both hang below the
// same heading 5104.
constexpr UserDevmodeRow UserDevmodeTblGrpMono[] = {V(271),
                                                    V(1314),
                                                    V(1346),
                                                    T(5130, UserDevmodeTblClrAll),
                                                    T(5127, UserDevmodeTblClrText),
                                                    T(5128, UserDevmodeTblClrGraph),
                                                    T(5129, UserDevmodeTblClrImage),
                                                    END};
constexpr UserDevmodeRow UserDevmodeTblEspColor[] = {V(301), END};
// The group above this table is shown when the string of setting 297 is not empty;
// l_MakeDspTextFromRes checks that before any row here is looked at.
constexpr UserDevmodeRow UserDevmodeTblEsp[] = {
    V(297),  V(299), TV(5131, 305), V(306),  V(307), V(308), V(300), T(5132, UserDevmodeTblEspColor),
    V(1287), V(302), V(303),        V(1288), V(311), END};
constexpr UserDevmodeRow UserDevmodeTblHdr[] = {V(1296),       V(1297), V(1298), V(1299), V(1300), V(1301),
                                                V(351),        V(352),  V(353),  V(354),  V(355),  V(356),
                                                TV(5131, 358), V(359),  V(360),  V(361),  V(373),  END};
constexpr UserDevmodeRow UserDevmodeTblStp[] = {
    T(5121, UserDevmodeTblEsp), V(1286), V(336), V(1829), V(338), V(339), V(340),
    T(5122, UserDevmodeTblHdr), END};
constexpr UserDevmodeRow UserDevmodeTblDtlOther[] = {
    V(457),  V(1332), V(1324), V(11),   V(1333), V(440),  V(1321), V(1331), V(1341), V(1854), V(1318),
    V(1307), V(1310), V(1316), V(454),  V(455),  V(1293), V(1294), V(1302), V(330),  V(1319), V(443),
    V(345),  V(1325), V(386),  V(1342), V(464),  V(1343), V(1861), V(1344), V(1345), V(1862), END};
constexpr UserDevmodeRow UserDevmodeTblFnt[] = {V(292), V(1335), V(384), V(385), END};
constexpr UserDevmodeRow UserDevmodeTblDtl[] = {V(1334),
                                                V(1320),
                                                V(458),
                                                V(5146),
                                                V(5147),
                                                V(456),
                                                T(5177, UserDevmodeTblDtlOther),
                                                T(5106, UserDevmodeTblFnt),
                                                END};
// The top level, handed to l_subDispUserSel with TVI_ROOT as the parent. Every other table is
// reached from here, through a row or through l_subTable.
constexpr UserDevmodeRow UserDevmodeTbl[] = {T(5102, UserDevmodeTblPap),    T(5103, UserDevmodeTblOut),
                                             T(5104, UserDevmodeTblGrpClr), F(36894, UserDevmodeTblStp),
                                             T(5120, UserDevmodeTblDtl),    END};
#undef T
#undef F
#undef V
#undef TV
#undef END

constexpr size_t kLineChars = 255; // a line's buffer holds 256 characters with the terminator

// What a level is drawn with.
struct TreeContext {
    uiMsgInfo* info;
    HWND dialog;
    HWND tree;
    Finfo* ddd;
    // The edit record of the dialog's work area, not the caller's record. String and font slots
    // read from it point into it, so it must stay unchanged while the tree is built.
    TVKDEVMODE* record;
    // The favorite's number, needed to open the stored margins per paper, which are read through a
    // registry key and not from the record.
    WORD number;
    HANDLE printer;
    // Decides whether lengths are converted to inches and where their decimal point goes.
    WORD defaultUnit;
};

// Builder answers.
constexpr int kInsert = 1;
// The builder has put its lines into the tree itself. The level loop adds a line for kInsert
// alone, so this answer, kHidden and 0 all keep it from adding another.
constexpr int kInserted = 2;
constexpr int kHidden = 3;

// Decimal digits are plain ASCII, so widening them one by one gives correct UTF-16. Used for
// colour bytes and for the value names of the margins per paper.
std::u16string l_u16(unsigned long value) {
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

std::u16string l_cut(std::u16string text) {
    if (text.size() > kLineChars)
        text.resize(kLineChars);
    return text;
}

HTREEITEM l_insert(const TreeContext& c, HTREEITEM parent, const std::u16string& text) {
    // A named copy, because insert.item.pszText points into it until SendMessageW returns. The
    // cast is needed since the structure's text field is not const; an insert does not write to
    // it.
    const std::u16string line = l_cut(text);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    // Appending at the end keeps the lines in table order, whatever their text.
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(line.c_str());
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(c.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The option of an id in the description: its name, method and items.
struct DddOption {
    bool found = false;
    std::u16string name;
    // Chooses in l_valueText how a value becomes text; other methods than those listed there keep
    // the line out of the tree.
    WORD method = 0;
    // Items are numbered from 1 up to and including this count.
    WORD count = 0;
};

DddOption l_option(Finfo* ddd, WORD id) {
    DddOption o;
    LPWSTR name = nullptr;
    LPVOID record = nullptr;
    WORD error = 0;
    // The name is copied into the string before the record is freed below, so nothing in DddOption
    // points at memory of the description. The free call also runs after a failed lookup, with
    // record still null unless the call set it.
    if (cdddGetSelectItemInfo(ddd, id, &o.method, &o.count, &name, &record, &error)) {
        o.found = true;
        if (name != nullptr)
            o.name = name;
    }
    cdddSelectItemInfoFree(record);
    return o;
}

// Item n's name and value as a number.
bool l_item(Finfo* ddd, WORD id, WORD n, std::u16string* name, DWORD* value) {
    // n counts from 1. Either output may be null when the caller does not need it, and both stay
    // untouched when the item cannot be read.
    GUIData* data = nullptr;
    WORD error = 0;
    if (!cdddGetSelectItemData(ddd, id, n, &data, &error))
        return false;
    LPVOID v = nullptr;
    LPWSTR text = nullptr;
    WORD type = 0;
    // Text and value are taken over before cdddSelectItemDataFree, because the pointers come out
    // of data. A missing text becomes an empty string, a missing value 0.
    cdddGetSelectItemForDataTbl(data, &v, &text, &type, nullptr);
    if (name != nullptr)
        *name = text != nullptr ? text : u"";
    if (value != nullptr)
        *value = v != nullptr ? cdmDmConvertDWORD(type, v) : 0;
    cdddSelectItemDataFree(&data);
    return true;
}

// l_RemakeDspFncName: a name beginning with "!" is not shown (false); line feeds go.
bool l_RemakeDspFncName(std::u16string& name) {
    // An empty name passes and is shown as it is. This form is for group headings and keeps the
    // whole name: "Cover\nSheet" becomes "CoverSheet".
    if (!name.empty() && name[0] == u'!')
        return false;
    std::u16string out;
    for (char16_t ch : name)
        if (ch != u'\n')
            out.push_back(ch);
    name = out;
    return true;
}

// l_RemakeDspFncAndItemName: "!" hides; the name ends at its first line feed.
bool l_RemakeDspFncAndItemName(std::u16string& name) {
    if (!name.empty() && name[0] == u'!')
        return false;
    // For value lines just the first part counts: "Cover\nSheet" becomes "Cover". A name without a
    // line feed is left whole.
    const size_t lf = name.find(u'\n');
    if (lf != std::u16string::npos)
        name.resize(lf);
    return true;
}

std::u16string l_cutAtLastCr(std::u16string name) {
    // The search runs from the end, so "A4\r210" gives "A4" and "a\rb\rc" gives "a\rb".
    const size_t cr = name.rfind(u'\r');
    if (cr != std::u16string::npos)
        name.resize(cr);
    return name;
}

// The record's value of a setting: a number or a string.
struct Value {
    // Stays false when the setting cannot be read; slot and text then hold nothing usable, so
    // callers test this first.
    bool ok = false;
    WORD type = 0;
    DDMSLOT slot = 0; // a number in its size, or a pointer into the record
    // A copy of a string value. Comparing and showing work on this copy and not on slot, which
    // lets l_subDispPassword change what is shown without touching the record.
    std::u16string text;
};

Value l_value(TVKDEVMODE* record, WORD id) {
    Value v;
    DWORD size = DDM_SIZE_OF_TYPE;
    // For a string or a font, slot receives a pointer, which is why the result may be used no
    // longer than the record itself.
    if (ddm_GetValue(id, record, nullptr, &v.type, &size, &v.slot) != DDM_OK)
        return v;
    v.ok = true;
    if (v.type == DDM_TYPE_STRING && v.slot != 0)
        v.text = reinterpret_cast<LPCWSTR>(v.slot);
    return v;
}

// -1 no default, 0 equal, 1 differs.
int l_differs(Finfo* ddd, WORD id, const Value& v) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (cdmGetDefaultData(ddd, id, &type, &size, &slot) != 1)
        return -1;
    int r = -1;
    // A string or font whose default has another type counts as changed. Strings are compared
    // through v.text, so a replaced text is what gets compared. Fonts are compared by face name
    // alone: a new size with the same face gives 0.
    if (v.type == DDM_TYPE_STRING)
        r = type == DDM_TYPE_STRING ? (std::u16string(reinterpret_cast<LPCWSTR>(slot)) == v.text ? 0 : 1) : 1;
    else if (v.type == DDM_TYPE_LOGFONT)
        r = type == DDM_TYPE_LOGFONT && slot != 0 && v.slot != 0
                ? (std::u16string(reinterpret_cast<const LOGFONTW*>(slot)->lfFaceName) ==
                           reinterpret_cast<const LOGFONTW*>(v.slot)->lfFaceName
                       ? 0
                       : 1)
                : 1;
    else
        r = cdmDmConvertDWORD(type, &slot) == cdmDmConvertDWORD(v.type, &v.slot) ? 0 : 1;
    // Freed after the comparison, since for strings and fonts slot is a pointer that was just read
    // through. Numbers were compared as DWORDs, so a WORD 1 and a DWORD 1 are equal.
    cdmDmIdDefaultDataFree(id, &slot, type);
    return r;
}

DWORD l_number(const Value& v) {
    // For numeric types. A string or font has a pointer in slot, so callers use this on settings
    // that hold a number.
    return cdmDmConvertDWORD(v.type, &v.slot);
}

// The shown form of a number of method 4.
std::u16string l_numberText(const TreeContext& c, WORD id, const Value& v) {
    LONG shown = 0;
    uiCalcSetData(2, id, nullptr, &v.slot, &shown);
    DWORD decimals = 0;
    // The settings treated as lengths. Other numbers skip the unit conversion and keep decimals at
    // 0.
    const bool length = id == 268 || id == 269 || id == 324 || id == 460 || id == 461;
    if (length && c.defaultUnit == UI_UNIT_INCHES) {
        // The conversion to inches comes before the formatting, and the decimal position must be
        // asked for the same unit, or the point would land in the wrong place.
        shown = uiMMToInchByDdmId(shown, id);
        uiGetMmInchDotPos(id, UI_UNIT_INCHES, &decimals);
    } else if (length) {
        uiGetMmInchDotPos(id, UI_UNIT_METRIC, &decimals);
    }
    LPWSTR text = nullptr;
    std::u16string out;
    // The sign comes from the type in the record, while the number handed over is the converted
    // LONG.
    const BOOL isSigned = v.type == DDM_TYPE_SHORT || v.type == DDM_TYPE_LONG || v.type == DDM_TYPE_INT;
    if (uiNumtoStr(&text, decimals, isSigned, DDM_TYPE_LONG, &shown) && text != nullptr)
        out = text;
    // uiNumtoStr hands back an allocated text; it is copied into out first and then released here.
    qdlib_MemFree(text);
    return out;
}

// The value part of an ordinary line; false: not shown.
bool l_valueText(const TreeContext& c, WORD id, const DddOption& o, const Value& v, std::u16string* out) {
    // Strings are shown as they stand, before the method is looked at, so a string setting is
    // never hidden for its method.
    if (v.type == DDM_TYPE_STRING) {
        *out = v.text;
        return true;
    }
    switch (o.method) {
        case 6:
            *out = v.text;
            return true;
        case 4:
            *out = l_numberText(c, id, v);
            return true;
        case 1:
        case 2:
            // The record holds a value, not an item number, so the items are searched for it. With
            // items 1 = "Off" and 2 = "On", a stored 2 stops at the second and shows "On". Items
            // that cannot be read are passed over.
            for (WORD n = 1; n <= o.count; ++n) {
                std::u16string name;
                DWORD value = 0;
                if (l_item(c.ddd, id, n, &name, &value) && value == l_number(v)) {
                    *out = l_cutAtLastCr(name);
                    return true;
                }
            }
            // A value that matches no item still gets its line, with nothing after the colon.
            out->clear();
            return true;
        // Shows the name of the first item whatever the record holds; if that item cannot be read,
        // the value part is empty.
        case 3: {
            std::u16string name;
            l_item(c.ddd, id, 1, &name, nullptr);
            *out = l_cutAtLastCr(name);
            return true;
        }
        // Any other method has no text form here, and the false makes l_CreateSubDispString drop
        // the line.
        default:
            return false;
    }
}

std::u16string l_string(const TreeContext& c, DWORD id) {
    return uiFav_LoadString(c.dialog, int(id), int(kLineChars));
}

// l_CreateSubDispString: mark, name, " : ", value. 1 insert, 0 not shown.
int l_CreateSubDispString(const TreeContext& c, const UserDevmodeRow& row, const Value& v,
                          std::u16string* text, bool* changed) {
    // A setting without a default is left out altogether. The outputs are written at the very end,
    // so a line that is dropped on the way leaves changed as the caller set it.
    const int differs = l_differs(c.ddd, row.id, v);
    if (differs < 0)
        return 0;
    const DddOption o = l_option(c.ddd, row.id);
    if (!o.found)
        return 0;
    // A text id given in the row wins over the option's name, and such a text is not checked for a
    // leading "!".
    std::u16string name = row.textId != 0 ? l_string(c, row.textId) : o.name;
    if (row.textId == 0 && !l_RemakeDspFncAndItemName(name))
        return 0;
    std::u16string value;
    if (!l_valueText(c, row.id, o, v, &value))
        return 0;
    *changed = differs == 1;
    *text = (differs == 1 ? u"*" : u"") + name + u" : " + value;
    // For example, a setting with default 1 and value 2, where item 2 is "On", gives "*Name : On"
    // and sets changed; with value 1 there is no "*".
    return kInsert;
}

// The name of an id for a special line: its option name, cleaned; false: not shown.
bool l_optionName(const TreeContext& c, WORD id, std::u16string* name) {
    // Shares the rules of ordinary lines, so a name hidden there by "!" also hides the special
    // line built from it.
    const DddOption o = l_option(c.ddd, id);
    if (!o.found)
        return false;
    *name = o.name;
    return l_RemakeDspFncAndItemName(*name);
}

int l_subDispPassword(const TreeContext& c, const UserDevmodeRow& row, Value v, std::u16string* text,
                      bool* changed) {
    // With scrambled long forms the short form's length comes from the decoded long form.
    if (uiCom_CheckCapability(uiGetUiData(c.dialog), 0x40000000)) {
        // Row 436 has its long form in setting 1858, the other password row, 5130, in 5159. If the
        // long form cannot be read or decoded, the text becomes empty and the line shows no
        // characters.
        const Value longForm = l_value(c.record, row.id == 436 ? 1858 : 5159);
        LPWSTR decoded = nullptr;
        v.text =
            longForm.ok && qdlib_EncodeOrDecodeData(2, longForm.text.c_str(), &decoded) && decoded != nullptr
                ? std::u16string(decoded)
                : std::u16string();
        // The decoded text is a separate allocation; v.text has its own copy by now.
        qdlib_MemFree(decoded);
    }
    // A copy of the value, every character a "*": the record is not changed.
    Value masked = v;
    // Four characters become "****". l_differs also sees this masked text, so an empty value
    // against an empty default gets no mark, and a filled one against an empty default does.
    masked.text.assign(v.text.size(), u'*');
    return l_CreateSubDispString(c, row, masked, text, changed);
}

// Three lines R, G, B of a stamp colour: the low, middle and high byte.
int l_subDispStampColor(const TreeContext& c, HTREEITEM parent, const UserDevmodeRow& row, const Value& v,
                        std::u16string* text, bool* changed) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (cdmGetDefaultData(c.ddd, row.id, &type, &size, &slot) != 1)
        return 0;
    // The default is turned into a plain number before it is freed, so the loop below can use it
    // for all three bytes.
    const DWORD def = cdmDmConvertDWORD(type, &slot);
    cdmDmIdDefaultDataFree(row.id, &slot, type);
    const DWORD value = l_number(v);
    static const char16_t* const kLetters[3] = {u"R", u"G", u"B"};
    for (int i = 0; i < 3; ++i) {
        // Value 0x00FF8000 splits into R 0x00, G 0x80 and B 0xFF. Against a default of 0 the lines
        // read "R : 0", "*G : 128" and "*B : 255".
        const DWORD byte = (value >> (8 * i)) & 0xFF;
        const bool off = byte != ((def >> (8 * i)) & 0xFF);
        *changed = *changed || off;
        const std::u16string line = (off ? u"*" : u"") + std::u16string(kLetters[i]) + u" : " + l_u16(byte);
        // R and G are inserted here, while B goes back as the text with kInsert. The level loop
        // appends it afterwards, which keeps the three in order below the same parent.
        if (i < 2)
            l_insert(c, parent, line);
        else
            *text = line;
    }
    return kInsert;
}

int l_subDispLogFontFaceName(const TreeContext& c, const UserDevmodeRow& row, const Value& v,
                             std::u16string* text, bool* changed) {
    // The slot is read as a LOGFONTW pointer further down, so both the type and a non-null pointer
    // are required.
    if (v.type != DDM_TYPE_LOGFONT || v.slot == 0)
        return 0;
    // A font without a default still gets its line, just without the mark, unlike ordinary lines.
    // The label is loaded as text 5131 whatever the row says.
    const int differs = l_differs(c.ddd, row.id, v);
    *changed = differs == 1;
    *text = (differs == 1 ? u"*" : u"") + l_string(c, 5131) + u" : " +
            reinterpret_cast<const LOGFONTW*>(v.slot)->lfFaceName;
    return kInsert;
}

int l_subDispICCProfile(const TreeContext& c, const UserDevmodeRow& row, std::u16string* text,
                        bool* changed) {
    // One path row stands for several settings: 1832 takes its name and its switch from 1303,
    // while 1833 takes them from 1304 and is also governed by 1305.
    const bool monitor = row.id == 1832;
    const WORD nameId = monitor ? 1303 : 1304;
    const WORD markId = monitor ? 1303 : 1305;
    std::u16string name;
    if (!l_optionName(c, nameId, &name))
        return 0;
    const Value use = l_value(c.record, nameId);
    const Value mark = l_value(c.record, markId);
    const Value path = l_value(c.record, row.id);
    // The path itself may be missing: its text is then empty and the line is still shown.
    if (!use.ok || !mark.ok)
        return 0;
    // For 1833 a non-zero 1305 comes first and shows text 80, whatever 1304 holds. Otherwise a
    // switch of 0 shows text 79, and another value shows the path.
    std::u16string value;
    if (monitor)
        value = l_number(use) == 0 ? l_string(c, 79) : path.text;
    else if (l_number(mark) != 0)
        value = l_string(c, 80);
    else
        value = l_number(use) == 0 ? l_string(c, 79) : path.text;
    // The mark follows the setting in markId, 1303 or 1305; the path plays no part in it.
    const int differs = l_differs(c.ddd, markId, mark);
    *changed = differs == 1;
    *text = (differs == 1 ? u"*" : u"") + name + u" : " + value;
    return kInsert;
}

std::u16string l_decimalText(LONG value, DWORD decimals) {
    LPWSTR text = nullptr;
    std::u16string out;
    // The number is treated as signed here, in contrast to l_numberText, where the type in the
    // record decides.
    if (uiNumtoStr(&text, decimals, TRUE, DDM_TYPE_LONG, &value) && text != nullptr)
        out = text;
    qdlib_MemFree(text);
    return out;
}

// The margins per paper: a group under which every paper of setting 8 shows its four
// margins, the favorite's own or the defaults.
int l_subDispPaperMargin(const TreeContext& c, HTREEITEM parent, bool* changed) {
    // Nothing is inserted while setting 387 stands at its default, has no default or cannot be
    // read.
    const Value perPaper = l_value(c.record, 387);
    if (!perPaper.ok || l_differs(c.ddd, 387, perPaper) != 1)
        return kHidden;
    const DddOption papers = l_option(c.ddd, 8);
    const Value orientation = l_value(c.record, 7);
    // The heading goes in before the last checks, so it stays in the tree even when the papers or
    // the orientation cannot be had. The answer must then be kInserted, or the loop would treat
    // the row as not yet drawn.
    HTREEITEM group = l_insert(c, parent, l_string(c, 5133));
    if (group == nullptr || !papers.found || !orientation.ok)
        return kInserted;
    HKEY key = nullptr;
    // A key that does not open is no error: each paper then shows the default margins.
    const bool open = OpenCurrentUserUserSelPpMgn(c.printer, c.ddd, &key, c.number) == TRUE;
    bool groupChanged = false;
    for (WORD n = 1; n <= papers.count; ++n) {
        std::u16string name;
        DWORD paperId = 0;
        if (!l_item(c.ddd, 8, n, &name, &paperId))
            continue;
        HTREEITEM paper = l_insert(c, group, l_cutAtLastCr(name));
        DWORD margins[4] = {};
        // The margins are stored under the paper's number in decimal, so paper value 9 is looked
        // up as "9".
        const std::u16string valueName = l_u16(paperId);
        if (!open || !GetCurrentUserUserSelPpMgnbyPaperID(c.printer, key, valueName.c_str(),
                                                          WORD(l_number(orientation)), margins))
            PpMgn_GetDefaultUiMargin(margins, WORD(l_number(orientation)));
        bool paperChanged = false;
        static const WORD kSides[4] = {1825, 1826, 1827, 1828};
        for (int i = 0; i < 4; ++i) {
            std::u16string sideName;
            if (!l_optionName(c, kSides[i], &sideName))
                continue;
            // The margins are not in the record, so a Value is put together by hand to let
            // l_differs compare them like any setting.
            Value side;
            side.ok = true;
            side.type = DDM_TYPE_DWORD;
            side.slot = margins[i];
            // Compared before the conversion below, so rounding to inches cannot cause or hide a
            // mark.
            const bool off = l_differs(c.ddd, kSides[i], side) == 1;
            paperChanged = paperChanged || off;
            LONG shown = LONG(margins[i]);
            DWORD decimals = 0;
            // In metric the number stays as it is; the decimal position is fetched for both units.
            if (c.defaultUnit == UI_UNIT_INCHES)
                shown = uiMMToInchByDdmId(shown, kSides[i]);
            uiGetMmInchDotPos(kSides[i], c.defaultUnit, &decimals);
            l_insert(c, paper, (off ? u"*" : u"") + sideName + u" : " + l_decimalText(shown, decimals));
        }
        // Opening waits until the margin lines exist, because a tree view does not expand an item
        // that has no children.
        if (paperChanged)
            SendMessageW(c.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper));
        groupChanged = groupChanged || paperChanged;
    }
    // Tested by the handle and not by open, so a key that was handed out is closed in either case.
    if (key != nullptr)
        RegCloseKey(key);
    if (groupChanged)
        SendMessageW(c.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(group));
    *changed = groupChanged;
    return kInserted;
}

// l_MakeDspTextFromRes: a group by its text id.
int l_MakeDspTextFromRes(const TreeContext& c, HTREEITEM parent, const UserDevmodeRow& row,
                         std::u16string* text, bool* changed) {
    // Without a stamp text the whole stamp group is left out: the loop does not go into the
    // sub-table of a row that is not inserted.
    if (row.textId == 5121) {
        const Value stamp = l_value(c.record, 297);
        if (!stamp.ok || stamp.text.empty())
            return kHidden;
    }
    // This group writes its own lines, so text stays empty and the answer is kHidden or kInserted.
    if (row.textId == 5133)
        return l_subDispPaperMargin(c, parent, changed);
    *text = l_string(c, row.textId);
    // A text that cannot be loaded hides the group together with everything below it.
    return text->empty() ? 0 : kInsert;
}

// l_MakeFncAndItemName: a value line, the special ones by their id.
int l_MakeFncAndItemName(const TreeContext& c, HTREEITEM parent, const UserDevmodeRow& row,
                         std::u16string* text, bool* changed) {
    Value v = l_value(c.record, row.id);
    // The two profile rows go on without a value of their own, because l_subDispICCProfile decides
    // by other settings whether they are shown.
    if (!v.ok && row.id != 1832 && row.id != 1833)
        return 0;
    switch (row.id) {
        case 11: {
            // Without the application's zoom the description's default stands.
            const Value useApp = l_value(c.record, 1324);
            // With 1324 at 0 the default replaces the value in the local copy, so the line shows
            // the default and gets no mark even if the record holds another number. If 1324 cannot
            // be read, the record's value stays.
            if (useApp.ok && l_number(useApp) == 0) {
                WORD type = 0;
                DWORD size = 0;
                DDMSLOT slot = 0;
                if (cdmGetDefaultData(c.ddd, 11, &type, &size, &slot) == 1) {
                    // Converted to a plain number before the default is freed; v.type keeps the
                    // type of the record's value.
                    v.slot = DDMSLOT(cdmDmConvertDWORD(type, &slot));
                    cdmDmIdDefaultDataFree(11, &slot, type);
                }
            }
            return l_CreateSubDispString(c, row, v, text, changed);
        }
        case 23: {
            WORD available = 0;
            // Any answer but 1 hides the line; the value written to available is not looked at.
            if (osVer_IsAvaliableICM(&available) != 1)
                return 0;
            return l_CreateSubDispString(c, row, v, text, changed);
        }
        case 301:
            return l_subDispStampColor(c, parent, row, v, text, changed);
        case 303: {
            // Setting 303 is shown while 1288 is 0. If 1288 cannot be read, the line is hidden as
            // well.
            const Value other = l_value(c.record, 1288);
            if (!other.ok || l_number(other) != 0)
                return 0;
            return l_CreateSubDispString(c, row, v, text, changed);
        }
        case 305:
        case 358:
            return l_subDispLogFontFaceName(c, row, v, text, changed);
        case 436:
        case 5130:
            return l_subDispPassword(c, row, v, text, changed);
        case 1832:
        case 1833:
            return l_subDispICCProfile(c, row, text, changed);
        case 1834:
            // The insert positions as the cover-insert dialog writes them: not shown here.
            return 0;
        default:
            return l_CreateSubDispString(c, row, v, text, changed);
    }
}

// The sub-table a value or the printer chooses; the row's own otherwise.
const UserDevmodeRow* l_subTable(const TreeContext& c, const UserDevmodeRow& row) {
    if (row.id == 321 || row.id == 334) {
        const Value v = l_value(c.record, row.id);
        // An unreadable setting counts as 0, which selects no table, so nothing is added below the
        // line.
        const DWORD value = v.ok ? l_number(v) : 0;
        if (row.id == 321)
            return value == 1 ? UserDevmodeTblPst : value == 2 ? UserDevmodeTblBkl : nullptr;
        switch (value) {
            case 1:
                return UserDevmodeTblSec;
            case 2:
                return UserDevmodeTblSmp;
            case 3:
                return UserDevmodeTblKnl;
            case 4:
                return UserDevmodeTblDly;
            default:
                return nullptr;
        }
    }
    if (row.id == 36874) {
        // Starts at 0, so if the call leaves it alone the plain cover table is used.
        DWORD kind = 0;
        uiCom_GetCoverInsertDlgKind(uiGetUiData(c.dialog), &kind);
        return kind == 1 ? UserDevmodeTblCvi : kind == 2 ? UserDevmodeTblCid : UserDevmodeTblCov;
    }
    if (row.id == 0 && row.textId == 5104)
        return uiCom_CheckPrinterSupportColor(c.ddd) == 2 ? UserDevmodeTblGrpMono : UserDevmodeTblGrpClr;
    return row.sub;
}

HTREEITEM l_child(const TreeContext& c, HTREEITEM item) {
    // With TVI_ROOT this gives the first line of the whole tree, with another item its first
    // child, or null when it has none.
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(c.tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}

// Fills one level under parent; *changed (optional) tells whether a line of it is off
// its default. 1.
int l_subDispUserSel(const TreeContext& c, const UserDevmodeRow* table, HTREEITEM parent, bool* changedOut) {
    bool changed = false;
    for (const UserDevmodeRow* row = table; row->textId != kEnd; ++row) {
        std::u16string text;
        bool lineChanged = false;
        // Value-chosen tables hang below the value's own line.
        const bool byValue = row->id == 321 || row->id == 334;
        // For 321 and 334 sub stays null at first. That sends them to l_MakeFncAndItemName, which
        // draws name and value; with a table set here they would become a heading without their
        // value.
        const UserDevmodeRow* sub = byValue ? nullptr : l_subTable(c, *row);
        int r = 0;
        if (row->id == 0)
            r = l_MakeDspTextFromRes(c, parent, *row, &text, &lineChanged);
        else if (sub == nullptr)
            r = l_MakeFncAndItemName(c, parent, *row, &text, &lineChanged);
        else {
            // A heading has no value of its own, so it is never marked; it can only be opened
            // because of the lines below it.
            const DddOption o = l_option(c.ddd, row->id);
            text = o.name;
            r = o.found && l_RemakeDspFncName(text) ? kInsert : 0;
        }
        // Taken over before the test on r, because the margins per paper answer kInserted and
        // their changes would otherwise not open the groups above.
        changed = changed || lineChanged;
        if (r != kInsert)
            continue;
        HTREEITEM item = l_insert(c, parent, text);
        if (item == nullptr)
            return 1; // no memory: the level ends
        // The line now exists and can serve as parent, so the table that fits its value is picked
        // here.
        if (byValue)
            sub = l_subTable(c, *row);
        // A group is inserted first and judged afterwards: if its level added no child, it is
        // deleted again. A line for 321 or 334 stays even without children, since it shows a value
        // itself.
        if (sub != nullptr) {
            bool below = false;
            l_subDispUserSel(c, sub, item, &below);
            if (below) {
                // Done after the recursion, when the children exist. The change is also passed
                // upwards: if 460 is off its default, groups 36881, 36880 and 5102 are opened in
                // turn.
                SendMessageW(c.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
                changed = true;
            }
            // A group whose lines all stay hidden goes.
            if (!byValue && l_child(c, item) == nullptr)
                SendMessageW(c.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
        }
    }
    if (changedOut != nullptr)
        *changedOut = changed;
    // True for the outermost call alone, as the recursion passes real items. Expanding can scroll
    // the view, so the first line is brought back to the top once everything is in place.
    if (parent == TVI_ROOT) {
        HTREEITEM first = l_child(c, TVI_ROOT);
        if (first != nullptr)
            SendMessageW(c.tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(first));
    }
    return 1;
}

} // namespace

int uiDispFavoriteTree(uiMsgInfo* info, HWND dialog, Finfo* ddd, const TVKDEVMODE* record, WORD number,
                       int treeId) {
    HWND tree = GetDlgItem(dialog, treeId);
    uiData* data = uiGetUiData(dialog);
    uiUserSelWorkArea* area = uiGetUserSelWorkAreabyHDlg(dialog);
    // Nothing has been changed up to this point, so a return here leaves the old tree standing.
    // ddd is required because names, items and defaults come from it.
    if (tree == nullptr || data == nullptr || area == nullptr || area->editRecord == nullptr ||
        ddd == nullptr)
        return 0;
    // Emptied before the record is loaded, so when the load below fails the result is 0 and an
    // empty tree.
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // A given record is copied into the work area and stays untouched; with null the favorite is
    // loaded by its number. Either way the previous content of editRecord is overwritten, and the
    // tree is drawn from there.
    if (record != nullptr)
        dmCopyTVKDEVMODE(area->editRecord, record, TVKDEVMODE_KIND_FULL);
    else if (!uiFav_LoadRecord(data, info != nullptr ? info->devmode : nullptr, number, area->editRecord))
        return 0;
    // Filled by position, so the order here must match the order of the fields in TreeContext.
    const TreeContext c{
        info, dialog, tree, ddd, area->editRecord, number, data->printer, uiData_GetDefaultUnit(data)};
    // The outermost level has no item to open, hence no pointer for the change flag.
    return l_subDispUserSel(c, UserDevmodeTbl, TVI_ROOT, nullptr);
}

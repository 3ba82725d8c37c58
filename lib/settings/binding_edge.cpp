// Binding-edge translation between edge values and device positions.
//
// Staple and punch positions share two tables of twelve rows (column 0 staples, column 1
// punching): an edge value is found in wTblTransEdge, its row is permuted by whether the
// orientation and the edge kind are the same (portrait with kind 1, landscape with kind 2)
// or crossed, and the device position is wTblTransPos at the permuted row. Rows 0 and
// 9-11 are the same for every orientation. The way back uses the inverse permutation.
#include "settings/binding_edge.h"

#include <cstddef>
#include <iterator>

#include "setting_ids.h"

namespace {

constexpr WORD kNone = 0xFFFF; // the column has no such row
constexpr size_t kRows = 12;

// clang-format off
// Row: device position (staple, punch) and edge value (staple, punch).
constexpr WORD wTblTransPos[kRows][2] = {
    {0, 0},      // 0
    {3, 2},      // 1
    {5, 3},      // 2
    {7, 4},      // 3
    {1, 1},      // 4
    {4, kNone},  // 5
    {2, kNone},  // 6
    {6, kNone},  // 7
    {8, kNone},  // 8
    {9, 5},      // 9
    {10, kNone}, // 10
    {11, kNone}, // 11
};

constexpr WORD wTblTransEdge[kRows][2] = {
    {0x0000, 0x0000}, // 0
    {0x0101, 0x0101}, // 1
    {0x0202, 0x0202}, // 2
    {0x0303, 0x0303}, // 3
    {0x0404, 0x0404}, // 4
    {0x0103, kNone},  // 5
    {0x0104, kNone},  // 6
    {0x0204, kNone},  // 7
    {0x0203, kNone},  // 8
    {0x0606, 0x0606}, // 9
    {0x0707, kNone},  // 10
    {0x0808, kNone},  // 11
};
// clang-format on

constexpr WORD kKindEnd = 99;

// A rule: for this orientation and edge kind, answer A (edge value to position) or
// answer B (the inverse).
struct TransEdgeRule {
    WORD wOrientation;
    WORD wKind;
    WORD wAnswerA;
    WORD wAnswerB;
};

// The rules of one permuted row: `same` for (1, 1) and (2, 2), `crossed` for (1, 2) and
// (2, 1), each with the forward and the inverse answer.
struct RowRules {
    TransEdgeRule rules[5];
};

constexpr RowRules l_rowRules(WORD sameA, WORD crossedA, WORD sameB, WORD crossedB) {
    return {{{1, 1, sameA, sameB},
             {1, 2, crossedA, crossedB},
             {2, 1, crossedA, crossedB},
             {2, 2, sameA, sameB},
             {0, kKindEnd, 0, 0}}};
}

// Rows 1-8: forward (edge row to position row) and inverse (position row to edge row).
constexpr RowRules kRowRules[9] = {
    {},                     // row 0 is not permuted
    l_rowRules(1, 2, 1, 3), // row 1
    l_rowRules(3, 4, 4, 1), // row 2
    l_rowRules(4, 1, 2, 4), // row 3
    l_rowRules(2, 3, 3, 2), // row 4
    l_rowRules(6, 5, 6, 5), // row 5
    l_rowRules(5, 7, 5, 8), // row 6
    l_rowRules(7, 8, 7, 6), // row 7
    l_rowRules(8, 6, 8, 7), // row 8
};

// Binding margin, edge values 1-4 to the margin position (answer A only).
constexpr RowRules kMarginRules[5] = {
    {},                     // edge value 0 is 0 without a search
    l_rowRules(6, 5, 0, 0), // edge value 1
    l_rowRules(8, 4, 0, 0), // edge value 2
    l_rowRules(1, 3, 0, 0), // edge value 3
    l_rowRules(2, 7, 0, 0), // edge value 4
};

// Margin position 0-8 back to the edge value.
constexpr WORD kMarginToEdge[9] = {0, 3, 4, 3, 2, 1, 1, 4, 2};

WORD l_edgeKind(WORD edgeCode) {
    switch (edgeCode) {
        case 1:
        case 4:
        case 16:
            return 1;
        case 2:
        case 8:
        case 32:
            return 2;
        default:
            return 0;
    }
}

// The first rule for the orientation and the kind of the edge code gives its answer
// (B when which is 1, else A). The end row, or a rule of another kind, ends the search
// with 1 and the output untouched.
WORD local_TransEdge_SearchTable(WORD which, const TransEdgeRule* rules, WORD orientation, WORD edgeCode,
                                 WORD* out) {
    if (rules == nullptr || out == nullptr)
        return TRANSEDGE_FAIL;
    const WORD kind = l_edgeKind(edgeCode);
    for (const TransEdgeRule* rule = rules;; ++rule) {
        if (rule->wKind != 1 && rule->wKind != 2)
            return TRANSEDGE_FAIL; // the end row, or a rule of no kind
        if (rule->wOrientation == orientation && rule->wKind == kind) {
            *out = which == 1 ? rule->wAnswerB : rule->wAnswerA;
            return TRANSEDGE_OK;
        }
    }
}

// Column of the staple (320) or punch (341) setting; -1 for any other id.
int l_column(WORD id) {
    switch (id) {
        case DDMID_STAPLEPOSITION:
            return 0;
        case DDMID_PUNCHPOSITION:
            return 1;
        default:
            return -1;
    }
}

// The first row holding value in the column; -1 when none. The absent-row marker is
// never a value, so it never matches.
int l_findRow(const WORD (&table)[kRows][2], int column, WORD value) {
    if (value == kNone)
        return -1;
    for (size_t row = 0; row < kRows; ++row) {
        if (table[row][column] == value)
            return static_cast<int>(row);
    }
    return -1;
}

// Translates value through from-table, the row permutation and to-table.
WORD l_translate(WORD id, WORD which, WORD orientation, WORD edgeCode, WORD value,
                 const WORD (&from)[kRows][2], const WORD (&to)[kRows][2], WORD* out) {
    const int column = l_column(id);
    if (column < 0 || out == nullptr)
        return TRANSEDGE_FAIL;
    const int row = l_findRow(from, column, value);
    if (row < 0)
        return TRANSEDGE_FAIL;
    WORD target = static_cast<WORD>(row);
    if (row >= 1 && row <= 8) {
        if (local_TransEdge_SearchTable(which, kRowRules[row].rules, orientation, edgeCode, &target) !=
            TRANSEDGE_OK)
            return TRANSEDGE_FAIL;
    }
    if (target >= kRows || to[target][column] == kNone)
        return TRANSEDGE_FAIL;
    *out = to[target][column];
    return TRANSEDGE_OK;
}

} // namespace

WORD TransEdge_TranslateOtherToMargin(const TransEdgeInfo* info, WORD* position) {
    if (info == nullptr || position == nullptr)
        return TRANSEDGE_FAIL;
    if (info->wEdgeValue == 0) {
        *position = 0;
        return TRANSEDGE_OK;
    }
    if (info->wEdgeValue > 4)
        return TRANSEDGE_FAIL;
    return local_TransEdge_SearchTable(0, kMarginRules[info->wEdgeValue].rules, info->wOrientation,
                                       info->wEdgeCode, position);
}

WORD TransEdge_TranslateOtherToPos(WORD id, const TransEdgeInfo* info, WORD* position) {
    if (info == nullptr)
        return TRANSEDGE_FAIL;
    return l_translate(id, 0, info->wOrientation, info->wEdgeCode, info->wEdgeValue, wTblTransEdge,
                       wTblTransPos, position);
}

WORD TransEdge_TranslateMarginToEdge(WORD position, WORD* edgeValue) {
    if (edgeValue == nullptr || position >= std::size(kMarginToEdge))
        return TRANSEDGE_FAIL;
    *edgeValue = kMarginToEdge[position];
    return TRANSEDGE_OK;
}

WORD TransEdge_TranslatePosToEdge(WORD id, const TransPosInfo* info, WORD* edgeValue) {
    if (info == nullptr)
        return TRANSEDGE_FAIL;
    return l_translate(id, 1, info->wOrientation, info->wEdgeCode, info->wPosition, wTblTransPos,
                       wTblTransEdge, edgeValue);
}

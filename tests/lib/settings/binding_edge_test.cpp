// Binding-edge translation between edge values and device positions.
#include <gtest/gtest.h>

#include "settings/binding_edge.h"

namespace {

constexpr WORD kStaple = 320;
constexpr WORD kPunch = 341;
// Loaded into every output before a call. No case expects it as a translated value, so finding it
// afterwards shows that a refused call wrote nothing.
constexpr WORD kUntouched = 0xBEEF;

// Packs loose values into the record in field order: the third field stays 0 and the edge goes
// fourth. The return value is 0 on success and 1 on refusal.
WORD l_toPos(WORD id, WORD orientation, WORD code, WORD edge, WORD* out) {
    const TransEdgeInfo info = {orientation, code, 0, edge};
    return TransEdge_TranslateOtherToPos(id, &info, out);
}

// The reverse record has no spare field, so the position comes third, straight after the edge
// code.
WORD l_toEdge(WORD id, WORD orientation, WORD code, WORD position, WORD* out) {
    const TransPosInfo info = {orientation, code, position};
    return TransEdge_TranslatePosToEdge(id, &info, out);
}

TEST(TransEdge, EdgeValueToDevicePosition) {
    struct Case {
        WORD id;
        WORD orientation;
        WORD code;
        WORD edge;
        WORD result;
        WORD position; // kUntouched when the call fails
    };
    // Orientation and edge code act together. Codes 1, 4 and 16 behave as one kind and 2, 8 and 32
    // as the other, so staple edge 0x0101 gives 3 for portrait with code 4 and for landscape with
    // code 32, but 5 when just one of the two changes.
    const Case cases[] = {
        // Row 1: the same pair (portrait, kind 1) keeps the row, landscape crosses it.
        {kStaple, 1, 4, 0x0101, 0, 3},
        {kStaple, 2, 4, 0x0101, 0, 5},
        {kStaple, 1, 2, 0x0101, 0, 5},
        {kStaple, 2, 32, 0x0101, 0, 3},
        // Rows 5-8 exist for staples only.
        {kStaple, 1, 1, 0x0103, 0, 2},
        {kStaple, 2, 1, 0x0103, 0, 4},
        {kStaple, 1, 16, 0x0203, 0, 8},
        {kStaple, 2, 16, 0x0203, 0, 2},
        {kPunch, 1, 1, 0x0103, 1, kUntouched},
        {kPunch, 1, 1, 0x0202, 0, 4},
        {kPunch, 2, 1, 0x0202, 0, 1},
        // Rows 0 and 9-11 do not depend on orientation or edge code.
        {kStaple, 1, 1, 0x0606, 0, 9},
        {kStaple, 2, 2, 0x0606, 0, 9},
        {kStaple, 0, 64, 0x0606, 0, 9},
        {kPunch, 7, 0, 0x0606, 0, 5},
        {kStaple, 0, 0, 0x0000, 0, 0},
        {kStaple, 2, 64, 0x0808, 0, 11},
        {kPunch, 1, 1, 0x0707, 1, kUntouched},
        // No kind for the edge code, or no such orientation: rows 1-8 fail.
        {kStaple, 1, 64, 0x0101, 1, kUntouched},
        {kStaple, 2, 0, 0x0204, 1, kUntouched},
        {kStaple, 0, 1, 0x0101, 1, kUntouched},
        {kStaple, 3, 2, 0x0101, 1, kUntouched},
        // Values in no row, the absent-row marker, and ids without a column.
        {kStaple, 1, 1, 0x0505, 1, kUntouched},
        {kPunch, 1, 1, 0xFFFF, 1, kUntouched},
        {kStaple, 1, 1, 0xFFFF, 1, kUntouched},
        {267, 1, 1, 0x0101, 1, kUntouched},
        {326, 1, 1, 0x0101, 1, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " orientation " << c.orientation << " code "
                                        << c.code << " edge " << c.edge);
        // A fresh marker for each case keeps a value written by the previous case from passing as
        // this one's result.
        WORD out = kUntouched;
        EXPECT_EQ(l_toPos(c.id, c.orientation, c.code, c.edge, &out), c.result);
        // Checked for refused cases too, where the output must still hold the marker.
        EXPECT_EQ(out, c.position);
    }
}

TEST(TransEdge, DevicePositionToEdgeValue) {
    struct Case {
        WORD id;
        WORD orientation;
        WORD code;
        WORD position;
        WORD result;
        WORD edge;
    };
    // The highest staple position is 11 and the highest punch position is 5, so 12 and 6 are the
    // first ones past each column. 0xFFFF must be refused as well, and not be matched to a row
    // that the column lacks.
    const Case cases[] = {
        {kStaple, 1, 4, 3, 0, 0x0101},         {kStaple, 2, 4, 5, 0, 0x0101},
        {kStaple, 1, 1, 9, 0, 0x0606}, // 1542, whatever the orientation
        {kStaple, 0, 0, 9, 0, 0x0606},         {kStaple, 0, 0, 0, 0, 0x0000},
        {kStaple, 0, 1, 3, 1, kUntouched}, // orientation 0: no rule for rows 1-8
        {kStaple, 1, 1, 12, 1, kUntouched},    {kPunch, 1, 1, 6, 1, kUntouched},
        {kPunch, 1, 1, 0xFFFF, 1, kUntouched}, {kPunch, 1, 8, 5, 0, 0x0606},
        {344, 1, 1, 3, 1, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " orientation " << c.orientation << " code "
                                        << c.code << " position " << c.position);
        WORD out = kUntouched;
        EXPECT_EQ(l_toEdge(c.id, c.orientation, c.code, c.position, &out), c.result);
        EXPECT_EQ(out, c.edge);
    }
}

// A position has no meaning without its orientation and edge code: staple position 2 stands for
// 0x0103 in portrait with code 1, but for 0x0203 in landscape with code 16. The way back therefore
// gets the same pair as the way out, and within one pair no two edges of a column may share a
// position.
TEST(TransEdge, RoundTripOverEveryRowOrientationAndEdgeCode) {
    const WORD stapleEdges[] = {0x0000, 0x0101, 0x0202, 0x0303, 0x0404, 0x0103,
                                0x0104, 0x0204, 0x0203, 0x0606, 0x0707, 0x0808};
    // Shorter than the staple list because punching has no position for edges such as 0x0103 or
    // 0x0707; adding one here would fail the first assertion in the loop.
    const WORD punchEdges[] = {0x0000, 0x0101, 0x0202, 0x0303, 0x0404, 0x0606};
    struct Column {
        WORD id;
        const WORD* edges;
        size_t count;
    };
    const Column columns[] = {{kStaple, stapleEdges, std::size(stapleEdges)},
                              {kPunch, punchEdges, std::size(punchEdges)}};
    for (const Column& column : columns) {
        for (WORD orientation : {1, 2}) {
            // Codes 0 and 64 are left out since they have no kind, and rows 1-8 would be refused.
            // The loops make 12 pairs for 12 staple and 6 punch edges, 216 round trips.
            for (WORD code : {1, 2, 4, 8, 16, 32}) {
                for (size_t i = 0; i < column.count; ++i) {
                    SCOPED_TRACE(testing::Message() << "id " << column.id << " orientation " << orientation
                                                    << " code " << code << " edge " << column.edges[i]);
                    WORD position = kUntouched;
                    // An assertion, because a refused call leaves the marker in position and the
                    // way back would then be tested with a meaningless value.
                    ASSERT_EQ(l_toPos(column.id, orientation, code, column.edges[i], &position), 0);
                    WORD back = kUntouched;
                    ASSERT_EQ(l_toEdge(column.id, orientation, code, position, &back), 0);
                    EXPECT_EQ(back, column.edges[i]);
                }
            }
        }
    }
}

TEST(TransEdge, BindingMargin) {
    struct Case {
        WORD orientation;
        WORD code;
        WORD edge;
        WORD result;
        WORD position;
    };
    // Margin edges are plain numbers from 0 to 4, not the two-byte values of staples and punches.
    // Edges 1 to 4 have two positions each, chosen by the pair: edge 2 gives 8 for portrait with
    // code 1 and landscape with code 2, and 4 for portrait with code 2 and landscape with code 16.
    const Case cases[] = {
        {1, 1, 2, 0, 8},           {1, 2, 2, 0, 4},
        {2, 2, 2, 0, 8},           {2, 16, 2, 0, 4},
        {1, 4, 1, 0, 6},           {2, 4, 1, 0, 5},
        {1, 8, 3, 0, 3},           {2, 8, 3, 0, 1},
        {1, 32, 4, 0, 7},          {2, 32, 4, 0, 2},
        {0, 0, 0, 0, 0}, // 0 for any orientation and edge code
        {1, 64, 1, 1, kUntouched}, {0, 1, 1, 1, kUntouched},
        {1, 1, 5, 1, kUntouched},  {1, 1, 0xFFFF, 1, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "orientation " << c.orientation << " code " << c.code << " edge " << c.edge);
        const TransEdgeInfo info = {c.orientation, c.code, 0, c.edge};
        WORD out = kUntouched;
        EXPECT_EQ(TransEdge_TranslateOtherToMargin(&info, &out), c.result);
        EXPECT_EQ(out, c.position);
    }
}

TEST(TransEdge, MarginPositionBackToEdgeValue) {
    // Indexed by position. Each position belongs to a single edge, so the way back needs neither
    // orientation nor edge code: 4 and 8 both return 2, the edge that produces them above.
    const WORD expected[9] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
    for (WORD position = 0; position < 9; ++position) {
        WORD out = kUntouched;
        EXPECT_EQ(TransEdge_TranslateMarginToEdge(position, &out), 0) << position;
        EXPECT_EQ(out, expected[position]) << position;
    }
    // One output serves both out-of-range calls and is checked after them, so neither may write to
    // it.
    WORD out = kUntouched;
    EXPECT_EQ(TransEdge_TranslateMarginToEdge(9, &out), 1);
    EXPECT_EQ(TransEdge_TranslateMarginToEdge(0xFFFF, &out), 1);
    EXPECT_EQ(out, kUntouched);
    // Position 0 is valid, so the null output alone causes this refusal.
    EXPECT_EQ(TransEdge_TranslateMarginToEdge(0, nullptr), 1);

    // Every margin edge value survives the way to the device and back.
    for (WORD orientation : {1, 2}) {
        for (WORD code : {1, 2, 4, 8, 16, 32}) {
            for (WORD edge = 0; edge <= 4; ++edge) {
                const TransEdgeInfo info = {orientation, code, 0, edge};
                WORD position = kUntouched;
                ASSERT_EQ(TransEdge_TranslateOtherToMargin(&info, &position), 0);
                WORD back = kUntouched;
                ASSERT_EQ(TransEdge_TranslateMarginToEdge(position, &back), 0);
                EXPECT_EQ(back, edge) << orientation << " " << code << " " << edge;
            }
        }
    }
}

TEST(TransEdge, NullArguments) {
    // A valid staple request, so the binding calls that use it can be refused only for their null
    // argument.
    const TransEdgeInfo edge = {1, 1, 0, 0x0101};
    const TransPosInfo pos = {1, 1, 3};
    WORD out = kUntouched;
    EXPECT_EQ(TransEdge_TranslateOtherToPos(kStaple, nullptr, &out), 1);
    EXPECT_EQ(TransEdge_TranslateOtherToPos(kStaple, &edge, nullptr), 1);
    EXPECT_EQ(TransEdge_TranslatePosToEdge(kStaple, nullptr, &out), 1);
    EXPECT_EQ(TransEdge_TranslatePosToEdge(kStaple, &pos, nullptr), 1);
    EXPECT_EQ(TransEdge_TranslateOtherToMargin(nullptr, &out), 1);
    EXPECT_EQ(TransEdge_TranslateOtherToMargin(&edge, nullptr), 1);
    // Covers the three calls above that received a real output together with a null record.
    EXPECT_EQ(out, kUntouched);
}

} // namespace

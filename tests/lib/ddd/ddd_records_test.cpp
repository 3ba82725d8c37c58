// The description records: every category read by index and by id, the fields of each
// record kind, the fields gated by format version, records held in the base file, the
// size records of trays and papers, DEV values, grouped values, and the failures that
// must never hand out a partial record.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ddd_fixture.h"
#include "winapi/kavplat.h"

namespace {

using ddd_test::DddTest;
using ddd_test::Pair;
using ddd_test::RecordPtr;
using ddd_test::text;

// Copies the four bytes with memcpy instead of casting the pointer, so the value may stand at any
// alignment, as it does when it lies in a byte slot. The result is in the byte order of the
// machine: 01 02 03 04 reads as 0x04030201 on a little-endian one.
DWORD dwordOf(const void* data) {
    DWORD v = 0;
    std::memcpy(&v, data, 4);
    return v;
}

// One read of a record of the full model: the record, how it is read and what its
// fields must hold.
template <class T> struct RecordCase {
    const char* name;
    WORD category;
    WORD id;
    // Either DDD_READ_ALL or DDD_READ_HEAD_ONLY. A head-only case uses the same category and id as
    // its full case, so the two differ only in what the reader skips.
    DWORD flags;
    // Takes the pair as well as the record, so that a check can compare pointers inside the record
    // with the context or with the file copy. It returns void because the ASSERT macros leave
    // their function with a plain return: a failed ASSERT ends this case only, and the loop goes
    // on with the next one.
    std::function<void(const T&, const Pair&)> expect;
};

// Adds a table-driven reader to the fixture. The tests of single record kinds go through
// expectRecords and the full model; the tests further down compile small sources of their own,
// where the ids and bytes that matter stand next to the checks.
class DddRecordsTest : public DddTest {
protected:
    // Reads the record of each case from the full model and checks it; a failure names
    // the record kind and the case.
    template <class T> void expectRecords(const char* kind, const std::vector<RecordCase<T>>& cases) {
        // One open model serves all cases of the call. It is declared before the records, so it
        // outlives them; this matters because some values in a record point into the model's file
        // copy instead of owning their bytes.
        Pair pair;
        ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
        for (const RecordCase<T>& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << kind << ", " << c.name << " (category " << c.category << ", id " << c.id << ")");
            // The record belongs to the RecordPtr and is freed at the end of each turn of the
            // loop, so no case sees the record of the one before. A read that fails stops the
            // whole table here, unlike a failure inside expect.
            RecordPtr<T> record = byId<T>(pair, c.category, c.id, c.flags);
            ASSERT_NE(record, nullptr);
            c.expect(*record, pair);
        }
    }
};

// Walks the tables by position, takes the id found there and reads the same record again by id.
// Both ways must agree on kind and id, which ties the order of the tables to the search in them
// without the test naming a single id.
TEST_F(DddRecordsTest, EveryCategoryIsReadByIndexAndById) {
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    for (WORD category : DFILE_CategoryOrder) {
        SCOPED_TRACE("category " + std::to_string(category));
        const WORD count = tableCount(&pair.model, category);
        // 0xFFFF has to be ruled out before the loop below: with a WORD index and that count,
        // index <= count would hold for each value, the index would wrap to 0 and the loop would
        // not end.
        ASSERT_NE(count, 0xFFFF);
        EXPECT_GT(count, 0);
        // Positions in a table count from 1, so the last one is count itself and 0 names no entry.
        for (WORD index = 1; index <= count; ++index) {
            // The casts give both elements one type, which a braced list in a range-based for
            // needs.
            for (DWORD flags : {DWORD(DDD_READ_ALL), DWORD(DDD_READ_HEAD_ONLY)}) {
                LPVOID read = nullptr;
                ASSERT_EQ(readByIndex(pair, category, index, flags, &read), DDD_OK) << index;
                RecordPtr<DRecordHeader> byIndex(static_cast<DRecordHeader*>(read));
                EXPECT_EQ(byIndex->kind, category);
                // The context is the address of the file that holds the record, not a copy of it,
                // so a Pair must not be moved or closed while its records are in use.
                EXPECT_EQ(byIndex->context, &pair.model);

                LPVOID again = nullptr;
                ASSERT_EQ(
                    DFILE_GetDataByIDX(flags, &pair.model, &pair.base, category, byIndex->id, 0, &again),
                    DDD_OK);
                // From here to the end of the block byId is this record and hides the reading
                // helper of the same name.
                RecordPtr<DRecordHeader> byId(static_cast<DRecordHeader*>(again));
                EXPECT_EQ(byId->kind, category);
                EXPECT_EQ(byId->id, byIndex->id);
                // The full model is compiled without a base file here, so each record must come
                // from the model file.
                EXPECT_EQ(byId->fileSelector, DFILE_MODEL_FILE);
            }
        }
    }
    // A category without a reader.
    LPVOID record = nullptr;
    EXPECT_EQ(DFILE_GetData(DDD_READ_ALL, &pair.model, &pair.model, &pair.base, 2, &record),
              DDD_ERR_ARGUMENT);
    EXPECT_EQ(record, nullptr);
}

// ---- The fields of each record kind, one table of cases per kind -----------------------

TEST_F(DddRecordsTest, OptionRecords) {
    const std::vector<RecordCase<Option>> cases = {
        {"device option with its item, second and third lists", 3, 4097, DDD_READ_ALL,
         [](const Option& option, const Pair& pair) {
             // The name is stored as a wide string of its own, and text converts it for the
             // comparison. RecordsComeFromTheVariantsAllocator checks that its block is just
             // nameSize bytes long.
             EXPECT_EQ(text(option.name), "Duplex Unit");
             // Sizes of strings are in bytes and include the terminator: 11 characters of 2 bytes
             // and 2 more for the null make 24.
             EXPECT_EQ(option.nameSize, 2 * 11 + 2);
             EXPECT_EQ(option.selectionMethod, 1);
             EXPECT_EQ(option.defaultItem, 2);
             EXPECT_EQ(option.referenceId.id, 5);
             // Ids nested in a record carry a header of their own with a kind and a context, just
             // as whole records do.
             EXPECT_EQ(option.referenceId.header.kind, DDD_KIND_ID);
             // The count is asserted before the array is indexed, since a wrong count would make
             // the next lines read past the block. The other lists in these tests follow the same
             // order.
             ASSERT_EQ(option.itemsCount, 2);
             EXPECT_EQ(option.items[0].id, 1);
             EXPECT_EQ(option.items[1].id, 2);
             EXPECT_EQ(option.items[1].header.context, &pair.model);
             ASSERT_EQ(option.list2Count, 2);
             EXPECT_EQ(option.list2[1].id, 2);
             ASSERT_EQ(option.list3Count, 1);
             EXPECT_EQ(option.list3[0].id, 3);
             EXPECT_EQ(option.iconId.id, 1);
             EXPECT_EQ(text(option.name2), "DU");
         }},
    };
    expectRecords("option", cases);
}

TEST_F(DddRecordsTest, OptionItemRecords) {
    // The template argument is written out because T can't be deduced from a braced list; the
    // tests that build a typed vector first leave it off.
    expectRecords<OptionItem>(
        "option item", {
                           {"whole item", 14, 1, DDD_READ_ALL,
                            [](const OptionItem& item, const Pair& pair) {
                                EXPECT_EQ(text(item.name), "A4");
                                EXPECT_EQ(item.referenceCategory, 10);
                                EXPECT_EQ(item.referenceId.id, 9);
                                EXPECT_EQ(item.itemReferenceId.id, 4);
                                ASSERT_EQ(item.list1Count, 1);
                                ASSERT_EQ(item.list2Count, 2);
                                EXPECT_EQ(item.list2[1].id, 3);
                                EXPECT_EQ(item.value.type, 2);
                                EXPECT_EQ(item.value.size, 2);
                                EXPECT_EQ(item.value.count, 1);
                                EXPECT_FALSE(item.value.owned); // uncommon types refer into the file copy
                                const auto* valueBytes = static_cast<const BYTE*>(item.value.data);
                                EXPECT_GE(valueBytes, pair.model.data);
                                // The value is 2 bytes long, so its end may equal the end of the
                                // file copy but not pass it.
                                EXPECT_LE(valueBytes + 2, pair.model.data + pair.model.size);
                                EXPECT_EQ(valueBytes[0], 9);
                                EXPECT_EQ(item.iconId.id, 1);
                            }},
                           // Head only: the item reference id and both lists are skipped, the rest is read.
                           {"head only", 14, 1, DDD_READ_HEAD_ONLY,
                            [](const OptionItem& head, const Pair&) {
                                // Fields skipped by a head-only read keep zero and null, so a
                                // caller can't tell a skipped list from an empty one by the record
                                // alone.
                                EXPECT_EQ(head.itemReferenceId.id, 0);
                                EXPECT_EQ(head.list1Count, 0);
                                EXPECT_EQ(head.list1, nullptr);
                                EXPECT_EQ(head.list2, nullptr);
                                // The value and the icon id come after the skipped lists in the
                                // file. That they still hold their numbers shows that the reader
                                // steps over the lists' bytes and doesn't just stop reading.
                                EXPECT_EQ(head.value.type, 2);
                                EXPECT_EQ(head.iconId.id, 1);
                            }},
                       });
}

TEST_F(DddRecordsTest, TrayRecords) {
    const std::vector<RecordCase<Tray>> cases = {
        {"tray with its size record, papers and feeds", 5, 1, DDD_READ_ALL,
         [](const Tray& tray, const Pair&) {
             EXPECT_EQ(text(tray.name), "Tray 1");
             EXPECT_EQ(tray.tvkArg, 7);
             // The two points aren't in the tray itself: the tray names a size record by id, and
             // the reader looks it up and copies its lower and upper point.
             // AMissingSizeRecordFailsTheTrayOrPaper covers an id that finds nothing.
             EXPECT_EQ(tray.lower.width, 1000);
             EXPECT_EQ(tray.lower.length, 1500);
             EXPECT_EQ(tray.upper.width, 2970);
             EXPECT_EQ(tray.upper.length, 4200);
             ASSERT_EQ(tray.papersCount, 2);
             EXPECT_EQ(tray.papers[1].id, 1);
             ASSERT_EQ(tray.feedsCount, 1);
             EXPECT_EQ(tray.duplex, 1);
             EXPECT_EQ(text(tray.name2), "T1");
         }},
    };
    expectRecords("tray", cases);
}

TEST_F(DddRecordsTest, PaperRecords) {
    expectRecords<Paper>(
        "paper", {
                     {"paper with all four size records", 10, 9, DDD_READ_ALL,
                      [](const Paper& paper, const Pair&) {
                          // This paper has the id 9 although the table is much shorter: ids are
                          // free numbers and need not match positions. Paper 1 in the next case is
                          // the counterpart without a duplex size.
                          EXPECT_EQ(text(paper.name), "A4");
                          EXPECT_EQ(paper.attribute, 3);
                          EXPECT_EQ(paper.portraitArg, 26);
                          EXPECT_EQ(paper.secondArg, 7);
                          EXPECT_EQ(paper.duplex, 1);
                          EXPECT_EQ(paper.additionalFlag, 5);
                          // Size limits, default margins, imageable size and duplex size, each lower
                          // and upper.
                          const WORD points[][2] = {{2100, 2970}, {2100, 2970}, {42, 43},     {44, 45},
                                                    {2016, 2886}, {2017, 2887}, {1000, 1500}, {2970, 4200}};
                          // The order here must match the rows of points, lower before upper for
                          // each size. The index printed on failure counts through both: 2 and 3
                          // are the margins, whose 42, 43 and 44, 45 are the numbers of size
                          // record 2 in SizeDataRecords.
                          const DDD_POINT* got[] = {&paper.sizeLower,      &paper.sizeUpper,
                                                    &paper.marginLower,    &paper.marginUpper,
                                                    &paper.imageableLower, &paper.imageableUpper,
                                                    &paper.duplexLower,    &paper.duplexUpper};
                          // The bound is the length of both arrays; a size added to one must be
                          // added to the other and counted here.
                          for (size_t i = 0; i < 8; ++i) {
                              EXPECT_EQ(got[i]->width, points[i][0]) << i;
                              EXPECT_EQ(got[i]->length, points[i][1]) << i;
                          }
                      }},
                     // A paper whose duplex-size id is 0 keeps its duplex points at zero.
                     {"paper without duplex size", 10, 1, DDD_READ_ALL,
                      [](const Paper& letter, const Pair&) {
                          // Id 0 stands for no record and is not looked up, so the read succeeds.
                          // An id other than 0 that is missing from the table fails the paper
                          // instead.
                          EXPECT_EQ(letter.duplexSizeId, 0);
                          EXPECT_EQ(letter.duplexLower.width, 0);
                          EXPECT_EQ(letter.duplexUpper.length, 0);
                          // The size limits are still filled, so the zeros above come from the
                          // missing duplex size and not from a read that was cut short.
                          EXPECT_EQ(letter.sizeLower.width, 1000);
                      }},
                 });
}

TEST_F(DddRecordsTest, PaperTypeRecords) {
    const std::vector<RecordCase<PaperType>> cases = {
        {"paper type with its second name", 19, 1, DDD_READ_ALL,
         [](const PaperType& type, const Pair&) {
             EXPECT_EQ(text(type.name), "Plain");
             EXPECT_EQ(type.duplex, 1);
             EXPECT_EQ(text(type.name2), "PL");
         }},
    };
    expectRecords("paper type", cases);
}

TEST_F(DddRecordsTest, SizeDataRecords) {
    const std::vector<RecordCase<SizeData>> cases = {
        {"lower and upper point", 17, 2, DDD_READ_ALL,
         [](const SizeData& size, const Pair&) {
             // One outer corner of each point is enough to catch swapped points or swapped
             // coordinates, because the four numbers of this record, 42 to 45, all differ.
             EXPECT_EQ(size.lower.width, 42);
             EXPECT_EQ(size.upper.length, 45);
             EXPECT_EQ(size.lower.header.kind, DDD_KIND_POINT);
         }},
    };
    expectRecords("size data", cases);
}

TEST_F(DddRecordsTest, ConstraintRecords) {
    const std::vector<RecordCase<Constraints>> cases = {
        {"device constraint with conditions and a solution", 7, 1, DDD_READ_ALL,
         [](const Constraints& constraint, const Pair&) {
             EXPECT_EQ(constraint.item.header.kind, DDD_KIND_ITEM);
             EXPECT_EQ(constraint.item.number, 1);
             EXPECT_EQ(constraint.item.op, 2);
             EXPECT_EQ(constraint.item.settingId, 4097);
             // The value inside an item is a complete DEV value with type, size, count and owner
             // flag, the same structure that DevValuesByTypeAndSize examines type by type.
             EXPECT_EQ(constraint.item.value.type, 8);
             EXPECT_EQ(constraint.item.value.count, 1);
             EXPECT_EQ(constraint.code, 3);
             EXPECT_EQ(text(constraint.message), "Needs the duplex unit");
             ASSERT_EQ(constraint.conditionsCount, 2);
             // The second condition is checked, not the first, since its place depends on the
             // first having been read to its exact end. A wrong length of the first one's value
             // would shift these fields.
             const ConditionEntry& second = constraint.conditions[1];
             EXPECT_EQ(second.header.kind, DDD_KIND_CONDITION);
             EXPECT_EQ(second.item.settingId, 16);
             EXPECT_EQ(second.item.op, 1);
             EXPECT_EQ(second.link, 3);
             EXPECT_EQ(second.item.value.type, 6);
             // A string value is copied into a block of its own, so freeing the constraint must
             // also free the values of its conditions. It is 6 bytes long: two characters and the
             // null, 2 bytes each.
             EXPECT_TRUE(second.item.value.owned);
             EXPECT_EQ(text(static_cast<LPCWSTR>(second.item.value.data)), "On");
             EXPECT_EQ(second.item.value.size, 6);
             ASSERT_EQ(constraint.solutionsCount, 1);
             EXPECT_EQ(constraint.solutions[0].settingId, 16);
         }},
        // A flag value becomes 4 bytes.
        {"document constraint with a flag value", 8, 2, DDD_READ_ALL,
         [](const Constraints& flagged, const Pair&) {
             EXPECT_EQ(flagged.item.value.type, 1);
             EXPECT_EQ(flagged.item.value.size, 4);
             EXPECT_TRUE(flagged.item.value.owned);
             EXPECT_EQ(dwordOf(flagged.item.value.data), 1u);
             EXPECT_EQ(flagged.conditionsCount, 0);
             // An empty list has count 0 and a null array, not an empty block, so code that walks
             // it must go by the count.
             EXPECT_EQ(flagged.conditions, nullptr);
         }},
    };
    expectRecords("constraints", cases);
}

TEST_F(DddRecordsTest, ImConditionRecords) {
    const std::vector<RecordCase<ImCondition>> cases = {
        {"condition and image places", 9, 1, DDD_READ_ALL,
         [](const ImCondition& imCondition, const Pair&) {
             EXPECT_EQ(imCondition.conditionsCount, 1);
             // The two numbers and the image id sit together in a nested structure after the
             // conditions. They are right only if the one condition was read to its full length.
             EXPECT_EQ(imCondition.image.first, 10);
             EXPECT_EQ(imCondition.image.second, 20);
             EXPECT_EQ(imCondition.image.imageId.id, 1);
         }},
    };
    expectRecords("image condition", cases);
}

TEST_F(DddRecordsTest, TrayIndexRecords) {
    const std::vector<RecordCase<TrayIndex>> cases = {
        {"two rows of trays", 23, 1, DDD_READ_ALL,
         [](const TrayIndex& trayIndex, const Pair&) {
             ASSERT_EQ(trayIndex.traysCount, 2);
             // The first and the third value of the second row are checked: a wrong row length in
             // the reader would move both.
             EXPECT_EQ(trayIndex.trays[1].values[0], 4);
             EXPECT_EQ(trayIndex.trays[1].values[2], 6);
         }},
    };
    expectRecords("tray index", cases);
}

TEST_F(DddRecordsTest, VjclRecords) {
    const std::vector<RecordCase<VJCL>> cases = {
        {"command with a condition", 15, 1, DDD_READ_ALL,
         [](const VJCL& vjcl, const Pair&) {
             EXPECT_EQ(vjcl.attribute, 2);
             ASSERT_EQ(vjcl.conditionsCount, 1);
             // The command and the argument follow the conditions in the record, so the strings
             // below also show that the condition list was left at its right end.
             EXPECT_EQ(vjcl.conditions[0].link, 4);
             EXPECT_EQ(text(vjcl.command), "@PJL SET");
             EXPECT_EQ(text(vjcl.argument), "COLOR");
             EXPECT_EQ(vjcl.additionalFlag, 9);
         }},
    };
    expectRecords("VJCL", cases);
}

TEST_F(DddRecordsTest, TvkRecords) {
    const std::vector<RecordCase<TVK>> cases = {
        {"two bytes and the data", 16, 1, DDD_READ_ALL,
         [](const TVK& tvk, const Pair&) {
             EXPECT_EQ(tvk.first, 1);
             EXPECT_EQ(tvk.second, 2);
             ASSERT_EQ(tvk.dataSize, 3);
             // The data carries its size and need not end in a null, so the string is built with
             // an explicit length. The size is asserted first to keep this within the block.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(tvk.data), 3), "\x1b%-");
         }},
    };
    expectRecords("TVK", cases);
}

TEST_F(DddRecordsTest, FontRecords) {
    const std::vector<RecordCase<Font>> cases = {
        {"font with substitutes, second names, metrics and values", 11, 1, DDD_READ_ALL,
         [](const Font& font, const Pair&) {
             EXPECT_EQ(text(font.name), "Dev Gothic");
             EXPECT_EQ(text(font.second), "DG");
             // The count includes the empty name in the middle: its slot stays as a null pointer,
             // so the third name keeps index 2. Code that walks the names has to skip nulls and
             // can't take one as the end.
             ASSERT_EQ(font.substCount, 3);
             EXPECT_EQ(text(font.substNames[0]), "Arial");
             EXPECT_EQ(font.substNames[1], nullptr); // an empty string leaves no string
             EXPECT_EQ(text(font.substNames[2]), "Helvetica");
             ASSERT_EQ(font.names2Count, 1);
             EXPECT_EQ(text(font.names2[0]), "Alt");
             ASSERT_EQ(font.vfmSize, 3u);
             EXPECT_EQ(font.vfm[2], 0x0c);
             EXPECT_EQ(font.additionalFlag, 6);
             ASSERT_EQ(font.valuesCount, 2);
             EXPECT_EQ(font.values[0].type, 3);
             EXPECT_EQ(font.values[0].size, 2);
             // Up to 4 bytes lie in the slot itself, which leaves nothing to free, while a string
             // needs a block and is marked as owned. The free function has to go by that flag, as
             // the slot alone doesn't tell bytes from a pointer.
             EXPECT_EQ(font.values[0].value.bytes[0], 7);
             EXPECT_FALSE(font.values[0].owned);
             EXPECT_EQ(font.values[1].type, 6);
             EXPECT_TRUE(font.values[1].owned);
             EXPECT_EQ(text(font.values[1].value.string), "Val");
         }},
        {"head only: no metrics", 11, 1, DDD_READ_HEAD_ONLY,
         [](const Font& head, const Pair&) {
             EXPECT_EQ(head.vfm, nullptr);
             EXPECT_EQ(head.vfmSize, 0u);
             // The flag is still 6 with the metrics skipped, so the head-only read passes over
             // their bytes to reach the fields behind them.
             EXPECT_EQ(head.additionalFlag, 6);
         }},
        // A font without substitutes has no substitute array.
        {"font without substitutes", 11, 2, DDD_READ_ALL,
         [](const Font& plain, const Pair&) {
             EXPECT_EQ(plain.substCount, 0);
             EXPECT_EQ(plain.substNames, nullptr);
         }},
    };
    expectRecords("font", cases);
}

TEST_F(DddRecordsTest, ImageRecords) {
    const std::vector<RecordCase<Image>> cases = {
        {"image with its bitmap", 12, 1, DDD_READ_ALL,
         [](const Image& image, const Pair&) {
             EXPECT_EQ(image.imageKind, 2);
             EXPECT_EQ(image.attribute1, 3);
             EXPECT_EQ(image.attribute2, 4);
             // The first and the last of the 6 bytes are checked, which shows a block that starts
             // too early or ends too soon.
             ASSERT_EQ(image.bitmapSize, 6u);
             EXPECT_EQ(image.bitmap[0], 0x28);
             EXPECT_EQ(image.bitmap[5], 0x02);
         }},
        {"head only: attributes without the bitmap", 12, 1, DDD_READ_HEAD_ONLY,
         [](const Image& head, const Pair&) {
             EXPECT_EQ(head.bitmap, nullptr);
             EXPECT_EQ(head.attribute1, 3);
             EXPECT_EQ(head.attribute2, 4);
         }},
    };
    expectRecords("image", cases);
}

TEST_F(DddRecordsTest, IconRecords) {
    const std::vector<RecordCase<Icon>> cases = {
        {"icon with its picture", 18, 1, DDD_READ_ALL,
         [](const Icon& icon, const Pair&) {
             // The picture is a record of its own, allocated apart from the icon, with its own
             // kind and header; DFREE_FreeIconRawData is its free function. The pointer is
             // asserted because the next lines go through it.
             ASSERT_NE(icon.raw, nullptr);
             EXPECT_EQ(icon.raw->header.kind, DDD_KIND_ICONRAWDATA);
             ASSERT_EQ(icon.raw->size, 6);
             EXPECT_EQ(icon.raw->picture[4], 0xaa);
         }},
    };
    expectRecords("icon", cases);
}

TEST_F(DddRecordsTest, FavoriteRecords) {
    const std::vector<RecordCase<Favorite>> cases = {
        {"entries of three value types", 21, 1, DDD_READ_ALL,
         [](const Favorite& favorite, const Pair&) {
             EXPECT_EQ(text(favorite.name), "Fav");
             ASSERT_EQ(favorite.count, 3);
             EXPECT_EQ(favorite.entries[0].settingId, 8);
             // The outer value holds type, size and owner flag; the inner one is the 4-byte slot,
             // seen as bytes or as a string pointer depending on the type.
             EXPECT_EQ(favorite.entries[0].value.value.bytes[0], 9);
             EXPECT_EQ(favorite.entries[1].settingId, 5000);
             EXPECT_TRUE(favorite.entries[1].value.owned);
             EXPECT_EQ(text(favorite.entries[1].value.value.string), "Hello");
             // The slot holds 4 bytes of a wider value, and its size says so.
             EXPECT_EQ(favorite.entries[2].value.type, 9);
             EXPECT_EQ(favorite.entries[2].value.size, 4);
             EXPECT_EQ(dwordOf(favorite.entries[2].value.value.bytes), 0x04030201u);
         }},
    };
    expectRecords("favorite", cases);
}

TEST_F(DddRecordsTest, AdcQueryRecords) {
    const std::vector<RecordCase<AdcQuery>> cases = {
        {"query with strings and values", 22, 1, DDD_READ_ALL,
         [](const AdcQuery& query, const Pair&) {
             EXPECT_EQ(query.group, 1);
             EXPECT_EQ(query.code, 2);
             EXPECT_EQ(query.valueType, 1);
             EXPECT_EQ(query.valueSize,
                       4); // a flag is held as 4 bytes whatever the file says
             EXPECT_EQ(query.handler, 3);
             EXPECT_EQ(query.flags, 4);
             EXPECT_EQ(query.targetId, 5);
             ASSERT_EQ(query.stringsCount, 2);
             EXPECT_EQ(text(query.strings[1].string), "bc");
             // The size counts bytes with the terminator: two characters and the null make 3 times
             // 2, which is 6.
             EXPECT_EQ(query.strings[1].size, 6);
             ASSERT_EQ(query.valuesCount, 2);
             EXPECT_EQ(dwordOf(query.values[0].value.bytes), 77u);
             EXPECT_EQ(text(query.values[1].value.string), "x");
         }},
    };
    expectRecords("ADC query", cases);
}

TEST_F(DddRecordsTest, GroupedValuesRecords) {
    const std::vector<RecordCase<GroupedDevmodeValues>> cases = {
        {"three words", 20, 3, DDD_READ_ALL,
         [](const GroupedDevmodeValues& group, const Pair&) {
             EXPECT_EQ(group.elementType, 2);
             EXPECT_EQ(group.elementSize, 2);
             EXPECT_EQ(group.count, 3);
             // The elements are held as plain bytes, so the index is in bytes: 4 is element 2
             // times the size of 2, the low byte of the third word.
             EXPECT_EQ(group.elements[4], 5);
         }},
    };
    expectRecords("grouped values", cases);
}

// Compiles the same model in seven formats and asks for each gated field whether it was read. The
// gate is inclusive: at 0x0300 the tray's duplex (0x0200) must be there and its second name
// (0x0400) must not. The versions just below and at each gate are in the list, so a gate moved by
// one step shows.
TEST_F(DddRecordsTest, FieldsAreReadFromTheFormatVersionOfTheirGate) {
    struct Gate {
        const char* field;
        DWORD gate;
        // Tells whether the field holds what the full model gives it. In a file too old for the
        // field it must stay zero or null, so each expected number has to differ from zero for the
        // check to mean something.
        std::function<bool(Pair&)> present;
    };
    const Gate gates[] = {
        {"option second name", 0x0400, [](Pair& p) { return byId<Option>(p, 3, 4097)->name2 != nullptr; }},
        {"tray duplex", 0x0200, [](Pair& p) { return byId<Tray>(p, 5, 1)->duplex == 1; }},
        {"tray second name", 0x0400, [](Pair& p) { return byId<Tray>(p, 5, 1)->name2 != nullptr; }},
        {"paper duplex", 0x0200, [](Pair& p) { return byId<Paper>(p, 10, 9)->duplex == 1; }},
        {"paper duplex size", 0x0200,
         [](Pair& p) { return byId<Paper>(p, 10, 9)->duplexUpper.length == 4200; }},
        {"paper additional flag", 0x0500, [](Pair& p) { return byId<Paper>(p, 10, 9)->additionalFlag == 5; }},
        {"paper type", 0x0200,
         [](Pair& p) {
             // Calls the reader directly because here the whole record is gated: before 0x0200 the
             // read itself fails and there is no record to look into. The other entries go
             // straight through the pointer, as their records exist in all formats tested.
             LPVOID r = nullptr;
             const WORD e = DFILE_GetDataByIDX(DDD_READ_ALL, &p.model, &p.base, 19, 1, 0, &r);
             RecordPtr<PaperType> type(static_cast<PaperType*>(r));
             EXPECT_EQ(e, type ? DDD_OK : DDD_ERR_ARGUMENT);
             return type != nullptr;
         }},
        {"paper type second name", 0x0400,
         [](Pair& p) {
             LPVOID r = nullptr;
             DFILE_GetDataByIDX(DDD_READ_ALL, &p.model, &p.base, 19, 1, 0, &r);
             RecordPtr<PaperType> type(static_cast<PaperType*>(r));
             return type != nullptr && type->name2 != nullptr;
         }},
        {"VJCL additional flag", 0x0500, [](Pair& p) { return byId<VJCL>(p, 15, 1)->additionalFlag == 9; }},
        {"font values", 0x0400, [](Pair& p) { return byId<Font>(p, 11, 1)->valuesCount == 2; }},
    };
    for (const char* format : {"0x0100", "0x0200", "0x0300", "0x0400", "0x0500", "0x1000", "0x1600"}) {
        SCOPED_TRACE(format);
        // Base 16 accepts the 0x prefix, so one text serves both the compiler's header field and
        // the number to compare with.
        const DWORD version = DWORD(std::stoul(format, nullptr, 16));
        Pair pair;
        ASSERT_EQ(open(compile(ddd_test::fullModel(format)), pair), DDD_OK);
        ASSERT_EQ(pair.model.formatVersion, version);
        for (const Gate& g : gates)
            EXPECT_EQ(g.present(pair), version >= g.gate) << g.field;
        // Whatever is left out, every record still reads, each from its own start.
        ddd_fuzz::Reader reader{&pair.model, &pair.base};
        const WORD error = reader.readAll();
        // In format 0x0100 the walk over all categories ends in an error, in line with the paper
        // types, which can't be read before 0x0200.
        EXPECT_EQ(error, version >= 0x0200 ? DDD_OK : DDD_ERR_ARGUMENT);
    }
}

TEST_F(DddRecordsTest, RecordsOfTheBaseFileAreReadThroughTheModelTables) {
    // A model of format 0x0400 whose base file is of format 0x0100: a record is read by
    // the format of the file that holds it.
    std::string source = ddd_test::fullModel("0x0400", "TESTBASE.DDD");
    // Replacing zero characters inserts the section in front of the records key. This relies on
    // the source of fullModel holding that key: if it were not found, replace would throw on the
    // position.
    source.replace(source.find("\"records\""), 0,
                   R"("base": {"header": {"formatVersion": "0x0100"}, "tables": "own"},
  )");
    Pair pair;
    ASSERT_EQ(open(compile(source), pair), DDD_OK);
    ASSERT_TRUE(pair.base.open);
    // The base context points back to the model's, so both must stay at their addresses for as
    // long as the pair is open.
    EXPECT_EQ(pair.base.parent, &pair.model);
    EXPECT_EQ(pair.base.formatVersion, 0x0100u);

    auto letter = byId<Paper>(pair, 10, 1);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->header.fileSelector, 1);
    // Ids inside the record are looked up through this context. A record from the base file
    // therefore finds its size record in the base file's tables, even though the paper was reached
    // through the model's.
    EXPECT_EQ(letter->header.context, &pair.base);
    EXPECT_EQ(text(letter->name), "Letter");
    EXPECT_EQ(letter->duplex, 0); // gated at 0x0200: not in the base file
    EXPECT_EQ(letter->additionalFlag, 0);
    EXPECT_EQ(letter->imageableLower.width, 2016); // its size record is in the base file too
    auto a4 = byId<Paper>(pair, 10, 9);
    ASSERT_NE(a4, nullptr);
    // The same table gives a record of the model file, and with it format 0x0400: here duplex is
    // read, while for the paper above it was left at 0.
    EXPECT_EQ(a4->header.fileSelector, DFILE_MODEL_FILE);
    EXPECT_EQ(a4->duplex, 1);

    auto font = byId<Font>(pair, 11, 2);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(text(font->name), "Dev Mincho");
    EXPECT_EQ(font->header.context, &pair.base);

    // Index n of the model file's table names records of both files.
    LPVOID record = nullptr;
    // A position counts the entries of the table whatever file they point into. Position 2 of the
    // papers is the one with id 1, which lies in the base file, so its selector is 1.
    ASSERT_EQ(readByIndex(pair, 10, 2, DDD_READ_ALL, &record), DDD_OK);
    RecordPtr<Paper> second(static_cast<Paper*>(record));
    EXPECT_EQ(second->header.id, 1);
    EXPECT_EQ(second->header.fileSelector, 1);

    // The base file's own tables list only its records.
    EXPECT_EQ(tableCount(&pair.base, 10), 1);
    EXPECT_EQ(tableCount(&pair.base, 17), 1);
}

TEST_F(DddRecordsTest, ItemsOfAnOptionInTheBaseFileAreFoundInTheBaseTables) {
    Pair pair;
    // Both files have an option item with id 1 and differ only in its name, so the name read back
    // tells which table was searched.
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M",
                 "base": "B.DDD"},
      "base": {"tables": "own"},
      "records": {
        "documentOptionItem": [{"id": 1, "name": "model item"}],
        "documentOption": [{"id": 8, "file": "base", "name": "Option in base",
                            "items": [{"id": 1, "file": "base", "name": "base item"}]}]}})json"),
                   pair),
              DDD_OK);
    LPVOID record = nullptr;
    // The argument after the option's id picks one of its items; the other calls pass 0 and get
    // the record itself. So this asks for item 1 of option 8, and the result is an option item and
    // not an option.
    ASSERT_EQ(DFILE_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, 4, 8, 1, &record), DDD_OK);
    RecordPtr<OptionItem> item(static_cast<OptionItem*>(record));
    EXPECT_EQ(text(item->name), "base item");
    EXPECT_EQ(item->header.context, &pair.base);
    // By id in the model file's table, id 1 is the model file's item.
    auto direct = byId<OptionItem>(pair, 14, 1);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(text(direct->name), "model item");
}

TEST_F(DddRecordsTest, AMissingSizeRecordFailsTheTrayOrPaper) {
    Pair pair;
    // Missing references are allowed so that the compiler lets the dangling ids through to the
    // reader. The format has to be 0x0200 or later: before that the duplex size isn't read, and
    // paper 2 would succeed.
    ASSERT_EQ(open(compile(R"json({
      "allowMissingRefs": true,
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0500", "model": "M"},
      "records": {
        "sizeData": [{"id": 1, "lower": [1, 2], "upper": [3, 4]}],
        "paper": [{"id": 1, "name": "ok", "sizeId": 1, "imageableId": 1, "marginId": 1},
                  {"id": 2, "name": "no duplex size", "sizeId": 1, "imageableId": 1, "marginId": 1,
                   "duplexSizeId": 9},
                  {"id": 3, "name": "no margin", "sizeId": 1, "imageableId": 1, "marginId": 8}],
        "tray": [{"id": 1, "name": "no size", "sizeId": 7}]}})json"),
                   pair),
              DDD_OK);
    struct Case {
        WORD category;
        WORD id;
        WORD error;
    };
    // Paper 1 shows that the shared size record is found. Paper 2 lacks only the duplex size and
    // paper 3 only the margin, so each failure has a single cause: one missing size fails the
    // whole record, even when the others were read.
    for (const Case& k : {Case{10, 1, DDD_OK}, Case{10, 2, DDD_ERR_NOT_FOUND}, Case{10, 3, DDD_ERR_NOT_FOUND},
                          Case{5, 1, DDD_ERR_NOT_FOUND}}) {
        LPVOID record = nullptr;
        EXPECT_EQ(DFILE_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, k.category, k.id, 0, &record),
                  k.error)
            << k.category << "/" << k.id;
        RecordPtr<DRecordHeader> r(static_cast<DRecordHeader*>(record));
        EXPECT_EQ(r != nullptr, k.error == DDD_OK);
    }
}

TEST_F(DddRecordsTest, DevValuesByTypeAndSize) {
    // Each item's DEV value stands 28 bytes into its record: 4 bytes, the id, the name "n"
    // (u16 length 2 and 2 bytes), the reference category and id, the item reference id
    // and two empty lists.
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "records": {"groupedValues": [{"id": 1, "type": 3, "elements": [1]}],
        "documentOptionItem": [
        {"id": 1, "name": "n", "value": {"type": 1, "hex": "02"}},
        {"id": 2, "name": "n", "value": {"type": 1, "hex": "00 05"}},
        {"id": 3, "name": "n", "value": {"type": 6}},
        {"id": 4, "name": "n", "value": {"type": 6, "text": "Draft"}},
        {"id": 5, "name": "n", "value": {"type": 10, "value": 305419896}},
        {"id": 6, "name": "n", "value": {"type": 10, "hex": "01 02"}},
        {"id": 7, "name": "n", "value": {"type": 9, "hex": "00 11 22"}},
        {"id": 8, "name": "n", "value": {"type": 128, "value": 1}},
        {"id": 9, "name": "n", "value": {"type": 10, "hex": "01 02 03 04 05 06"}}]}})json"),
                   pair),
              DDD_OK);
    // What one stored value must become. The size and the data are those of the value in memory,
    // which may differ from the file: item 1 stores one byte and yields four.
    struct Case {
        WORD id;
        WORD error;
        WORD type, size;
        bool owned;
        std::string data; // the value's bytes (UTF-16LE for a string)
    };
    // Item 4 takes 12 bytes for five letters and the null. Item 5 is 0x12345678, stored low byte
    // first. Item 9 has 6 bytes, of which type 10 keeps the first 4. Types 9 and 128 are not
    // converted, so they keep their file size and refer into the file copy.
    const Case cases[] = {
        {1, DDD_OK, 1, 4, true, std::string("\x01\0\0\0", 4)},
        {2, DDD_OK, 1, 4, true, std::string("\0\0\0\0", 4)}, // only the first byte counts
        {3, DDD_OK, 6, 0, false, ""},                        // size 0: no data whatever the type
        {4, DDD_OK, 6, 12, true, std::string("D\0r\0a\0f\0t\0\0\0", 12)},
        {5, DDD_OK, 10, 4, true, std::string("\x78\x56\x34\x12", 4)},
        {6, DDD_ERR_ARGUMENT, 0, 0, false, ""}, // type 10 needs its 4 bytes
        {7, DDD_OK, 9, 3, false, std::string("\x00\x11\x22", 3)},
        {8, DDD_OK, 128, 2, false, std::string("\x01\x00", 2)},
        {9, DDD_OK, 10, 4, true, std::string("\x01\x02\x03\x04", 4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("item " + std::to_string(k.id));
        BYTE file = 0;
        ASSERT_EQ(DFILE_GotoData(DFILE_GOTO_BY_ID, &pair.model, &pair.base, 2, 14, k.id, &file), DDD_OK);
        // The start is kept because each of the three readers below moves the position and has to
        // begin at the same byte. The 28 holds only while all the items have the same one-letter
        // name; a longer one would shift the value.
        const DWORD start = pair.model.position + 28;

        pair.model.position = start;
        DevmodeValue value;
        ASSERT_EQ(LOCAL_ReadDEVValue_refer(&pair.model, &value), k.error);
        if (k.error != DDD_OK) {
            EXPECT_EQ(value.data, nullptr);
            // Item 6 ends here: its two bytes are too few for type 10, and the checks below expect
            // a value that can be read.
            continue;
        }
        EXPECT_EQ(value.type, k.type);
        EXPECT_EQ(value.size, k.size);
        EXPECT_EQ(value.owned != FALSE, k.owned);
        // A single value has count 1; the count is 0 only where there is no data, as for item 3.
        EXPECT_EQ(value.count, k.data.empty() ? 0 : 1);
        EXPECT_EQ(std::string(static_cast<const char*>(value.data), value.size), k.data);
        // Works for values that only refer into the file copy as well: the call succeeds and
        // clears the pointer, and the later reads of the same bytes show that the file copy is
        // still there.
        EXPECT_TRUE(DFREE_FreeDevmodeValue(&value));
        EXPECT_EQ(value.data, nullptr);

        // Always an owned block for the caller.
        pair.model.position = start;
        WORD type = 0;
        WORD size = 0;
        LPVOID data = nullptr;
        ASSERT_EQ(DFILE_ReadDEVValue(&pair.model, &type, &size, &data), DDD_OK);
        EXPECT_EQ(type, k.type);
        EXPECT_EQ(size, k.size);
        if (k.data.empty()) {
            EXPECT_EQ(data, nullptr);
        } else {
            ASSERT_NE(data, nullptr);
            // The block must lie outside the file copy even for types that the referring reader
            // leaves in place, such as 9 and 128, because the caller frees it.
            EXPECT_TRUE(data < pair.model.data || data >= pair.model.data + pair.model.size);
            EXPECT_EQ(std::string(static_cast<const char*>(data), size), k.data);
        }
        qdlib_MemFree(data);

        // In a 4-byte slot: at most 4 bytes, a string as an owned reference.
        pair.model.position = start;
        DValueSlot slot;
        BOOL owned = FALSE;
        ASSERT_EQ(LOCAL_ReadDEVValue_toAnyType(&pair.model, &type, &size, &slot, &owned), DDD_OK);
        EXPECT_EQ(type, k.type);
        // Only a string with data uses the slot as a pointer, and then the size is that of the
        // string, 12, not of the slot. Item 3 has type 6 but no data, so it takes the other branch
        // with size 0 and nothing to free.
        if (k.type == 6 && !k.data.empty()) {
            EXPECT_TRUE(owned);
            EXPECT_EQ(size, k.size);
            EXPECT_EQ(text(slot.string), "Draft");
            qdlib_MemFree(slot.string);
        } else {
            EXPECT_FALSE(owned);
            // Item 7 keeps its 3 bytes and item 8 its 2, while the 6 bytes of item 9 are cut to 4.
            // The size follows the bytes actually held, so comparing just that many leaves the
            // unused rest of the slot out.
            EXPECT_EQ(size, std::min<size_t>(k.data.size(), 4));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot.bytes), size), k.data.substr(0, size));
        }
    }
}

TEST_F(DddRecordsTest, GroupedValuesExpandFromTheModelFile) {
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "records": {"groupedValues": [
        {"id": 50, "attribute": 1, "type": 1, "elementSize": 2, "hex": "00 01 00 00 01 00"},
        {"id": 51, "type": 10, "elements": [5, 70000]},
        {"id": 52, "type": 2, "elements": [3, 4, 5]},
        {"id": 53, "type": 10, "elementSize": 2, "elements": [1, 2]},
        {"id": 54, "type": 8, "count": 0, "hex": ""}]}})json"),
                   pair),
              DDD_OK);
    // Builds the value that stands for a group: its 2 bytes are the position of the group in the
    // table, counted from 1, low byte first. It is not the id: position 1 is the group with id 50.
    // The block is owned, so expanding replaces it on success and the caller still frees it on
    // failure.
    auto grouped = [](WORD index) {
        DevmodeValue v{};
        v.type = DDD_VALUE_GROUPED;
        v.size = 2;
        v.count = 1;
        auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(2));
        block[0] = BYTE(index);
        block[1] = BYTE(index >> 8);
        v.data = block;
        v.owned = TRUE;
        return v;
    };

    // Type 1: only the first byte of each element counts.
    DevmodeValue flags = grouped(1);
    // The three elements of 2 bytes are 00 01, 00 00 and 01 00. Their first bytes are 0, 0 and 1,
    // which become three DWORDs in a new block; the 01 in the second byte of the first element has
    // no effect.
    ASSERT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &flags), DDD_OK);
    EXPECT_EQ(flags.type, 1);
    EXPECT_EQ(flags.size, 4);
    ASSERT_EQ(flags.count, 3);
    EXPECT_TRUE(flags.owned);
    const auto* widened = static_cast<const DWORD*>(flags.data);
    EXPECT_EQ(widened[0], 0u);
    EXPECT_EQ(widened[1], 0u);
    EXPECT_EQ(widened[2], 1u);
    DFREE_FreeDevmodeValue(&flags);

    DevmodeValue longs = grouped(2);
    ASSERT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &longs), DDD_OK);
    ASSERT_EQ(longs.count, 2);
    EXPECT_EQ(longs.size, 4);
    // 70000 does not fit in 16 bits, so a reader that took only 2 bytes of the element would give
    // 4464 here.
    EXPECT_EQ(static_cast<const DWORD*>(longs.data)[1], 70000u);
    DFREE_FreeDevmodeValue(&longs);

    // Other types refer to the elements in the file copy.
    DevmodeValue words = grouped(3);
    ASSERT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &words), DDD_OK);
    EXPECT_EQ(words.type, 2);
    EXPECT_EQ(words.size, 2);
    EXPECT_EQ(words.count, 3);
    EXPECT_FALSE(words.owned);
    const auto* elements = static_cast<const BYTE*>(words.data);
    EXPECT_GE(elements, pair.model.data);
    // Three elements of 2 bytes are 6 bytes, which must all lie inside the file copy. The value
    // isn't owned and is valid only while the model is open.
    EXPECT_LE(elements + 6, pair.model.data + pair.model.size);
    // Byte 2 is the low byte of the second element, which is 4.
    EXPECT_EQ(elements[2], 4);

    // A type-10 group of elements narrower than 4 bytes is refused, the value kept.
    DevmodeValue narrow = grouped(4);
    // The elements are 2 bytes each and type 10 needs 4. The refusal must come before the index
    // block is given up, since the value has to remain usable and be freed by its caller.
    EXPECT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &narrow), DDD_ERR_ARGUMENT);
    EXPECT_EQ(narrow.type, DDD_VALUE_GROUPED);
    EXPECT_NE(narrow.data, nullptr);
    DFREE_FreeDevmodeValue(&narrow);

    DevmodeValue empty = grouped(5);
    // An empty group is no error: the value takes the group's type, with count 0 and no data.
    // Nothing is left in it to free, which is why no free call follows.
    ASSERT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &empty), DDD_OK);
    EXPECT_EQ(empty.type, 8);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.data, nullptr);

    // The table has five groups, so 0 lies before its first position and 6 just behind its last.
    // The value keeps its block in both cases and is freed here.
    for (WORD index : {0, 6}) {
        DevmodeValue missing = grouped(index);
        EXPECT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &missing), DDD_ERR_NOT_FOUND) << index;
        DFREE_FreeDevmodeValue(&missing);
    }
    // Nothing happens to values of other types or without data; no context is error 1.
    DevmodeValue other{};
    other.type = 2;
    EXPECT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &other), DDD_OK);
    EXPECT_EQ(other.type, 2);
    DevmodeValue noData{};
    noData.type = DDD_VALUE_GROUPED;
    EXPECT_EQ(DFILE_ExpandGroupedDevmodeValues(&pair.model, &noData), DDD_OK);
    // The same value passed just above with a context, so the error comes from the null context
    // alone; it is checked before the value is found to have nothing to expand.
    EXPECT_EQ(DFILE_ExpandGroupedDevmodeValues(nullptr, &noData), DDD_ERR_ARGUMENT);
}

TEST_F(DddRecordsTest, DamagedRecordsFailWithoutAPartialRecord) {
    // Each record's bytes after its id come from "raw"; the record stands last in its
    // table so its damage cannot hide behind another record's bytes.
    Pair pair;
    // Numbers in the raw bytes stand low byte first. Image 2 states 0a 00 00 00, which is 10 and
    // below 14; image 3 states 0x7fffffff bytes with two present. The ff ff of the icon, TVK,
    // favorite and tray records is 65535, far more than the bytes that follow.
    ASSERT_EQ(open(compile(R"json({
      "allowMissingRefs": true,
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "records": {
        "deviceConstraint": [{"id": 1, "item": {"setting": 1, "value": {"type": 2, "value": 1}},
          "message": "m",
          "solutions": [{"setting": 2, "value": {"type": 6, "text": "first"}},
                        {"setting": 3, "value": {"type": 6, "text": "second"}},
                        {"setting": 4, "value": {"type": 10, "hex": "01 02"}}]}],
        "image": [{"id": 1, "kind": 3, "attr1": 7, "attr2": 8, "dib": "01 02"},
                  {"id": 2, "raw": "01 07 00 08 00 00 00 0a 00 00 00 01 02 03 04 05 06 07 08 09 0a"},
                  {"id": 3, "raw": "01 07 00 08 00 00 00 ff ff ff 7f 00 00"}],
        "icon": [{"id": 1, "raw": "ff ff 01 02"}],
        "tvk": [{"id": 1, "raw": "02 00 00 00 00 00 01 02 ff ff aa"}],
        "font": [{"id": 1, "raw": "00 00 00 00 00 00 00 00 00 00 ff ff ff ff 00"}],
        "favorite": [{"id": 1, "raw": "00 00 00 00 00 00 ff ff 01 00"}],
        "tray": [{"id": 1, "raw": "00 00 01 00 00 00 ff ff ff ff ff ff"}]}})json"),
                   pair),
              DDD_OK);
    struct Case {
        const char* what;
        WORD category;
        WORD id;
        DWORD flags;
        WORD error;
    };
    const Case cases[] = {
        {"third list entry unreadable", 7, 1, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"image kind 3 with data", 12, 1, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"image kind 3 head only", 12, 1, DDD_READ_HEAD_ONLY, DDD_OK},
        {"image T below the 14-byte header", 12, 2, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"image T beyond the file", 12, 3, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"icon size beyond the file", 18, 1, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"TVK size beyond the file", 16, 1, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"font metric block beyond the file", 11, 1, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"favorite count beyond the file", 21, 1, DDD_READ_ALL, DDD_ERR_ARGUMENT},
        {"list count beyond the file", 5, 1, DDD_READ_ALL, DDD_ERR_ARGUMENT},
    };
    for (const Case& k : cases) {
        // A pointer that is not null, so that a reader which fails without clearing it is noticed:
        // the check below would find a record where none may be.
        LPVOID record = reinterpret_cast<LPVOID>(1);
        BYTE file = 0;
        // Sets the position that DFILE_GetData reads from, so it has to come before each read.
        // Asserting it shows that the damaged record is found and that the error comes from
        // reading it, not from the search.
        ASSERT_EQ(DFILE_GotoData(DFILE_GOTO_BY_ID, &pair.model, &pair.base, 2, k.category, k.id, &file),
                  DDD_OK);
        EXPECT_EQ(DFILE_GetData(k.flags, &pair.model, &pair.model, &pair.base, k.category, &record), k.error)
            << k.what;
        RecordPtr<DRecordHeader> r(static_cast<DRecordHeader*>(record));
        EXPECT_EQ(r != nullptr, k.error == DDD_OK) << k.what;
    }
}

// Every record of every category read while the k-th allocation fails, for each k up to
// the first read that succeeds: the read ends in error 4 (1 for grouped values) and hands
// out no record; what was read before the failure is freed (the sanitizer build sees a
// leak).
TEST_F(DddRecordsTest, ReadsThatRunOutOfMemoryHandOutNoRecord) {
    // Turns the failing off however the test is left, so that an armed failure can't reach the
    // tests that run after it.
    struct HookOff {
        ~HookOff() { KavPlat_FailAllocations(0, 0); }
    } hookOff;
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600", "TESTBASE.DDD")), pair), DDD_OK);
    for (WORD category : DFILE_CategoryOrder) {
        const WORD count = tableCount(&pair.model, category);
        ASSERT_NE(count, 0xFFFF);
        const WORD noMemory = category == DDD_KIND_GROUPED ? DDD_ERR_ARGUMENT : DDD_ERR_MEMORY;
        for (WORD index = 1; index <= count; ++index) {
            for (DWORD flags : {DWORD(DDD_READ_ALL), DWORD(DDD_READ_HEAD_ONLY)}) {
                SCOPED_TRACE(testing::Message()
                             << "category " << category << ", index " << index << ", flags " << flags);
                // Starts as an error only to enter the loop; the first read overwrites it.
                WORD error = DDD_ERR_MEMORY;
                DWORD successes = 0;
                // The counter is the number of allocations let through before one fails. With 0
                // the first one fails, with 1 the second, and so on until the read needs no more
                // than were let through and succeeds. The limit of 100 ends the loop for a read
                // that keeps failing; the check after the loop then reports it.
                for (; error != DDD_OK && successes < 100; ++successes) {
                    LPVOID record = reinterpret_cast<LPVOID>(1);
                    KavPlat_FailAllocations(successes, 1);
                    error = readByIndex(pair, category, index, flags, &record);
                    // Turned off straight after the read, so that the checks and the freeing of
                    // the record run with allocations working again.
                    KavPlat_FailAllocations(0, 0);
                    RecordPtr<DRecordHeader> r(static_cast<DRecordHeader*>(record));
                    if (error != DDD_OK) {
                        EXPECT_EQ(error, noMemory) << "allocation " << successes;
                        EXPECT_EQ(r, nullptr) << "allocation " << successes;
                    }
                }
                EXPECT_EQ(error, DDD_OK);
                // The counter is raised once more after the read that succeeds. A read that
                // allocates nothing would leave it at 1, so more than 1 means that at least one
                // failure was really provoked.
                EXPECT_GT(successes, 1u); // the record itself is allocated
            }
        }
    }
}

TEST_F(DddRecordsTest, FreeFunctionsRefuseOtherKinds) {
    // One free function with the kinds it accepts. Where two kinds share a record type, such as 3
    // and 4 for options, both are given; otherwise the same kind stands twice and is simply tried
    // twice.
    struct Case {
        BOOL (*free)(LPVOID);
        WORD kind;
        WORD kind2;
    };
    const Case cases[] = {
        {DFREE_FreeFileInfo, 1, 1},
        {DFREE_FreeOption, 3, 4},
        {DFREE_FreeTray, 5, 6},
        {DFREE_FreeConstraints, 7, 8},
        {DFREE_FreeImCondition, 9, 9},
        {DFREE_FreePaper, 10, 10},
        {DFREE_FreeFont, 11, 11},
        {DFREE_FreeImage, 12, 12},
        {DFREE_FreeOptionItem, 13, 14},
        {DFREE_FreeVJCL, 15, 15},
        {DFREE_FreeTVK, 16, 16},
        {DFREE_FreeSizeData, 17, 17},
        {DFREE_FreeIcon, 18, 18},
        {DFREE_FreePaperType, 19, 19},
        {DFREE_FreeGroupedDevmodeValues, 20, 20},
        {DFREE_FreeFavorite, 21, 21},
        {DFREE_FreeAdcQuery, 22, 22},
        {DFREE_FreeTrayIndex, 23, 23},
        {DFREE_FreeITEM, 517, 517},
        {DFREE_FreeIconRawData, 522, 522},
        {DFREE_FreeGUIData, 523, 523},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        EXPECT_FALSE(k.free(nullptr));
        // Kind 21 serves as the wrong one for all functions but its own, which gets 22.
        LPVOID wrong = DALLOC_AllocData(nullptr, k.kind == 21 ? 22 : 21);
        ASSERT_NE(wrong, nullptr);
        EXPECT_FALSE(k.free(wrong));
        // The refused record is freed through the function looked up by its kind. This needs the
        // refusal to have left it whole: if the wrong function had freed it after all, this would
        // be a second free.
        DFREE_FunctionOfKind(static_cast<DRecordHeader*>(wrong)->kind)(wrong);
        for (WORD kind : {k.kind, k.kind2}) {
            auto* record = static_cast<DRecordHeader*>(DALLOC_AllocData(nullptr, kind));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->kind, kind);
            // The lookup must give the very function that accepts the kind, because records are
            // freed by the kind in their header when their type isn't known.
            EXPECT_EQ(DFREE_FunctionOfKind(kind), k.free);
            EXPECT_TRUE(k.free(record));
        }
    }
    EXPECT_FALSE(DFREE_FreeDevmodeValue(nullptr));
    // Kinds that no record is allocated for: the allocator must answer null and not a block
    // without a matching free function.
    for (WORD kind : {0, 2, 24, 514, 524, 528})
        EXPECT_EQ(DALLOC_AllocData(nullptr, kind), nullptr) << kind;
    EXPECT_EQ(DFREE_FunctionOfKind(2), nullptr);
}

TEST_F(DddRecordsTest, RecordsComeFromTheVariantsAllocator) {
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    auto option = byId<Option>(pair, 3, 4097);
    ASSERT_NE(option, nullptr);
    // The allocator knows the exact size of each block, so a record must be one block of its
    // structure's size, with the name in a second block of nameSize bytes, 24 for this option.
    EXPECT_EQ(qdlib_MemSize(option.get()), sizeof(Option));
    EXPECT_EQ(qdlib_MemSize(option->name), option->nameSize);
    EXPECT_EQ(qdlib_MemSize(pair.model.data), pair.model.size);
#ifdef KAV_KERNEL
    // Engine memory, not global memory.
    EXPECT_EQ(GlobalSize(option.get()), 0u);
    EXPECT_EQ(GlobalSize(pair.model.data), 0u);
#else
    // In this build the blocks are global memory, and GlobalSize gives the size asked for; in the
    // other build it gives 0, as the pointer is no global block.
    EXPECT_EQ(GlobalSize(option.get()), sizeof(Option));
#endif
}

TEST_F(DddRecordsTest, ReadersCheckTheirArguments) {
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    LPVOID record = reinterpret_cast<LPVOID>(1);
    // A reader reads only the kinds of its own record.
    EXPECT_EQ(LOCAL_GetOptionData(DDD_READ_ALL, &pair.model, 10, &record), DDD_ERR_ARGUMENT);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(LOCAL_GetPaperData(DDD_READ_ALL, &pair.model, 3, &record), DDD_ERR_ARGUMENT);
    // A zeroed context has no file behind it. The reader must refuse it by its state, before it
    // uses the data pointer or the position.
    DFileContext closed{};
    EXPECT_EQ(LOCAL_GetSizeData(DDD_READ_ALL, &closed, 17, &record), DDD_ERR_ARGUMENT);
    // Without a place for the result the reader has to return the error and write nothing.
    EXPECT_EQ(LOCAL_GetSizeData(DDD_READ_ALL, &pair.model, 17, nullptr), DDD_ERR_ARGUMENT);
    // The count and the array start with values other than zero and null, so the checks show that
    // a refused kind of list resets both. A caller that walks or frees the list after an error
    // then finds it empty.
    WORD count = 1;
    LPVOID array = reinterpret_cast<LPVOID>(1);
    EXPECT_EQ(LOCAL_ReadList(519, &pair.model, &count, &array), DDD_ERR_ARGUMENT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(array, nullptr);
}

} // namespace

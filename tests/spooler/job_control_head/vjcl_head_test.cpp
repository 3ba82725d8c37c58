// The job-control head and tail built from category-15 records and settings: golden
// heads of both syntaxes, the condition walk, cut keys, setting texts, the booklet
// placeholder and the document-house library present and absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "job_control_head/vjcl_fixture.h"

namespace spooltest {
namespace {

// Builds job-control heads and tails from small printer descriptions and compares them byte for
// byte, or checks the error code given instead. A test puts settings into records_, opens a model
// with capability bits and a list of records, and calls head() or tail(). The bits and the records
// are fixed when the model is opened, while settings and the document name are read anew for each
// head, so several tests change them between two heads of one model. Writing a head can also
// change the settings: the job identifier is emptied.
constexpr DWORD kNlpp = 0x4, kHoad = 0x8, kJobAttribute = 0x40000, kCnam = 0x200000, kBktp = 0x4000000;

// The records of a printer that speaks its own syntax.
std::vector<VjclRecord> plainRecords() {
    // A record gives a setting id, a command, an argument and its conditions. Id 0 writes the
    // argument as it stands; another id appends the setting's value. Neighbours with the same
    // command work as if and else: @CLTE=ON is written if setting 18 is 1, otherwise the
    // unconditional @CLTE=OFF. @BIND has no such fallback, so a simplex job gets no @BIND line.
    // %HARDCODE marks where the commands built in code go, among them @JOWN.
    return {
        {0, "@JOB MODE=", "KELPO"},
        {12, "@CPYS=", ""},
        {0, "@CLTE=", "ON", condition(18, 2, 1)},
        {0, "@CLTE=", "OFF"},
        {0, "@DUPX=", "OFF", condition(16, 2, 1)},
        {0, "@DUPX=", "ON"},
        {0, "@BIND=", "SHORT", condition(16, 2, 3)},
        {0, "@BIND=", "LONG", condition(16, 2, 2)},
        {265, "@PSRC=", ""},
        {0, "%HARDCODE", ""},
        {0, "@JOBK=", "SECURE", condition(334, 3, 1)},
        {5130, "@JOPW=", "", condition(334, 3, 1)},
        {8193, "@USER=", ""},
    };
}

// The same commands in job-attribute mode.
std::vector<VjclRecord> jobAttributeRecords() {
    const std::string ja = "@PJL SET JOBATTR=";
    // Fixed arguments bring their own quotation marks. For a record with a setting the generator
    // puts them round name and value together: @CPYS= with the value 2 becomes "@CPYS=2" in
    // quotes.
    return {
        {0, "@PJL JOB MODE=", "KELPO"},
        {12, ja, "@CPYS="},
        {0, ja, "\"@CLTE=ON\"", condition(18, 2, 1)},
        {0, ja, "\"@CLTE=OFF\""},
        {0, ja, "\"@DUPX=OFF\"", condition(16, 2, 1)},
        {0, ja, "\"@DUPX=ON\""},
        {0, ja, "\"@BIND=SHORT\"", condition(16, 2, 3)},
        {0, ja, "\"@BIND=LONG\"", condition(16, 2, 2)},
        {265, ja, "@PSRC="},
        {0, "%HARDCODE", ""},
        {0, ja, "\"@JOBK=SECURE\"", condition(334, 3, 1)},
        {5130, ja, "@JOPW=", condition(334, 3, 1)},
        {8193, ja, "@USER="},
    };
}

// The numbers and texts are laid over a base of one simplex copy. With sheets at 0 a booklet head
// gets a blank placeholder instead of a sheet count.
struct GoldenCase {
    const char* name;
    DWORD caps;
    std::vector<std::pair<WORD, DWORD>> numbers;
    std::vector<std::pair<WORD, std::u16string>> texts;
    DWORD sheets;
    std::string expected; // after the universal exit
};

TEST_F(VjclTest, GoldenHeadsOfSettingsInBothSyntaxes) {
    // Setting 296 holds the poster's two counts in one value, 0x202 for 2 by 2. The two booklet
    // cases differ in the sheet count: 3 is written at once as @BKTP=3, while 0 leaves a line of
    // 38 blanks to be filled in later.
    const std::vector<GoldenCase> cases = {
        {"simplex, one copy, no owner texts",
         0,
         {},
         {},
         0,
         "@JOB "
         "MODE=KELPO\n@CPYS=1\n@CLTE=OFF\n@DUPX=OFF\n@PSRC=0\n@JOWN=3,0,11,kavuser@kavhost\n@USER=kavuser\n"},
        {"two copies collated, long-edge duplex, tray 1",
         0,
         {{12, 2}, {18, 1}, {16, 2}, {265, 1}},
         {},
         0,
         "@JOB MODE=KELPO\n@CPYS=2\n@CLTE=ON\n@DUPX=ON\n@BIND=LONG\n@PSRC=1\n@JOWN=3,0,1,kavuser@kavhost\n"
         "@USER=kavuser\n"},
        {"short-edge duplex, 4-up with NLPP and HOAD",
         kNlpp | kHoad,
         {{16, 3}, {295, 4}},
         {},
         0,
         "@JOB MODE=KELPO\n@CPYS=1\n@CLTE=OFF\n@DUPX=ON\n@BIND=SHORT\n@PSRC=0\n@NLPP=2\n@HOAD=192.0.2.7\n"
         "@JOWN=1,0,0,kavuser@kavhost\n@USER=kavuser\n"},
        {"poster 2x2 with the host name",
         kNlpp | kCnam,
         {{321, 1}, {296, 0x202}},
         {},
         0,
         "@JOB MODE=KELPO\n@CPYS=1\n@CLTE=OFF\n@DUPX=OFF\n@PSRC=0\n@NLPP=8\n@JOWN=5,0,0,kavuser@kavhost\n"
         "@CNAM=kavhost\n@USER=kavuser\n"},
        {"booklet of 3 sheets",
         kBktp,
         {{321, 2}, {446, 1}, {1328, 1}},
         {},
         3,
         "@JOB MODE=KELPO\n@CPYS=1\n@CLTE=OFF\n@DUPX=OFF\n@PSRC=0\n@BKTP=3\n@JOWN=3,2,11,kavuser@kavhost\n"
         "@USER=kavuser\n"},
        {"secure job with its password",
         0,
         {{334, 1}, {5127, 1}},
         {{5121, u"Ann"}, {5130, u"1234"}},
         0,
         "@JOB "
         "MODE=KELPO\n@CPYS=1\n@CLTE=OFF\n@DUPX=OFF\n@PSRC=0\n@JOWN=3,0,11,Ann\n@JOBK=SECURE\n@JOPW=1234\n"
         "@USER=kavuser\n"},
        {"job attribute: two copies, duplex",
         kJobAttribute,
         {{12, 2}, {16, 2}},
         {},
         0,
         "@PJL JOB MODE=KELPO\n@PJL SET JOBATTR=\"@CPYS=2\"\n@PJL SET JOBATTR=\"@CLTE=OFF\"\n"
         "@PJL SET JOBATTR=\"@DUPX=ON\"\n@PJL SET JOBATTR=\"@BIND=LONG\"\n@PJL SET JOBATTR=\"@PSRC=0\"\n"
         "@PJL SET JOBATTR=\"@JOWN=3,0,11,kavuser@kavhost\"\n@PJL SET JOBATTR=\"@USER=kavuser\"\n"},
        {"job attribute: booklet placeholder",
         kJobAttribute | kBktp | kNlpp,
         {{321, 2}, {446, 1}, {1328, 1}},
         {},
         0,
         "@PJL JOB MODE=KELPO\n@PJL SET JOBATTR=\"@CPYS=1\"\n@PJL SET JOBATTR=\"@CLTE=OFF\"\n"
         "@PJL SET JOBATTR=\"@DUPX=OFF\"\n@PJL SET JOBATTR=\"@PSRC=0\"\n" +
             std::string(38, ' ') +
             "\n@PJL SET JOBATTR=\"@NLPP=1\"\n@PJL SET JOBATTR=\"@JOWN=1,0,0,kavuser@kavhost\"\n"
             "@PJL SET JOBATTR=\"@USER=kavuser\"\n"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case has set; otherwise its duplex or password would show up in
        // this head.
        records_ = kavtest::SettingRecords{};
        // The base values come before the case's own numbers, so a case that lists 12 or 16
        // overrides them.
        setNumber(12, 1);
        setNumber(16, 1);
        for (const auto& [id, v] : c.numbers)
            setNumber(id, v);
        for (const auto& [id, t] : c.texts)
            setText(id, t);
        // The mode decides both which record list fits and how the tail ends the job.
        const bool ja = (c.caps & kJobAttribute) != 0;
        ASSERT_TRUE(openModel(c.caps, ja ? jobAttributeRecords() : plainRecords()));
        EXPECT_EQ(head(c.sheets), kUel + c.expected);
        EXPECT_EQ(tail(), kUel + (ja ? "@PJL EOJ\n" : "@EOJO\n"));
    }
}

// Owner kinds 0-7 by the owner-name setting; kinds 2 and above 7 give no owner text.
TEST_F(VjclTest, JobOwnerTextOfEachOwnerKind) {
    // The two names differ from each other and from the login name, so the text shows which source
    // an owner kind used.
    setText(5121, u"Entered");
    setText(5150, u"UserId");
    // Kinds 0 and 3 take the login name with the host, kinds 1, 4 and 7 the entered name, kinds 5
    // and 6 the user id. The first number is 4 for kinds 3, 4 and 6, and 3 for the others that
    // give a text.
    const std::vector<std::pair<DWORD, std::string>> cases = {
        {0, "@JOWN=3,0,11,kavuser@kavhost\n"}, {1, "@JOWN=3,0,11,Entered\n"}, {2, ""},
        {3, "@JOWN=4,0,11,kavuser@kavhost\n"}, {4, "@JOWN=4,0,11,Entered\n"}, {5, "@JOWN=3,0,11,UserId\n"},
        {6, "@JOWN=4,0,11,UserId\n"},          {7, "@JOWN=3,0,11,Entered\n"}, {8, ""},
    };
    ASSERT_TRUE(openModel(0, {{0, "%HARDCODE", ""}}));
    for (const auto& [kind, expected] : cases) {
        SCOPED_TRACE(kind);
        setNumber(5127, kind);
        EXPECT_EQ(head(), kUel + expected);
    }
    // With the account mode the kind comes from 5178 and kind 7 takes 5150.
    setNumber(5163, 1);
    // Setting 5127 still holds 8 from the last pass of the loop, which by itself gives no owner
    // text; the line expected below can therefore come from 5178 alone.
    setNumber(5178, 7);
    EXPECT_EQ(head(), kUel + "@JOWN=3,0,11,UserId\n");
}

TEST_F(VjclTest, WithoutTheDocumentHouseLibraryAHeadWithHardCodedCommandsFails) {
    std::filesystem::remove(host(KAVPLAT_DRIVER_DIRECTORY) + "/kavdhous.dll");
    // Without a %HARDCODE record the library is not needed, so this head succeeds although the
    // file is gone.
    ASSERT_TRUE(openModel(0, {{0, "@JOB MODE=", "KELPO"}}));
    EXPECT_EQ(head(), kUel + "@JOB MODE=KELPO\n");
    ASSERT_TRUE(openModel(0, {{0, "@JOB MODE=", "KELPO"}, {0, "%HARDCODE", ""}}));
    // The failure replaces the whole head: the @JOB line in front of the hard-coded commands is
    // not handed out.
    EXPECT_EQ(head(), "error -510");
}

TEST_F(VjclTest, ADescriptionWithoutRecordsGivesTheUniversalExitAlone) {
    ASSERT_TRUE(openModel(0, {}));
    EXPECT_EQ(head(), kUel);
}

// Conditions on setting 12 (type 2, value 1) and 16 (type 2, value 1): the record is
// written when the walk passes.
TEST_F(VjclTest, ConditionWalkByOperatorAndLink) {
    // The expected text is either what follows the universal exit, with "" for a record left out,
    // or an error that stands for the whole head.
    struct Case {
        const char* name;
        std::string conditions;
        std::string expected;
    };
    const std::string yes = "@X=1\n";
    // The condition's value is the left operand: operator 3 with value 2 asks 2 > 1 and holds,
    // with value 1 it asks 1 > 1 and fails. Link 2 is "or": after a true condition the rest of its
    // chain is not decisive, so 16 against 9 does no harm. Links 0 and 3 close an alternative: in
    // the last failing chain 9 against 1 fails, then 1 holds but 7 does not, and nothing is
    // written.
    const std::vector<Case> cases = {
        {"operator 3, value 2 > setting 1", condition(12, 2, 2, 3), yes},
        {"operator 3, value 1 > setting 1", condition(12, 2, 1, 3), ""},
        {"operator 4 equal", condition(12, 2, 1, 4), yes},
        {"operator 5, value 0 < 1", condition(12, 2, 0, 5), yes},
        {"operator 6, value 2 <= 1", condition(12, 2, 2, 6), ""},
        {"operator 2", condition(12, 2, 2, 2), yes},
        {"operator 12 as equal", condition(12, 2, 1, 12), yes},
        {"and: true then false", condition(12, 2, 1) + "," + condition(16, 2, 2), ""},
        {"or: false then true", condition(12, 2, 5, 1, 2) + "," + condition(16, 2, 1), yes},
        {"or: true skips the false end of its chain", condition(12, 2, 1, 1, 2) + "," + condition(16, 2, 9),
         yes},
        {"failed alternative, then one that holds",
         condition(12, 2, 9, 1, 0) + "," + condition(16, 2, 1, 1, 3) + "," + condition(16, 2, 1), yes},
        {"failed alternative, then one that fails",
         condition(12, 2, 9, 1, 3) + "," + condition(16, 2, 1) + "," + condition(16, 2, 7), ""},
        {"true with link 4 passes at once", condition(12, 2, 1, 1, 4) + "," + condition(16, 2, 9), yes},
        {"operator 9", condition(12, 2, 1, 9), "error -160"},
        {"flag type with operator 3", condition(4098, 1, 1, 3), "error -175"},
        {"condition type other than the setting's", condition(12, 3, 1), "error -420"},
        {"setting id unknown to the settings access", condition(65000, 2, 1), "error -210"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openModel(0, {{0, "@X=", "1", c.conditions}}));
        // A record whose conditions fail is no error, so the universal exit still comes out.
        const std::string expected = c.expected.rfind("error", 0) == 0 ? c.expected : kUel + c.expected;
        EXPECT_EQ(head(), expected);
    }
}

TEST_F(VjclTest, OfARunOfRecordsWithOneKeyOnlyTheFirstThatHoldsIsWritten) {
    // The second resolution is cut because the first was written under the same key. @A=1 fails
    // its condition, 9 against 1, and so does not take the key; @A=2 is written and takes it,
    // which cuts @A=3.
    ASSERT_TRUE(openModel(0, {{0, "@PJL SET RESOLUTION=", "600"},
                              {0, "@PJL SET RESOLUTION=", "1200"},
                              {0, "@A=", "1", condition(12, 2, 9)},
                              {0, "@A=", "2"},
                              {0, "@A=", "3"}}));
    EXPECT_EQ(head(), kUel + "@PJL SET RESOLUTION=600\n@A=2\n");
    // In job-attribute mode records of one command key on their argument up to "=".
    ASSERT_TRUE(openModel(kJobAttribute, {{0, "@PJL SET JOBATTR=", "\"@A=1\""},
                                          {0, "@PJL SET JOBATTR=", "\"@A=2\""},
                                          {0, "@PJL SET JOBATTR=", "\"@B=3\""}}));
    EXPECT_EQ(head(), kUel + "@PJL SET JOBATTR=\"@A=1\"\n@PJL SET JOBATTR=\"@B=3\"\n");
    // In additional-flag mode a record without bit 0 is skipped and still takes its key.
    setNumber(336, 1);
    // The last field holds the flags. @C=1 has flags 2, so bit 0 is clear and it is skipped, but
    // it has taken the key and @C=2 is cut although its own flags would allow it.
    ASSERT_TRUE(openModel(0, {{0, "@C=", "1", "", 2}, {0, "@C=", "2", "", 1}, {0, "@D=", "3", "", 1}}));
    EXPECT_EQ(head(), kUel + "@D=3\n");
}

TEST_F(VjclTest, SettingTextsOfTheSpecialIds) {
    struct Case {
        const char* name;
        VjclRecord record;
        std::vector<std::pair<WORD, DWORD>> numbers;
        std::vector<std::pair<WORD, std::u16string>> texts;
        std::string expected;
    };
    // A start time already past rolls over to the next day, here across the end of a month. Insert
    // positions are sorted and 1 and 9999 dropped, so 9, 1, 3, 9999 gives 3:9. User sizes are
    // rounded from tenths to whole millimetres with halves going up: 2105 gives 211 and 2975 gives
    // 298. A string ends at its first line feed, because the rest would start another line of the
    // head.
    const std::vector<Case> cases = {
        {"start time 08:00 asked at 09:30 is tomorrow",
         {32784, "@STIM=", ""},
         {{451, 8}, {452, 0}},
         {},
         "@STIM=2026:02:01:08:00\n"},
        {"start time later today",
         {32784, "@STIM=", ""},
         {{451, 23}, {452, 5}},
         {},
         "@STIM=2026:01:31:23:05\n"},
        {"box number without leading zeros", {435, "@BOXN=", ""}, {}, {{435, u"0042"}}, "@BOXN=42\n"},
        {"box number of zeros", {435, "@BOXN=", ""}, {}, {{435, u"000"}}, "error -440"},
        {"insert positions sorted and in range",
         {1834, "@INSP=", ""},
         {{1834, 9}, {1835, 1}, {1836, 3}, {1837, 9999}},
         {},
         "@INSP=3:9\n"},
        {"no insert positions", {1834, "@INSP=", ""}, {}, {}, ""},
        {"insert paper A4", {410, "@INSP=", ""}, {{410, 9}}, {}, "@INSP=A4\n"},
        {"insert paper of a user size",
         {410, "@INSP=", ""},
         {{410, 262}, {5889, 2105}, {5909, 2975}},
         {},
         "@INSP=UNFIXED:211:298\n"},
        {"manual feed by its own setting",
         {412, "@MFED=", ""},
         {{404, 1}, {407, 4}, {412, 2}},
         {},
         "@MFED=SEF\n"},
        {"manual feed by the feed direction", {412, "@MFED=", ""}, {{412, 2}, {438, 1}}, {}, "@MFED=LEF\n"},
        {"insert paper not in the table", {410, "@INSP=", ""}, {{410, 4}}, {}, "error -610"},
        {"security name from the settings",
         {1831, "@DOCN=", ""},
         {{335, 0}},
         {{1831, u"Plan"}},
         "@DOCN=Plan\n"},
        {"security name missing", {1831, "@DOCN=", ""}, {{335, 0}}, {}, "error -610"},
        {"security name mode 2", {1831, "@DOCN=", ""}, {{335, 2}}, {}, "error -620"},
        {"automatic security name over 12 bytes", {36902, "@DOCN=", ""}, {}, {}, ""},
        {"job identifier used once", {329, "@JOID=", ""}, {}, {{329, u"J-7"}}, "@JOID=J-7\n"},
        {"a string value is cut at a line feed", {5130, "@JOPW=", ""}, {}, {{5130, u"1\n@X"}}, "@JOPW=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records_ = kavtest::SettingRecords{};
        for (const auto& [id, v] : c.numbers)
            setNumber(id, v);
        for (const auto& [id, t] : c.texts)
            setText(id, t);
        // At 20 bytes this name is over the limit of 12 that applies without capability bit 0x2,
        // so the automatic security name case expects no line.
        docName_ = u"quarterly-report.txt";
        ASSERT_TRUE(openModel(0, {c.record}));
        const std::string expected = c.expected.rfind("error", 0) == 0 ? c.expected : kUel + c.expected;
        // One head per case: for the job identifier a second one would already find the setting
        // empty.
        EXPECT_EQ(head(), expected);
    }
}

// A user-size insert paper names its width and length, the other way round when its
// sheets go in with orientation 2: 412 is the orientation of 410's sheets, 413 of 411's.
TEST_F(VjclTest, AUserSizeInsertPaperTurnedToOrientationTwoSwapsWidthAndLength) {
    // Here paper is the id of the setting, 410 or 411, and not a paper code; the code is 262, the
    // user size, in each case.
    struct Case {
        const char* name;
        WORD paper;
        std::vector<std::pair<WORD, DWORD>> orientations;
        std::string expected;
    };
    // The crossed cases turn the other setting's sheets and expect the plain order, so a mix-up of
    // 412 and 413 would show.
    const std::vector<Case> cases = {
        {"410, orientation 1", 410, {{412, 1}}, "@INSP=UNFIXED:211:298\n"},
        {"410, orientation 2", 410, {{412, 2}}, "@INSP=UNFIXED:298:211\n"},
        {"410, only 411's sheets turned", 410, {{413, 2}}, "@INSP=UNFIXED:211:298\n"},
        {"411, orientation 2", 411, {{413, 2}}, "@INSP=UNFIXED:298:211\n"},
        {"411, only 410's sheets turned", 411, {{412, 2}}, "@INSP=UNFIXED:211:298\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records_ = kavtest::SettingRecords{};
        setNumber(c.paper, 262);
        setNumber(5889, 2105);
        setNumber(5909, 2975);
        for (const auto& [id, v] : c.orientations)
            setNumber(id, v);
        ASSERT_TRUE(openModel(0, {{c.paper, "@INSP=", ""}}));
        EXPECT_EQ(head(), kUel + c.expected);
    }
    // A paper of the table keeps its name whatever the orientation.
    records_ = kavtest::SettingRecords{};
    // Code 9 is printed by its name A4, so there are no sides to swap even with orientation 2.
    setNumber(410, 9);
    setNumber(412, 2);
    ASSERT_TRUE(openModel(0, {{410, "@INSP=", ""}}));
    EXPECT_EQ(head(), kUel + "@INSP=A4\n");
}

// A job-attribute record without "=" has no key: it is written, and the key remembered
// before it still cuts the records of that key after it.
TEST_F(VjclTest, AJobAttributeRecordWithoutEqualsKeepsTheRememberedKey) {
    // Walk: @A=1 is written and its key remembered, @NOKEY is written without touching that key,
    // @A=2 is cut by it, the second @NOKEY is written as nothing can cut it, and @B=3 brings a new
    // key.
    ASSERT_TRUE(openModel(kJobAttribute, {{0, "@PJL SET JOBATTR=", "\"@A=1\""},
                                          {0, "@PJL SET JOBATTR=", "\"@NOKEY\""},
                                          {0, "@PJL SET JOBATTR=", "\"@A=2\""},
                                          {0, "@PJL SET JOBATTR=", "\"@NOKEY\""},
                                          {0, "@PJL SET JOBATTR=", "\"@B=3\""}}));
    EXPECT_EQ(head(), kUel + "@PJL SET JOBATTR=\"@A=1\"\n@PJL SET JOBATTR=\"@NOKEY\"\n"
                             "@PJL SET JOBATTR=\"@NOKEY\"\n@PJL SET JOBATTR=\"@B=3\"\n");
    // The same in additional-flag mode, where a skipped record takes its key.
    setNumber(336, 1);
    // Flags 2 skip the first two records. The first still leaves its key behind and the one
    // without a key does not clear it, so the third is cut despite its flags and the universal
    // exit stands alone.
    ASSERT_TRUE(openModel(kJobAttribute, {{0, "@PJL SET JOBATTR=", "\"@C=1\"", "", 2},
                                          {0, "@PJL SET JOBATTR=", "\"@NOKEY\"", "", 2},
                                          {0, "@PJL SET JOBATTR=", "\"@C=2\"", "", 1}}));
    EXPECT_EQ(head(), kUel);
}

// An entered owner name left empty (or cut to nothing) gives the unknown user's owner
// text; the head does not fail for it.
TEST_F(VjclTest, AnEmptyEnteredOwnerNameIsTheUnknownUser) {
    ASSERT_TRUE(openModel(0, {{0, "%HARDCODE", ""}}));
    // The second name begins with a line feed, so the cut at that character leaves nothing and it
    // behaves like the empty one.
    for (const std::u16string& name : {std::u16string(), std::u16string(u"\nX")}) {
        setText(5121, name);
        setNumber(5127, 1);
        EXPECT_EQ(head(), kUel + "@JOWN=3,0,11,UnknownUser\n");
        // Kind 4 takes the entered name as well but writes 4 as the first number, so the
        // replacement is checked for both forms.
        setNumber(5127, 4);
        EXPECT_EQ(head(), kUel + "@JOWN=4,0,11,UnknownUser\n");
    }
    // The owner pop-up's name, when it is the one taken, the same.
    setNumber(5127, 1);
    setNumber(5164, 1);
    // With setting 5164 and this capability bit the owner name comes from setting 5174, which is
    // still empty at this point.
    ASSERT_TRUE(openModel(0x2000000, {{0, "%HARDCODE", ""}}));
    EXPECT_EQ(head(), kUel + "@JOWN=3,0,11,UnknownUser\n");
    // The name now appears without opening the model again, while 5121 still holds the text that
    // is cut to nothing; this shows that 5174 is the source.
    setText(5174, u"Popup");
    EXPECT_EQ(head(), kUel + "@JOWN=3,0,11,Popup\n");
}

TEST_F(VjclTest, TheJobIdentifierIsEmptiedOnceWritten) {
    setText(329, u"J-7");
    ASSERT_TRUE(openModel(0, {{329, "@JOID=", ""}}));
    EXPECT_EQ(head(), kUel + "@JOID=J-7\n");
    // The first head emptied the setting in the records, and an empty identifier leaves the line
    // out instead of failing the head.
    EXPECT_EQ(head(), kUel);
}

TEST_F(VjclTest, TheAutomaticSecurityNameIsCutTo24BytesOrLeftOutOver12) {
    docName_ = u"a-very-long-document-name-of-the-quarter.txt";
    // Capability bit 0x2 selects cutting: the first 24 bytes of the name are kept, wherever that
    // falls in a word.
    ASSERT_TRUE(openModel(0x2, {{36902, "@DOCN=", ""}}));
    EXPECT_EQ(head(), kUel + "@DOCN=a-very-long-document-nam\n");
    ASSERT_TRUE(openModel(0, {{36902, "@DOCN=", ""}}));
    EXPECT_EQ(head(), kUel);
    // Nine bytes are within the limit of 12, so the name is written whole.
    docName_ = u"short.txt";
    EXPECT_EQ(head(), kUel + "@DOCN=short.txt\n");
}

TEST_F(VjclTest, AUserNameOutsideTheOwnerCharactersIsUnknownUser) {
    ASSERT_TRUE(openModel(0, {{8193, "@USER=", ""}}));
    // A tab spoils the whole name, which is replaced; the quotation mark in the next name ends it
    // there, and the part before it, "say", is kept.
    setString(u"UserName", u"kav\tuser");
    EXPECT_EQ(head(), kUel + "@USER=UnknownUser\n");
    setString(u"UserName", u"say\"hi");
    EXPECT_EQ(head(), kUel + "@USER=say\n");
}

TEST_F(VjclTest, TheBookletPlaceholderIsPatchedInPlace) {
    setNumber(321, 2);
    setNumber(446, 1);
    setNumber(1328, 1);
    ASSERT_TRUE(openModel(kBktp, {{0, "@J=", "1"}, {0, "%HARDCODE", ""}}));
    // The sheet count is 0, so the head reserves 20 blanks for the command, enough to fill in the
    // number later without moving the text behind it.
    const std::string text = head(0);
    ASSERT_EQ(text, kUel + "@J=1\n" + std::string(20, ' ') + "\n@JOWN=3,2,11,kavuser@kavhost\n");
    // The position counts bytes from the start of the head: the universal exit and then the five
    // bytes of "@J=1" with its line feed.
    EXPECT_EQ(param_.dwBKTPPosition, kUel.size() + 5);
    std::string patched = text;
    ASSERT_EQ(vjcl_overwriteVJCLCommandsBKTP(&model_, &base_, 12, param_.dwBKTPPosition,
                                             reinterpret_cast<LPBYTE>(patched.data()), DWORD(patched.size())),
              1);
    // "@BKTP=12" takes 8 of the 20 bytes and 12 blanks stay, so the length of the head is
    // unchanged.
    EXPECT_EQ(patched, kUel + "@J=1\n@BKTP=12" + std::string(12, ' ') + "\n@JOWN=3,2,11,kavuser@kavhost\n");
    // A position whose placeholder would reach past the head is refused.
    EXPECT_EQ(vjcl_overwriteVJCLCommandsBKTP(&model_, &base_, 12, DWORD(patched.size() - 10),
                                             reinterpret_cast<LPBYTE>(patched.data()), DWORD(patched.size())),
              0);
    // Position 0 means that there is no placeholder: the call answers success and needs no buffer.
    EXPECT_EQ(vjcl_overwriteVJCLCommandsBKTP(&model_, &base_, 12, 0, nullptr, 0), 1);
}

TEST_F(VjclTest, AllowancesFollowTheCapabilityBits) {
    ASSERT_TRUE(openModel(0, {}));
    // These sums are upper bounds for the fixed parts of the head. The bits below add room for
    // their own commands, and job-attribute mode raises one share from 84 to 125 bytes, so 835
    // bytes grow to 1065.
    EXPECT_EQ(vjcl_bufferSizeHead(&model_, &base_), 512 + 9 + 84 + 47 + 183);
    // The third term is the end-of-job command, 5 bytes as @EOJO and 8 as @PJL EOJ, which takes
    // the tail from 20 to 23 bytes.
    EXPECT_EQ(vjcl_bufferSizeTail(&model_, &base_), 1 + 9 + 5 + 5);
    EXPECT_EQ(vjcl_bufferSizeUniversalExit(&model_, &base_), 9 + 5);
    EXPECT_EQ(vjcl_bufferSizeEndOfJob(&model_, &base_), 1 + 5 + 5);
    ASSERT_TRUE(openModel(kJobAttribute | kBktp | kNlpp | kHoad | kCnam, {}));
    EXPECT_EQ(vjcl_bufferSizeHead(&model_, &base_), 512 + 9 + 20 + 125 + 37 + 47 + 66 + 66 + 183);
    EXPECT_EQ(vjcl_bufferSizeTail(&model_, &base_), 1 + 9 + 8 + 5);
}

TEST_F(VjclTest, AHeadThatOutgrowsItsBufferFailsInsteadOfOverflowing) {
    ASSERT_TRUE(openModel(0, {{0, "@JOB MODE=", std::string(300, 'K')}}));
    VJCLHeadParam& p = param();
    // The generator is told of 64 bytes; the 16 behind them hold a known pattern that shows any
    // write past the end. The command's 300 characters cannot fit.
    std::vector<BYTE> buffer(64 + 16, 0xEE);
    EXPECT_EQ(vjcl_getVJCLCommandsHead(&model_, &base_, &p, buffer.data(), 64), -310);
    for (size_t i = 64; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xEE);
}

TEST_F(VjclTest, WithoutTheMachineSettingsTheHostsOwnNameAndAddressAnswer) {
    deleteSetting(u"HostName");
    deleteSetting(u"HostAddress");
    char host[256] = {};
    // One byte is held back because gethostname need not terminate a name it has to cut; the
    // zeroed last byte then ends the string.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    ASSERT_TRUE(openModel(kHoad | kCnam, {{0, "%HARDCODE", ""}}));
    const std::string text = head();
    // The head carries at most 32 characters of the host name, so the expected name is cut the
    // same way.
    const std::string name = std::string(host).substr(0, 32);
    // The leading line feed ties the match to the start of a line, and the two commands have to
    // follow each other directly.
    EXPECT_NE(text.find("\n@JOWN=5,0,0,kavuser@" + name + "\n@CNAM=" + name + "\n"), std::string::npos)
        << text;
    const size_t at = text.find("@HOAD=");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the 6 characters of "@HOAD=" and stops before the line feed.
    const std::string address = text.substr(at + 6, text.find('\n', at) - at - 6);
    int a, b, c, d;
    char rest;
    // Exactly 4 conversions means four numbers with dots between them and nothing behind; one more
    // character would be read into rest and make it 5.
    EXPECT_EQ(std::sscanf(address.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &rest), 4) << address;
}

} // namespace
} // namespace spooltest

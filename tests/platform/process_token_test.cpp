// The process token and SIDs: the token's groups follow "IsAdministrator", the
// TokenGroups answer has the Windows layout and size query, handles close with
// CloseHandle, and SIDs are made, compared and measured as on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/machine.h"
#include "winapi/windows.h"

namespace {

// "S-1-5-32-544" of a SID's bytes.
std::string sid_text(PSID sid) {
    // A SID starts with a revision byte and a sub-authority count, then six authority bytes from
    // offset 2 and 32-bit sub-authorities from offset 8.
    const BYTE* b = static_cast<const BYTE*>(sid);
    uint64_t authority = 0;
    // The authority is stored high byte first, so each step shifts the earlier bytes up: 0, 0, 0,
    // 0, 0, 5 gives 5.
    for (int i = 2; i < 8; ++i)
        authority = authority << 8 | b[i];
    std::string text = "S-" + std::to_string(b[0]) + "-" + std::to_string(authority);
    for (BYTE i = 0; i < b[1]; ++i) {
        DWORD rid = 0;
        // Copying the four bytes makes no demand on the alignment of the SID, unlike reading
        // through a DWORD pointer.
        std::memcpy(&rid, b + 8 + 4 * i, 4);
        text += "-" + std::to_string(rid);
    }
    return text;
}

// A SID made with AllocateAndInitializeSid, freed at the end of the scope.
class AllocatedSid {
public:
    // Takes at most eight sub-authorities, because r has eight slots and the loop does not check
    // the length of the list.
    AllocatedSid(BYTE authority, std::initializer_list<DWORD> rids) {
        SID_IDENTIFIER_AUTHORITY a = {{0, 0, 0, 0, 0, authority}};
        DWORD r[8] = {};
        size_t n = 0;
        for (DWORD rid : rids)
            r[n++] = rid;
        // Slots past n stay zero and are passed only because the call has eight fixed parameters;
        // n decides how many belong to the SID. The result is kept for ok() to report.
        ok_ = AllocateAndInitializeSid(&a, BYTE(n), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], &p_);
    }
    ~AllocatedSid() {
        if (p_) {
            // FreeSid returns null on success, so any other value fails the test.
            EXPECT_EQ(FreeSid(p_), nullptr);
        }
    }
    // A copy would hold the same pointer, and both destructors would free it.
    AllocatedSid(const AllocatedSid&) = delete;
    AllocatedSid& operator=(const AllocatedSid&) = delete;
    PSID get() const { return p_; }
    bool ok() const { return ok_; }

private:
    PSID p_ = nullptr;
    BOOL ok_ = FALSE;
};

// The token's groups as text, read with a size query first.
struct Groups {
    // Bytes the size query asked for: 128 with four groups, 96 with three.
    DWORD needed = 0;
    // Runs parallel to attributes: index i in both describes the same group, in the order the
    // token reports them.
    std::vector<std::string> sids;
    std::vector<DWORD> attributes;
};

// Makes three calls: a null buffer to learn the size, a buffer one byte too short, then one of
// exactly that size. The layout is checked along the way, so every test that reads groups through
// here checks it too. The handle must allow queries and stays open for the caller to close.
Groups read_groups(HANDLE token) {
    Groups g;
    DWORD size = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    g.needed = size;
    // One byte short is still too short, and reports the same size.
    std::vector<uint64_t> buffer(size / 8 + 2, 0xCCCCCCCCCCCCCCCCULL); // 8-aligned
    DWORD again = 0;
    // The buffer is really larger than the length passed (size 96 gives 14 words, 112 bytes), so
    // the refusal can come only from the stated length.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer.data(), size - 1, &again));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, size);
    EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), size, &again));
    EXPECT_EQ(again, size);
    const BYTE* base = reinterpret_cast<const BYTE*>(buffer.data());
    const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(base);
    // The answer must be exactly the header, the entries and the SIDs, with no gaps or spare
    // bytes. The lambda adds up the SID lengths.
    EXPECT_EQ(
        size, offsetof(TOKEN_GROUPS, Groups) + groups->GroupCount * sizeof(SID_AND_ATTRIBUTES) + [&] {
            size_t sids = 0;
            for (DWORD i = 0; i < groups->GroupCount; ++i)
                sids += GetLengthSid(groups->Groups[i].Sid);
            return sids;
        }());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const BYTE* sid = static_cast<const BYTE*>(groups->Groups[i].Sid);
        // Every SID lies inside the answer, behind the entries.
        EXPECT_GE(sid,
                  base + offsetof(TOKEN_GROUPS, Groups) + groups->GroupCount * sizeof(SID_AND_ATTRIBUTES));
        // Equality is allowed because the last SID ends exactly where the answer does.
        EXPECT_LE(sid + GetLengthSid(groups->Groups[i].Sid), base + size);
        EXPECT_TRUE(IsValidSid(groups->Groups[i].Sid));
        // Stored as text because the Sid pointers lead into buffer, which is gone once this
        // function returns.
        g.sids.push_back(sid_text(groups->Groups[i].Sid));
        g.attributes.push_back(groups->Groups[i].Attributes);
    }
    return g;
}

class ProcessToken : public kavtest::MachineTest {};

// Compared as a whole value, so an extra attribute bit fails as well as a missing one.
constexpr DWORD kEnabledGroup = SE_GROUP_ENABLED | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_MANDATORY;

// Each case changes the setting before opening its token, since the groups are fixed at opening.
// Any number but zero counts as administrator, and so does a missing setting.
TEST_F(ProcessToken, GroupsFollowTheAdministratorSetting) {
    struct Case {
        const char* name;
        bool deleteSetting;
        DWORD setting;
        bool administrator;
    };
    const Case cases[] = {
        {"administrator", false, 1, true},
        {"user", false, 0, false},
        {"any other number", false, 7, true},
        {"no setting", true, 0, true},
    };
    AllocatedSid admins(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    AllocatedSid users(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});
    AllocatedSid everyone(1, {SECURITY_WORLD_RID});
    AllocatedSid authenticated(5, {SECURITY_AUTHENTICATED_USER_RID});
    // S-1-5-18 is in neither expected list, so it must come back as no member in every case.
    AllocatedSid system(5, {18});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.deleteSetting)
            deleteSetting(u"IsAdministrator");
        else
            setDword(u"IsAdministrator", c.setting);
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
        ASSERT_NE(token, nullptr);
        const Groups g = read_groups(token);
        std::vector<std::string> expected = {"S-1-1-0", "S-1-5-32-545", "S-1-5-11"};
        // Order counts in the comparison: the administrators group goes second, between S-1-1-0
        // and S-1-5-32-545.
        if (c.administrator)
            expected.insert(expected.begin() + 1, "S-1-5-32-544");
        EXPECT_EQ(g.sids, expected);
        EXPECT_EQ(g.attributes, std::vector<DWORD>(expected.size(), kEnabledGroup));
        // Count and padding, 16 bytes an entry, 12 or 16 bytes a SID.
        EXPECT_EQ(g.needed, c.administrator ? 8u + 4 * 16 + 12 + 16 + 16 + 12 : 8u + 3 * 16 + 12 + 16 + 12);
        EXPECT_TRUE(CloseHandle(token));

        const struct {
            PSID sid;
            BOOL member;
        } memberships[] = {{admins.get(), c.administrator},
                           {users.get(), TRUE},
                           {everyone.get(), TRUE},
                           {authenticated.get(), TRUE},
                           {system.get(), FALSE}};
        for (const auto& m : memberships) {
            // Starts as neither TRUE nor FALSE, so a call that succeeds without writing the answer
            // is caught.
            BOOL member = 2;
            ASSERT_TRUE(CheckTokenMembership(nullptr, m.sid, &member)) << sid_text(m.sid);
            EXPECT_EQ(member, m.member) << sid_text(m.sid);
        }
    }
}

// A token keeps the groups it was opened with, as a logon token does; a new one and
// CheckTokenMembership of the process see the change.
TEST_F(ProcessToken, OpenTokenKeepsItsGroups) {
    setDword(u"IsAdministrator", 1);
    HANDLE before = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &before));
    // Changed while the first token is open, and both tokens are read only afterwards. Reading the
    // first one earlier would prove nothing about it keeping its groups.
    setDword(u"IsAdministrator", 0);
    HANDLE after = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &after));
    EXPECT_NE(before, after);
    EXPECT_EQ(read_groups(before).sids.size(), 4u);
    EXPECT_EQ(read_groups(after).sids.size(), 3u);
    AllocatedSid admins(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    // Starts as the wrong answer, so FALSE must have been written by the call.
    BOOL member = TRUE;
    ASSERT_TRUE(CheckTokenMembership(nullptr, admins.get(), &member));
    EXPECT_FALSE(member);
    EXPECT_TRUE(CloseHandle(before));
    EXPECT_TRUE(CloseHandle(after));
}

TEST_F(ProcessToken, HandlesRightsAndArguments) {
    // Not null, so the check below shows that a failed open clears the caller's handle.
    HANDLE token = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(token, nullptr);
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    BYTE buffer[512];
    DWORD size = 0;
    // A token opened without TOKEN_QUERY cannot be queried; generic read includes it.
    HANDLE adjust = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), 0x0020 /* TOKEN_ADJUST_PRIVILEGES */, &adjust));
    EXPECT_FALSE(GetTokenInformation(adjust, TokenGroups, buffer, sizeof buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseHandle(adjust));
    HANDLE generic = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), GENERIC_READ, &generic));
    EXPECT_TRUE(GetTokenInformation(generic, TokenGroups, buffer, sizeof buffer, &size));
    EXPECT_TRUE(CloseHandle(generic));

    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_FALSE(GetTokenInformation(token, TOKEN_INFORMATION_CLASS(1), buffer, sizeof buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << "only TokenGroups is kept";
    // The returned size is required even when the buffer is large enough.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A null buffer is a size query only with length 0, as in read_groups; with a length of 64 it
    // is a bad argument.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 64, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The caller's buffer need not be aligned.
    EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer + 1, sizeof buffer - 1, &size));

    // Only an impersonation token may be passed to CheckTokenMembership.
    AllocatedSid everyone(1, {SECURITY_WORLD_RID});
    BOOL member = FALSE;
    // This token is open and valid, so the error concerns its kind. The same call after the close
    // below reports an invalid handle instead.
    EXPECT_FALSE(CheckTokenMembership(token, everyone.get(), &member));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_IMPERSONATION_TOKEN));
    EXPECT_FALSE(CheckTokenMembership(nullptr, everyone.get(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(CheckTokenMembership(nullptr, nullptr, &member));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SID));

    EXPECT_TRUE(CloseHandle(token));
    // The variable still holds the closed value. These checks come before the file is created,
    // because a new handle could be given the same value.
    EXPECT_FALSE(CloseHandle(token));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer, sizeof buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CheckTokenMembership(token, everyone.get(), &member));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // A handle of another kind is no token.
    HANDLE file = CreateFileW(u"C:\\Windows\\Temp\\token.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(GetTokenInformation(file, TokenGroups, buffer, sizeof buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(ProcessToken, SidsAreMadeComparedAndMeasured) {
    // S-1-5-32-544 in its Windows bytes.
    AllocatedSid admins(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
    ASSERT_TRUE(admins.ok());
    // Sub-authorities are stored low byte first: 0x20, 0x02 is 0x0220, which is 544.
    const BYTE expected[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};
    // Must stop the test on a mismatch, because the memcmp below reads this many bytes from the
    // SID.
    ASSERT_EQ(GetLengthSid(admins.get()), sizeof expected);
    EXPECT_EQ(std::memcmp(admins.get(), expected, sizeof expected), 0);
    EXPECT_EQ(sid_text(admins.get()), "S-1-5-32-544");

    SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
    // Covers every permitted count, including none: lengths run from 8 to 40 bytes.
    for (BYTE n = 0; n <= 8; ++n) {
        PSID sid = nullptr;
        ASSERT_TRUE(AllocateAndInitializeSid(&nt, n, 1, 2, 3, 4, 5, 6, 7, 8, &sid));
        EXPECT_TRUE(IsValidSid(sid));
        EXPECT_EQ(GetLengthSid(sid), 8u + 4 * n);
        EXPECT_EQ(FreeSid(sid), nullptr);
    }
    // Not null, so the check after the refused count of nine shows that the output is cleared.
    PSID sid = reinterpret_cast<PSID>(1);
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(sid, nullptr);
    EXPECT_FALSE(AllocateAndInitializeSid(nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
    // The allocation hook refuses a SID like any heap block.
    KavPlat_FailAllocations(0, 1);
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 1, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // Resets the hook before the cases below allocate their own SIDs.
    KavPlat_FailAllocations(0, 0);

    struct Case {
        const char* name;
        BYTE authority;
        // The list does not own its numbers; they live as long as the cases array it is
        // initialised in.
        std::initializer_list<DWORD> rids;
        bool equal;
    };
    const Case cases[] = {
        {"same", 5, {32, 544}, true},
        {"other rid", 5, {32, 545}, false},
        {"other authority", 1, {32, 544}, false},
        {"fewer rids", 5, {32}, false},
        {"more rids", 5, {32, 544, 0}, false},
    };
    for (const Case& c : cases) {
        AllocatedSid other(c.authority, c.rids);
        // A nonzero error set beforehand shows that EqualSid itself resets it, even when the SIDs
        // differ. A caller can thus tell unequal SIDs from an invalid one, which also returns
        // FALSE but sets ERROR_INVALID_SID.
        SetLastError(12345);
        EXPECT_EQ(EqualSid(admins.get(), other.get()), c.equal ? TRUE : FALSE) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << c.name;
    }

    // Bytes that are no SID: another revision, too many sub-authorities.
    BYTE revision2[sizeof expected];
    std::memcpy(revision2, expected, sizeof expected);
    revision2[0] = 2;
    // Sixteen is one more than a SID may have. The array has room for all of them, so code that
    // believed the count would still read inside it.
    BYTE tooMany[8 + 4 * 16] = {1, 16, 0, 0, 0, 0, 0, 5};
    for (PSID bad : {PSID(revision2), PSID(tooMany), PSID(nullptr)}) {
        EXPECT_FALSE(IsValidSid(bad));
        EXPECT_EQ(GetLengthSid(bad), 0u);
        EXPECT_FALSE(EqualSid(admins.get(), bad));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SID));
    }
    // Null is accepted and gives the same result as a successful free.
    EXPECT_EQ(FreeSid(nullptr), nullptr);
}

} // namespace

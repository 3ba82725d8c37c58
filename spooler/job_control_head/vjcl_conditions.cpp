// Which category-15 records a head writes: the condition walk and the cut keys.
#include <cstring>

#include "ddd/ddd_access.h"
#include "job_control_head/vjcl_internal.h"

namespace {

// Data size of a comparable number type; 0 for the others (type 7 included).
DWORD l_typeSize(WORD type) {
    return type == 7 ? 0 : DFILE_DataSizeOfType(type);
}

// A number of the type from its little-endian bytes, sign-extended by type.
long long l_numberByType(WORD type, DWORD raw) {
    switch (type) {
        case 2:
            return SHORT(WORD(raw));
        case 3:
            return WORD(raw);
        case 4:
        case 10:
            return LONG(raw);
        case 8:
            return BYTE(raw);
        default:
            return raw;
    }
}

// The stored number of a condition's value.
long long l_conditionNumber(const DevmodeValue& value) {
    DWORD raw = 0;
    std::memcpy(&raw, value.data, value.size < 4 ? value.size : 4);
    return l_numberByType(value.type, raw);
}

std::u16string l_conditionText(const DevmodeValue& value) {
    std::u16string text;
    const auto* s = static_cast<LPCWSTR>(value.data);
    for (DWORD i = 0; s != nullptr && i < value.size / 2 && s[i] != 0; ++i)
        text.push_back(s[i]);
    return text;
}

// c compared with s by the operator: 1 true, 0 false, or VJCL_ERR_OPERATOR.
int l_compare(BYTE op, long long c, long long s) {
    switch (op) {
        case 1:
        case 7:
        case 8:
        case 10:
        case 11:
        case 12:
            return c == s;
        case 2:
            return c != s;
        case 3:
            return c > s;
        case 4:
            return c >= s;
        case 5:
            return c < s;
        case 6:
            return c <= s;
        default:
            return VJCL_ERR_OPERATOR;
    }
}

// One condition: 1 true, 0 false, or a negative error.
int l_evaluate(const VJCLHeadParam* param, const ITEM& item) {
    VjclValue setting;
    const int read = vjcl_readSetting(param, item.settingId, setting);
    if (read != 0)
        return read;
    const DevmodeValue& value = item.value;
    if (value.type != setting.type)
        return VJCL_ERR_CONDITION_TYPE;
    if (value.type == 1 || value.type == 6) {
        if (item.op != 1 && item.op != 2)
            return VJCL_ERR_FLAG_OPERATOR;
        bool equal;
        if (value.type == 6)
            equal = l_conditionText(value) == setting.text;
        else
            equal = value.data != nullptr && (l_conditionNumber(value) != 0) == (setting.number != 0);
        return item.op == 1 ? equal : !equal;
    }
    const DWORD size = l_typeSize(value.type);
    if (size == 0)
        return VJCL_ERR_TYPE;
    if (value.data == nullptr || value.size != size)
        return VJCL_ERR_SIZE;
    return l_compare(item.op, l_conditionNumber(value), l_numberByType(setting.type, setting.number));
}

bool l_closes(BYTE link) {
    return link == 3 || link == 4;
}

} // namespace

int vjclUtil_CheckConditionsOf(const VJCLHeadParam* param, LPVOID record) {
    const auto* vjcl = static_cast<const VJCL*>(record);
    const WORD n = vjcl->conditionsCount;
    if (n == 0 || vjcl->conditions == nullptr)
        return 1;
    // Whether a condition of the current alternative held since its last failure.
    bool heldSinceFailure = false;
    for (WORD i = 0; i < n;) {
        const ConditionEntry& c = vjcl->conditions[i];
        const int held = l_evaluate(param, c.item);
        if (held < 0)
            return held;
        if (held) {
            if (l_closes(c.link))
                return 1;
            if (c.link == 2) {
                // The rest of the "or" chain is not needed, its last condition included.
                WORD last = i;
                while (last + 1 < n && vjcl->conditions[last].link == 2)
                    ++last;
                if (l_closes(vjcl->conditions[last].link))
                    return 1;
                i = WORD(last + 1);
            } else {
                ++i;
            }
            heldSinceFailure = true;
            continue;
        }
        if (c.link == 2) {
            ++i;
            continue;
        }
        // The alternative failed: go on after the condition that closes it.
        WORD close = i;
        while (close < n && !l_closes(vjcl->conditions[close].link))
            ++close;
        i = WORD(close + 1);
        heldSinceFailure = false;
    }
    return heldSinceFailure ? 1 : 0;
}

BOOL vjclUtil_IsHardCodeCommand(LPVOID record) {
    LPCWSTR command = ddd_GetVJCLCommand(record);
    return command != nullptr && command[0] == u'%';
}

std::u16string vjclUtil_CutKey(LPVOID record, BOOL jobAttribute) {
    const auto* vjcl = static_cast<const VJCL*>(record);
    LPCWSTR command = ddd_GetVJCLCommand(record);
    LPCWSTR argument = ddd_GetVJCLArgument(record);
    const std::u16string c = command != nullptr ? command : u"";
    const std::u16string a = argument != nullptr ? argument : u"";
    if (!jobAttribute)
        return c;
    if (!a.empty() && vjcl->attribute != 0)
        return a;
    if (c == u"@PJL SET JOBATTR=") {
        const size_t equals = a.find(u'=');
        if (equals == std::u16string::npos)
            return std::u16string();
        const size_t from = !a.empty() && a[0] == u'"' ? 1 : 0;
        return a.substr(from, equals - from);
    }
    return c;
}

// The generator's output buffer, its fixed texts and allowances, the tail, and the
// settings reads and name tests that its parts share.
#include <cstring>

#include "ddd/ddd_access.h"
#include "job_control_head/vjcl_internal.h"
#include "qdlib/capabilities.h"
#include "qdlib/string_convert.h"
#include "qdlib/system_helpers.h"
#include "settings/setting_access.h"
#include "winapi/strings.h"

const char kVjclDelimiter = '\n';

namespace {

// The array size counts the closing NUL, which is not sent: 10 - 1 = 9 bytes.
constexpr DWORD kUniversalExitLength = sizeof kVjclUniversalExit - 1;
// Spare bytes added to the tail sizes beyond what the tail functions write.
constexpr LONG kTailSlack = 5;
constexpr LONG kHeadFixed = 183;

// Allowances of the hard-coded commands, plain / job-attribute.
struct Allowance {
    DWORD bit; // 0: always
    LONG plain;
    LONG jobAttribute;
};
// In each row the job-attribute form takes 19 bytes more than the plain one. The sum goes into
// vjcl_bufferSizeHead and must grow when a hard-coded command can become longer.
constexpr Allowance kHardCodeAllowances[] = {
    {VJCL_CAP_NLPP, 18, 37}, {VJCL_CAP_HOAD, 28, 47}, {VJCL_CAP_CNAM, 47, 66}, {0, 47, 66}, // the job owner
};

LONG l_endOfJobLength(DFileContext* model) {
    return LONG(std::strlen(vjcl_endOfJob((vjcl_item26(model) & VJCL_CAP_JOB_ATTRIBUTE) != 0)));
}

} // namespace

int vjcl_put(VjclOut& out, const void* bytes, size_t count) {
    // The first test keeps size - count from wrapping below zero, and the second avoids the sum
    // length + count, which could overflow. With size 10, length 8 and count 3, 8 > 7 refuses the
    // write. A refused write leaves both buffer and length unchanged.
    if (count > out.size || out.length > out.size - count)
        return VJCL_ERR_COPY;
    // An empty text may come with a null buffer of size 0, so memcpy is not called for it.
    if (count > 0)
        std::memcpy(out.buffer + out.length, bytes, count);
    out.length += DWORD(count);
    return 0;
}

int vjcl_putText(VjclOut& out, const std::string& text) {
    return vjcl_put(out, text.data(), text.size());
}

bool vjcl_toAnsi(const std::u16string& text, std::string& ansi) {
    ansi.clear();
    if (text.empty())
        return true;
    const int needed = copyWideCharStr2MultiByteStr(CP_ACP, text.c_str(), nullptr, 0);
    // The text is not empty here, so a needed size of one or less counts as a failed conversion.
    // The result was cleared at the start and stays empty on each failure.
    if (needed <= 1)
        return false;
    std::string buffer(size_t(needed), '\0');
    const int written = copyWideCharStr2MultiByteStr(CP_ACP, text.c_str(), buffer.data(), needed);
    if (written <= 0)
        return false;
    buffer.resize(size_t(written));
    ansi = buffer;
    return true;
}

int vjcl_putWide(VjclOut& out, const std::u16string& text) {
    std::string ansi;
    // The whole text is converted before anything is appended, so a failed conversion leaves the
    // output as it was.
    if (!vjcl_toAnsi(text, ansi))
        return VJCL_ERR_CONVERT;
    return vjcl_putText(out, ansi);
}

const char* vjcl_endOfJob(BOOL jobAttribute) {
    return jobAttribute ? "@PJL EOJ" : "@EOJO";
}

DWORD vjcl_item26(DFileContext* model) {
    return ddd_GetPrinterInfo_orderedItem_Indirect(model, 26, 4, 0);
}

BOOL vjcl_capability(DFileContext* model, DWORD bit) {
    return qdLib_CheckCapability_Indirect(model, 0xFFFF0000u + bit);
}

// ---- allowances -----------------------------------------------------------------------

LONG vjcl_bufferSizeHead(DFileContext* model, DFileContext*) {
    // The estimate starts from item 2. Zero, or a value that turns negative as a LONG, gives an
    // error instead of a buffer that is too small.
    const LONG item2 = LONG(ddd_GetPrinterInfo_orderedItem_Indirect(model, 2, 4, 0));
    if (item2 <= 0)
        return VJCL_ERR_ALLOWANCE;
    const DWORD item26 = vjcl_item26(model);
    const bool ja = (item26 & VJCL_CAP_JOB_ATTRIBUTE) != 0;
    // With item 2 at 1000, none of the tested capability bits and no fax, the sum is 1000 + 9 + 84
    // + 47 + 183 = 1323; with only the job-attribute bit it is 1000 + 9 + 20 + 84 + 66 + 183 =
    // 1362.
    LONG size = item2 + LONG(kUniversalExitLength) + (ja ? 20 : 0);
    size += (item26 & VJCL_CAP_BKTP) != 0 ? (ja ? 125 : 107) : 84;
    for (const Allowance& a : kHardCodeAllowances)
        if (a.bit == 0 || (item26 & a.bit) != 0)
            size += ja ? a.jobAttribute : a.plain;
    size += kHeadFixed;
    if (qdLib_WhatDevice(model, nullptr) == 2) {
        const LONG item24 = LONG(ddd_GetPrinterInfo_orderedItem_Indirect(model, 24, 2, 0));
        const LONG item25 = LONG(ddd_GetPrinterInfo_orderedItem_Indirect(model, 25, 2, 0));
        // Both factors are needed for the product below; a zero would silently drop the whole fax
        // share.
        if (item24 == 0 || item25 == 0)
            return VJCL_ERR_ALLOWANCE;
        size += item24 * item25 + (ja ? 40 : 21);
    }
    return size;
}

LONG vjcl_bufferSizeTail(DFileContext* model, DFileContext*) {
    // One byte for the delimiter, then exit, end-of-job text and slack: 1 + 9 + 5 + 5 = 20, or 23
    // with the longer "@PJL EOJ".
    return 1 + LONG(kUniversalExitLength) + l_endOfJobLength(model) + kTailSlack;
}

LONG vjcl_bufferSizeUniversalExit(DFileContext*, DFileContext*) {
    return LONG(kUniversalExitLength) + kTailSlack;
}

LONG vjcl_bufferSizeEndOfJob(DFileContext* model, DFileContext*) {
    return 1 + l_endOfJobLength(model) + kTailSlack;
}

// ---- the tail ---------------------------------------------------------------------------

LONG vjcl_getVJCLCommandsUniversalExit(DFileContext*, DFileContext*, LPBYTE buffer, DWORD size) {
    // A null buffer is given size 0, so vjcl_put answers VJCL_ERR_COPY and does not write through
    // it.
    VjclOut out{buffer, buffer != nullptr ? size : 0, 0};
    const int error = vjcl_put(out, kVjclUniversalExit, kUniversalExitLength);
    return error != 0 ? error : LONG(out.length);
}

LONG vjcl_getVJCLCommandsEndOfJob(DFileContext* model, DFileContext*, LPBYTE buffer, DWORD size) {
    VjclOut out{buffer, buffer != nullptr ? size : 0, 0};
    int error = vjcl_putText(out, vjcl_endOfJob((vjcl_item26(model) & VJCL_CAP_JOB_ATTRIBUTE) != 0));
    if (error == 0)
        error = vjcl_put(out, &kVjclDelimiter, 1);
    return error != 0 ? error : LONG(out.length);
}

LONG vjcl_getVJCLCommandsTail(DFileContext* model, DFileContext* base, LPBYTE buffer, DWORD size) {
    const LONG exit = vjcl_getVJCLCommandsUniversalExit(model, base, buffer, size);
    // A null or too small buffer ends here, before the pointer is advanced. Past this point size
    // is at least exit, so the subtraction below cannot wrap.
    if (exit < 0)
        return exit;
    const LONG end = vjcl_getVJCLCommandsEndOfJob(model, base, buffer + exit, size - DWORD(exit));
    return end < 0 ? end : exit + end;
}

// ---- settings ---------------------------------------------------------------------------

int vjcl_readSetting(const VJCLHeadParam* param, WORD id, VjclValue& value) {
    DDMSLOT slot = 0;
    WORD type = 0;
    DWORD size = 0;
    if (CoreDDM_GetValue(id, param->pDevmode, param->pPrinterData, &type, &size, &slot) != COREDDM_OK) {
        DDMSLOT probe = 0;
        // The second read serves only to tell the errors apart; its value is dropped, and even its
        // success is reported as VJCL_ERR_SETTING_READ.
        const WORD error = ddm_GetValue(id, param->pDevmode, param->pPrinterData, &type, &size, &probe);
        return error == DDM_ERR_NORANGE ? VJCL_ERR_UNKNOWN_ID : VJCL_ERR_SETTING_READ;
    }
    // Reset only after a successful read: on an error the caller's value stays as it was.
    value = VjclValue{};
    value.type = type;
    value.size = size;
    // For type 6 the slot holds the address of the text; for other types it holds the number
    // itself.
    if (type == 6) {
        // Text fields may stand at odd offsets of the record: read each unit bytewise. The
        // field's bytes bound the text even when its NUL is missing.
        const auto* bytes = reinterpret_cast<const BYTE*>(slot);
        for (DWORD i = 0; bytes != nullptr && i < size / 2; ++i) {
            char16_t unit = 0;
            std::memcpy(&unit, bytes + 2 * i, sizeof unit);
            if (unit == 0)
                break;
            value.text.push_back(unit);
        }
    } else {
        value.number = DWORD(slot);
    }
    return 0;
}

DWORD vjcl_number(const VJCLHeadParam* param, WORD id) {
    VjclValue value;
    // A text setting also gives 0, so callers cannot tell a stored 0 from a failed read or a wrong
    // type.
    return vjcl_readSetting(param, id, value) == 0 && value.type != 6 ? value.number : 0;
}

std::u16string vjcl_string(const VJCLHeadParam* param, WORD id) {
    VjclValue value;
    return vjcl_readSetting(param, id, value) == 0 && value.type == 6 ? value.text : std::u16string();
}

std::u16string vjcl_cutUnsafe(const std::u16string& text) {
    size_t n = 0;
    // The text ends at the first such character and the rest is dropped with it: ab"cd becomes ab.
    while (n < text.size() && text[n] >= 0x20 && text[n] != 0x7F && text[n] != u'"')
        ++n;
    return text.substr(0, n);
}

// ---- names ------------------------------------------------------------------------------

bool vjcl_isJobOwnerText(const std::string& ansi) {
    if (ansi.size() > 255)
        return false;
    for (size_t i = 0; i < ansi.size(); ++i) {
        const BYTE c = BYTE(ansi[i]);
        // Tested before the lead-byte question, so 0xA1-0xDF pass as single bytes whatever the
        // ANSI code page says of them.
        if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF))
            continue;
        // A lead byte that ends the text has no partner and fails the whole text.
        if (!IsDBCSLeadByte(c) || i + 1 >= ansi.size())
            return false;
        const unsigned pair = unsigned(c) << 8 | BYTE(ansi[i + 1]);
        // The two bytes are compared as one number: 0x83 0x41 gives 0x8341 and passes, 0xFC 0xFD
        // gives 0xFCFD and fails.
        if (pair < 0x8140 || pair > 0xFCFC)
            return false;
        ++i;
    }
    return true;
}

std::u16string vjcl_userName() {
    // One unit more than the longest name, for the NUL.
    WCHAR name[VJCL_USERNAME_CHARS + 1] = {};
    qdLib_GetUserName(name, VJCL_USERNAME_CHARS + 1);
    return std::u16string(name);
}

std::u16string vjcl_jobUserName() {
    WCHAR name[VJCL_USERNAME_CHARS + 1] = {};
    qdLib_GetJobUserName(name, VJCL_USERNAME_CHARS + 1);
    return std::u16string(name);
}

// The accounting component: an in-process COM server whose object asks the user for the
// accounting identity of a job. The driver creates it by the identifiers below, hands it
// three field descriptions and asks for the answers; docs/accounting.md describes our
// component.
#pragma once

#include "winapi/com.h"

// {F2A5AEC9-686E-4C95-BD6D-DD58DD40E3A7}
inline constexpr CLSID CLSID_KavAccounting = {
    0xF2A5AEC9, 0x686E, 0x4C95, {0xBD, 0x6D, 0xDD, 0x58, 0xDD, 0x40, 0xE3, 0xA7}};
// {F8CEAD2F-BF3E-4DA0-A961-297414CFCA4C}
inline constexpr IID IID_IKavAccounting = {
    0xF8CEAD2F, 0xBF3E, 0x4DA0, {0xA9, 0x61, 0x29, 0x74, 0x14, 0xCF, 0xCA, 0x4C}};
#define KAV_ACCOUNTING_CLSID_TEXT u"{F2A5AEC9-686E-4C95-BD6D-DD58DD40E3A7}"

// The size of the answer buffer the driver gives Prompt.
#define KAV_ACCOUNTING_ANSWER_BYTES 1024u

// Slots 1 to 3 are IUnknown's (3: Release); the driver uses slots 5 and 6. Texts are
// multibyte strings of the active code page.
struct IKavAccounting : IUnknown {
    // Slot 4: not used by the driver; E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    // Slot 5: describes a field: its name and a multi-string of three texts (the code
    // ranges its characters may take, then two texts to show with it).
    virtual HRESULT STDMETHODCALLTYPE DescribeField(LPCSTR name, LPCSTR description) = 0;
    // Slot 6: asks for the fields named in the multi-string names; on a confirmation
    // (S_OK) the answer buffer of size bytes holds one NUL-terminated "name=value" per
    // name in their order, then an empty string. A negative answer: the user cancelled.
    virtual HRESULT STDMETHODCALLTYPE Prompt(HWND owner, LPCSTR names, LPSTR answers, DWORD size) = 0;

protected:
    ~IKavAccounting() = default;
};

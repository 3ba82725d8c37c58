// Text helpers of the sheets shared with the printer-interface services.
#include "helpers/ui_common_text.h"

#include <cstring>

#include "qdlib/string_convert.h"

// Wraps the library's two text conversions with a fixed last argument of 0, and cuts out the text
// between two delimiters. The cut scans forward for the opening character and backward for the
// closing one, so inner pairs stay in the result.
BOOL uiComWideCharToMultiByte(LPCWSTR wide, LPSTR* out, LPDWORD length) {
    return qdlib_WideCharToMultiByte(wide, out, length, 0);
}

BOOL uiComMultiByteToWideChar(LPCSTR multiByte, LPWSTR* out, LPDWORD length) {
    return qdlib_MultiByteToWideChar(multiByte, out, length, 0);
}

int uiCom_CutOutString(LPWSTR out, DWORD capacity, LPDWORD length, LPCWSTR text, WCHAR opening,
                       WCHAR closing) {
    if (out == nullptr || capacity == 0 || length == nullptr || text == nullptr)
        return 0;
    // From here on a failure leaves an empty text and length 0; the argument check above leaves
    // both outputs untouched.
    out[0] = 0;
    *length = 0;
    size_t size = 0;
    while (text[size] != 0)
        ++size;
    if (size < 2)
        return 0;
    size_t first = 0;
    while (first < size && text[first] != opening)
        ++first;
    size_t last = size;
    while (last > 0 && text[last - 1] != closing)
        --last;
    // last is one past the closing character; it must lie after the opening one.
    if (first == size || last == 0 || last - 1 <= first)
        return 0;
    // Both delimiters are left out: "a(bc)d" gives first 1 and last 5, hence 2 characters from
    // index 2.
    const size_t chars = last - 1 - first - 1;
    if (chars + 1 > capacity)
        return 0;
    std::memcpy(out, text + first + 1, chars * sizeof(WCHAR));
    out[chars] = 0;
    *length = DWORD(chars);
    return 1;
}

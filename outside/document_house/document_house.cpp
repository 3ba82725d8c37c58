// Our document-house library: the layout, host and job-owner texts of the job-control
// head. Names are cut to fit the caller's buffer, never inside a double-byte character
// of the ANSI code page.
#include "document_house.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "winapi/kavplat.h"
#include "winapi/strings.h"

namespace {

// The longest prefix of text of at most limit bytes that ends on a character boundary.
std::string l_cut(const char* text, size_t limit) {
    std::string out;
    for (size_t i = 0; text[i] != 0;) {
        const size_t n = (IsDBCSLeadByte(BYTE(text[i])) && text[i + 1] != 0) ? 2 : 1;
        if (out.size() + n > limit)
            break;
        out.append(text + i, n);
        i += n;
    }
    return out;
}

int l_put(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0 || text.size() + 1 > size_t(size))
        return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

// "@JOWN=" and the three numbers; the owner text is cut to what is left of the buffer.
int l_owner(const std::string& owner, int mode, int layout, int trayFlag, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    char head[64];
    const int n = std::snprintf(head, sizeof head, "@JOWN=%d,%d,%d,", mode, layout, trayFlag);
    if (n <= 0 || n + 2 > size)
        return 0;
    return l_put(head + l_cut(owner.c_str(), size_t(size - n - 1)), buffer, size);
}

std::string l_hostName() {
    char host[256] = {};
    return KavPlat_GetHostName(host, sizeof host) > 0 ? host : "";
}

} // namespace

DOCHOUSE_EXPORT int PVGetVJCLStringOfNup(int code, char* buffer, int size) {
    return l_put("@NLPP=" + std::to_string(code), buffer, size);
}

DOCHOUSE_EXPORT int PVGetVJCLStringOfHostAddress(char* buffer, int size) {
    char address[64] = {};
    if (KavPlat_GetHostAddress(address, sizeof address) == 0)
        return 0;
    return l_put(std::string("@HOAD=") + address, buffer, size);
}

DOCHOUSE_EXPORT int PVGetVJCLStringOfHostNameEx(int maxChars, char* buffer, int size, const char* name) {
    if (maxChars <= 0)
        return 0;
    const std::string host = name != nullptr ? std::string(name) : l_hostName();
    if (host.empty())
        return 0;
    return l_put("@CNAM=" + l_cut(host.c_str(), size_t(maxChars)), buffer, size);
}

DOCHOUSE_EXPORT int PVGetVJCLStringOfJobOwnerStringFromUserHostName(const char* userName, int mode,
                                                                    int layout, int trayFlag, char* buffer,
                                                                    int size) {
    if (userName == nullptr || userName[0] == 0)
        return 0;
    return l_owner(std::string(userName) + "@" + l_hostName(), mode, layout, trayFlag, buffer, size);
}

DOCHOUSE_EXPORT int PVGetVJCLStringOfJobOwnerFromInputA(const char* name, int mode, int layout, int trayFlag,
                                                        char* buffer, int size) {
    if (name == nullptr || name[0] == 0)
        return 0;
    return l_owner(name, mode, layout, trayFlag, buffer, size);
}

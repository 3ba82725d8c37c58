// The machine's host name and IPv4 address, for the job-control texts that name the
// sending computer, and GetComputerNameW. The machine settings "HostName" and "HostAddress" fix them; without
// them the host's own name and its first non-loopback IPv4 address answer.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/base_internal.h"
#include "winapi/kavplat.h"
#include "winapi/strings.h"

namespace {

// Copies text and its NUL into capacity bytes; the length, or 0 when it does not fit.
DWORD l_copyOut(const std::string& text, char* out, DWORD capacity) {
    if (out == nullptr || text.size() + 1 > capacity)
        return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

// The machine setting as ASCII text; false when absent or not plain ASCII.
bool l_settingAscii(const char16_t* name, std::string& out) {
    auto value = kavplat::base::setting_string_opt(name);
    if (!value)
        return false;
    out.clear();
    for (char16_t c : *value) {
        if (c < 0x20 || c > 0x7E)
            return false;
        out.push_back(char(c));
    }
    return true;
}

std::string l_hostAddress() {
    std::string answer = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return answer;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            answer = text;
            break;
        }
    }
    freeifaddrs(list);
    return answer;
}

// The machine's name; false when neither the setting nor the host answers.
bool l_hostName(std::string& text) {
    if (l_settingAscii(u"HostName", text))
        return true;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return false;
    text = host;
    return true;
}

} // namespace

KAVPLAT_API DWORD KavPlat_GetHostName(char* name, DWORD capacity) {
    std::string text;
    if (!l_hostName(text))
        return 0;
    return l_copyOut(text, name, capacity);
}

KAVPLAT_API BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
    if (nSize == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text;
    if (!l_hostName(text)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (lpBuffer == nullptr || *nSize < text.size() + 1) {
        *nSize = DWORD(text.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    for (size_t i = 0; i < text.size(); ++i)
        lpBuffer[i] = char16_t(text[i]);
    lpBuffer[text.size()] = 0;
    *nSize = DWORD(text.size());
    return TRUE;
}

KAVPLAT_API DWORD KavPlat_GetHostAddress(char* address, DWORD capacity) {
    std::string text;
    if (!l_settingAscii(u"HostAddress", text))
        text = l_hostAddress();
    return l_copyOut(text, address, capacity);
}

// Our accounting component. Its object answers the accounting identity from the
// machine's "<root>/accounting.txt" (lines "name=value", bytes of the active code page),
// as a user who typed those values would; without the file it answers as a user who
// cancels. Each call is a line of "<root>/accounting.log" that names the fields and
// says how many answers went out, never a value (one of them is a password).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "accounting_component.h"
#include "winapi/kavplat.h"

#define ACCOUNTING_API extern "C" __attribute__((visibility("default")))

namespace {

std::string machine_file(const char* name) {
    const char* root = KavPlat_GetMachineRoot();
    return std::string(root ? root : ".") + "/" + name;
}

void log_line(const std::string& line) {
    if (std::FILE* f = std::fopen(machine_file("accounting.log").c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// The answers of the file, by name (the first line of a name counts); false without it.
bool read_answers(std::map<std::string, std::string>& answers) {
    std::ifstream in(machine_file("accounting.txt"), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        answers.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

// The strings of a multi-string, up to its empty string.
std::vector<std::string> strings_of(LPCSTR multi) {
    std::vector<std::string> out;
    for (const char* p = multi; p != nullptr && *p != 0; p += std::strlen(p) + 1)
        out.emplace_back(p);
    return out;
}

class Accounting final : public IKavAccounting {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IKavAccounting) {
            *ppv = static_cast<IKavAccounting*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Reserved() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DescribeField(LPCSTR name, LPCSTR description) override {
        if (name == nullptr || description == nullptr)
            return E_POINTER;
        log_line("field " + std::string(name) + " texts=" + std::to_string(strings_of(description).size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Prompt(HWND, LPCSTR names, LPSTR answers, DWORD size) override {
        if (names == nullptr || answers == nullptr)
            return E_POINTER;
        if (size == 0)
            return E_INVALIDARG;
        const std::vector<std::string> asked = strings_of(names);
        std::string list;
        for (const std::string& n : asked)
            list += (list.empty() ? "" : ",") + n;
        std::map<std::string, std::string> known;
        if (!read_answers(known)) {
            log_line("prompt " + list + " cancelled");
            return E_ABORT;
        }
        // Whole "name=value" strings while they fit with the closing empty string; the
        // rest is left out, so the buffer is never overrun.
        DWORD at = 0, given = 0;
        for (const std::string& n : asked) {
            auto it = known.find(n);
            const std::string item = n + "=" + (it != known.end() ? it->second : std::string());
            if (at + item.size() + 2 > size)
                break;
            std::memcpy(answers + at, item.c_str(), item.size() + 1);
            at += DWORD(item.size() + 1);
            ++given;
        }
        answers[at] = 0;
        log_line("prompt " + list + " answered " + std::to_string(given));
        return S_OK;
    }

private:
    std::atomic<ULONG> references_{1};
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is one object of the library's life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) Accounting;
        if (object == nullptr)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

ACCOUNTING_API HRESULT WINAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!(rclsid == CLSID_KavAccounting))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

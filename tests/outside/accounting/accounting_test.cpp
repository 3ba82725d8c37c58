// COM creation of the accounting component through the machine's registry, and the
// component's answers: from the machine's accounting.txt in the order of the names asked,
// inside the answer buffer whatever the file holds, and no value in any log.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "accounting_component.h"
#include "support/machine.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kServer[] = u"C:\\Program Files\\Accounting\\kavacct.dll";
// COM reads the path of an in-process server from the default value of this key.
constexpr char16_t kClassKey[] = u"SOFTWARE\\Classes\\CLSID\\" KAV_ACCOUNTING_CLSID_TEXT u"\\InprocServer32";

class Accounting : public kavtest::MachineTest {
protected:
    // The base fixture goes first, because the copy and the registry entry belong to the machine
    // it sets up. The library must be in place and registered before a test creates the object.
    void SetUp() override {
        MachineTest::SetUp();
        const fs::path server = host(kServer);
        fs::create_directories(server.parent_path());
        fs::copy_file(KAV_ACCOUNTING_LIBRARY, server, fs::copy_options::overwrite_existing);
        registerServer(kServer);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    // The object is released before CoUninitialize, which may unload the library that holds its
    // code. It is null in a test that never called create().
    void TearDown() override {
        if (object_ != nullptr)
            object_->Release();
        CoUninitialize();
        MachineTest::TearDown();
    }
    // Calling this again replaces the path, since RegCreateKeyExW opens a key that already exists;
    // the creation test uses that to point the class at a missing library.
    static void registerServer(const std::u16string& path) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // A null value name means the key's default value. The size is in bytes and includes the
        // NUL: the 39 characters of kServer give 40 x 2 = 80.
        EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                 DWORD((path.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The fixture keeps the one reference and drops it in TearDown, so a test must not release the
    // result. Call it once per test: a second call would overwrite object_ and lose the first
    // reference. A failed creation returns null, which is why callers assert on it.
    IKavAccounting* create() {
        void* p = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_KavAccounting, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                   IID_IKavAccounting, &p),
                  S_OK);
        object_ = static_cast<IKavAccounting*>(p);
        return object_;
    }
    // Every log of the machine, one after the other.
    std::string logs() const {
        // The directory order is unspecified, so tests should only search this text and not rely
        // on which log comes first.
        std::string all;
        for (const auto& entry : fs::directory_iterator(root()))
            if (entry.path().extension() == ".log")
                all += readHostFile(entry.path().string());
        return all;
    }

    IKavAccounting* object_ = nullptr;
};

// The names the driver asks for, as a multi-string.
constexpr char kNames[] = "user\0account\0password\0";

TEST_F(Accounting, CreationFindsTheServerThroughTheRegistry) {
    // SetUp has already initialised COM, so this answers S_FALSE. It still counts and needs its
    // own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    const CLSID other = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        const CLSID* clsid;
        DWORD context;
        const IID* iid;
        HRESULT expected;
    };
    // Either in-process context bit is enough to find the class, while a local server request
    // alone reports it as not registered.
    const Case cases[] = {
        {"registered", &CLSID_KavAccounting, CLSCTX_INPROC_SERVER, &IID_IKavAccounting, S_OK},
        {"as IUnknown", &CLSID_KavAccounting, CLSCTX_INPROC_HANDLER, &IID_IUnknown, S_OK},
        {"another interface", &CLSID_KavAccounting, CLSCTX_INPROC_SERVER, &IID_IClassFactory, E_NOINTERFACE},
        {"not in process", &CLSID_KavAccounting, CLSCTX_LOCAL_SERVER, &IID_IKavAccounting,
         REGDB_E_CLASSNOTREG},
        {"another class", &other, CLSCTX_INPROC_SERVER, &IID_IKavAccounting, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        // The pointer starts as a non-null dummy, so the check below proves that a failed creation
        // sets it to null.
        void* p = reinterpret_cast<void*>(uintptr_t(1));
        EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, c.context, *c.iid, &p), c.expected) << c.what;
        EXPECT_EQ(p != nullptr, SUCCEEDED(c.expected)) << c.what;
        if (p != nullptr)
            static_cast<IUnknown*>(p)->Release();
    }

    registerServer(u"C:\\Program Files\\Accounting\\missing.dll");
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_KavAccounting, nullptr, CLSCTX_INPROC_SERVER, IID_IKavAccounting, &p),
              CO_E_DLLNOTFOUND);
    // This undoes the initialisation from SetUp, so the next creation must be refused. The
    // CoInitialize at the end restores the count for the CoUninitialize in TearDown.
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_KavAccounting, nullptr, CLSCTX_INPROC_SERVER, IID_IKavAccounting, &p),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(p, nullptr);
    CoInitialize(nullptr);
}

TEST_F(Accounting, AnswersComeFromTheMachinesFileInTheOrderOfTheNames) {
    IKavAccounting* a = create();
    ASSERT_NE(a, nullptr);
    // The NUL that the compiler adds after the last written one forms the empty string that closes
    // the list.
    constexpr char kTexts[] = "0-9,A-Z\0Enter your user ID\0Up to 8 characters\0";
    for (const char* name : {"user", "account", "password"})
        EXPECT_EQ(a->DescribeField(name, kTexts), S_OK);
    EXPECT_EQ(a->Reserved(), E_NOTIMPL);

    char answers[KAV_ACCOUNTING_ANSWER_BYTES];
    // No file: the user cancelled.
    EXPECT_LT(a->Prompt(nullptr, kNames, answers, sizeof answers), 0);

    // The lines are in another order than the names, one ends in CRLF, one has no equals sign and
    // is skipped, and user appears twice, where the first value wins.
    writeHostFile(root() + "/accounting.txt", "password=pw\r\naccount=2\nnot a line\nuser=1\nuser=9\n");
    ASSERT_EQ(a->Prompt(nullptr, kNames, answers, sizeof answers), S_OK);
    constexpr char kExpected[] = "user=1\0account=2\0password=pw\0";
    // Both strings are built with an explicit length so that the comparison runs past the inner
    // NULs: 7 + 10 + 12 bytes and the closing one make 30.
    EXPECT_EQ(std::string(answers, sizeof kExpected), std::string(kExpected, sizeof kExpected));

    // The log may name the fields and count the answers but must not hold a value. The text pw
    // does not occur in the word password, so finding it would mean the value leaked.
    const std::string all = logs();
    EXPECT_NE(all.find("prompt user,account,password answered 3"), std::string::npos) << all;
    EXPECT_EQ(all.find("pw"), std::string::npos) << all;
}

// Whatever the file holds, the answers stay inside the buffer: a string that does not
// fit is left out whole, with the closing empty string always in.
TEST_F(Accounting, TheAnswersStayInsideTheirBuffer) {
    IKavAccounting* a = create();
    ASSERT_NE(a, nullptr);
    struct Case {
        size_t accountLength;
        int answered;
    };
    // "user=1" and its NUL take 7 bytes, "account=" and its NUL 9 and the value, the
    // closing empty string 1: a value of 1007 is the longest that fits.
    const Case cases[] = {{1007, 2}, {1008, 1}, {5000, 1}};
    for (const Case& c : cases) {
        writeHostFile(root() + "/accounting.txt",
                      "user=1\naccount=" + std::string(c.accountLength, 'x') + "\npassword=pw\n");
        // The 64 bytes beyond the size passed to Prompt are guards, and a changed one shows a
        // write past the end.
        std::vector<char> buffer(KAV_ACCOUNTING_ANSWER_BYTES + 64, '\x7F');
        ASSERT_EQ(a->Prompt(nullptr, kNames, buffer.data(), KAV_ACCOUNTING_ANSWER_BYTES), S_OK);
        for (size_t i = KAV_ACCOUNTING_ANSWER_BYTES; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '\x7F') << "written past the buffer at " << i;
        int strings = 0;
        // Each step moves past a string and its NUL, and an empty string ends the walk. For 1007
        // it goes from 0 to 7 to 1023, the last byte, and counts 2.
        for (size_t at = 0; at < KAV_ACCOUNTING_ANSWER_BYTES && buffer[at] != 0; ++strings)
            at += std::strlen(buffer.data() + at) + 1;
        EXPECT_EQ(strings, c.answered) << c.accountLength;
        EXPECT_EQ(std::string(buffer.data()), "user=1");
    }
}

} // namespace

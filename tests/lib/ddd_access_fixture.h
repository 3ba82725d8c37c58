// Fixture of the description access tests: pairs opened and closed through the access
// layer, owners of what it hands out, and the installed sample models.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "ddd/ddd_access.h"
#include "ddd_fixture.h"
#include "common/resource_service.h"

namespace ddd_access_test {

using ddd_test::RecordPtr;
using ddd_test::text;

// A pair opened with ddd_OpenFile and closed with ddd_CloseFile.
struct AccessPair {
    DFileContext model{};
    DFileContext base{};
    AccessPair() = default;
    AccessPair(const AccessPair&) = delete;
    AccessPair& operator=(const AccessPair&) = delete;
    ~AccessPair() { ddd_CloseFile(&model, &base); }
};

// A plain block of the access layer (strings, values, bitmaps).
struct BlockDeleter {
    void operator()(void* block) const { qdlib_MemFree(block); }
};
template <class T> using BlockPtr = std::unique_ptr<T, BlockDeleter>;

inline std::string text(const BlockPtr<WCHAR>& s) {
    return ddd_test::text(s.get());
}

// A record held as LPVOID by the caller, owned for the test.
inline RecordPtr<DRecordHeader> own(LPVOID record) {
    return RecordPtr<DRecordHeader>(static_cast<DRecordHeader*>(record));
}

#ifdef KAV_KERNEL
inline constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
inline constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif

class AccessTest : public ddd_test::DddTest {
protected:
    static WORD open(const std::u16string& path, AccessPair& pair) {
        return ddd_OpenFile(path.c_str(), nullptr, &pair.model, &pair.base);
    }

    // The sample models and the resource file in the driver directory, with the
    // resource service started the way the libraries start it.
    void installSamples() {
        installDriverFiles();
        restartResources();
    }

    // Starts the resource service anew, so that a resource file written by the test is
    // the one loaded.
    static void restartResources() {
        resource_ResetStateForTest();
        HMODULE own = nullptr;
        ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       reinterpret_cast<LPCWSTR>(&ddd_OpenFile), &own));
        resource_startToUse(own, kDriverPath);
    }

    // The record of the category and id (model file's table), owned for the test.
    template <class T>
    static RecordPtr<T> get(AccessPair& pair, WORD category, WORD id, DWORD flags = DDD_READ_ALL) {
        LPVOID record = nullptr;
        const WORD error = ddd_GetDataByIDX(flags, &pair.model, &pair.base, category, id, 0, &record);
        EXPECT_EQ(error, DDD_OK) << "category " << category << " id " << id;
        return RecordPtr<T>(static_cast<T*>(record));
    }
};

} // namespace ddd_access_test

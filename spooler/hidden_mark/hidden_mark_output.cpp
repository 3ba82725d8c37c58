// Output of the serial hidden-mark copies at close, after the parser thread has ended:
// the library marks the whole-job file once per serial number, and each marked copy goes
// to the printer on a job output state of its own.
#include <cstring>
#include <memory>
#include <string>

#include "byte_order.h"
#include "ddd/printer_description.h"
#include "document_monitor_library.h"
#include "context/inidriver.h"
#include "hidden_mark/hidden_mark.h"
#include "common/resource_service.h"
#include "monitor/job_monitor.h"
#include "output/job_output.h"
#include "qdlib/capabilities.h"
#include "settings/setting_access.h"
#include "tempfiles/temp_files.h"

namespace {

constexpr DWORD kCopyPiece = 32 * 1024;

// UTF-16 texts of the client data: offset and room in characters.
struct ClientText {
    size_t offset;
    size_t chars;
};
constexpr ClientText kComputer{0, 261}, kDocument{522, 261}, kText1044{1044, 16}, kUser{1076, 257},
    kPrinter{1590, 261};

std::u16string l_clientText(const INIDRIVER* ctx, ClientText field) {
    std::u16string text;
    for (size_t i = 0; i < field.chars; ++i) {
        uint16_t unit = 0;
        if (!kav_get_u16le(ctx->abClientData, field.offset + 2 * i, &unit) || unit == 0)
            break;
        text.push_back(char16_t(unit));
    }
    return text;
}

std::u16string l_jobDocumentName(const INIDRIVER* ctx) {
    std::u16string name;
    for (const char16_t unit : ctx->jobInfo.documentName) {
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    return name;
}

std::u16string l_settingText(INIDRIVER* ctx, WORD id) {
    DDMSLOT slot = 0;
    WORD type = 0;
    DWORD size = 0;
    std::u16string text;
    if (ddm_GetValue(id, &ctx->devmode.tvk, &ctx->printerData, &type, &size, &slot) != 0 || type != 6)
        return text;
    const auto* bytes = reinterpret_cast<const BYTE*>(slot);
    for (DWORD i = 0; bytes != nullptr && i < size / 2; ++i) {
        char16_t unit = 0;
        std::memcpy(&unit, bytes + 2 * i, 2);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

bool l_settingOn(INIDRIVER* ctx, WORD id) {
    DWORD value = 0;
    return ddm_GetNumber(id, &ctx->devmode.tvk, &ctx->printerData, &value) && value != 0;
}

KWZJobData l_jobData(const INIDRIVER* ctx) {
    KWZJobData data{};
    data.pSettings = ctx->pOVData;
    data.dwSettingsSize = ctx->dwOVDataSize;
    data.pExtended = ctx->pExtOVData;
    data.dwExtendedSize = ctx->dwExtOVDataSize;
    data.dwExpectedCopies = ctx->jobInfo.hiddenMarkStatus[1]; // the serial copies
    data.pJobIds = ctx->pJCIDs;
    data.dwJobIdsSize = ctx->dwJCIDsSize;
    return data;
}

struct DescriptionCloser {
    void operator()(Finfo* handle) const { cddd_Close(handle); }
};

// outKWZ_GetKWZHandle: a library handle for the printer's model, NULL when hidden marks
// cannot be had.
KWZHandle* outKWZ_GetKWZHandle(INIDRIVER* ctx) {
    std::unique_ptr<Finfo, DescriptionCloser> description(cddd_Open(ctx->hPrinter));
    if (description == nullptr)
        return nullptr;
    DWORD capabilities[2] = {};
    if (!qdLib_GetDDDCapabilities(description->mainContext, capabilities))
        return nullptr;
    const std::u16string model = l_settingText(ctx, 259);
    if (kwz_ctrl_IsAvailable(capabilities, model.c_str()) == 0)
        return nullptr;
    KWZHandle* handle = nullptr;
    const std::u16string printer = l_clientText(ctx, kPrinter);
    if (kwz_ctrl_GetHandle(printer.c_str(), model.c_str(), 0, &handle) != KWZ_DONE)
        return nullptr;
    return handle;
}

// outKWZ_SetKWZSetting: the library's count must be the job's, its settings free of
// conflicts, and the driver's attributes and the job's texts registered.
bool outKWZ_SetKWZSetting(INIDRIVER* ctx, KWZHandle* handle, const KWZJobData& data) {
    DWORD count = 0;
    if (kwz_ctrl_GetNumOfSerial(handle, &data, &count) != KWZ_DONE || count != data.dwExpectedCopies ||
        count == 0)
        return false;
    KWZDrvAttrList list{};
    bool ok = kwz_ctrl_CreateDrvAttrList(handle, &ctx->devmode.tvk, &ctx->printerData, &list) == KWZ_DONE &&
              kwz_ctrl_ValidateSetting(nullptr, handle, &list, &data) == KWZ_DONE &&
              kwz_ctrl_RegisterDrvAttrList(handle, &list) == KWZ_DONE;
    kwz_ctrl_DeleteDrvAttrList(&list);
    if (!ok)
        return false;
    const std::u16string t1044 = l_clientText(ctx, kText1044), user = l_clientText(ctx, kUser),
                         computer = l_clientText(ctx, kComputer), document = l_clientText(ctx, kDocument);
    return kwz_ctrl_RegisterJobAttr(handle, 1, t1044.c_str(), user.c_str(), computer.c_str(),
                                    document.c_str()) == KWZ_DONE;
}

// A registration of copy index with the job monitor (copies after the first, when the
// settings ask for it); NULL when none is made.
HANDLE l_readyCopy(INIDRIVER* ctx, DWORD index, LPSTR jobId) {
    if (index == 0 || !l_settingOn(ctx, 8201) || !l_settingOn(ctx, 1321) || !hbdm_IsValid())
        return nullptr;
    std::unique_ptr<Finfo, DescriptionCloser> description(cddd_Open(ctx->hPrinter));
    const std::u16string document = l_clientText(ctx, kDocument), user = l_clientText(ctx, kUser);
    HarbendReadiness input{};
    input.hResource = driver_get_hInstance();
    input.hPrinter = ctx->hPrinter;
    input.description = description.get();
    input.pDevmode = &ctx->devmode.tvk;
    input.pPrinterData = &ctx->printerData;
    input.bFax = faxinfo_IsFaxJob(ctx);
    input.pUserName = user.c_str();
    input.pDocName = document.c_str();
    input.pPortName = ctx->szPortName;
    input.pPrinterName = ctx->szPrinterName;
    if (input.bFax) {
        input.pFaxEntry = ctx->abCurrentAddress;
        input.wDestinationCount = faxinfo_EachDestinationOwnJob(ctx) ? 1 : faxinfo_DestinationCount(ctx);
    }
    return Harbend_Ready(&input, jobId);
}

// Copies the marked file into the copy's print job in reads of 32 KB, until a read
// gives less.
bool l_sendFile(INIDRIVER* ctx, HANDLE file, LPBYTE buffer) {
    for (;;) {
        DWORD got = 0;
        if (!drvio_file_read(file, buffer, kCopyPiece, &got) || jobOutput_spool_write(ctx, got, buffer) != 0)
            return false;
        if (got < kCopyPiece)
            return true;
    }
}

// outKWZ_outKWZJobs: every serial copy, marked and sent; false at the first failure.
bool outKWZ_outKWZJobs(INIDRIVER* ctx, KWZHandle* handle, const KWZJobData& data) {
    auto buffer = std::make_unique<BYTE[]>(kCopyPiece);
    auto marked = static_cast<LPWSTR>(GlobalAlloc(GPTR, DRVIO_PATH_CHARS * sizeof(WCHAR)));
    if (marked == nullptr)
        return false;
    bool ok = drvio_tmpFileName_make(marked) != FALSE;
    bool outputOpen = false;
    const std::u16string docName = l_jobDocumentName(ctx);
    const DWORD count = handle->dwSerialCount;
    HANDLE registration = nullptr;
    for (DWORD i = 0; ok && i < count; ++i) {
        char jobId[WVN_ID_BYTES] = {};
        if (data.pJobIds != nullptr)
            kwz_JobIdOfCopy(data.pJobIds, data.dwJobIdsSize, i, jobId);
        else
            registration = l_readyCopy(ctx, i, jobId);
        // The first copy is the job's own registration: started once that copy is out.
        if (i == 0) {
            registration = ctx->hMonitor;
            ctx->hMonitor = nullptr;
        }
        if (kwz_ctrl_AddOV(handle, i + 1, ctx->pTmpFileName, marked, jobId) != KWZ_DONE) {
            ok = false;
            break;
        }
        HANDLE file = drvio_file_open(marked, 0);
        if (file == INVALID_HANDLE_VALUE) {
            ok = false;
            break;
        }
        if (i == 0) {
            outputOpen = jobOutput_enable(ctx) == 0 &&
                         jobOutput_open(ctx, ctx->hPrinter, nullptr, docName.c_str(), 0) == 0;
            ok = outputOpen;
        }
        if (ok && count != 1)
            ok = jobOutput_openPrinter(ctx, ctx->hPrinter, docName.c_str()) == 0;
        if (ok)
            ok = l_sendFile(ctx, file, buffer.get());
        if (jobOutput_closePrinter(ctx, ok ? 1 : 0) != 0)
            ok = false;
        if (!drvio_file_close(file))
            ok = false;
        if (registration != nullptr) {
            if (ok)
                hbdm_Go(registration);
            else
                hbdm_Reset(registration);
            registration = nullptr;
        }
    }
    if (outputOpen)
        jobOutput_close(ctx, ok ? 1 : 0);
    jobOutput_disable(ctx);
    drvio_file_delete(marked);
    GlobalFree(marked);
    if (registration != nullptr)
        hbdm_Reset(registration);
    return ok;
}

} // namespace

int jobOutput_ForOstrivane(INIDRIVER* ctx) {
    if (ctx == nullptr || ctx->pTmpFileName == nullptr)
        return -1;
    const KWZJobData data = l_jobData(ctx);
    KWZHandle* handle = outKWZ_GetKWZHandle(ctx);
    if (handle == nullptr)
        return -1;
    const bool ok = outKWZ_SetKWZSetting(ctx, handle, data) && outKWZ_outKWZJobs(ctx, handle, data);
    const bool released = kwz_ctrl_ReleaseHandle(handle) == KWZ_DONE;
    return ok && released ? 0 : -1;
}

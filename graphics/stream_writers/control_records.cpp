// The control records of the command stream and the job-level letter records.
#include "stream_writers/control_records.h"

#include <cstring>
#include <string>

#include "byte_order.h"
#include "fax_blob.h"
#include "pdev/kernel_services.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "stream_writers/page_store_record.h"
#include "stream_writers/output_buffer.h"

// Turns control calls into records of the command stream: arguments and, where it matters, the
// page-store state are checked, then a payload goes out through tvk_writerecord, or through
// tvk_writeheader and pswrite when the length varies. Opening, closing and page storing also drive
// the job data, before their record is written, so pdl_ctrl_enable has to come first to create it.
// Some records are the structures' own memory sent with a constant length; these checks stop the
// build when a structure and its record differ in size.
static_assert(sizeof(PrinterData) == TVK_PRINTERDATA_SIZE);
static_assert(sizeof(TVKDEVMODEEX) == TVK_DEVMODE_SIZE);
static_assert(PDEV_JOBINFO_SIZE == TVK_JOBINFO_SIZE && PDEV_LAYOUTINFO_SIZE == TVK_LAYOUTINFO_SIZE);
static_assert(PDEV_PAGECONTROL_SIZE == TVK_PAGECONTROL_SIZE && PDEV_FAXSTATE_SIZE == TVK_FAXINFO_SIZE);
static_assert(PDEV_CLIENTDATA_SIZE == TVK_CLIENTDATA_SIZE);

namespace {

// Only read here: while it is clear, initialising the page store and putting out a stored page are
// refused.
constexpr DWORD kJobStateDocInfoSent = 0x2;
// The storing word runs from 0 to 0x8000 after init, to 0x8001 plus the purpose while a page is
// being stored, back to 0x8000 after stop, and to 0 after dispose. Bit 0 marks the storing itself,
// so a purpose may use bits 1 to 5 only.
constexpr DWORD kStoreInitialised = 0x8000;
constexpr DWORD kStoreStoring = 0x8001;
constexpr DWORD kStorePurposeMask = 0x3E;

// The page-storing word of the page-control record.
DWORD l_storingWord(const DEVDATA* pdev) {
    return pdev->pageControl.pageStoring;
}
void l_setStoringWord(DEVDATA* pdev, DWORD word) {
    pdev->pageControl.pageStoring = word;
}

bool l_docInfoSent(const DEVDATA* pdev) {
    return (pdev->pageControl.jobState & kJobStateDocInfoSent) != 0;
}

JobData* l_jobData(DEVDATA* pdev) {
    return static_cast<JobData*>(pdev->jobData);
}

// Joins two return conventions: the record writers give TRUE or FALSE, the pdl_ctrl_ calls 0 or
// -1.
int l_result(BOOL ok) {
    return ok ? 0 : -1;
}

int l_empty(DEVDATA* pdev, uint16_t opcode) {
    return l_result(tvk_writerecord(pdev, opcode, nullptr, 0));
}

// A payload built field by field in a fixed-size block.
template <size_t N> struct Payload {
    // Zeroed at the start, so bytes that no setter touches go out as 0. The setters do not check
    // offsets: offset plus field width must stay within N.
    uint8_t bytes[N] = {};
    void u8(size_t offset, uint8_t v) { bytes[offset] = v; }
    void u16(size_t offset, uint16_t v) { kav_put_u16le(bytes, offset, v); }
    void u32(size_t offset, uint32_t v) { kav_put_u32le(bytes, offset, v); }
    void f32(size_t offset, float v) {
        uint32_t bits = 0;
        // The bits are copied, not converted: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
        std::memcpy(&bits, &v, sizeof bits);
        kav_put_u32le(bytes, offset, bits);
    }
    void xform(size_t offset, const tvkxform& m) {
        // The six values take 24 bytes from offset, in the order m11, m12, m21, m22, dx, dy.
        const float values[6] = {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
        for (size_t i = 0; i < 6; ++i)
            f32(offset + 4 * i, values[i]);
    }
    BOOL write(DEVDATA* pdev, uint16_t opcode) { return tvk_writerecord(pdev, opcode, bytes, N); }
};

constexpr tvkxform kIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// count UTF-16 units little-endian, through a small block.
BOOL l_writeUtf16(DEVDATA* pdev, const WCHAR* text, size_t count) {
    // Holds 256 units, so 600 units go out as 256, 256 and 88. A count of 0 writes nothing and
    // succeeds.
    uint8_t block[512];
    while (count > 0) {
        const size_t n = count < sizeof block / 2 ? count : sizeof block / 2;
        for (size_t i = 0; i < n; ++i)
            kav_put_u16le(block, 2 * i, uint16_t(text[i]));
        if (!pswrite(pdev, block, DWORD(2 * n)))
            return FALSE;
        text += n;
        count -= n;
    }
    return TRUE;
}

// A name record of 0xF4FF and 0xFBFF: the characters and a NUL.
BOOL l_writeName(DEVDATA* pdev, uint16_t opcode, const WCHAR* name, size_t length) {
    // The header announces the length before any character is written, so exactly that many bytes
    // must follow: a name of 2 characters gives 6, the NUL included.
    if (!tvk_writeheader(pdev, opcode, DWORD(2 * (length + 1))))
        return FALSE;
    const WCHAR nul = 0;
    return l_writeUtf16(pdev, name, length) && l_writeUtf16(pdev, &nul, 1);
}

size_t l_length(LPCWSTR text, size_t limit) {
    size_t n = 0;
    // The limit is tested before the character is read, so a buffer of limit characters needs no
    // NUL.
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

// A counted blob of 0xD1FF, 0xCEFF, 0xCFFF: u32 n, then the bytes.
int l_counted(DEVDATA* pdev, uint16_t opcode, const void* data, DWORD n) {
    // NULL data is accepted with n = 0, which sends the count alone. The second test keeps the
    // count field plus n within 32 bits.
    if ((n != 0 && data == nullptr) || n > 0xFFFFFFFFu - TVK_COUNTED_HEAD_SIZE)
        return -1;
    Payload<TVK_COUNTED_HEAD_SIZE> head;
    head.u32(0, n);
    if (!tvk_writeheader(pdev, opcode, TVK_COUNTED_HEAD_SIZE + n))
        return -1;
    return l_result(pswrite(pdev, head.bytes, sizeof head.bytes) && pswrite(pdev, data, n));
}

// The form name of EE and EH in the ANSI code page, at most 255 bytes in a zeroed
// 256-byte block (the conversion never splits a double-byte character); -1 on failure.
int l_ansiName(LPCWSTR name, BYTE* block) {
    if (name == nullptr || name[0] == 0)
        return -1;
    // Every character takes at least one byte: more than 255 never fit.
    const size_t length = l_length(name, TVK_FORMNAME_MAX);
    // The source length is given in bytes, so 10 characters are passed as 20.
    return EngWideCharToMultiByte(MyGetACP(), const_cast<LPWSTR>(name), INT(length * sizeof(WCHAR)),
                                  reinterpret_cast<LPSTR>(block), TVK_FORMNAME_MAX);
}

// Owns the name buffer and frees it on every return path of l_formName. bytes is NULL when the
// allocation failed and must be tested before use; a copy of the object would free the same buffer
// twice.
struct EngineBlock {
    BYTE* bytes = static_cast<BYTE*>(NTKernel_MAlloc(TVK_FORMNAME_MAX + 1));
    ~EngineBlock() {
        if (bytes != nullptr)
            EngFreeMem(bytes);
    }
};

// EE (u16 n, name) or EH (u16 1, u16 n, name).
BOOL l_formName(DEVDATA* pdev, uint16_t opcode, LPCWSTR name, bool declaration) {
    EngineBlock block;
    if (block.bytes == nullptr)
        return FALSE;
    const int n = l_ansiName(name, block.bytes);
    if (n < 0)
        return FALSE;
    Payload<4> head;
    size_t headSize = 2;
    // A declaration has 1 at offset 0 and the name length at offset 2; otherwise the length stands
    // alone at 0. A name of 5 bytes thus makes a record of 9 or 7 bytes.
    if (declaration) {
        head.u16(0, 1);
        headSize = 4;
    }
    head.u16(headSize - 2, uint16_t(n));
    return tvk_writeheader(pdev, opcode, DWORD(headSize + n)) && pswrite(pdev, head.bytes, DWORD(headSize)) &&
           pswrite(pdev, block.bytes, DWORD(n));
}

} // namespace

// ---- job, document and pages ---------------------------------------------------------

int pdl_ctrl_enable(DEVDATA* pdev) {
    if (pdev->jobData != nullptr) {
        // Left over by an aborted document, which never disables its job.
        jobData_disable(l_jobData(pdev));
        pdev->jobData = nullptr;
    }
    // The device holds this job data until pdl_ctrl_disable or the next enable releases it. If it
    // cannot be made, no record is written.
    pdev->jobData = jobData_enable();
    if (pdev->jobData == nullptr)
        return -1;
    return l_empty(pdev, TVKOP_ENABLE);
}

int pdl_ctrl_disable(DEVDATA* pdev) {
    // The job data is released before the record is written, so a failed write does not keep it.
    // The record goes out even when there was none.
    if (pdev->jobData != nullptr) {
        jobData_disable(l_jobData(pdev));
        pdev->jobData = nullptr;
    }
    return l_empty(pdev, TVKOP_DISABLE);
}

int pdl_ctrl_open(DEVDATA* pdev, LPCWSTR documentName) {
    // The job data opens first, and if it refuses, no record is written. A failed write afterwards
    // returns -1 with the job data already open.
    if (jobData_open(l_jobData(pdev), pdev->printer) != 0)
        return -1;
    const WCHAR* name = documentName != nullptr ? documentName : u"";
    // A NULL or empty name still sends a record, made of the NUL alone; a name longer than
    // TVK_DOCNAME_MAX_CHARS is cut there.
    return l_result(l_writeName(pdev, TVKOP_OPEN, name, l_length(name, TVK_DOCNAME_MAX_CHARS)));
}

int pdl_ctrl_close(DEVDATA* pdev, int success) {
    // All three steps run whatever the earlier ones return, so the record and the flush are not
    // skipped when the job data fails to close. The flush comes last to take the closing record
    // with it, and ORing the results gives 0 only when all three are 0.
    const int closed = jobData_close(l_jobData(pdev), success);
    const int written = l_empty(pdev, TVKOP_CLOSE);
    const int flushed = l_result(psflush(pdev));
    return closed | written | flushed;
}

int pdl_ctrl_startpage(DEVDATA* pdev, BYTE colorArgument, BYTE trayArgument, BYTE paperArgument,
                       FLOAT widthMm, FLOAT lengthMm, DWORD direction) {
    Payload<TVK_STARTPAGE_SIZE> p;
    p.u8(TVK_ED_COLORARG, colorArgument);
    p.u8(TVK_ED_TRAYARG, trayArgument);
    p.u8(TVK_ED_PAPERARG, paperArgument);
    p.f32(TVK_ED_WIDTH, widthMm);
    p.f32(TVK_ED_LENGTH, lengthMm);
    p.u32(TVK_ED_DIRECTION, direction);
    return l_result(p.write(pdev, TVKOP_STARTPAGE));
}

int pdl_ctrl_setcoordinate(DEVDATA* pdev, const tvkxform* matrix) {
    if (matrix == nullptr)
        return -1;
    // The device keeps the matrix as engine floating-point objects, the record as plain floats,
    // hence the conversion one by one. It is stored before the write, so currentMatrix holds the
    // new values even when the record fails.
    FLOATOBJ_SetFloat(&pdev->currentMatrix.eM11, matrix->m11);
    FLOATOBJ_SetFloat(&pdev->currentMatrix.eM12, matrix->m12);
    FLOATOBJ_SetFloat(&pdev->currentMatrix.eM21, matrix->m21);
    FLOATOBJ_SetFloat(&pdev->currentMatrix.eM22, matrix->m22);
    FLOATOBJ_SetFloat(&pdev->currentMatrix.eDx, matrix->dx);
    FLOATOBJ_SetFloat(&pdev->currentMatrix.eDy, matrix->dy);
    Payload<TVK_SETCOORDINATE_SIZE> p;
    p.xform(0, *matrix);
    return l_result(p.write(pdev, TVKOP_SETCOORDINATE));
}

int pdl_ctrl_showpage(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_SHOWPAGE);
}

int pdl_ctrl_endpage(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_ENDPAGE);
}

int pdl_ctrl_setcolormode(DEVDATA* pdev, WORD mode) {
    Payload<TVK_SETCOLORMODE_SIZE> p;
    p.u16(TVK_E7_MODE, mode);
    // This flag comes from the job information, not from the caller, and has to be set there
    // before the call.
    p.u32(TVK_E7_FLAG1289, pdev->jobInfo.colorMode3IsAutomatic);
    return l_result(p.write(pdev, TVKOP_SETCOLORMODE));
}

int pdl_ctrl_startjob(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_STARTJOB);
}

// ---- page store ----------------------------------------------------------------------

int pdl_ctrl_pageStoring_init(DEVDATA* pdev, WORD firstPage, WORD expectedCount) {
    // Any word other than 0 means a store is already in use, so a second init is refused until
    // pdl_ctrl_pageStoring_dispose has run.
    if (!l_docInfoSent(pdev) || l_storingWord(pdev) != 0)
        return -1;
    // The job data has to accept before the storing word changes, so a refusal leaves the state as
    // it was and sends no record. The start and stop calls keep the same order.
    if (jobData_page_startToUse(l_jobData(pdev), firstPage, JOBDATA_PAGEINFO_SIZE, expectedCount) != 0)
        return -1;
    l_setStoringWord(pdev, kStoreInitialised);
    // The count of stopped pages starts afresh with each store.
    pdev->pageControl.storedPagesStopped = 0;
    pdev->pageControl.firstStoredPage = firstPage;
    Payload<TVK_PAGESTORING_INIT_SIZE> p;
    p.u16(TVK_F2_FIRSTPAGE, firstPage);
    p.u16(TVK_F2_EXPECTED, expectedCount);
    return l_result(p.write(pdev, TVKOP_PAGESTORING_INIT));
}

int pdl_ctrl_pageStoring_start(DEVDATA* pdev, WORD page, DWORD purpose) {
    // The word must be exactly 0x8000, so only one page can be in storing at a time: a second
    // start before the stop returns -1. The purpose needs at least one of bits 1 to 5 and no
    // other: 0x02 passes, while 0, 0x01 and 0x40 do not.
    if (l_storingWord(pdev) != kStoreInitialised || purpose == 0 || (purpose & ~kStorePurposeMask) != 0)
        return -1;
    if (jobData_page_startToStore(l_jobData(pdev), page) != 0)
        return -1;
    // Purpose 4 makes the word 0x8005.
    l_setStoringWord(pdev, kStoreStoring | purpose);
    Payload<TVK_PAGESTORING_START_SIZE> p;
    p.u16(TVK_F1_PAGE, page);
    p.u32(TVK_F1_COLORMODE, pdev->pageControl.pageColorMode);
    p.u32(TVK_F1_PURPOSE, purpose);
    p.u32(TVK_F1_SPECIALMODE, pdev->jobInfo.specialMode);
    p.u16(TVK_F1_SPECIALVALUE, pdev->jobInfo.specialModeValue);
    p.u32(TVK_F1_SPECIALKIND, pdev->jobInfo.specialModeKind);
    return l_result(p.write(pdev, TVKOP_PAGESTORING_START));
}

int pdl_ctrl_pageStoring_stop(DEVDATA* pdev, WORD page) {
    const DWORD word = l_storingWord(pdev);
    // Both bits of 0x8001 must be set: 0x8005 passes, whereas 0x8000, with no page in storing, is
    // refused.
    if ((word & kStoreStoring) != kStoreStoring)
        return -1;
    if (jobData_page_endToStore(l_jobData(pdev)) != 0)
        return -1;
    // Clears bits 0 to 5, so 0x8005 becomes 0x8000 again, the state from which the next page can
    // start or the store be disposed of.
    l_setStoringWord(pdev, word & ~(kStorePurposeMask | 1u));
    ++pdev->pageControl.storedPagesStopped;
    Payload<TVK_PAGESTORING_STOP_SIZE> p;
    p.u16(0, page);
    return l_result(p.write(pdev, TVKOP_PAGESTORING_STOP));
}

int pdl_ctrl_pageStoring_dispose(DEVDATA* pdev) {
    // Refused while a page is still being stored, as the word then has bit 0 and the purpose set;
    // pdl_ctrl_pageStoring_stop has to come first.
    if (l_storingWord(pdev) != kStoreInitialised)
        return -1;
    jobData_page_endToUse(l_jobData(pdev));
    l_setStoringWord(pdev, 0);
    return l_empty(pdev, TVKOP_PAGESTORING_DISPOSE);
}

int pdl_ctrl_output_aStoredPage_withOtherPageColor(DEVDATA* pdev, WORD page, DWORD kind,
                                                   const tvkxform* matrix, WORD otherPage,
                                                   WORD secondParameter) {
    if (!l_docInfoSent(pdev))
        return -1;
    // A page may not name itself as the other page, except when its top bit is set: 3 with 3 is
    // refused, 0x8003 with 0x8003 passes.
    if ((page & 0x8000u) == 0 && page == otherPage)
        return -1;
    Payload<TVK_OUTPUT_STORED_PAGE_SIZE> p;
    p.u16(TVK_EE00_PAGE, page);
    p.u32(TVK_EE00_KIND, kind);
    // Without a matrix the page goes out with the identity, neither scaled nor moved.
    p.xform(TVK_EE00_MATRIX, matrix != nullptr ? *matrix : kIdentity);
    p.u16(TVK_EE00_OTHERPAGE, otherPage);
    p.u32(TVK_EE00_COLORMODE, pdev->jobInfo.colorMode);
    p.u16(TVK_EE00_SECOND, secondParameter);
    return l_result(p.write(pdev, TVKOP_OUTPUT_STORED_PAGE));
}

// ---- records of the job --------------------------------------------------------------

BOOL tvk_setdevmode(DEVDATA* pdev) {
    // The device's copy count is stored as a setting before the settings record is sent, or the
    // record could carry an older count. If it cannot be stored, nothing is sent.
    if (DDMS_SetShort(pdev, DDMID_COPIES, SHORT(pdev->copies)) != DDM_OK)
        return FALSE;
    return tvk_writerecord(pdev, TVKOP_DEVMODE, &pdev->settings, TVK_DEVMODE_SIZE);
}

BOOL tvk_setdocname(DEVDATA* pdev) {
    // There is no room for a NUL after a name of full length; the limit given to l_length keeps
    // the read inside the array.
    WCHAR name[TVK_DOCNAME_MAX_CHARS];
    for (size_t i = 0; i < TVK_DOCNAME_MAX_CHARS; ++i)
        name[i] = pdev->jobInfo.documentName[i];
    return l_writeName(pdev, TVKOP_DOCNAME, name, l_length(name, TVK_DOCNAME_MAX_CHARS));
}

BOOL tvk_setprinterdata(DEVDATA* pdev) {
    if (pdev->printerData == nullptr)
        return FALSE;
    return tvk_writerecord(pdev, TVKOP_PRINTERDATA, pdev->printerData, TVK_PRINTERDATA_SIZE);
}

BOOL tvk_setjobinfo(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_JOBINFO, &pdev->jobInfo, TVK_JOBINFO_SIZE);
}

BOOL tvk_setlayoutinfo(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_LAYOUTINFO, &pdev->layoutInfo, TVK_LAYOUTINFO_SIZE);
}

BOOL tvk_setpagectrl(DEVDATA* pdev) {
    // The record includes the storing word and the page-store counters, so it shows the state at
    // the moment of this call.
    return tvk_writerecord(pdev, TVKOP_PAGECONTROL, &pdev->pageControl, TVK_PAGECONTROL_SIZE);
}

// ---- data handed over by escape ------------------------------------------------------

int pdl_setclientdata(DEVDATA* pdev, const void* data, DWORD size) {
    // The size must match exactly; a shorter or a longer block is refused.
    if (data == nullptr || size != TVK_CLIENTDATA_SIZE)
        return -1;
    return l_result(tvk_writerecord(pdev, TVKOP_CLIENTDATA, data, size));
}

int pdl_setJCLHeaders(DEVDATA* pdev, const void* block, DWORD size) {
    // The fixed head has to be present before the count and the entry size are taken from it.
    if (block == nullptr || size < TVK_JCL_ENTRIES)
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(block);
    uint32_t count = 0, entrySize = 0;
    kav_get_u32le(std::span<const uint8_t>(bytes, size), TVK_JCL_COUNT, &count);
    kav_get_u32le(std::span<const uint8_t>(bytes, size), TVK_JCL_ENTRYSIZE, &entrySize);
    // Both numbers come from the sender: a product past 32 bits is refused, not wrapped.
    const uint32_t n = tvk_jclheaders_size(count, entrySize);
    // n is the length the two numbers call for. A block shorter than that is refused; from a
    // longer one only the first n bytes are sent.
    if (n == 0 || n > size)
        return -1;
    return l_result(tvk_writerecord(pdev, TVKOP_JCLHEADERS, block, n));
}

int pdl_ctrl_Set_OVData(DEVDATA* pdev, const void* data, DWORD n) {
    return l_counted(pdev, TVKOP_OVDATA, data, n);
}

int pdl_ctrl_Set_ExtOVData(DEVDATA* pdev, const void* data, DWORD n) {
    return l_counted(pdev, TVKOP_EXTOVDATA, data, n);
}

int pdl_ctrl_Set_JCIDs(DEVDATA* pdev, const void* data, DWORD n) {
    return l_counted(pdev, TVKOP_JCIDS, data, n);
}

// ---- output redirection, fax ---------------------------------------------------------

int pdl_ctrl_changeSpool_forFormRegister(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_FORMREGISTER_SPOOL);
}

int pdl_ctrl_stopSpool_forFormRegister(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_FORMREGISTER_STOP);
}

int pdl_ctrl_changeSpool_toTmpFile(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_TMPFILE_SPOOL);
}

int pdl_ctrl_stopSpool_toTmpFile(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_TMPFILE_STOP);
}

int pdl_ctrl_openPrinter(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_OPENPRINTER);
}

int pdl_ctrl_closePrinter(DEVDATA* pdev, DWORD success) {
    Payload<TVK_CLOSEPRINTER_SIZE> p;
    // Any nonzero success goes out as 1.
    p.u32(0, success ? 1u : 0u);
    return l_result(p.write(pdev, TVKOP_CLOSEPRINTER));
}

int pdl_ctrl_closeFaxHeader(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_CLOSEFAXHEADER);
}

int pdl_ctrl_GetAddressInfo(DEVDATA* pdev, WORD destination) {
    Payload<TVK_GETADDRESSINFO_SIZE> p;
    p.u16(0, destination);
    return l_result(p.write(pdev, TVKOP_GETADDRESSINFO));
}

int pdl_ctrl_SendsheetUserForm(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_SENDSHEET_USERFORM);
}

int pdl_ctrl_SendsheetDefault(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_SENDSHEET_DEFAULT);
}

int pdl_ctrl_SendsheetString(DEVDATA* pdev) {
    return l_empty(pdev, TVKOP_SENDSHEET_STRING);
}

int pdl_ctrl_SetFaxInfo(DEVDATA* pdev) {
    Payload<TVK_FAXINFO_SIZE> p;
    // The state is copied into the payload so that the reserved field can be zeroed there without
    // changing the device's own bytes.
    std::memcpy(p.bytes, pdev->faxState, TVK_FAXINFO_SIZE);
    p.u32(offsetof(TvkFaxInfo, reserved), 0);
    return l_result(p.write(pdev, TVKOP_FAXINFO));
}

int pdl_ctrl_SetSheetPaper(DEVDATA* pdev, const void* paper) {
    // No length comes with paper, so the caller must supply at least TVK_SHEETPAPER_SIZE readable
    // bytes.
    if (paper == nullptr)
        return -1;
    return l_result(tvk_writerecord(pdev, TVKOP_SHEETPAPER, paper, TVK_SHEETPAPER_SIZE));
}

int pdl_ctrl_CreateAddressInfo(DEVDATA* pdev, const void* block, DWORD size) {
    // The header must fit before wCount is read from it; the count then sets the least size of the
    // whole block. A longer block is sent in full, unlike the JCL headers.
    if (block == nullptr || size < DFAX_HEADER_SIZE)
        return -1;
    uint16_t count = 0;
    kav_get_u16le(std::span<const uint8_t>(static_cast<const uint8_t*>(block), size),
                  offsetof(DFaxHeader, wCount), &count);
    if (size < dfax_BlobSize(count))
        return -1;
    return l_result(tvk_writerecord(pdev, TVKOP_ADDRESSINFO, block, size));
}

// ---- job-level letter records --------------------------------------------------------

BOOL tvk_startjob(DEVDATA* pdev, BYTE a, BYTE b, BYTE c) {
    Payload<TVK_EA_SIZE> p;
    // c takes the low four bits, a bits 4 and 5, b bits 6 and 7: a = 1, b = 2, c = 3 gives 0x93.
    // Values of a or b above 3, or c above 15, would run into the neighbouring field or be cut
    // off.
    p.u8(0, uint8_t(((b << 2 | a) << 4) | c));
    // The two timeout records follow in this order, and the first failure stops the rest.
    return p.write(pdev, TVKOP_EA) && tvk_timeout(pdev, TVK_EP_JOBSTART) &&
           tvk_timeout(pdev, TVK_EP_AFTERJOBSTART);
}

BOOL tvk_endjob(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_EB, nullptr, 0);
}

BOOL tvk_timeout(DEVDATA* pdev, BYTE kind) {
    Payload<TVK_EP_SIZE> p;
    p.u8(0, kind);
    return p.write(pdev, TVKOP_EP);
}

BOOL tvk_formregister_begin(DEVDATA* pdev, LPCWSTR formName) {
    return l_formName(pdev, TVKOP_EE, formName, false);
}

BOOL tvk_formregister_end(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_EF, nullptr, 0);
}

BOOL tvk_formdeclaration(DEVDATA* pdev, LPCWSTR formName) {
    return l_formName(pdev, TVKOP_EH, formName, true);
}

BOOL tvk_formoverlayF(DEVDATA* pdev, LPCWSTR formName) {
    if (formName == nullptr)
        return FALSE;
    // The name goes out in UTF-16 here, not in the ANSI code page as in EE and EH. The count is in
    // characters, held to what 16 bits can carry, and no NUL follows: 2 characters add 4 bytes to
    // the head.
    const size_t n = l_length(formName, 0xFFFF);
    Payload<TVK_Eg_NAME> head;
    head.u16(0, uint16_t(n));
    head.xform(2, kIdentity);
    return tvk_writeheader(pdev, TVKOP_Eg, DWORD(TVK_Eg_NAME + 2 * n)) &&
           pswrite(pdev, head.bytes, sizeof head.bytes) && l_writeUtf16(pdev, formName, n);
}

BOOL tvk_patternres(DEVDATA* pdev, WORD dpi) {
    Payload<TVK_FA_SIZE> p;
    p.u8(0, 1);
    // The resolution sits at the odd offset 1, right after the leading byte: 600 dpi gives 01 58
    // 02.
    p.u16(1, dpi);
    return p.write(pdev, TVKOP_FA);
}

BOOL tvk_skipnewsection(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_FC, nullptr, 0);
}

BOOL tvk_unchargedshowpage(DEVDATA* pdev) {
    Payload<TVK_FE_SIZE> p;
    p.u8(0, TVK_FE_VALUE);
    return p.write(pdev, TVKOP_FE);
}

BOOL tvk_informorientation(DEVDATA* pdev, BOOL across) {
    Payload<TVK_FI_SIZE> p;
    p.u8(0, across ? 1 : 0);
    return p.write(pdev, TVKOP_FI);
}

BOOL pdl_initclip(DEVDATA* pdev) {
    return tvk_writerecord(pdev, TVKOP_AR, nullptr, 0);
}

BOOL pdl_setcoordinate(DEVDATA* pdev, const FLOATOBJ_XFORM* matrix) {
    if (matrix == nullptr)
        return FALSE;
    // As in pdl_ctrl_setcoordinate, the device takes the matrix before the write, but here it is
    // already in the engine's format and is copied whole.
    pdev->currentMatrix = *matrix;
    FLOATOBJ_XFORM m = *matrix;
    Payload<TVK_Aa_SIZE> p;
    // FLOATOBJ_GetFloat returns the bits of a 32-bit float as a LONG, 0x3F800000 for 1, so they
    // are stored with u32; a numeric conversion to float would spoil them.
    const LONG bits[6] = {FLOATOBJ_GetFloat(&m.eM11), FLOATOBJ_GetFloat(&m.eM12), FLOATOBJ_GetFloat(&m.eM21),
                          FLOATOBJ_GetFloat(&m.eM22), FLOATOBJ_GetFloat(&m.eDx),  FLOATOBJ_GetFloat(&m.eDy)};
    for (size_t i = 0; i < 6; ++i)
        p.u32(4 * i, uint32_t(bits[i]));
    return p.write(pdev, TVKOP_Aa);
}

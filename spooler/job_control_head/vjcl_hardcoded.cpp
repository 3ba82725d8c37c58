// The hard-coded commands of a head (records whose command begins with "%"): the
// booklet sheets, the texts of the document-house library and the fax codes.
#include <cstring>
#include <string>

#include "ddd/ddd_access.h"
#include "document_house.h"
#include "fax/fax_control.h"
#include "job_control_head/vjcl_internal.h"
#include "qdlib/qdlib_memory.h"
#include "tempfiles/temp_files.h"
#include "winapi/modules.h"

// Writes the commands of a head whose text is worked out at run time, in the fixed order set by
// local_WriteHardCodeCommands. Each writer appends to head.out and answers 0 when it is done or
// has nothing to write; the first error ends the chain. The layout, host and owner texts come from
// exports of a library that is loaded on first need and stays in head.library until
// vjcl_freeDocumentHouse. A booklet count not yet known leaves blanks in the head, and their
// position goes back through head.param for vjcl_overwriteVJCLCommandsBKTP.
struct DocumentHouse {
    HMODULE module;
};

namespace {

constexpr char kJobAttributeOpen[] = "@PJL SET JOBATTR=\"";
// Holds "@BKTP=" and the longest DWORD: 6 + 10 digits = 16 bytes.
constexpr DWORD kPlaceholderPlain = 20;
// The wrapper adds 18 bytes in front and a closing quote, so the longest text is 18 + 6 + 10 + 1 =
// 35 bytes.
constexpr DWORD kPlaceholderJobAttribute = 38;

// Loads the library named by the description from the driver directory, once per head.
DocumentHouse* l_library(VjclHead& head) {
    // A record with a null module marks a load that failed, so later writers get null at once
    // instead of trying again.
    if (head.library != nullptr)
        return head.library->module != nullptr ? head.library : nullptr;
    head.library = new DocumentHouse{nullptr};
    LPWSTR directory = MyGetDriverDirectory(head.param->hPrinter);
    LPWSTR name = nullptr;
    if (directory != nullptr && ddd_GetDLLName(head.model, DDD_DLL_DOCUMENT_HOUSE, &name) == 0 &&
        name != nullptr) {
        std::u16string path = std::u16string(directory) + name;
        head.library->module = LoadLibraryW(path.c_str());
    }
    // The name and the directory come from different allocators, and each goes back to its own.
    // The path already holds copies of both.
    if (name != nullptr)
        ddd_Free(reinterpret_cast<LPVOID*>(&name), DDD_FREE_BLOCK);
    qdlib_MemFree(directory);
    return head.library->module != nullptr ? head.library : nullptr;
}

// Null means either no library or no such export; callers treat both alike. The cast is unchecked,
// so Fn must match the export's real signature.
template <class Fn> Fn l_export(VjclHead& head, const char* name) {
    DocumentHouse* library = l_library(head);
    return library != nullptr
               ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library->module, name)))
               : nullptr;
}

// Writes one hard-coded text and its delimiter, wrapped in job-attribute mode.
int l_putCommand(VjclHead& head, const std::string& text) {
    const std::string line = head.jobAttribute ? kJobAttributeOpen + text + "\"" : text;
    int error = vjcl_putText(head.out, line);
    return error != 0 ? error : vjcl_put(head.out, &kVjclDelimiter, 1);
}

// Value 3 of setting 334 counts only on a model with capability 42. Such a job gets no "@BKTP="
// and takes its layout code from setting 295 even when setting 321 is 2.
bool l_isBoxJob(VjclHead& head) {
    return vjcl_capability(head.model, 42) && vjcl_number(head.param, 334) == 3;
}

// "@BKTP=" with the booklet's sheet count, or blanks that are patched later.
int l_writeBKTP(VjclHead& head) {
    const VJCLHeadParam* p = head.param;
    const bool booklet =
        vjcl_number(p, 1328) == 1 || (vjcl_capability(head.model, 45) && vjcl_number(p, 465) == 2);
    if (vjcl_number(p, 321) != 2 || (head.item26 & VJCL_CAP_BKTP) == 0 || vjcl_number(p, 446) != 1 ||
        !booklet || l_isBoxJob(head))
        return 0;
    if (p->dwBookletSheets != 0)
        return l_putCommand(head, "@BKTP=" + std::to_string(p->dwBookletSheets));
    // Taken before the blanks are put, so it is the offset of their first byte. Offset 0 is
    // reserved for "no placeholder".
    const DWORD position = head.out.length;
    const std::string blanks(head.jobAttribute ? kPlaceholderJobAttribute : kPlaceholderPlain, ' ');
    int error = vjcl_putText(head.out, blanks);
    if (error == 0)
        error = vjcl_put(head.out, &kVjclDelimiter, 1);
    // Set only once blanks and delimiter are both in, so a failed write never reports a place to
    // patch.
    if (error == 0)
        head.param->dwBKTPPosition = position;
    return error;
}

// The layout code of "NLPP"; -1 when the layout has none.
int l_layoutCode(VjclHead& head) {
    const DWORD layout = vjcl_number(head.param, 321);
    if (layout == 2 && !l_isBoxJob(head))
        return 1;
    // A value without a code gives -1, which makes l_writeNup leave the command out without
    // failing the head.
    if (layout == 1) {
        switch (vjcl_number(head.param, 296)) {
            case 0x102:
                return 7;
            case 0x103:
                return 13;
            case 0x104:
                return 8;
            case 0x202:
                return 8;
            case 0x303:
                return 10;
            case 0x404:
                return 11;
            default:
                return -1;
        }
    }
    // Also reached by a box job with layout 2. The codes follow no formula (8 gives 4, 32 gives
    // 12), so a new value needs its own case.
    switch (vjcl_number(head.param, 295)) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 4;
        case 16:
            return 6;
        case 32:
            return 12;
        default:
            return -1;
    }
}

// The input-tray flag of the job-owner text.
int local_GetInputBinFlag(VjclHead& head) {
    const VJCLHeadParam* p = head.param;
    DWORD tray;
    // The capability decides which of settings 13 and 265 is asked first; 15 in the one or 258 in
    // the other passes the choice on. With the capability, 13 = 15 and 265 = 4 lead to the case
    // split by setting 388, where 1 gives 10.
    if ((head.item26 & VJCL_CAP_TRAY_BY_SOURCE) != 0) {
        tray = vjcl_number(p, 13);
        if (tray == 15)
            tray = vjcl_number(p, 265);
    } else {
        tray = vjcl_number(p, 265);
        if (tray == 258)
            tray = vjcl_number(p, 13);
    }
    switch (tray) {
        case 7:
            return 0;
        case 1:
            return 1;
        case 3:
            return 2;
        case 265:
            return 3;
        case 266:
            return 4;
        case 267:
            return 5;
        case 2:
            return 6;
        case 257:
            return 7;
        case 4:
        case 260:
            switch (vjcl_number(p, 388)) {
                case 3:
                    return 9;
                case 1:
                case 2:
                case 7:
                case 8:
                    return 10;
                default:
                    return 8;
            }
        // Also takes a choice passed on to a setting that passes it back: 13 = 15 with 265 = 258
        // ends here as 258.
        default:
            return 11;
    }
}

int l_writeNup(VjclHead& head) {
    const int code = l_layoutCode(head);
    if (code < 0)
        return 0;
    auto fn = l_export<PFN_PVGetVJCLStringOfNup>(head, "PVGetVJCLStringOfNup");
    // One zeroed byte more than the size given to the library, so a text that fills the buffer
    // still ends. The other library texts use the same layout.
    char text[DOCHOUSE_NUP_SIZE + 1] = {};
    if (fn == nullptr || fn(code, text, DOCHOUSE_NUP_SIZE) == 0)
        return VJCL_ERR_DOCUMENT_HOUSE;
    return l_putCommand(head, std::string(text, strnlen(text, DOCHOUSE_NUP_SIZE)));
}

int l_writeHostAddress(VjclHead& head) {
    auto fn = l_export<PFN_PVGetVJCLStringOfHostAddress>(head, "PVGetVJCLStringOfHostAddress");
    char text[DOCHOUSE_HOST_ADDRESS_SIZE + 1] = {};
    if (fn == nullptr || fn(text, DOCHOUSE_HOST_ADDRESS_SIZE) == 0)
        return VJCL_ERR_DOCUMENT_HOUSE;
    return l_putCommand(head, std::string(text, strnlen(text, DOCHOUSE_HOST_ADDRESS_SIZE)));
}

int l_writeHostName(VjclHead& head) {
    auto fn = l_export<PFN_PVGetVJCLStringOfHostNameEx>(head, "PVGetVJCLStringOfHostNameEx");
    char text[DOCHOUSE_HOST_NAME_SIZE + 1] = {};
    if (fn == nullptr || fn(DOCHOUSE_HOST_NAME_CHARS, text, DOCHOUSE_HOST_NAME_SIZE, nullptr) == 0)
        return VJCL_ERR_DOCUMENT_HOUSE;
    return l_putCommand(head, std::string(text, strnlen(text, DOCHOUSE_HOST_NAME_SIZE)));
}

// The job owner's text by the owner kind.
int l_writeJobOwner(VjclHead& head) {
    const VJCLHeadParam* p = head.param;
    const bool account = vjcl_number(p, 5163) != 0;
    const DWORD kind = vjcl_number(p, account ? 5178 : 5127);
    // 0 takes the name from the head's szUserName; other values are the id of the text setting
    // that holds it.
    WORD nameId = 0;
    switch (kind) {
        case 0:
        case 3:
            break;
        case 1:
        case 4:
            nameId = 5121;
            break;
        case 5:
        case 6:
            nameId = 5150;
            break;
        case 7:
            nameId = account ? 5150 : 5121;
            break;
        // An unknown owner kind writes no command and is not an error.
        default:
            return 0;
    }
    int mode, layout = 0, tray = 0;
    if ((head.item26 & (VJCL_CAP_NLPP | VJCL_CAP_HOAD)) != 0) {
        mode = (head.item26 & VJCL_CAP_CNAM) != 0 ? 5 : 1;
    } else {
        mode = (kind == 3 || kind == 4 || kind == 6) ? 4 : 3;
        const DWORD pageLayout = vjcl_number(p, 321);
        // These are not the codes of l_layoutCode: four pages in setting 295 pass as 4 here, but
        // as 2 there.
        layout = pageLayout == 1 ? 100 : pageLayout == 2 ? 2 : int(vjcl_number(p, 295));
        tray = local_GetInputBinFlag(head);
    }
    char text[DOCHOUSE_JOB_OWNER_SIZE + 1] = {};
    std::string name;
    int answer = 0;
    if (nameId == 0) {
        auto fn = l_export<PFN_PVGetVJCLStringOfJobOwnerStringFromUserHostName>(
            head, "PVGetVJCLStringOfJobOwnerStringFromUserHostName");
        if (!vjcl_toAnsi(vjcl_cutUnsafe(p->szUserName), name))
            return VJCL_ERR_CONVERT;
        // A missing export leaves answer at 0, which becomes VJCL_ERR_DOCUMENT_HOUSE below.
        if (fn != nullptr)
            answer = fn(name.c_str(), mode, layout, tray, text, DOCHOUSE_JOB_OWNER_SIZE);
    } else {
        std::u16string entered = vjcl_string(p, nameId);
        // On a model with this capability the popup's name replaces the one read from nameId,
        // unless setting 5183 asks for the unknown user.
        if ((head.item26 & VJCL_CAP_OWNER_POPUP) != 0 && vjcl_number(p, account ? 5165 : 5164) == 1)
            entered = vjcl_number(p, 5183) == 1 ? u"UnknownUser" : vjcl_string(p, 5174);
        // An owner name left empty is the unknown user's, as an unknown user name is in
        // the head: the job goes on rather than fail for want of a name.
        entered = vjcl_cutUnsafe(entered);
        // Tested after the cut, so a name made up only of removed characters also counts as empty.
        if (entered.empty())
            entered = u"UnknownUser";
        auto fn =
            l_export<PFN_PVGetVJCLStringOfJobOwnerFromInputA>(head, "PVGetVJCLStringOfJobOwnerFromInputA");
        if (!vjcl_toAnsi(entered, name))
            return VJCL_ERR_CONVERT;
        if (fn != nullptr)
            answer = fn(name.c_str(), mode, layout, tray, text, DOCHOUSE_JOB_OWNER_SIZE);
    }
    if (answer == 0)
        return VJCL_ERR_DOCUMENT_HOUSE;
    return l_putCommand(head, std::string(text, strnlen(text, DOCHOUSE_JOB_OWNER_SIZE)));
}

// The fax number commands of the destinations; GetFANUString ends each with its own
// CR LF, so no delimiter follows. A destination without a command fails the head: the
// job would otherwise reach the printer without a number for it.
int local_WriteCommandFANU(VjclHead& head) {
    const VJCLFaxInfo* fax = head.param->pFax;
    const int kind = (head.item26 & VJCL_CAP_FAX_ENCODED) != 0 ? FAX_COMMAND_FAEN : FAX_COMMAND_FANU;
    // The range includes wLast. The DWORD counter matters: a WORD would wrap after 65535 and the
    // loop would not end.
    for (DWORD d = fax->wFirst; d <= fax->wLast; ++d) {
        LPCVOID entry = nullptr;
        // Without a blob only wFirst has an entry, so a longer range fails at its second
        // destination.
        if (fax->pBlob != nullptr)
            GetAddressDataPointer(1, fax->pBlob, WORD(d), &entry);
        else if (d == fax->wFirst)
            entry = fax->pAddressInfo;
        BYTE codes[512];
        DWORD length = 0;
        if (entry == nullptr ||
            GetFANUString(kind, entry, fax->pLineKit, sizeof codes, head.jobAttribute, codes, &length) != 1)
            return VJCL_ERR_REQUIRED;
        const int error = vjcl_put(head.out, codes, length);
        if (error != 0)
            return error;
    }
    return 0;
}

} // namespace

int local_WriteHardCodeCommands(VjclHead& head) {
    int error = l_writeBKTP(head);
    // bHardCode governs only the library texts; the booklet sheets before and the fax numbers
    // after are written without it.
    if (error == 0 && head.param->bHardCode) {
        if (error == 0 && (head.item26 & VJCL_CAP_NLPP) != 0)
            error = l_writeNup(head);
        if (error == 0 && (head.item26 & VJCL_CAP_HOAD) != 0)
            error = l_writeHostAddress(head);
        // Needs no capability, unlike its neighbours; the owner kind alone decides whether a
        // command comes out.
        if (error == 0)
            error = l_writeJobOwner(head);
        if (error == 0 && (head.item26 & VJCL_CAP_CNAM) != 0)
            error = l_writeHostName(head);
    }
    if (error == 0 && head.fax && head.param->pFax != nullptr)
        error = local_WriteCommandFANU(head);
    return error;
}

// Call it when the head is finished, on failure too, or the module stays loaded. Clearing the
// pointer makes a second call harmless.
void vjcl_freeDocumentHouse(VjclHead& head) {
    if (head.library == nullptr)
        return;
    if (head.library->module != nullptr)
        FreeLibrary(head.library->module);
    delete head.library;
    head.library = nullptr;
}

// ---- the booklet patch --------------------------------------------------------------------

int vjcl_overwriteVJCLCommandsBKTP(DFileContext* model, DFileContext*, DWORD sheets, DWORD position,
                                   LPBYTE text, DWORD textLength) {
    if (position == 0)
        return 1;
    std::string patch = "@BKTP=" + std::to_string(sheets);
    if ((vjcl_item26(model) & VJCL_CAP_JOB_ATTRIBUTE) != 0)
        patch = kJobAttributeOpen + patch + "\"";
    // Must equal the width l_writeBKTP reserved for the same model. The test below checks position
    // against textLength before subtracting, since the unsigned difference would wrap: position 90
    // of 100 bytes leaves 10, less than 20, and answers 0.
    const DWORD placeholder =
        (vjcl_item26(model) & VJCL_CAP_JOB_ATTRIBUTE) != 0 ? kPlaceholderJobAttribute : kPlaceholderPlain;
    // The patch stays inside the placeholder, and the placeholder inside the head.
    if (text == nullptr || patch.size() > placeholder || position > textLength ||
        textLength - position < placeholder)
        return 0;
    // Bytes past the patch stay blank, so the text length and the delimiter do not move. Wrapped,
    // 12 sheets take 27 of the 38 bytes and 11 blanks follow the quote.
    std::memcpy(text + position, patch.data(), patch.size());
    return 1;
}

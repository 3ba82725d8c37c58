// The whole-record check: a settings record that comes from outside the sheets made
// consistent in one pass (paper size, the description's constraints of the checked
// settings, job type, output tray), with one text naming what it changed; the output-tray
// decision; the poster check of a record.
#include <cstring>
#include <initializer_list>

#include "constraints/constraints.h"
#include "ddd/preconfig.h"
#include "qdlib/capabilities.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/spooler_forms.h"
#include "settings/binding_edge.h"
#include "settings/typed_values.h"

namespace {

// Works straight on the caller's settings record: values are read with ddm_GetValue and written
// back at once, so a later step sees what an earlier one changed. The full check runs in a fixed
// order: paper size, the walk over checkIDs, the job type, the output tray, the text, and last the
// preconfiguration's values. The paper, walk and job-type steps add the ids they change to one
// CnstIdList, from which the text is made; the output-tray step keeps its own list, so its changes
// are not named. The tray decision can also be called alone, and the poster check only reports a
// problem as text.
constexpr WORD kPaperSize = 8, kOrientation = 7, kOutputTray = 266;
constexpr WORD kPosterTextChars = 512;

// {first, last} setting ids, in order, ended by a first id of 0.
constexpr WORD checkIDs[][2] = {{4097, 4362}, {5121, 5192}, {8, 8},     {16, 16}, {13, 13}, {7, 7},
                                {12, 12},     {262, 262},   {265, 265}, {14, 14}, {18, 18}, {0, 0}};

// Gives the value in the slot form used throughout: a number sits in the low bytes of the zeroed
// slot, while for type 6 the slot holds the pointer to the text. FALSE means that the setting
// could not be read, which callers treat either as a failure or as a reason to skip it.
BOOL l_read(const CnstContext* c, WORD id, LPWORD type, DDMSLOT* slot) {
    DWORD size = 0;
    *slot = 0;
    return ddm_GetValue(id, c->devmode, c->printerData, type, &size, slot) == DDM_OK;
}

BOOL l_readNumber(const CnstContext* c, WORD id, DWORD* value) {
    WORD type = 0;
    DDMSLOT slot = 0;
    if (!l_read(c, id, &type, &slot))
        return FALSE;
    *value = cdmDmConvertDWORD(type, &slot);
    return TRUE;
}

// Writes a number in the type of the setting's current value.
BOOL l_writeNumber(const CnstContext* c, WORD id, DWORD value) {
    WORD type = 0;
    DDMSLOT slot = 0;
    if (!l_read(c, id, &type, &slot))
        return FALSE;
    DDMSLOT v = 0;
    // The setter takes only as many bytes as the type needs. The number lies in the low bytes of
    // the slot, so a 2-byte setting given 26 receives 26.
    std::memcpy(&v, &value, sizeof value);
    const CnstTested t{id, type, &v};
    return cnstUtil_SetDevmodeValue(c, &t) == CNST_OK;
}

void l_freeName(LPWSTR name) {
    if (name != nullptr) {
        // ddd_Free takes the address of an untyped pointer, hence the copy. The caller's own
        // pointer is not cleared and must not be used afterwards.
        LPVOID block = name;
        ddd_Free(&block, DDD_FREE_BLOCK);
    }
}

// Exact comparison, case included; neither text may be null. The loop stops at the end of a or at
// the first difference, so "A4" against "A4x" ends on NUL against 'x' and is unequal.
BOOL l_sameText(LPCWSTR a, LPCWSTR b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The record of the setting's current item (for setting 12 its own record).
BOOL l_currentRecord(const CnstContext* c, WORD id, LPCVOID lookup, CnstHeldRecord* held) {
    WORD kind = 0;
    return ddma_GetDataX(DDD_READ_ALL, c->ddd->mainContext, c->ddd->baseContext, id,
                         id == 12 ? nullptr : lookup, &kind, &held->record) == DDD_OK &&
           held->record != nullptr;
}

// The output-tray options of the record.
struct OutputBinOptions {
    DWORD finisher, selection, s4098, s331, staple, layout, booklet, punch, s448, s4126;
};

// Fills the whole structure or returns FALSE; after a failure some fields may already be set, so
// the contents must not be used.
BOOL local_GetOutputBinOptions(const CnstContext* c, OutputBinOptions* o) {
    DWORD s465 = 0;
    const BOOL ok = l_readNumber(c, 4359, &o->finisher) && l_readNumber(c, 444, &o->selection) &&
                    l_readNumber(c, 4098, &o->s4098) && l_readNumber(c, 331, &o->s331) &&
                    l_readNumber(c, 320, &o->staple) && l_readNumber(c, 321, &o->layout) &&
                    l_readNumber(c, 341, &o->punch) && l_readNumber(c, 448, &o->s448) &&
                    l_readNumber(c, 4126, &o->s4126);
    if (!ok)
        return FALSE;
    // Only the low byte of these settings takes part in the decision: a finisher value of 0x0104
    // counts as 4. The s4098, s4126 and booklet fields keep their full value.
    for (DWORD* low : {&o->finisher, &o->selection, &o->s331, &o->staple, &o->layout, &o->punch, &o->s448})
        *low &= 0xFF;
    // The booklet flag has two sources. Without this capability it is setting 1328 as it stands;
    // with it, the flag is 1 only when setting 465 is 2.
    if (!qdLib_CheckCapability_Indirect(c->ddd->mainContext, 0xFFFF002D))
        return l_readNumber(c, 1328, &o->booklet);
    if (!l_readNumber(c, 465, &s465))
        return FALSE;
    o->booklet = s465 == 2 ? 1 : 0;
    return TRUE;
}

// Pure decision without reads or writes. Selection 0 leaves the choice to the finisher and the
// finishing options, while the other selections name a tray more or less directly. For example,
// selection 0 with finisher 4, staple 0, layout 2 and booklet 1 gives 21.
WORD local_GetOutputBin(const OutputBinOptions& o) {
    // The final rule of the finisher kinds.
    const auto last = [&o](WORD chosen) -> WORD { return o.s331 != 0 && o.s4098 == 0 ? 12 : chosen; };
    // Staple value 11 is kept apart from the other non-zero values: finishers 1 and 2 treat it as
    // not stapled, finishers 3 and 4 send it to 21 instead of 12.
    const BOOL stapled = o.staple != 0 && o.staple != 11;
    const BOOL bookletOrFold = (o.layout == 2 && o.booklet != 0) || o.s448 == 4 || o.s448 == 5;
    switch (o.selection) {
        case 0:
            switch (o.finisher) {
                case 0:
                    return o.s4126 != 0 ? 26 : 1;
                case 1:
                    return stapled ? 12 : last(1);
                case 2:
                    return stapled ? 12 : last(24);
                case 3:
                    // Unlike finishers 1, 2 and 4, this one never uses the final rule, so s331 and
                    // s4098 have no influence here.
                    if (o.staple == 0)
                        return bookletOrFold ? 21 : 23;
                    return o.staple == 11 ? 21 : 12;
                case 4:
                    if (o.staple == 0) {
                        // The order decides: booklet or fold wins over s448 values 2 and 3, and
                        // the final rule is asked only when none of these apply.
                        if (bookletOrFold)
                            return 21;
                        return o.s448 == 2 || o.s448 == 3 ? 20 : last(1);
                    }
                    return o.staple == 11 ? 21 : 12;
                default:
                    return 1;
            }
        case 1:
            return 12;
        case 2:
            return 15;
        case 13:
            return o.finisher == 0 && o.s4126 != 0 ? 25 : 1;
        case 14:
            return 23;
        default:
            // Selections 3 to 12 map to trays 2 to 11, so selection 5 gives 4. Unknown selections
            // fall back to 1.
            return o.selection >= 3 && o.selection <= 12 ? WORD(o.selection - 1) : 1;
    }
}

// The edge-derived device positions brought up to date, each written and listed only
// when it differs.
BOOL l_updateEdges(const CnstContext* c, CnstIdList* ids) {
    DWORD orientation = 0, edgeCode = 0;
    // Orientation and setting 295 feed all the translations below, so without either of them
    // nothing is updated.
    if (!l_readNumber(c, kOrientation, &orientation) || !l_readNumber(c, 295, &edgeCode))
        return FALSE;
    struct Pair {
        WORD user, device;
    };
    static constexpr Pair kPairs[] = {{325, 267}, {326, 320}, {344, 341}};
    BOOL ok = TRUE;
    // A pair that fails is remembered in ok but does not stop the others, so the record may be
    // partly updated when FALSE is returned.
    for (const Pair& p : kPairs) {
        DWORD edgeValue = 0, current = 0;
        if (!l_readNumber(c, p.user, &edgeValue) || !l_readNumber(c, p.device, &current)) {
            ok = FALSE;
            continue;
        }
        const TransEdgeInfo info{WORD(orientation), WORD(edgeCode), 0, WORD(edgeValue)};
        WORD position = 0;
        // Device setting 267 is a margin and has its own translation; the other two share one that
        // is told which device setting it works for.
        const WORD r = p.device == 267 ? TransEdge_TranslateOtherToMargin(&info, &position)
                                       : TransEdge_TranslateOtherToPos(p.device, &info, &position);
        if (r != TRANSEDGE_OK) {
            ok = FALSE;
            continue;
        }
        if (position == current)
            continue;
        if (!l_writeNumber(c, p.device, position) || cnstUtil_AddWordArray(p.device, ids) != CNST_OK)
            ok = FALSE;
    }
    return ok;
}

} // namespace

// Takes the number in the paper size setting as a form index and replaces it with the paper whose
// name equals the form's name. Returns 0 when done, 2 when the form has no name, 3 when no paper
// matches, and CNST_ERR when the setting cannot be read or written.
WORD cnstDev_ChangeFormIdToPaperId(HANDLE printer, const CnstContext* context) {
    DWORD formIndex = 0;
    if (!l_readNumber(context, kPaperSize, &formIndex))
        return CNST_ERR;
    LPWSTR form = GetFormNameByID(printer, formIndex);
    if (form == nullptr)
        return 2;
    WORD result = 3;
    // Items are numbered from 1, and 3 doubles as "still searching": any other result ends the
    // loop, and a failed read ends it with 3 left standing.
    for (WORD n = 1; result == 3; ++n) {
        LPWSTR name = nullptr;
        LPVOID value = nullptr;
        WORD type = 0;
        if (ddma_GetNameAndDEVMODE(context->ddd->mainContext, context->ddd->baseContext, kPaperSize, n, &name,
                                   &value, &type) != DDD_OK) {
            l_freeName(name);
            break; // past the last item: no paper matched
        }
        // An item without a name ends the search as a success, with the paper size left as it was.
        if (name == nullptr) {
            result = 0;
        } else if (value != nullptr && l_sameText(name, form)) {
            WORD paper = 0;
            // The item's value is raw bytes; its first two are taken as the paper number and
            // written as type 2.
            std::memcpy(&paper, value, sizeof paper);
            const CnstTested t{kPaperSize, 2, &paper};
            result = cnstUtil_SetDevmodeValue(context, &t) == CNST_OK ? 0 : CNST_ERR;
        }
        // Both the name and the value are allocated anew for each item, so they are released on
        // every turn, matched or not.
        l_freeName(name);
        if (value != nullptr)
            ddd_Free(&value, DDD_FREE_BLOCK);
    }
    qdlib_MemFree(form);
    return result;
}

// Keeps the paper size if the description has a record for it, and otherwise writes the
// description's default and lists the setting as changed. With formFlag set, any non-zero answer
// of the form conversion also leads to the default.
WORD cnstDev_CheckPaperSize(BOOL formFlag, HANDLE printer, const CnstContext* context, CnstIdList* ids) {
    BOOL good = !formFlag || cnstDev_ChangeFormIdToPaperId(printer, context) == 0;
    if (good) {
        WORD type = 0;
        DDMSLOT slot = 0;
        CnstHeldRecord held;
        WORD kind = 0;
        good = l_read(context, kPaperSize, &type, &slot) &&
               ddma_GetDataX(DDD_READ_ALL, context->ddd->mainContext, context->ddd->baseContext, kPaperSize,
                             &slot, &kind, &held.record) == DDD_OK &&
               held.record != nullptr;
    }
    if (good)
        return CNST_OK;
    LPVOID value = nullptr;
    WORD type = 0;
    if (ddma_GetDefaultPDEV(context->ddd->mainContext, context->ddd->baseContext, kPaperSize, &value,
                            &type) != DDD_OK ||
        value == nullptr)
        return CNST_ERR;
    // The default is written in the type the description gives, not in the type of the setting's
    // current value.
    const CnstTested t{kPaperSize, type, value};
    const WORD e = cnstUtil_SetDevmodeValue(context, &t);
    ddd_Free(&value, DDD_FREE_BLOCK);
    if (e != CNST_OK || cnstUtil_AddWordArray(kPaperSize, ids) != CNST_OK)
        return CNST_ERR;
    return CNST_OK;
}

// Runs each listed setting's constraints in apply mode, so solutions are written into the record
// and their ids added to ids. The walk stops at the first failure, but what was written before
// stays.
WORD cnstDev_CheckDDD(HANDLE printer, const CnstContext* context, CnstIdList* ids) {
    (void)printer;
    BOOL failed = FALSE;
    // The walk goes through the table once. A solution of setting 4097 that changes the paper size
    // is itself checked when 8 comes up later, but a change made by 8 to a setting in an earlier
    // range does not bring that setting back.
    for (int pair = 0; checkIDs[pair][0] != 0 && !failed; ++pair) {
        for (DWORD id = checkIDs[pair][0]; id <= checkIDs[pair][1] && !failed; ++id) {
            const WORD settingId = WORD(id);
            WORD type = 0;
            DDMSLOT slot = 0;
            // A setting that this record cannot supply is skipped and is not an error.
            if (!l_read(context, settingId, &type, &slot))
                continue;
            const DWORD original = cdmDmConvertDWORD(type, &slot);
            // The orientation is checked with the other one in the record, and put back.
            if (settingId == kOrientation && !l_writeNumber(context, kOrientation, original == 2 ? 1 : 2)) {
                failed = TRUE;
                break;
            }
            CnstHeldRecord held;
            // The record lookup wants the text itself for a string, whereas CnstTested wants the
            // address of the slot that holds the pointer.
            const LPCVOID lookup = type == 6 ? reinterpret_cast<LPCVOID>(slot) : &slot;
            if (l_currentRecord(context, settingId, lookup, &held)) {
                const CnstTested withValue{settingId, type, &slot};
                const CnstTested withoutValue{settingId, type, nullptr};
                // Pass 0 handles the category-7 records, whose condition groups must hold; pass 1
                // handles the category-8 records, which apply when their own item does not hold.
                // Pass 1 is not run if pass 0 fails.
                failed = cnstUtil_CheckConstAcceptX(CNST_MODE_RECORD_WALK, FALSE, 0, context, &withValue,
                                                    nullptr, held.record, ids, nullptr) != CNST_OK ||
                         cnstUtil_CheckConstAcceptX(CNST_MODE_RECORD_WALK, FALSE, 1, context, &withoutValue,
                                                    nullptr, held.record, ids, nullptr) != CNST_OK;
            }
            // Done even when the check failed, since the record would otherwise keep the switched
            // orientation. It also overrides an orientation that a solution wrote meanwhile.
            if (settingId == kOrientation && !l_writeNumber(context, kOrientation, original))
                failed = TRUE;
        }
    }
    // Comes after the walk because solutions may have changed the orientation or the edge settings
    // from which the positions are derived. It runs after a failed walk too.
    const BOOL edges = l_updateEdges(context, ids);
    return failed || !edges ? CNST_ERR : CNST_OK;
}

// Decides the tray and writes it without consulting the tray's constraints. Returns 1 with decided
// filled, even if the tray was already right, and 0 on failure with decided untouched.
WORD const_HardUpdateOutputBin(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData,
                               CnstDecidedValue* decided) {
    if (ddd == nullptr || devmode == nullptr || printerData == nullptr || decided == nullptr)
        return 0;
    const CnstContext context{ddd, devmode, printerData, nullptr};
    OutputBinOptions o{};
    WORD type = 0;
    DDMSLOT current = 0;
    if (!local_GetOutputBinOptions(&context, &o) || !l_read(&context, kOutputTray, &type, &current))
        return 0;
    const WORD bin = local_GetOutputBin(o);
    if (cdmDmConvertDWORD(type, &current) != bin && !l_writeNumber(&context, kOutputTray, bin))
        return 0;
    *decided = CnstDecidedValue{kOutputTray, type, bin};
    return 1;
}

// Returns 1 for success and also when there is nothing to do: the capability is absent, the
// finisher's low byte is 15, or the tray has no record. 0 means failure.
WORD const_UpdateOutputBin(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (ddd == nullptr || devmode == nullptr || printerData == nullptr)
        return 0;
    const CnstContext context{ddd, devmode, printerData, nullptr};
    DWORD finisher = 0;
    if (!qdLib_CheckCapability_Indirect(ddd->mainContext, 0xFFFF0028))
        return 1;
    if (!l_readNumber(&context, 4359, &finisher))
        return 0;
    if ((finisher & 0xFF) == 15)
        return 1;
    CnstDecidedValue decided{};
    if (const_HardUpdateOutputBin(ddd, devmode, printerData, &decided) == 0)
        return 0;
    DDMSLOT value = decided.value;
    const CnstTested tested{kOutputTray, decided.valueType, &value};
    CnstHeldRecord held;
    if (!l_currentRecord(&context, kOutputTray, &value, &held))
        return 1;
    // Apply mode refuses to run without a list, so a local one is supplied and then dropped; the
    // caller does not learn which settings the solutions changed.
    CnstIdList ids;
    cnstInitWordArray(&ids);
    const WORD e = cnstUtil_CheckConstAcceptX(CNST_MODE_RECORD_WALK, FALSE, 0, &context, &tested, nullptr,
                                              held.record, &ids, nullptr);
    cnstUtil_ResetWordArray(cnstRef(&ids));
    return e == CNST_OK ? 1 : 0;
}

// Returns 4 with a text the caller then owns, 3 when there is nothing to tell, 0 when the tray
// update fails, and CNST_ERR for other failures. Changes already written are not undone on
// failure.
WORD const_CheckAndSolveDEVMODE(BOOL formFlag, HINSTANCE module, HANDLE printer, Finfo* ddd,
                                TVKDEVMODE* devmode, TVKDEVMODE* previous, PrinterData* printerData,
                                UINT templateId, const WORD* unit, LPWSTR* text) {
    if (module == nullptr || printer == nullptr || ddd == nullptr || devmode == nullptr ||
        printerData == nullptr || text == nullptr)
        return CNST_ERR;
    *text = nullptr;
    const CnstContext context{ddd, devmode, printerData, printer};
    CnstIdList ids;
    cnstInitWordArray(&ids);
    if (cnstDev_CheckPaperSize(formFlag, printer, &context, &ids) != CNST_OK) {
        cnstUtil_ResetWordArray(cnstRef(&ids));
        return CNST_ERR;
    }
    // A failure here does not return at once: it skips the steps up to the text, yet still reaches
    // the enforced values at the end.
    WORD result = cnstDev_CheckDDD(printer, &context, &ids) == CNST_ERR ? CNST_ERR : 3;
    if (result != CNST_ERR) {
        // A job type that needs its text is cleared without it. A record whose job type or
        // text cannot be read ends the check here, without the enforced values.
        WORD type = 0;
        DDMSLOT jobText = 0;
        DWORD jobType = 0;
        if (!l_read(&context, 5129, &type, &jobText) || type != 6 || !l_readNumber(&context, 334, &jobType)) {
            cnstUtil_ResetWordArray(cnstRef(&ids));
            return CNST_ERR;
        }
        const auto s = reinterpret_cast<LPCWSTR>(jobText);
        if ((s == nullptr || s[0] == 0) && (jobType == 1 || jobType == 2) &&
            (!l_writeNumber(&context, 334, 0) || cnstUtil_AddWordArray(334, &ids) != CNST_OK))
            result = CNST_ERR;
    }
    // A failed output-tray update ends the check with no text and without the enforced
    // values.
    if (result != CNST_ERR && const_UpdateOutputBin(ddd, devmode, printerData) == 0) {
        cnstUtil_ResetWordArray(cnstRef(&ids));
        return 0;
    }
    if (result == 3) {
        WORD kept[64];
        WORD count = 0;
        // At most 64 settings are named; further ones stay changed but unmentioned.
        for (WORD i = 0; i < ids.count && count < 64; ++i) {
            const WORD id = ids.words[i];
            if (previous != nullptr) {
                WORD typeNow = 0, typeBefore = 0;
                DWORD size = 0;
                DDMSLOT now = 0, before = 0;
                // A setting that ended with the value it had in the previous record is left out:
                // if the paper size was 9 there and the check turned 1 into 9, it is not named. If
                // either value cannot be read or the types differ, it stays in the list.
                if (ddm_GetValue(id, devmode, printerData, &typeNow, &size, &now) == DDM_OK &&
                    ddm_GetValue(id, previous, printerData, &typeBefore, &size, &before) == DDM_OK &&
                    typeNow == typeBefore &&
                    cdmCompare(typeNow, typeNow == 6 ? reinterpret_cast<LPCVOID>(now) : &now,
                               typeNow == 6 ? reinterpret_cast<LPCVOID>(before) : &before) == 0)
                    continue;
            }
            kept[count++] = id;
        }
        if (count > 0) {
            LPWSTR made = nullptr;
            if (!cnsMkMsg_ConfirmUpdatedDEVMODE(&made, module, &context, kept, count, templateId, unit)) {
                // An empty text counts as nothing to tell, so it is freed and the result stays 3.
                result = CNST_ERR;
            } else if (made[0] == 0) {
                qdlib_MemFree(made);
            } else {
                *text = made;
                result = 4;
            }
        }
    }
    // The text is already made at this point, so values written by the preconfiguration below are
    // not named in it.
    cnstUtil_ResetWordArray(cnstRef(&ids));
    // The enforced values of the preconfiguration win whatever the check wrote.
    if (ddd->preConfig != nullptr)
        PreConfig_SetAllDataToDDM(ddd->preConfig, devmode, printerData, 1);
    return result;
}

// Returns 12 when the poster settings raise no problem, 11 with a text in *text, and CNST_ERR on
// failure.
WORD const_CheckDEVMODE_POSTER(HINSTANCE module, HANDLE printer, Finfo* ddd, TVKDEVMODE* devmode,
                               PrinterData* printerData, const WORD* unit, LPWSTR* text) {
    if (ddd == nullptr || devmode == nullptr || printerData == nullptr || text == nullptr)
        return CNST_ERR;
    *text = nullptr;
    const CnstContext context{ddd, devmode, printerData, printer};
    LPWORD settings = nullptr;
    const WORD problem = cnst_HardCheckPOSTERCheck(&context, nullptr, &settings);
    if (problem == CNST_ERR)
        return CNST_ERR;
    if (problem == 0)
        return 12;
    LPWSTR made = nullptr;
    const BOOL ok = cnsMkMsg_MakePOSTERMessage(problem == CNST_POSTER_TOO_SMALL ? 19 : 18, module, &context,
                                               nullptr, settings, unit, &made);
    // The settings list is needed only for making the message, so it is released before the
    // outcome is looked at, which covers both paths.
    qdlib_MemFree(settings);
    if (!ok)
        return CNST_ERR;
    auto* out = static_cast<LPWSTR>(qdlib_MemAlloc(kPosterTextChars * sizeof(char16_t)));
    if (out == nullptr) {
        qdlib_MemFree(made);
        return CNST_ERR;
    }
    WORD n = 0;
    // The caller gets a block of fixed size, 512 characters, whatever the text's length. The n + 1
    // test keeps the last place for the NUL, so a longer text is cut to 511 characters.
    for (; n + 1 < kPosterTextChars && made[n] != 0; ++n)
        out[n] = made[n];
    out[n] = 0;
    qdlib_MemFree(made);
    *text = out;
    return 11;
}

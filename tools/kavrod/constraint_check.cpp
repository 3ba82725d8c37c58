// kavrod settings through the constraints engine, as a property sheet uses it:
//
// --set ID=VALUE or NAME=CHOICE: the choice read and the value checked as kavrod print
// reads and checks them, then the change is rated (its action), checked and written as a
// sheet's control writes it, with the engine's message boxes answered as --answer says; after a
// change that was written the output tray is decided again and the enforced
// preconfiguration applied. One JSON line per change:
//   {"set": 16, "value": 2, "action": 2, "result": "refused", "changed": [],
//    "boxes": [{"style": 48, "text": "...", "answer": "ok"}]}
// result: "written", "unchanged" (nothing to write, no box), "refused" (a box refused it
// or was cancelled, the value is dimmed or hidden, or an error left no words for a box),
// "failed" (the engine could not check or write it).
//
// --check FILE: the whole-record check and the poster check of a sheet that opens on the
// record (merged into the defaults), one line {"id", "before", "after"} per setting it
// changed, {"text": ...} and {"poster": ...} for what it tells the user, then one line
// {"constrained": ID, "related": [...]} per setting the walk over all settings still
// reports.
//
// --items ID: the setting's select information, {"id", "name", "method", "type", "count"},
// then one line per item {"item": n, "value", "name", "icon", "action"}.
//
// The sheet that owns the boxes is the desktop window: no sheet framework answers for it,
// so lengths are shown in millimetres.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "ddd/preconfig.h"
#include "kavrod.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "constraints/select_items.h"
#include "settings/setting_fields.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// Answers every box of the engine as the command line asks, and keeps each as a JSON
// object.
class BoxRecorder {
public:
    explicit BoxRecorder(bool goAhead) : goAhead_(goAhead) { KavPlat_SetMessageBoxAnswerer(&l_answer, this); }
    ~BoxRecorder() { KavPlat_SetMessageBoxAnswerer(nullptr, nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    // The boxes since the last call, as a JSON array.
    std::string take() {
        std::string out = "[" + boxes_ + "]";
        boxes_.clear();
        count_ = 0;
        return out;
    }
    int count() const { return count_; }

private:
    static int l_answer(HWND, LPCWSTR text, LPCWSTR, UINT type, void* context) {
        auto* self = static_cast<BoxRecorder*>(context);
        int answer = IDOK;
        const char* word = "ok";
        switch (type & 0xF) {
            case MB_OKCANCEL:
                answer = self->goAhead_ ? IDOK : IDCANCEL;
                word = self->goAhead_ ? "ok" : "cancel";
                break;
            case MB_YESNO:
                answer = self->goAhead_ ? IDYES : IDNO;
                word = self->goAhead_ ? "yes" : "no";
                break;
            default:
                break;
        }
        std::string box = "{\"style\": " + std::to_string(type) + ", \"text\": ";
        json_string(box, text != nullptr ? std::u16string_view(text) : std::u16string_view());
        box += std::string(", \"answer\": \"") + word + "\"}";
        self->boxes_ += (self->boxes_.empty() ? "" : ", ") + box;
        ++self->count_;
        return answer;
    }

    bool goAhead_;
    std::string boxes_;
    int count_ = 0;
};

// A zero-terminated id list of the engine (global memory) as a JSON array; freed.
std::string l_takeIds(LPWORD ids) {
    std::string out = "[";
    for (LPWORD p = ids; p != nullptr && *p != 0; ++p)
        out += (p == ids ? "" : ", ") + std::to_string(*p);
    if (ids != nullptr)
        qdlib_MemFree(ids);
    return out + "]";
}

// A ConstData freed when it goes.
struct HeldConstData {
    ConstData* data = const_AllocConstData();
    HeldConstData() = default;
    HeldConstData(const HeldConstData&) = delete;
    HeldConstData& operator=(const HeldConstData&) = delete;
    ~HeldConstData() { const_FreeConstData(data); }
};

// The action the engine gives a value of a setting (mode 0); false when it cannot rate it.
bool l_action(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData, WORD id,
              WORD type, const void* value, ConstData* data, WORD& action) {
    if (data == nullptr || const_UpdateConstDataX(CNST_MODE_NORMAL, hPrinter, handle, devmode, printerData,
                                                  nullptr, id, type, value, data, nullptr, 0) != CNST_OK)
        return false;
    action = const_GetConstAction(data);
    return true;
}

std::string l_text(LPCWSTR text) {
    std::string out;
    json_string(out, text != nullptr ? std::u16string_view(text) : std::u16string_view());
    return out;
}

} // namespace

bool checked_setting_change(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                            const SettingChange& change, std::u16string_view printer, bool answerOk,
                            std::string& line, std::string& error) {
    // The value read and checked as kavrod print reads and checks it: a value the printer
    // does not take never reaches the engine, which rates only what its records constrain.
    std::string value;
    SettingValue typed;
    if (!setting_choice_value(handle, devmode, printerData, change, printer, value, error) ||
        !setting_value(change, value, devmode, printerData, typed, error) ||
        !given_value_allowed(handle, change, typed, printer, error))
        return false;
    HeldConstData held;
    WORD action = 0;
    if (!l_action(handle, hPrinter, devmode, printerData, change.id, typed.type, typed.pointer(), held.data,
                  action)) {
        error = "--set " + change.given + ": the constraints engine cannot rate setting " +
                std::to_string(change.id) + " (the printer's device description may be damaged)";
        return false;
    }
    BoxRecorder boxes(answerOk);
    LPWORD changed = nullptr;
    const WORD r =
        const_CheckCnst_CnfmMsg_SetDev(GetDesktopWindow(), hPrinter, 0, handle, devmode, printerData,
                                       change.id, typed.type, typed.pointer(), &changed, held.data);
    const char* result = "failed";
    if (r == 4) {
        result = "written";
        // As a sheet goes on after a written change: the output tray follows the new
        // settings and the administrator's enforced values stay.
        if (const_UpdateOutputBin(handle, devmode, printerData) == 0)
            result = "failed";
        PreConfig_SetAllDataToDDM(handle->preConfig, devmode, printerData, 1);
    } else if (r == 10 || (r == 3 && boxes.count() > 0)) {
        result = "refused";
    } else if (r == CNST_ERR && (action == CNST_ACTION_DIM || action == CNST_ACTION_HIDE)) {
        // A sheet offers no dimmed or hidden value: the engine has nothing to ask and writes
        // nothing.
        result = "refused";
    } else if (r == 3 && action == CNST_ACTION_ERROR) {
        // An error the engine could not put into words (its conditions name a setting the
        // model does not offer) still refuses the change, without a box.
        result = "refused";
    } else if (r == 3) {
        result = "unchanged";
    }
    std::string shown;
    if (typed.type == DDM_TYPE_STRING)
        json_string(shown, typed.text);
    else
        shown = std::to_string(typed.number);
    line = "{\"set\": " + std::to_string(change.id) + ", \"value\": " + shown +
           ", \"action\": " + std::to_string(action) + ", \"result\": \"" + result +
           "\", \"changed\": " + l_takeIds(changed) + ", \"boxes\": " + boxes.take() + "}\n";
    return true;
}

bool check_whole_record(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                        const std::vector<WORD>& ids, std::string& out, std::string& error) {
    std::vector<std::string> before;
    before.reserve(ids.size());
    for (WORD id : ids)
        before.push_back(record_value_json(id, devmode, printerData));
    const HINSTANCE module = resource_get_hInstance();
    const WORD unit[2] = {0, 0};
    BoxRecorder boxes(false);
    LPWSTR text = nullptr;
    // A sheet that opens reads setting 8 as the index of a spooler form.
    const WORD checked = const_CheckAndSolveDEVMODE(TRUE, module, hPrinter, handle, devmode, nullptr,
                                                    printerData, 711, unit, &text);
    if (checked == 1 || checked == 0) {
        error = checked == 1 ? "the whole-record check of the constraints engine failed"
                             : "the output tray cannot be decided for this record";
        return false;
    }
    LPWSTR poster = nullptr;
    const WORD posterCheck =
        const_CheckDEVMODE_POSTER(module, hPrinter, handle, devmode, printerData, unit, &poster);
    if (posterCheck == 1) {
        if (text != nullptr)
            qdlib_MemFree(text);
        error = "the poster check of the constraints engine failed";
        return false;
    }
    out.clear();
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string after = record_value_json(ids[i], devmode, printerData);
        if (after != before[i])
            out += "{\"id\": " + std::to_string(ids[i]) + ", \"before\": " + before[i] +
                   ", \"after\": " + after + "}\n";
    }
    if (text != nullptr) {
        out += "{\"text\": " + l_text(text) + "}\n";
        qdlib_MemFree(text);
    }
    if (poster != nullptr) {
        out += "{\"poster\": " + l_text(poster) + "}\n";
        qdlib_MemFree(poster);
    }
    // The walk reports a setting it cannot clear twice in a row, then passes over it.
    CdmSkipEntry* skip = cdmNewSkipArray();
    if (skip == nullptr) {
        error = "out of memory";
        return false;
    }
    std::set<WORD> reported;
    WORD last = 0;
    int walk = 2;
    for (int round = 0; walk == 2 && round <= 2 * CDM_SKIP_ENTRIES; ++round) {
        LPWORD related = nullptr;
        walk = cdmAllDataConstUpdate(module, hPrinter, handle, devmode, printerData, &related,
                                     GetDesktopWindow(), skip, &last);
        const std::string list = l_takeIds(related);
        if (walk == 2 && reported.insert(last).second)
            out += "{\"constrained\": " + std::to_string(last) + ", \"related\": " + list + "}\n";
    }
    cdmFreeSkipArray(skip);
    if (walk == -1) {
        error = "the walk of the constraints engine over all settings failed";
        return false;
    }
    return true;
}

bool setting_items(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData, WORD id,
                   std::string& out, std::string& error) {
    const CdmPaperUnit unit{0, 0};
    CdmSelectItemInfo* info = cdmCreateSelectItemInfo(hPrinter, handle, id, resource_get_hInstance(), 0,
                                                      nullptr, devmode, printerData, &unit);
    if (info == nullptr) {
        error = "setting " + std::to_string(id) +
                " has no choices to select from (the device description does not describe it; kavrod "
                "settings --list names the settings a user chooses)";
        return false;
    }
    out = "{\"id\": " + std::to_string(id) + ", \"name\": " + l_text(cdmGetSelectFuncName(info)) +
          ", \"method\": " + std::to_string(cdmGetSelMethod(info)) +
          ", \"type\": " + std::to_string(info->valueType) +
          ", \"count\": " + std::to_string(cdmGetSelectItemNum(info)) + "}\n";
    bool ok = true;
    for (int n = 0; ok && n < cdmGetSelectItemNum(info); ++n) {
        const CdmSelectItem* item = cdmGetSelectItemData(info, n);
        const bool text = info->valueType == DDM_TYPE_STRING;
        std::string value;
        if (text)
            json_string(value, std::u16string_view(reinterpret_cast<LPCWSTR>(item->value)));
        else
            value = slot_json(item->value, info->valueType);
        // Each value's state is rated on its own, as a list control rates its entries.
        HeldConstData held;
        WORD action = 0;
        // The slot holds the number, or the string's pointer: the engine takes both by address.
        ok = l_action(handle, hPrinter, devmode, printerData, id, info->valueType, &item->value, held.data,
                      action);
        out += "{\"item\": " + std::to_string(n + 1) + ", \"value\": " + value +
               ", \"name\": " + l_text(item->name) +
               ", \"icon\": " + (item->icon != nullptr ? "true" : "false") +
               ", \"action\": " + std::to_string(action) + "}\n";
    }
    // The palettes of 8-bit icons stay the caller's.
    for (int n = 0; n < cdmGetSelectItemNum(info); ++n)
        if (HPALETTE palette = cdmGetPaletteHandle(info, n); palette != nullptr)
            DeleteObject(palette);
    cdmSelectInfoFree(info);
    if (!ok)
        error = "the constraints engine cannot rate the choices of setting " + std::to_string(id);
    return ok;
}

} // namespace kavrod

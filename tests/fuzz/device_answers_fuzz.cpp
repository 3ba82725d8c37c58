// Fuzz entry of a device configuration answers file as the device configuration library
// reads it for the driver's device query (kavrod devconfig, the Options tab): the input
// is the whole answers file of the port. The query gives the settings of the answers or
// fails; every text it hands over ends within its stated size.
#include <cstddef>
#include <cstdlib>

#include "device_config/device_config.h"
#include "fuzz/fuzz_machine.h"

namespace {

constexpr char16_t kAnswers[] = u"C:\\KavAdc\\FILE_.txt";

void l_require(bool condition) {
    if (!condition)
        std::abort();
}

void l_checkItems(const AdcItem* items, WORD count) {
    for (WORD i = 0; i < count; ++i) {
        const AdcItem& item = items[i];
        if (item.settingId == 0 || item.valueType != 6 || item.value == 0)
            continue;
        l_require(item.valueSize >= 2 && item.valueSize % 2 == 0);
        const auto* text = reinterpret_cast<const WCHAR*>(item.value);
        l_require(text[item.valueSize / 2 - 1] == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::writeHostFile(kav_fuzz::hostPath(kAnswers), std::span<const uint8_t>(data, size));
    AdcInfo* info = nullptr;
    const int got = AdcCtl_GetInfo(nullptr, m.description, u"FILE:", kav_fuzz::kPrinter, 0, nullptr, &info);
    l_require(got == 1 ? info != nullptr : info == nullptr);
    if (info != nullptr) {
        l_checkItems(&info->network, 1);
        l_checkItems(info->conditions, info->conditionCount);
        l_checkItems(info->trays, info->trayCount);
        l_checkItems(info->settings, info->settingCount);
        l_require(AdcCtl_DelInfo(info) == 1);
    }
    return 0;
}

// Names of the setting ids for the JSON lines of kavrod settings and kavrod fields, from
// include/setting_ids.h: an id it names has the name of its macro without "DDMID_"; an
// id of a range it names (the option flags 4097-4160, ...) has the range's name and its
// 0-based place in the range ("OPTIONFLAG_3"). Other ids have no name.
#include <algorithm>
#include <iterator>
#include <string>

#include "kavrod.h"
#include "setting_ids.h"

namespace kavrod {

namespace {

struct SettingName {
    WORD id;
    const char* name;
};

#define KAV_SETTING(macro)                                                                                   \
    { macro, #macro + 6 }

// In ascending order of the ids.
constexpr SettingName kSettingNames[] = {
    KAV_SETTING(DDMID_DEVICENAME),
    KAV_SETTING(DDMID_SPECVERSION),
    KAV_SETTING(DDMID_DRIVERVERSION),
    KAV_SETTING(DDMID_SIZE),
    KAV_SETTING(DDMID_DRIVEREXTRA),
    KAV_SETTING(DDMID_FIELDS),
    KAV_SETTING(DDMID_ORIENTATION),
    KAV_SETTING(DDMID_PAPERSIZE),
    KAV_SETTING(DDMID_PAPERLENGTH),
    KAV_SETTING(DDMID_PAPERWIDTH),
    KAV_SETTING(DDMID_SCALE),
    KAV_SETTING(DDMID_COPIES),
    KAV_SETTING(DDMID_DEFAULTSOURCE),
    KAV_SETTING(DDMID_RESOLUTION),
    KAV_SETTING(DDMID_COLOR),
    KAV_SETTING(DDMID_DUPLEX),
    KAV_SETTING(DDMID_TTOPTION),
    KAV_SETTING(DDMID_COLLATE),
    KAV_SETTING(DDMID_FORMNAME),
    KAV_SETTING(DDMID_PRINTQUALITY),
    KAV_SETTING(DDMID_YRESOLUTION),
    KAV_SETTING(DDMID_ICMMETHOD),
    KAV_SETTING(DDMID_ICMINTENT),
    KAV_SETTING(DDMID_MEDIATYPE),
    KAV_SETTING(DDMID_DITHERTYPE),
    KAV_SETTING(DDMID_STRUCTVERSION),
    KAV_SETTING(DDMID_PRIVDRIVERVERSION),
    KAV_SETTING(DDMID_MODELNAME),
    KAV_SETTING(DDMID_BITFLAGWORD1),
    KAV_SETTING(DDMID_BITFLAGWORD2),
    KAV_SETTING(DDMID_INPUTTRAY),
    KAV_SETTING(DDMID_OUTPUTTRAY),
    KAV_SETTING(DDMID_MARGINPOSITION),
    KAV_SETTING(DDMID_COLORMODE),
    KAV_SETTING(DDMID_OBJECTKINDMASK),
    KAV_SETTING(DDMID_TRUETYPEHANDLING),
    KAV_SETTING(DDMID_ICMMODE),
    KAV_SETTING(DDMID_EDGECODE),
    KAV_SETTING(DDMID_STAMPNAME),
    KAV_SETTING(DDMID_STAMPNAME2),
    KAV_SETTING(DDMID_STAMPTEXT),
    KAV_SETTING(DDMID_STAMPFONT),
    KAV_SETTING(DDMID_STAMPFACENAME),
    KAV_SETTING(DDMID_STAMP_LFHEIGHT),
    KAV_SETTING(DDMID_STAMP_LFWEIGHT),
    KAV_SETTING(DDMID_STAMP_LFITALIC),
    KAV_SETTING(DDMID_STAMP_LFESCAPEMENT),
    KAV_SETTING(DDMID_STAMP_LFORIENTATION),
    KAV_SETTING(DDMID_STAMPANGLE),
    KAV_SETTING(DDMID_STAMP_LFUNDERLINE),
    KAV_SETTING(DDMID_STAMP_LFPITCHANDFAMILY),
    KAV_SETTING(DDMID_STAMP_LFWIDTH),
    KAV_SETTING(DDMID_STAPLEPOSITION),
    KAV_SETTING(DDMID_MARGINEDGE),
    KAV_SETTING(DDMID_STAPLEEDGE),
    KAV_SETTING(DDMID_PUNCHPOSITION),
    KAV_SETTING(DDMID_PUNCHEDGE),
    KAV_SETTING(DDMID_COLORCAPABILITY),
    KAV_SETTING(DDMID_HFFONT),
    KAV_SETTING(DDMID_HFFACENAME),
    KAV_SETTING(DDMID_HF_LFHEIGHT),
    KAV_SETTING(DDMID_HF_LFWEIGHT),
    KAV_SETTING(DDMID_HF_LFITALIC),
    KAV_SETTING(DDMID_HF_LFESCAPEMENT),
    KAV_SETTING(DDMID_HF_LFORIENTATION),
    KAV_SETTING(DDMID_HFANGLE),
    KAV_SETTING(DDMID_HF_LFUNDERLINE),
    KAV_SETTING(DDMID_HF_LFPITCHANDFAMILY),
    KAV_SETTING(DDMID_HF_LFWIDTH),
    KAV_SETTING(DDMID_PAPERAPPMARGINS),
    KAV_SETTING(DDMID_PAPERTYPE),
    KAV_SETTING(DDMID_BITFLAGWORD3),
    KAV_SETTING(DDMID_INVERTEDFLAG),
    KAV_SETTING(DDMID_NONDEV_STRUCTVERSION),
    KAV_SETTING(DDMID_PD_RECORDSIZE),
    KAV_SETTING(DDMID_PD_DRIVERVERSION),
    KAV_SETTING(DDMID_PD_STRUCTVERSION),
};

#undef KAV_SETTING

struct SettingRange {
    WORD first, last;
    const char* name;
};

// The user paper ids have 20 slots each.
constexpr WORD kUserPaperSlots = 20;

constexpr SettingRange kSettingRanges[] = {
    {DDMID_ADJUSTMENT_FIRST, DDMID_ADJUSTMENT_LAST, "ADJUSTMENT"},
    {DDMID_PACKED_FIRST, DDMID_PACKED_LAST, "PACKED"},
    {DDMID_DEVMODEFLAG_FIRST, DDMID_DEVMODEFLAG_LAST, "DEVMODEFLAG"},
    {DDMID_NONDEV_FIRST, DDMID_NONDEV_LAST, "NONDEV"},
    {DDMID_OPTIONFLAG_FIRST, DDMID_OPTIONFLAG_LAST, "OPTIONFLAG"},
    {DDMID_PDFLAG_FIRST, DDMID_PDFLAG_LAST, "PDFLAG"},
    {DDMID_USERPAPERWIDTH_FIRST, DDMID_USERPAPERWIDTH_FIRST + kUserPaperSlots - 1, "USERPAPERWIDTH"},
    {DDMID_USERPAPERLENGTH_FIRST, DDMID_USERPAPERLENGTH_FIRST + kUserPaperSlots - 1, "USERPAPERLENGTH"},
    {DDMID_USERPAPERNAME_FIRST, DDMID_USERPAPERNAME_FIRST + kUserPaperSlots - 1, "USERPAPERNAME"},
};

constexpr bool ascending() {
    for (size_t i = 1; i < std::size(kSettingNames); ++i)
        if (kSettingNames[i - 1].id >= kSettingNames[i].id)
            return false;
    return true;
}
static_assert(ascending(), "one name an id, in the order of the ids");

} // namespace

std::string setting_name(WORD id) {
    const auto* end = std::end(kSettingNames);
    const auto* it = std::lower_bound(std::begin(kSettingNames), end, id,
                                      [](const SettingName& n, WORD v) { return n.id < v; });
    if (it != end && it->id == id)
        return it->name;
    for (const SettingRange& r : kSettingRanges)
        if (id >= r.first && id <= r.last)
            return std::string(r.name) + "_" + std::to_string(id - r.first);
    return {};
}

std::string json_setting_id(WORD id) {
    std::string out = "{\"id\": " + std::to_string(id);
    if (const std::string name = setting_name(id); !name.empty())
        out += ", \"name\": \"" + name + "\"";
    return out;
}

} // namespace kavrod

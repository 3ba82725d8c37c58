// Names of the setting ids for the JSON lines of kavrod settings and kavrod fields, from
// include/setting_ids.h: an id it names has the name of its macro without "DDMID_"; an
// id of a range it names (the option flags 4097-4160, ...) has the range's name and its
// 0-based place in the range ("OPTIONFLAG_3"). Other ids have no name.
//
// The stable names of the settings a user chooses (docs/settings.md): "nup", "duplex",
// the names that kavrod settings --list prints and --set takes. They are ours and never
// change; the description's display names may.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "kavrod.h"
#include "setting_ids.h"

namespace kavrod {

namespace {

// One row of the code-name table. The name points into a string literal, so it lives as long as
// the program and nothing has to free it. The id is the sort key that setting_name searches by.
struct SettingName {
    WORD id;
    const char* name;
};

// The operator # takes the argument as it is spelled, before its macro is expanded, while the
// first use of the argument expands to the number. Index 6 skips the six characters of "DDMID_",
// so KAV_SETTING(DDMID_NUP) gives the id and a pointer to "NUP" inside "DDMID_NUP". An argument
// without a prefix of that length would lose part of its name.
#define KAV_SETTING(macro)                                                                                   \
    { macro, &#macro[6] }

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
    KAV_SETTING(DDMID_OUTPUTPAPERSIZE),
    KAV_SETTING(DDMID_INPUTTRAY),
    KAV_SETTING(DDMID_OUTPUTTRAY),
    KAV_SETTING(DDMID_MARGINPOSITION),
    KAV_SETTING(DDMID_FRONTMARGIN),
    KAV_SETTING(DDMID_BACKMARGIN),
    KAV_SETTING(DDMID_COLORMODE),
    KAV_SETTING(DDMID_DEPTH),
    KAV_SETTING(DDMID_OBJECTKINDMASK),
    KAV_SETTING(DDMID_LIGHTNESS_ALL),
    KAV_SETTING(DDMID_LIGHTNESS_TEXT),
    KAV_SETTING(DDMID_LIGHTNESS_GRAPHICS),
    KAV_SETTING(DDMID_LIGHTNESS_IMAGE),
    KAV_SETTING(DDMID_SATURATION_ALL),
    KAV_SETTING(DDMID_SATURATION_TEXT),
    KAV_SETTING(DDMID_SATURATION_GRAPHICS),
    KAV_SETTING(DDMID_SATURATION_IMAGE),
    KAV_SETTING(DDMID_CONTRAST_ALL),
    KAV_SETTING(DDMID_CONTRAST_TEXT),
    KAV_SETTING(DDMID_CONTRAST_GRAPHICS),
    KAV_SETTING(DDMID_CONTRAST_IMAGE),
    KAV_SETTING(DDMID_COLORENGINEMODE),
    KAV_SETTING(DDMID_TRUETYPEHANDLING),
    KAV_SETTING(DDMID_ICMMODE),
    KAV_SETTING(DDMID_NUP),
    KAV_SETTING(DDMID_POSTERTILES),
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
    KAV_SETTING(DDMID_PAGELAYOUT),
    KAV_SETTING(DDMID_BOOKLETNUMBER),
    KAV_SETTING(DDMID_BOOKLETMARGIN),
    KAV_SETTING(DDMID_MARGINEDGE),
    KAV_SETTING(DDMID_STAPLEEDGE),
    KAV_SETTING(DDMID_OFFSETCATCH),
    KAV_SETTING(DDMID_COVERTYPE),
    KAV_SETTING(DDMID_JOBTYPE),
    KAV_SETTING(DDMID_FORMREGISTRATION),
    KAV_SETTING(DDMID_PUNCHPOSITION),
    KAV_SETTING(DDMID_PUNCHEDGE),
    KAV_SETTING(DDMID_COLORCAPABILITY),
    KAV_SETTING(DDMID_OUTLINEPOINTSIZE),
    KAV_SETTING(DDMID_PATTERNRESOLUTION),
    KAV_SETTING(DDMID_RESCONVERSIONTARGET),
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
    KAV_SETTING(DDMID_NOMARGINPRINT),
    KAV_SETTING(DDMID_DEFAULTDEVICEFONT),
    KAV_SETTING(DDMID_PAPERAPPMARGINS),
    KAV_SETTING(DDMID_PAPERTYPE),
    KAV_SETTING(DDMID_PRESETADJUST),
    KAV_SETTING(DDMID_FEEDDIRECTION),
    KAV_SETTING(DDMID_DOCPROPTYPE),
    KAV_SETTING(DDMID_OUTPUTSELECTION),
    KAV_SETTING(DDMID_BOOKLETPARTITION),
    KAV_SETTING(DDMID_FOLDKIND),
    KAV_SETTING(DDMID_COLORTOBLACK),
    KAV_SETTING(DDMID_GRAYJUDGEMENT),
    KAV_SETTING(DDMID_TRAYLINK),
    KAV_SETTING(DDMID_BITFLAGWORD3),
    KAV_SETTING(DDMID_DOCPROPTYPE2),
    KAV_SETTING(DDMID_FULLCOLORCOUNT),
    KAV_SETTING(DDMID_SADDLESTAPLE),
    KAV_SETTING(DDMID_INVERTEDFLAG),
    KAV_SETTING(DDMID_STAMPFIRSTPAGE),
    KAV_SETTING(DDMID_STAMPTRANSPARENT),
    KAV_SETTING(DDMID_STAMPREPEAT),
    KAV_SETTING(DDMID_VAGUEAUTO),
    KAV_SETTING(DDMID_RESCONVERSION),
    KAV_SETTING(DDMID_TEXTGRAYFLAG),
    KAV_SETTING(DDMID_TEXTTOBLACKFLAG),
    KAV_SETTING(DDMID_GRAPHICSGRAYFLAG),
    KAV_SETTING(DDMID_GRAPHICSTOBLACKFLAG),
    KAV_SETTING(DDMID_ADJUSTEACHOBJECT),
    KAV_SETTING(DDMID_APPLICATIONZOOM),
    KAV_SETTING(DDMID_SADDLESTAPLEFLAG),
    KAV_SETTING(DDMID_PAPERWIDTHLENGTH),
    KAV_SETTING(DDMID_JOURNALING),
    KAV_SETTING(DDMID_TTBITMAP),
    KAV_SETTING(DDMID_NONDEV_STRUCTVERSION),
    KAV_SETTING(DDMID_FAXCOVERLANGUAGE),
    KAV_SETTING(DDMID_FINISHEROPTION),
    KAV_SETTING(DDMID_DUPLEXOPTION),
    KAV_SETTING(DDMID_MEMORYOPTION),
    KAV_SETTING(DDMID_PAPERFEEDER1OPTION),
    KAV_SETTING(DDMID_PAPERFEEDER2OPTION),
    KAV_SETTING(DDMID_PAPERFEEDER3OPTION),
    KAV_SETTING(DDMID_MEMORYEXTRAOPTION),
    KAV_SETTING(DDMID_FEWCOLORPRINT),
    KAV_SETTING(DDMID_MEMORYSELECT),
    KAV_SETTING(DDMID_PAPERSIZEGROUP),
    KAV_SETTING(DDMID_TRAYMODULET),
    KAV_SETTING(DDMID_PAPER8K16K),
    KAV_SETTING(DDMID_FINISHERTYPE),
    KAV_SETTING(DDMID_PDLKIND),
    KAV_SETTING(DDMID_OWNERNAMEMODE),
    KAV_SETTING(DDMID_JOBUSERID),
    KAV_SETTING(DDMID_JOBPASSWORD),
    KAV_SETTING(DDMID_MODELID),
    KAV_SETTING(DDMID_MAILNOTICE),
    KAV_SETTING(DDMID_MAILADDRESS),
    KAV_SETTING(DDMID_OWNERPASSWORD_USER),
    KAV_SETTING(DDMID_USERID),
    KAV_SETTING(DDMID_SPECIAL1),
    KAV_SETTING(DDMID_MAXBOOKLETNUMBER),
    KAV_SETTING(DDMID_JOBPASSWORDLONG),
    KAV_SETTING(DDMID_OWNERPASSWORDSCRAMBLED_USER),
    KAV_SETTING(DDMID_ACCOUNTMODE),
    KAV_SETTING(DDMID_POPUPTYPE_ADMIN),
    KAV_SETTING(DDMID_POPUPTYPE_USER),
    KAV_SETTING(DDMID_ACCOUNTID_USER),
    KAV_SETTING(DDMID_POPUPKEEPENTRIES_USER),
    KAV_SETTING(DDMID_POPUPHIDEUSERID_USER),
    KAV_SETTING(DDMID_POPUPHIDEACCOUNTID_USER),
    KAV_SETTING(DDMID_POPUP_USERID),
    KAV_SETTING(DDMID_POPUP_PASSWORD),
    KAV_SETTING(DDMID_POPUP_ACCOUNTID),
    KAV_SETTING(DDMID_OWNERNAMEMODE_USER),
    KAV_SETTING(DDMID_CHARGEUSERID_USER),
    KAV_SETTING(DDMID_CHARGEPASSWORD_USER),
    KAV_SETTING(DDMID_POPUP_USERIDTYPE),
    KAV_SETTING(DDMID_POPUP_CHARGEUSERID),
    KAV_SETTING(DDMID_POPUP_CHARGEPASSWORD),
    KAV_SETTING(DDMID_PD_RECORDSIZE),
    KAV_SETTING(DDMID_PD_DRIVERVERSION),
    KAV_SETTING(DDMID_PD_STRUCTVERSION),
    KAV_SETTING(DDMID_PDLVERSION),
    KAV_SETTING(DDMID_DEVICECOLLATE),
};

#undef KAV_SETTING

// A block of ids that share one name. Both ends belong to the range: setting_name tests id >=
// first and id <= last, then appends the distance from first, which is why the last id is written
// as first + slots - 1 for the user papers.
struct SettingRange {
    WORD first, last;
    const char* name;
};

// The user paper ids have 20 slots each.
constexpr WORD kUserPaperSlots = 20;

// Read from the top, and the first range that holds the id wins. setting_name comes here only
// after kSettingNames had no row, so an id inside a range can still have a name of its own. The
// user paper rows end at first + 20 - 1, which gives the suffixes _0 to _19.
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

// Compares each row with the one before it, hence the start at 1. The test is >= and not >, so an
// id entered twice fails just like one out of order. Being constexpr, it runs during the build and
// costs nothing at run time.
constexpr bool ascending() {
    for (size_t i = 1; i < std::size(kSettingNames); ++i)
        if (kSettingNames[i - 1].id >= kSettingNames[i].id)
            return false;
    return true;
}
// The binary search in setting_name relies on this order: with a row out of place,
// std::lower_bound could step past an id that is in the table, and the id would silently lose its
// name. A new row therefore goes at the place of its number, not at the end of the table.
static_assert(ascending(), "one name an id, in the order of the ids");

// The stable names, with the unit of a number that is no choice. The names of the
// choices are those of kSettingChoices.
constexpr StableSetting kStableSettings[] = {
    {DDMID_ORIENTATION, "orientation", nullptr},
    {DDMID_PAPERSIZE, "paper", nullptr},
    {DDMID_PAPERLENGTH, "paper_length", "0.1 mm"},
    {DDMID_PAPERWIDTH, "paper_width", "0.1 mm"},
    {DDMID_SCALE, "scale", "percent"},
    {DDMID_COPIES, "copies", nullptr},
    {DDMID_DEFAULTSOURCE, "source", nullptr},
    {DDMID_RESOLUTION, "resolution", nullptr},
    {DDMID_DUPLEX, "duplex", nullptr},
    {DDMID_COLLATE, "collate", nullptr},
    {DDMID_FORMNAME, "form_name", nullptr},
    {23, "matching_intent", nullptr},
    {DDMID_MEDIATYPE, "paper_type", nullptr},
    {DDMID_BITFLAGWORD1, "flag_word_1", nullptr},
    {DDMID_OUTPUTPAPERSIZE, "output_paper", nullptr},
    {263, "zoom_percent", "percent"},
    {264, "page_order", nullptr},
    {DDMID_INPUTTRAY, "tray", nullptr},
    {DDMID_OUTPUTTRAY, "output_tray", nullptr},
    {267, "binding_edge", nullptr},
    {268, "front_margin", "0.1 mm"},
    {269, "back_margin", "0.1 mm"},
    {DDMID_COLORMODE, "colour_mode", nullptr},
    {271, "print_mode", nullptr},
    {272, "adjust_object", nullptr},
    {273, "adjusted_objects", nullptr},
    {274, "lightness", nullptr},
    {275, "lightness_text", nullptr},
    {276, "lightness_graphics", nullptr},
    {277, "lightness_photo", nullptr},
    {278, "saturation", nullptr},
    {279, "saturation_text", nullptr},
    {280, "saturation_graphics", nullptr},
    {281, "saturation_photo", nullptr},
    {282, "contrast", nullptr},
    {283, "contrast_text", nullptr},
    {284, "contrast_graphics", nullptr},
    {285, "contrast_photo", nullptr},
    {286, "colour_correction", nullptr},
    {287, "white_point", nullptr},
    {288, "gamma", nullptr},
    {291, "screen", nullptr},
    {DDMID_TRUETYPEHANDLING, "truetype_fonts", nullptr},
    {293, "colour_matching", nullptr},
    {294, "page_orientation", nullptr},
    {DDMID_NUP, "nup", nullptr},
    {DDMID_POSTERTILES, "poster_tiles", nullptr},
    {DDMID_STAMPNAME, "stamp_name", nullptr},
    {DDMID_STAMPTEXT, "stamp_text", nullptr},
    {300, "stamp_colour", nullptr},
    {302, "stamp_frame", nullptr},
    {303, "stamp_position", nullptr},
    {DDMID_STAPLEPOSITION, "staple", nullptr},
    {DDMID_PAGELAYOUT, "page_layout", nullptr},
    {322, "booklet_binding", nullptr},
    {327, "mixed_paper_size", nullptr},
    {328, "mixed_paper_orientation", nullptr},
    {329, "job_identifier", nullptr},
    {330, "compression", nullptr},
    {DDMID_OFFSETCATCH, "offset", nullptr},
    {DDMID_COVERTYPE, "banner_sheet", nullptr},
    {333, "banner_tray", nullptr},
    {334, "print_type", nullptr},
    {335, "document_name_from", nullptr},
    {336, "form_registration", nullptr},
    {338, "form_registration_name", nullptr},
    {339, "form_use", nullptr},
    {340, "form_use_name", nullptr},
    {DDMID_PUNCHPOSITION, "punch", nullptr},
    {342, "mixed_staple", nullptr},
    {343, "mixed_punch", nullptr},
    {DDMID_COLORCAPABILITY, "colour_capability", nullptr},
    {DDMID_PATTERNRESOLUTION, "pattern_resolution", nullptr},
    {350, "resolution_conversion", nullptr},
    {351, "header_user_position", nullptr},
    {352, "header_host_position", nullptr},
    {353, "header_document_position", nullptr},
    {354, "header_page_position", nullptr},
    {355, "header_date_position", nullptr},
    {356, "header_time_position", nullptr},
    {373, "header_colour", nullptr},
    {376, "fax_send_sheet", nullptr},
    {379, "fax_sheet_per_destination", nullptr},
    {380, "fax_recipients", nullptr},
    {381, "fax_sheet_as_page", nullptr},
    {382, "print_position", nullptr},
    {DDMID_DEFAULTDEVICEFONT, "device_font", nullptr},
    {385, "device_font_size", nullptr},
    {387, "full_scale_printing", nullptr},
    {DDMID_PAPERTYPE, "manual_feed_paper_type", nullptr},
    {389, "separator_tray", nullptr},
    {390, "colour_preset", nullptr},
    {391, "balance_colour", nullptr},
    {392, "balance_cyan_light", nullptr},
    {393, "balance_cyan_medium", nullptr},
    {394, "balance_cyan_dark", nullptr},
    {395, "balance_magenta_light", nullptr},
    {396, "balance_magenta_medium", nullptr},
    {397, "balance_magenta_dark", nullptr},
    {398, "balance_yellow_light", nullptr},
    {399, "balance_yellow_medium", nullptr},
    {400, "balance_yellow_dark", nullptr},
    {401, "balance_black_light", nullptr},
    {402, "balance_black_medium", nullptr},
    {403, "balance_black_dark", nullptr},
    {404, "front_cover", nullptr},
    {405, "back_cover", nullptr},
    {406, "insert_sheets", nullptr},
    {407, "front_cover_tray", nullptr},
    {408, "back_cover_tray", nullptr},
    {409, "insert_sheet_tray", nullptr},
    {410, "front_cover_paper", nullptr},
    {435, "box_number", nullptr},
    {436, "box_password", nullptr},
    {437, "rotate_180", nullptr},
    {DDMID_FEEDDIRECTION, "manual_feed_orientation", nullptr},
    {441, "separator_kind", nullptr},
    {443, "print_quality", nullptr},
    {DDMID_OUTPUTSELECTION, "output_selection", nullptr},
    {445, "punch_holes", nullptr},
    {DDMID_BOOKLETPARTITION, "booklet_kind", nullptr},
    {DDMID_FOLDKIND, "fold", nullptr},
    {449, "z_fold_direction", nullptr},
    {450, "fold_direction", nullptr},
    {451, "start_hour", nullptr},
    {452, "start_minute", nullptr},
    {453, "preferred_paper_type", nullptr},
    {456, "job_type", nullptr},
    {458, "print_speed", nullptr},
    {459, "position_by_value", nullptr},
    {460, "horizontal_offset", "0.1 mm"},
    {461, "vertical_offset", "0.1 mm"},
    {1281, "zoom", nullptr},
    {1283, "shift_image", nullptr},
    {1285, "poster_crop_marks", nullptr},
    {1288, "stamp_tiled", nullptr},
    {1289, "colour_by_page", nullptr},
    {1296, "header_user", nullptr},
    {1297, "header_host", nullptr},
    {1298, "header_document", nullptr},
    {1299, "header_page", nullptr},
    {1300, "header_date", nullptr},
    {1301, "header_time", nullptr},
    {1303, "monitor_profile_on", nullptr},
    {1304, "image_profile_on", nullptr},
    {1305, "image_profile_same", nullptr},
    {1312, "reverse_order", nullptr},
    {1313, "separator_sheets", nullptr},
    {1314, "adjust_each_object", nullptr},
    {1315, "colour_balance", nullptr},
    {1320, "toner_save", nullptr},
    {1321, "document_monitor", nullptr},
    {DDMID_APPLICATIONZOOM, "application_zoom", nullptr},
    {1329, "mixed_sizes", nullptr},
    {1332, "functions_by_language_version", nullptr},
    {1333, "application_heads", nullptr},
    {1334, "skip_blank_pages", nullptr},
    {DDMID_TTBITMAP, "truetype_as_bitmaps", nullptr},
    {1340, "front_cover_printed", nullptr},
    {DDMID_FAXCOVERLANGUAGE, "fax_cover_language", nullptr},
    {1824, "margin_paper", nullptr},
    {1825, "left_margin", "0.1 mm"},
    {1826, "right_margin", "0.1 mm"},
    {1827, "top_margin", "0.1 mm"},
    {1828, "bottom_margin", "0.1 mm"},
    {1829, "form_directory", nullptr},
    {1831, "document_name", nullptr},
    {1832, "monitor_profile", nullptr},
    {1833, "image_profile", nullptr},
    {1834, "insert_position_1", nullptr},
    {1835, "insert_position_2", nullptr},
    {1836, "insert_position_3", nullptr},
    {1837, "insert_position_4", nullptr},
    {1838, "insert_position_5", nullptr},
    {1839, "insert_position_6", nullptr},
    {1840, "insert_position_7", nullptr},
    {1841, "insert_position_8", nullptr},
    {1842, "insert_position_9", nullptr},
    {1843, "insert_position_10", nullptr},
    {1844, "insert_position_11", nullptr},
    {1845, "insert_position_12", nullptr},
    {1846, "insert_position_13", nullptr},
    {1847, "insert_position_14", nullptr},
    {1848, "insert_position_15", nullptr},
    {1849, "insert_position_16", nullptr},
    {1850, "insert_position_17", nullptr},
    {1851, "insert_position_18", nullptr},
    {1852, "insert_position_19", nullptr},
    {1853, "insert_position_20", nullptr},
    {1854, "reserved_text", nullptr},
    {1858, "box_password_long", nullptr},
    {1861, "toner_density", nullptr},
    {DDMID_FINISHEROPTION, "finisher", nullptr},
    {4102, "punch_unit", nullptr},
    {DDMID_DUPLEXOPTION, "duplex_unit", nullptr},
    {DDMID_MEMORYOPTION, "memory_extension", nullptr},
    {DDMID_PAPERFEEDER1OPTION, "paper_feeder_1", nullptr},
    {DDMID_PAPERFEEDER2OPTION, "paper_feeder_2", nullptr},
    {DDMID_PAPERFEEDER3OPTION, "paper_feeder_3", nullptr},
    {4108, "hard_disk", nullptr},
    {DDMID_MEMORYSELECT, "memory", nullptr},
    {4609, "bypass_tray_fitted", nullptr},
    {4610, "tray_2_fitted", nullptr},
    {4611, "tray_1_fitted", nullptr},
    {4613, "manual_feed_fitted", nullptr},
    {5121, "owner_name", nullptr},
    {5127, "owner_name_type", nullptr},
    {5129, "user_id", nullptr},
    {5130, "password", nullptr},
    {5138, "header_print_lock", nullptr},
    {DDMID_MAILNOTICE, "mail_notice", nullptr},
    {DDMID_MAILADDRESS, "mail_address", nullptr},
    {5148, "owner_password_user", nullptr},
    {5150, "accounting_user_id", nullptr},
    {5152, "owner_password", nullptr},
    {5153, "special_function_1", nullptr},
    {5159, "password_long", nullptr},
    {5160, "owner_password_scrambled", nullptr},
    {5161, "owner_password_scrambled_user", nullptr},
    {5163, "account_mode", nullptr},
    {5164, "accounting_popup", nullptr},
    {5165, "accounting_popup_user", nullptr},
    {5166, "account_id", nullptr},
    {5167, "account_id_user", nullptr},
    {5168, "popup_keep_entries", nullptr},
    {5169, "popup_keep_entries_user", nullptr},
    {5170, "popup_hide_user_id", nullptr},
    {5171, "popup_hide_user_id_user", nullptr},
    {5172, "popup_hide_account_id", nullptr},
    {5173, "popup_hide_account_id_user", nullptr},
    {5174, "popup_user_id", nullptr},
    {5175, "popup_password", nullptr},
    {5176, "popup_account_id", nullptr},
    {5178, "owner_name_type_user", nullptr},
    {5179, "charge_user_id", nullptr},
    {5180, "charge_user_id_user", nullptr},
    {5181, "charge_password", nullptr},
    {5182, "charge_password_user", nullptr},
    {5183, "popup_user_id_type", nullptr},
    {5184, "popup_charge_user_id", nullptr},
    {5185, "popup_charge_password", nullptr},
    {6145, "bypass_tray_paper", nullptr},
    {6146, "tray_2_paper", nullptr},
    {6147, "tray_1_paper", nullptr},
    {6160, "bypass_tray_orientation", nullptr},
    {6161, "tray_2_orientation", nullptr},
    {6162, "tray_1_orientation", nullptr},
    {6175, "tray_paper_type_bypass", nullptr},
    {6176, "tray_paper_type_2", nullptr},
    {6177, "tray_paper_type_1", nullptr},
    {6401, "paper_type_name_1", nullptr},
    {6402, "paper_type_name_2", nullptr},
    {6403, "paper_type_name_3", nullptr},
    {6404, "paper_type_name_4", nullptr},
    {6405, "paper_type_name_5", nullptr},
    {DDMID_PDLVERSION, "printer_language_version", nullptr},
    {8208, "options_tray", nullptr},
    {8209, "network_address", nullptr},
};

// The same neighbour test for the stable names. Rows there mix macros and plain numbers, so a
// number that repeats the value of a macro in the row next to it is easy to overlook when reading;
// here the two compare equal and the build stops.
constexpr bool stableAscending() {
    for (size_t i = 1; i < std::size(kStableSettings); ++i)
        if (kStableSettings[i - 1].id >= kStableSettings[i].id)
            return false;
    return true;
}
// The lookups in this table are linear and would work in another order, but a strictly ascending
// table has one row an id, so the first match in l_stable is the only one. Only ids are checked: a
// new name must be kept unique by hand, because setting_id_by_name takes the first row that
// carries it.
static_assert(stableAscending(), "one stable name an id, in the order of the ids");

// Stable names of choices, by the value the record holds.
struct SettingChoice {
    // The setting the choice belongs to. A name needs to be unique only within one id: "off" is 1
    // for DDMID_DUPLEX and 0 for DDMID_COLLATE.
    WORD id;
    // Wide enough for signed and unsigned 32-bit values alike, as the numbers compared with it are
    // read from the record or from the description's items in the sign of their type.
    long long value;
    // Printed between quotes by setting_list_line without escaping, so it must hold no quote,
    // backslash or control character. It must not read as a whole number either:
    // setting_choice_value takes a number as the stored value before it looks at these names.
    const char* name;
};

// Not a full list of what a setting takes. Value 3 of DDMID_COLORMODE and the staple positions
// other than 0 have no row; they are then listed without a stable name and can still be given by
// number or by display name. The search is linear, so the rows need no order, and no check at
// build time covers them.
constexpr SettingChoice kSettingChoices[] = {
    {DDMID_ORIENTATION, 1, "portrait"},
    {DDMID_ORIENTATION, 2, "landscape"},
    {DDMID_DUPLEX, 1, "off"},
    {DDMID_DUPLEX, 2, "long_edge"},
    {DDMID_DUPLEX, 3, "short_edge"},
    {DDMID_COLLATE, 0, "off"},
    {DDMID_COLLATE, 1, "on"},
    {DDMID_COLORMODE, 0, "auto"},
    {DDMID_COLORMODE, 1, "monochrome"},
    {DDMID_COLORMODE, 2, "colour"},
    {DDMID_STAPLEPOSITION, 0, "off"},
    {DDMID_PUNCHPOSITION, 0, "off"},
    {DDMID_PAGELAYOUT, 0, "normal"},
    {DDMID_PAGELAYOUT, 1, "poster"},
    {DDMID_PAGELAYOUT, 2, "booklet"},
    {334, 0, "normal"},
    {334, 1, "secure"},
    {334, 2, "sample"},
    {334, 3, "mailbox"},
    {334, 4, "delay"},
    {DDMID_COLORCAPABILITY, 1, "monochrome"},
    {DDMID_COLORCAPABILITY, 2, "colour"},
};

// Finds the row by a plain walk through the table. The pointer leads into static storage, so
// callers may keep it and must not free it.
const StableSetting* l_stable(WORD id) {
    for (const StableSetting& s : kStableSettings)
        if (s.id == id)
            return &s;
    // Null is an ordinary answer and means that the id has no row. stable_setting_name then goes
    // on to its other ways of making a name, and setting_list_line tests for null before it reads
    // the unit.
    return nullptr;
}

} // namespace

// Gives the whole row, for callers that need the unit as well as the name. Null tells an id
// without a row from one that merely gets a derived name, a difference that stable_setting_name
// does not show.
const StableSetting* stable_setting(WORD id) {
    return l_stable(id);
}

// A view of the table itself, without a copy. It stays valid for the whole run and goes through
// the rows in ascending order of the ids.
std::span<const StableSetting> stable_settings() {
    return kStableSettings;
}

// Tries three sources in turn: the table, the device option form, the lower-case code name. The
// order matters: 4102 has a row and is "punch_unit", while an id of the option ranges without a
// row becomes "device_option_" and its number, even if kSettingNames has a name for it.
// setting_id_by_name leans on this order, so the two must be changed together.
std::string stable_setting_name(WORD id) {
    if (const StableSetting* s = l_stable(id))
        return s->name;
    // Device options whose meaning the description alone gives.
    if ((id >= DDMID_OPTIONFLAG_FIRST && id <= DDMID_OPTIONFLAG_LAST) ||
        (id >= 4353 && id <= DDMID_OPTION_LAST))
        return "device_option_" + std::to_string(id);
    // DDMID_DEVICENAME, which has no row in the stable table, goes from "DEVICENAME" to
    // "devicename". An id of a named range keeps its place number, as in "nondev_3".
    std::string name = setting_name(id);
    // The lambda takes an unsigned char because std::tolower is undefined for a negative value
    // other than EOF, which a plain char can be.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Still empty when setting_name knew no name; setting_list_line then prints null for it.
    return name;
}

// Goes from a name to its id, trying the same sources in the same order as stable_setting_name.
// The comparison is exact, upper and lower case included. The id is written only on a match.
// parse_setting_change asks here first and reads the text before the equals sign as a number only
// after a false.
bool setting_id_by_name(std::string_view name, WORD& id) {
    for (const StableSetting& s : kStableSettings)
        if (name == s.name) {
            id = s.id;
            return true;
        }
    constexpr std::string_view kDeviceOption = "device_option_";
    // For a name shorter than the prefix, substr gives what there is, so the comparison fails
    // without a length test.
    if (name.substr(0, kDeviceOption.size()) == kDeviceOption) {
        // A copy, since std::stoul needs a std::string. It is empty when nothing follows the
        // prefix.
        const std::string number(name.substr(kDeviceOption.size()));
        // These tests keep std::stoul from throwing: it throws when it finds no digits and when
        // the number is too large, and five digits make at most 99999. The empty case needs its
        // own test because std::all_of is true for an empty range. The digit test also turns away
        // a sign or leading blanks, which std::stoul would accept.
        if (!number.empty() && number.size() <= 5 && std::all_of(number.begin(), number.end(), ::isdigit)) {
            const unsigned long value = std::stoul(number);
            // Accepts the number only if the id's stable name is exactly the text given. That
            // refuses "device_option_4102", whose name is "punch_unit", "device_option_7", which
            // is no device option, and spellings with leading zeros. Values above 65535 stop at
            // the first test, before the cast to WORD could cut them.
            if (value <= 0xFFFF && stable_setting_name(WORD(value)) == name) {
                id = WORD(value);
                return true;
            }
        }
    }
    // The lower-case code name of an id without a name of its own.
    for (const SettingName& n : kSettingNames)
        if (l_stable(n.id) == nullptr && stable_setting_name(n.id) == name) {
            // Only ids without a row of their own get here, so a setting has one accepted name:
            // DDMID_PAPERSIZE answers to "paper" and not to "papersize".
            id = n.id;
            return true;
        }
    return false;
}

// Both the id and the value must match, since the same number means different things in different
// settings: 1 is "portrait" for the orientation and "off" for duplex.
std::string stable_choice_name(WORD id, long long value) {
    for (const SettingChoice& c : kSettingChoices)
        if (c.id == id && c.value == value)
            return c.name;
    // Empty for a value without a row, such as 3 for DDMID_COLORMODE; setting_list_line then
    // leaves the "name" key out of that choice.
    return {};
}

// The reverse of stable_choice_name: for DDMID_DUPLEX, "long_edge" gives 2. Case counts here,
// unlike in the display names that setting_choice_value compares afterwards. A match says nothing
// about what the printer offers; apply_setting_changes checks that once the values are written. On
// false the value is left as it was.
bool choice_by_stable_name(WORD id, std::string_view name, long long& value) {
    for (const SettingChoice& c : kSettingChoices)
        if (c.id == id && name == c.name) {
            value = c.value;
            return true;
        }
    return false;
}

// An id's own name comes first and the ranges second. With the option flags starting at 4097, an
// id 4100 without a name of its own gives 4100 - 4097 = 3, so "OPTIONFLAG_3".
std::string setting_name(WORD id) {
    const auto* end = std::end(kSettingNames);
    // Finds the first row whose id is not below the one asked for. For an id that has no row this
    // is the next higher row, or the end of the table, so the end must be ruled out before the row
    // is read and its id compared.
    const auto* it = std::lower_bound(std::begin(kSettingNames), end, id,
                                      [](const SettingName& n, WORD v) { return n.id < v; });
    if (it != end && it->id == id)
        return it->name;
    for (const SettingRange& r : kSettingRanges)
        if (id >= r.first && id <= r.last)
            return std::string(r.name) + "_" + std::to_string(id - r.first);
    // Empty is the sign for "no name", which callers test: json_setting_id drops the key and
    // l_settingWords drops the brackets.
    return {};
}

// Decides by the names alone whether setting_list_line hides a text. Both names are searched
// because one may lack the word: 436 is found only through its stable name "box_password".
// Renaming a setting in either table can therefore change what is printed, so a password setting
// must keep "password" in at least one of its names.
bool password_setting(WORD id) {
    for (const std::string& name : {setting_name(id), stable_setting_name(id)}) {
        // The elements of the braced list are const, so the folding works on a copy. It is needed
        // because setting_name gives upper case, while the word searched for is in lower case.
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (folded.find("password") != std::string::npos)
            return true;
    }
    return false;
}

// Tells only whether a text is there, not its characters or its length. The quotes are part of the
// result, which goes into the JSON line as it stands. setting_list_line calls it for texts only; a
// number or an unreadable value is printed as recorded.
std::string password_json(std::u16string_view text) {
    return text.empty() ? "\"not set\"" : "\"set\"";
}

// Leaves the JSON object open, so the caller has to add its own fields, each with a leading comma,
// and the closing brace. For the orientation, id 7, the result is {"id": 7, "name": "ORIENTATION"
// with no brace after it.
std::string json_setting_id(WORD id) {
    std::string out = "{\"id\": " + std::to_string(id);
    // Without a name the key is left out altogether, where setting_list_line writes null. The name
    // needs no escaping, as it consists of the letters, digits and underscores of a macro or range
    // name.
    if (const std::string name = setting_name(id); !name.empty())
        out += ", \"name\": \"" + name + "\"";
    return out;
}

} // namespace kavrod

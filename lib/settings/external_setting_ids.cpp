// External setting numbers: the stable numbers that favorites files and the
// hidden-mark attribute list use for settings, mapped to and from setting ids.
//
// Each list is built at compile time from its runs (a range of external numbers and
// the setting id of the first of them) and its exceptions (single numbers with an id
// of their own), as the mapping is documented; it ends with a pair whose external
// number is 0.
#include <array>
#include <cstddef>

#include "qdlib/qdlib.h"

namespace {

struct CnvFnkIDPair {
    WORD externalId; // 0 ends a list
    WORD settingId;
};

// External numbers first..last map to settingFirst, settingFirst + 1, ...
struct CnvFnkIDRun {
    WORD first;
    WORD last;
    WORD settingFirst;
};

template <size_t R> constexpr size_t l_pairCount(const CnvFnkIDRun (&runs)[R]) {
    size_t n = 0;
    for (const CnvFnkIDRun& run : runs)
        n += static_cast<size_t>(run.last - run.first + 1);
    return n;
}

// The pairs of the runs in order, exceptions replacing the id of their number, and
// the closing pair.
template <size_t N, size_t R, size_t E = 1>
constexpr std::array<CnvFnkIDPair, N + 1> l_makeList(const CnvFnkIDRun (&runs)[R],
                                                     const CnvFnkIDPair (&exceptions)[E] = {{0, 0}}) {
    std::array<CnvFnkIDPair, N + 1> list{};
    size_t i = 0;
    for (const CnvFnkIDRun& run : runs) {
        for (unsigned n = run.first; n <= run.last; ++n)
            list[i++] = {static_cast<WORD>(n), static_cast<WORD>(run.settingFirst + (n - run.first))};
    }
    for (const CnvFnkIDPair& exception : exceptions) {
        for (size_t k = 0; k < N; ++k) {
            if (exception.externalId != 0 && list[k].externalId == exception.externalId)
                list[k].settingId = exception.settingId;
        }
    }
    list[N] = {0, 0};
    return list;
}

#define KAV_CNV_LIST(name, runs, ...)                                                                        \
    constexpr auto name = l_makeList<l_pairCount(runs)>(runs __VA_OPT__(, ) __VA_ARGS__)

// Identity means the external number is the setting id.
constexpr CnvFnkIDRun kDmPublicRuns[] = {{0x0001, 0x0019, 0x0001}};
KAV_CNV_LIST(CnvFnkID_DM_Public, kDmPublicRuns);

constexpr CnvFnkIDRun kDmPrivate1Runs[] = {{0x0101, 0x012f, 0x0101}};
constexpr CnvFnkIDPair kDmPrivate1Exceptions[] = {{289, 1832}, {290, 1833}};
KAV_CNV_LIST(CnvFnkID_DM_Private1, kDmPrivate1Runs, kDmPrivate1Exceptions);

constexpr CnvFnkIDRun kDmPrivate2Runs[] = {{0x0130, 0x015f, 0x0130}};
constexpr CnvFnkIDPair kDmPrivate2Exceptions[] = {{337, 1829}, {347, 1831}};
KAV_CNV_LIST(CnvFnkID_DM_Private2, kDmPrivate2Runs, kDmPrivate2Exceptions);

constexpr CnvFnkIDRun kDmPrivate3Runs[] = {{0x0160, 0x018f, 0x0160}};
constexpr CnvFnkIDPair kDmPrivate3Exceptions[] = {{378, 1830}};
KAV_CNV_LIST(CnvFnkID_DM_Private3, kDmPrivate3Runs, kDmPrivate3Exceptions);

constexpr CnvFnkIDRun kDmPrivate4Runs[] = {{0x0190, 414, 0x0190}, {415, 434, 1834}, {435, 0x01bf, 435}};
KAV_CNV_LIST(CnvFnkID_DM_Private4, kDmPrivate4Runs);

constexpr CnvFnkIDRun kDmPrivate5Runs[] = {{4097, 4104, 448}, {4105, 4112, 458}};
KAV_CNV_LIST(CnvFnkID_DM_Private5, kDmPrivate5Runs);

constexpr CnvFnkIDRun kDmBitFlag1Runs[] = {
    {449, 462, 1281}, {463, 463, 4129}, {464, 499, 1296}, {500, 512, 1335}};
KAV_CNV_LIST(CnvFnkID_DM_BitFlag1, kDmBitFlag1Runs);

constexpr CnvFnkIDRun kDmBitFlag2Runs[] = {{961, 961, 1348}};
KAV_CNV_LIST(CnvFnkID_DM_BitFlag2, kDmBitFlag2Runs);

constexpr CnvFnkIDRun kNonDevRuns[] = {
    {513, 548, 1793}, {549, 552, 1855}, {553, 553, 1861}, {554, 554, 1862}};
KAV_CNV_LIST(CnvFnkID_NonDev, kNonDevRuns);

constexpr CnvFnkIDRun kPdOptionRuns[] = {{769, 800, 4097}, {801, 810, 4353}};
KAV_CNV_LIST(CnvFnkID_PD_Option, kPdOptionRuns);

constexpr CnvFnkIDRun kPdBitFlagRuns[] = {{897, 928, 4609}};
KAV_CNV_LIST(CnvFnkID_PD_BitFlag, kPdBitFlagRuns);

constexpr CnvFnkIDRun kPdInitRuns[] = {{1025, 1096, 5121}};
constexpr CnvFnkIDPair kPdInitExceptions[] = {{1026, 1333}, {1028, 1332}, {1032, 1334}, {1037, 456},
                                              {1043, 1859}, {1044, 1860}, {1055, 457}};
KAV_CNV_LIST(CnvFnkID_PD_Init, kPdInitRuns, kPdInitExceptions);

constexpr CnvFnkIDRun kPdOtherRuns[] = {
    {1281, 1281, 8201}, {1297, 1298, 8202}, {1307, 1310, 8204}, {1311, 1320, 5889},
    {1321, 1330, 5909}, {1331, 1340, 5929}, {1341, 1415, 6145}, {1416, 1425, 6401},
    {1426, 1429, 8208}, {1430, 1439, 5899}, {1536, 1545, 5919}, {1546, 1555, 5939},
};
KAV_CNV_LIST(CnvFnkID_PD_Other, kPdOtherRuns);

// Records written at version 0x5002 kept these numbers as their setting ids.
constexpr CnvFnkIDRun k0x5002Runs[] = {{448, 450, 448}, {1281, 1330, 1281}};
KAV_CNV_LIST(CnvFnkID_0x5002IDtoCurrentID, k0x5002Runs);

#undef KAV_CNV_LIST

constexpr WORD kVersion0x5002 = 0x5002;

struct SerchConvertFuncIDRow {
    const CnvFnkIDPair* list;
    WORD first; // range of external numbers the list serves
    WORD last;
};

constexpr SerchConvertFuncIDRow SerchConvertFuncID_Tbl[] = {
    {CnvFnkID_DM_Public.data(), 0x0001, 0x0019},   {CnvFnkID_DM_Private1.data(), 0x0101, 0x012f},
    {CnvFnkID_DM_Private2.data(), 0x0130, 0x015f}, {CnvFnkID_DM_Private3.data(), 0x0160, 0x018f},
    {CnvFnkID_DM_Private4.data(), 0x0190, 0x01bf}, {CnvFnkID_DM_Private5.data(), 0x1001, 0x1010},
    {CnvFnkID_DM_BitFlag1.data(), 0x01c1, 0x0200}, {CnvFnkID_DM_BitFlag2.data(), 0x03c1, 0x03c1},
    {CnvFnkID_NonDev.data(), 0x0201, 0x022a},      {CnvFnkID_PD_Option.data(), 0x0301, 0x032a},
    {CnvFnkID_PD_BitFlag.data(), 0x0381, 0x03a0},  {CnvFnkID_PD_Init.data(), 0x0401, 0x0448},
    {CnvFnkID_PD_Other.data(), 0x0501, 0x0613},
};
static_assert(sizeof(SerchConvertFuncID_Tbl) / sizeof(SerchConvertFuncID_Tbl[0]) == 13);

// Every list holds only numbers of its row's range and ends with its closing pair.
constexpr bool l_listFitsRow(const SerchConvertFuncIDRow& row) {
    const CnvFnkIDPair* p = row.list;
    for (; p->externalId != 0; ++p) {
        if (p->externalId < row.first || p->externalId > row.last)
            return false;
    }
    return true;
}
constexpr bool l_allListsFit() {
    for (const SerchConvertFuncIDRow& row : SerchConvertFuncID_Tbl) {
        if (!l_listFitsRow(row))
            return false;
    }
    return true;
}
static_assert(l_allListsFit());
static_assert(CnvFnkID_DM_Private1.size() == 0x2f + 1 && CnvFnkID_PD_Init.size() == 72 + 1);
static_assert(CnvFnkID_PD_Other.size() == 156 + 1 && CnvFnkID_DM_BitFlag1.size() == 64 + 1);

bool l_searchExternal(const CnvFnkIDPair* list, WORD externalId, LPWORD settingId) {
    for (const CnvFnkIDPair* p = list; p->externalId != 0; ++p) {
        if (p->externalId == externalId) {
            *settingId = p->settingId;
            return true;
        }
    }
    return false;
}

bool l_searchSetting(const CnvFnkIDPair* list, WORD settingId, LPWORD externalId) {
    for (const CnvFnkIDPair* p = list; p->externalId != 0; ++p) {
        if (p->settingId == settingId) {
            *externalId = p->externalId;
            return true;
        }
    }
    return false;
}

} // namespace

BOOL qdLib_ConvertDmaIDtoFuncID(WORD externalId, LPWORD settingId, WORD sourceVersion) {
    if (settingId == nullptr || externalId == 0)
        return FALSE;
    if (sourceVersion == kVersion0x5002 &&
        l_searchExternal(CnvFnkID_0x5002IDtoCurrentID.data(), externalId, settingId))
        return TRUE;
    for (const SerchConvertFuncIDRow& row : SerchConvertFuncID_Tbl) {
        if (externalId >= row.first && externalId <= row.last)
            return l_searchExternal(row.list, externalId, settingId) ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL qdLib_ConvertFuncIDtoDmaID(WORD settingId, LPWORD externalId) {
    if (externalId == nullptr)
        return FALSE;
    for (const SerchConvertFuncIDRow& row : SerchConvertFuncID_Tbl) {
        if (l_searchSetting(row.list, settingId, externalId))
            return TRUE;
    }
    return FALSE;
}

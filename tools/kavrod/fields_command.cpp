// kavrod fields: prints the setting-id field table as JSON lines, one per id in table
// order (the rows in their search order, each row's entries in list order):
//   {"id":N,"area":A,"offset":O,"type":T,"shown":S,"max":M}
// with "mask":K added for bit flags; "shown" is 0 when the id has no shown type. Other
// tools and tests read this output, so its form stays as it is.

#include <cstdio>

#include "kavrod.h"
#include "settings/setting_fields.h"

namespace kavrod {

int cmd_fields(const Options& options) {
    if (!options.args.empty()) {
        std::fprintf(stderr, "usage: kavrod fields\n");
        return 2;
    }
    for (const DDMFieldRange* range = aId_FuncTbl; range->entries != nullptr; ++range) {
        for (const DDMFieldEntry* e = range->entries; e->id != 0; ++e) {
            std::printf("{\"id\":%u,\"area\":%u,\"offset\":%u,\"type\":%u,\"shown\":%u,\"max\":%u",
                        unsigned{e->id}, unsigned{range->area}, unsigned{e->offset}, unsigned{e->type},
                        unsigned{e->shownType}, unsigned{e->maxSize});
            const DWORD mask = ddm_GetBitFlagMask(e->id);
            if (mask != 0)
                std::printf(",\"mask\":%u", unsigned{mask});
            std::printf("}\n");
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kavrod fields: cannot write the output\n");
        return 1;
    }
    return 0;
}

} // namespace kavrod

// kavrod fields: prints the setting-id field table as JSON lines, one per id in table
// order (the rows in their search order, each row's entries in list order):
//   {"id": N, "name": "NAME", "area": A, "offset": O, "type": T, "shown": S, "max": M}
// with "mask": K added for bit flags; "name" only for an id that has one; "shown" is 0
// when the id has no shown type. Other tools and tests read this output: keys are only
// ever added.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kavrod.h"
#include "settings/setting_fields.h"

namespace kavrod {

int cmd_fields(const Arguments& args) {
    for (const DDMFieldRange* range = aId_FuncTbl; range->entries != nullptr; ++range) {
        for (const DDMFieldEntry* e = range->entries; e->id != 0; ++e) {
            std::string line =
                json_setting_id(e->id) + ", \"area\": " + std::to_string(range->area) +
                ", \"offset\": " + std::to_string(e->offset) + ", \"type\": " + std::to_string(e->type) +
                ", \"shown\": " + std::to_string(e->shownType) + ", \"max\": " + std::to_string(e->maxSize);
            const DWORD mask = ddm_GetBitFlagMask(e->id);
            if (mask != 0)
                line += ", \"mask\": " + std::to_string(mask);
            std::printf("%s}\n", line.c_str());
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return args.fail(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
}

} // namespace kavrod

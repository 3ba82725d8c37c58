// The releases of the tool-tip blocks of the Paper tab's pictures.
#include "framework/ui_tool_tips.h"

#include "framework/ui_data.h"
#include "qdlib/qdlib_memory.h"

void uiFreeToolTip(uiData* data) {
    if (data == nullptr || data->trayToolTip == nullptr)
        return;
    // The tool-tip window belongs to the dialog, which destroys it.
    qdlib_MemFree(data->trayToolTip);
    data->trayToolTip = nullptr;
}

int uiBitmapLayoutTTDelete(uiData* data) {
    if (data == nullptr)
        return 1;
    qdlib_MemFree(data->layoutToolTip);
    data->layoutToolTip = nullptr;
    return 1;
}

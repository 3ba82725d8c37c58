// The accounting popup (dialog 3550): asks the job's user and account identity. Its
// controls and their handling come with the sheets' dialogs; until then the procedure
// handles no message, and the dialog's answer is the window system's.
#include "framework/ui_common.h"

INT_PTR CALLBACK uiDlgRWCPopup(HWND /*dialog*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return 0;
}

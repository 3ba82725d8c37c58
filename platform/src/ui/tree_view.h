// The tree view's procedure, its driver actions and what painting needs of it.
#pragma once

#include <string>
#include <vector>

#include "ui/window_system.h"

namespace kavui {

// The height of one line in pixels: how many lines a view shows, and where each goes.
inline constexpr int kTreeLineHeight = 16;

// One line a user sees: an item whose ancestors are all expanded.
struct TreeLine {
    HTREEITEM item = nullptr;
    int depth = 0; // 0 for the root items
    std::u16string text;
    bool selected = false;
    bool expanded = false;
    bool hasButton = false; // children, or cChildren set: a plus or minus box
    int image = 0, selectedImage = 0;
};

// The visible lines from the first visible item on, in order (empty for a window that is
// no tree view).
std::vector<TreeLine> tree_visible_lines(HWND tree);

LRESULT CALLBACK tree_view_proc(HWND, UINT, WPARAM, LPARAM);

// Whether the driver's action is one of the tree view's (KAVUI_CHOOSE and
// KAVUI_DOUBLE_CLICK on a tree view, KAVUI_EXPAND on any control).
bool tree_view_takes(const Window* c, int kind);
// Does the action as a user would; FALSE with a last error when it is refused.
BOOL tree_view_act(Window* c, const KAVUI_ACTION& a);

} // namespace kavui

// The entry of the drawing module (see render_from_module in main.cpp): kavrod render,
// whose Cairo drawing only this command needs.
#include "kavrod.h"

extern "C" __attribute__((visibility("default"))) int kavrod_render_command(const kavrod::Arguments& args) {
    return kavrod::cmd_render(args);
}

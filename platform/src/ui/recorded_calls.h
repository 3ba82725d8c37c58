// The records and answer queues of the choosers, shell, help and cursor calls, cleared
// by KavUi_Reset.
#pragma once

namespace kavui {

void reset_choosers();   // choosers.cpp
void reset_shell_help(); // shell_help.cpp

} // namespace kavui

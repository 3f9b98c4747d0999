#pragma once
#include "views/frame_commands.h"

// The left column's panes' way to the application's main window.
IFrameCommands& MainFrameCommands();

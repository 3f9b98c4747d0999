#pragma once

// Puts the views' panes in place of the shell's stand-ins; called before the main frame is
// made.
void RegisterViewPanes();

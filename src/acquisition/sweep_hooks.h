// Plugs the sweep files into the test driver and onto the screen: the driver's recording and
// playback slots, the message box, the overwrite question and the status field. UI thread only.
#pragma once

// Installs the sweep-file routines in the driver and the screen routines in the sweep-file code.
void sweep_file_attach();

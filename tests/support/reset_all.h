// Puts every global record of the program back to its start-up state, in the order start-up
// builds them, so a test begins as the program does.
#pragma once

void reset_all();

// The program's entry point: sizes and creates the window, runs the main routine, closes it.
#include "app/program.h"
#include "platform/window.h"
#include "ui/window_sizing.h"

int main(int argc, char** argv) {
    if (open_program_window(argc, argv) != 0) return 1;
    const int status = evoka_main(argc, argv);
    window_close();
    return status;
}

#pragma once

/** qrv-screenshot --cpu [seconds]: the editor's cost as the Standalone has it. Opens the editor
    in a window of its own on the X display (Xvfb will do), lets its own timer run for `seconds`
    (10 by default) in each state, and prints the process's CPU time as a percentage of one core:
    idle at 100 % and 200 %, the window unmapped, and with a bass line playing on an audio thread
    at real-time pace (that thread's own processing included, and also shown on its own), and
    last the same process with no editor, its floor. The X server's share is not included. Returns the exit code. */
int measureEditorCpu (double seconds);

#pragma once

/** qrv-screenshot --cpu [seconds]: the editor's cost as the Standalone has it. Opens the editor
    in a window of its own on the X display (Xvfb will do), lets its own timer run for `seconds`
    (10 by default) in each state, and prints the process's CPU time as a percentage of one core:
    idle at 100 % and 200 %, the window unmapped, and with a bass line playing on an audio thread
    at real-time pace (that thread's own processing included, and also shown on its own), and
    then the same process with no editor, its floor, and with an empty window of the editor's
    size, mapped and unmapped: what the framework's window costs on its own. The X server's share
    is not included. Returns the exit code. */
int measureEditorCpu (double seconds);

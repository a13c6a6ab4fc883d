// A DAW built with JUCE is a JUCEApplication and installs JUCE's X error handlers, which log
// and ignore protocol errors. This test program is not one, so without this the first harmless
// error (both JUCE copies in the process, the host's and the plug-in's, make a few under an X
// server without a window manager) would reach Xlib's default handler, which exits.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>

namespace qrvhosttest
{
namespace
{
std::atomic<int> errorCount{ 0 };

int ignoreError (Display*, XErrorEvent* event)
{
    if (errorCount++ < 3)
        std::fprintf (stderr, "[X] ignored X error %d (request %d.%d)\n", (int) event->error_code,
                      (int) event->request_code, (int) event->minor_code);
    return 0;
}
} // namespace

void installXErrorHandler()
{
    using SetHandler = XErrorHandler (*) (XErrorHandler);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreError);
}
} // namespace qrvhosttest

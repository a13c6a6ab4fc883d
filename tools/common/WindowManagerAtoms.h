#pragma once

#include <dlfcn.h>

/** A bare X server has no window manager, so the atoms a window manager creates (WM_PROTOCOLS,
    WM_STATE, _NET_WM_STATE and their kin) do not exist yet. JUCE looks them up without creating
    them and would then write or read a window property with atom 0, which the server answers
    with a fatal error. Creating them first gives the server the state every desktop has. For programs that
    open windows on Xvfb: the GUI tests and the screenshot tool's CPU mode. */
class WindowManagerAtoms
{
public:
    explicit WindowManagerAtoms (const char* display)
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
        if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
            return;

        // The connection stays open until the tests are done: a server whose last client leaves
        // resets itself and forgets the atoms again.
        connection = openDisplay (display);
        if (connection == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            (void) internAtom (connection, name, 0);
    }

    ~WindowManagerAtoms()
    {
        if (connection != nullptr)
            closeDisplay (connection);
        if (x11 != nullptr)
            dlclose (x11);
    }

    bool created() const { return connection != nullptr; }

private:
    using CloseDisplay = int (*) (void*);
    void* x11 = nullptr;
    void* connection = nullptr;
    CloseDisplay closeDisplay = nullptr;
};

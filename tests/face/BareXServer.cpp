#include <X11/Xlib.h>

#include <initializer_list>

// The window tests run on a bare X server (Xvfb, no window manager, no other client). JUCE looks the
// window-manager atoms up without creating them when it makes and queries a window, and outside a
// standalone app Xlib's default error handler ends the process on the BadAtom that follows while
// nobody has made them yet. So the test program makes them before JUCE first talks to the server,
// and keeps its own connection open, so that the server does not reset and forget them.
namespace
{
struct AtomsConnection
{
    AtomsConnection() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        for (const char* name :
             { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
               "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);
        XSync (display, False);
    }

    ~AtomsConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    AtomsConnection (const AtomsConnection&) = delete;
    AtomsConnection& operator= (const AtomsConnection&) = delete;

    Display* const display;
};

const AtomsConnection atomsConnection;
} // namespace

// Counts the frames a window shows, as the X server sees them drawn: the damage (XDamage) done to
// the deepest, largest window under WINDOW (a plug-in's own window inside its host's) over SECONDS.
//
//   WindowDamage WINDOW SECONDS
//
// A frame reaches the server as one or a few image puts in a burst; damage that comes more than
// burstMs after the last starts a new frame. Prints "FRAMES FRAMES_PER_SECOND WIDTHxHEIGHT" (the
// window watched). Exits 1 when the display, the extension or the window cannot be had.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double burstMs = 4.0;

struct Found
{
    Window window = 0;
    int depth = -1;
    long area = 0;
    int width = 0, height = 0;
};

/** The deepest window under `window` (itself included), the largest of those as deep. */
void findDeepest (Display* display, Window window, int depth, Found& found)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return;
    const long area = (long) attributes.width * attributes.height;
    if (attributes.map_state == IsViewable && (depth > found.depth || (depth == found.depth && area > found.area)))
        found = { window, depth, area, attributes.width, attributes.height };

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
        findDeepest (display, children[i], depth + 1, found);
    if (children != nullptr)
        XFree (children);
}

double nowMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s WINDOW SECONDS\n", argv[0]);
        return 2;
    }
    const auto top = (Window) std::strtoul (argv[1], nullptr, 0);
    const double seconds = std::atof (argv[2]);

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension (display, &eventBase, &errorBase))
    {
        std::fprintf (stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    Found found;
    findDeepest (display, top, 0, found);
    if (found.window == 0)
    {
        std::fprintf (stderr, "no viewable window under %s\n", argv[1]);
        return 1;
    }

    const Damage damage = XDamageCreate (display, found.window, XDamageReportNonEmpty);
    XSync (display, False);
    const double start = nowMs(), end = start + seconds * 1000.0;
    double last = -1.0e9;
    long frames = 0;
    pollfd connection{ ConnectionNumber (display), POLLIN, 0 };
    for (double now = start; now < end; now = nowMs())
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type != eventBase + XDamageNotify)
                continue;
            // Taking the damage away makes the next drawing report again.
            XDamageSubtract (display, damage, None, None);
            const double at = nowMs();
            if (at - last > burstMs)
                ++frames;
            last = at;
        }
        XFlush (display);
        poll (&connection, 1, (int) std::max (1.0, std::min (50.0, end - now)));
    }
    XDamageDestroy (display, damage);
    XCloseDisplay (display);

    std::printf ("%ld %.1f %dx%d\n", frames, (double) frames / seconds, found.width, found.height);
    return 0;
}

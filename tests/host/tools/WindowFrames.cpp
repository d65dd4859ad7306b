// Takes the pixels of an X window over and over, as fast as the X server hands them out, and
// clicks into the window once on the way: what a user clicking it would have seen, frame by frame.
//
//   charrel_window_frames WINDOW FRAMES CLICK_FRAME CLICK_X CLICK_Y OUT
//
// WINDOW is the window's id (decimal or 0x hex); the click (the first button, pressed and
// released) goes to (CLICK_X, CLICK_Y) in the window's pixels just before frame CLICK_FRAME is
// taken; it takes about 80 ms, in which no frame is read. OUT.rgb receives the frames one after the other, rows top
// down, three bytes a pixel (red, green, blue); OUT.txt a line "WIDTH HEIGHT FRAMES CLICK_FRAME", then each frame's
// time in ms since the first. Exits 1 when the display or the window cannot be read.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
double elapsedMs (std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - since).count();
}

void click (Display* display, Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    // As a hand would: the pointer arrives, then the button goes down and up again, each step
    // given time to reach a toolkit that reads its events only every few tens of milliseconds.
    XTestFakeMotionEvent (display, -1, rootX, rootY, 0);
    XFlush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    XTestFakeButtonEvent (display, 1, True, 0);
    XFlush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (40));
    XTestFakeButtonEvent (display, 1, False, 0);
    XFlush (display);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        std::fprintf (stderr, "usage: %s WINDOW FRAMES CLICK_FRAME CLICK_X CLICK_Y OUT\n", argv[0]);
        return 2;
    }
    const auto window = (Window) std::strtoul (argv[1], nullptr, 0);
    const int frames = std::atoi (argv[2]), clickFrame = std::atoi (argv[3]);
    const int clickX = std::atoi (argv[4]), clickY = std::atoi (argv[5]);
    const std::string out = argv[6];

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
    {
        std::fprintf (stderr, "no window %s\n", argv[1]);
        return 1;
    }
    const int width = attributes.width, height = attributes.height;

    FILE* pixels = std::fopen ((out + ".rgb").c_str(), "wb");
    FILE* index = std::fopen ((out + ".txt").c_str(), "w");
    if (pixels == nullptr || index == nullptr)
        return 1;
    std::fprintf (index, "%d %d %d %d\n", width, height, frames, clickFrame);

    std::vector<unsigned char> row ((size_t) width * 3);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame)
    {
        if (frame == clickFrame)
            click (display, window, clickX, clickY);

        const double at = elapsedMs (start);
        XImage* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
        if (image == nullptr)
        {
            std::fprintf (stderr, "the window's pixels could not be read at frame %d\n", frame);
            return 1;
        }
        // A 24-bit visual hands out 32-bit pixels, blue in the lowest byte on this platform.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000
                            && image->green_mask == 0xff00 && image->blue_mask == 0xff;
        for (int y = 0; y < height; ++y)
        {
            const auto* line =
                reinterpret_cast<const unsigned char*> (image->data) + (size_t) y * (size_t) image->bytes_per_line;
            for (int x = 0; x < width; ++x)
            {
                const unsigned long p = direct ? (unsigned long) line[x * 4] | (unsigned long) line[x * 4 + 1] << 8
                                                     | (unsigned long) line[x * 4 + 2] << 16
                                               : XGetPixel (image, x, y);
                row[(size_t) x * 3] = (unsigned char) ((p & image->red_mask) >> 16);
                row[(size_t) x * 3 + 1] = (unsigned char) ((p & image->green_mask) >> 8);
                row[(size_t) x * 3 + 2] = (unsigned char) (p & image->blue_mask);
            }
            std::fwrite (row.data(), 1, row.size(), pixels);
        }
        XDestroyImage (image);
        std::fprintf (index, "%.2f\n", at);
        // A few ms apart: several pictures of each frame the host shows.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    std::fclose (pixels);
    std::fclose (index);
    XCloseDisplay (display);
    return 0;
}

/*
 * Copies a rectangle of the root window over a display connection opened for each call; if that or
 * the capture fails, the pixel list stays empty.
 */
#include "ScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ScreenPixels captureScreen (int x, int y, int width, int height)
{
    ScreenPixels pixels;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return pixels;

    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, static_cast<unsigned> (width),
                                   static_cast<unsigned> (height), AllPlanes, ZPixmap))
    {
        pixels.width = width;
        pixels.height = height;
        pixels.argb.reserve (static_cast<size_t> (width * height));
        // Rows follow one another from the top, and alpha is forced to opaque: 0xff8000 becomes
        // 0xffff8000.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.argb.push_back (0xff000000u | static_cast<std::uint32_t> (XGetPixel (image, column, row) & 0xffffff));
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return pixels;
}

/* Gives the next window of the given class that is mapped on the display the whole screen,
 * as a window manager does for a full-screen window. Waits for the map event itself, so the
 * window has its size before its page is first drawn. Prints "ready" once it is listening and
 * ends after the resize, or after 30 seconds. Usage: fill_screen surf */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>

static int has_class(Display* display, Window window, const char* name) {
  XClassHint hint = {NULL, NULL};
  if (!XGetClassHint(display, window, &hint)) return 0;
  const int same = (hint.res_class && strcmp(hint.res_class, name) == 0) ||
                   (hint.res_name && strcmp(hint.res_name, name) == 0);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return same;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  for (int waited = 0; waited < 30000;) {
    if (!XPending(display)) {
      if (poll(&fd, 1, 100) == 0) waited += 100;
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || !has_class(display, event.xmap.window, argv[1])) continue;
    XMoveResizeWindow(display, event.xmap.window, 0, 0,
                      (unsigned)DisplayWidth(display, DefaultScreen(display)),
                      (unsigned)DisplayHeight(display, DefaultScreen(display)));
    XCloseDisplay(display);
    return 0;
  }
  XCloseDisplay(display);
  return 1;
}

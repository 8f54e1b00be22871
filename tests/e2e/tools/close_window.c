/* Asks the window with the given title to close, the way a window manager does for Alt+F4:
 * a WM_DELETE_WINDOW client message. Usage: close_window "Quorvane Exam" */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* Searches depth first, the window itself before its children, and returns the first whose title
   matches exactly, or 0. Xlib allocates the name and the child list, so both are freed here on the
   way out. */
static Window find(Display* display, Window window, const char* title) {
  char* name = NULL;
  if (XFetchName(display, window, &name) && name != NULL) {
    const int same = strcmp(name, title) == 0;
    XFree(name);
    if (same) return window;
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = find(display, children[i], title);
  if (children) XFree(children);
  return found;
}

int main(int argc, char** argv) {
  /* Exit code 2 means wrong usage; 1 means no display or no such window. */
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  const Window window = find(display, DefaultRootWindow(display), argv[1]);
  if (!window) {
    fprintf(stderr, "no window titled %s\n", argv[1]);
    return 1;
  }
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  /* With an empty event mask the server delivers the event to the client that created the window,
     whether or not it selected any events. */
  XSendEvent(display, window, False, NoEventMask, &event);
  /* XSendEvent merely queues the request; the flush sends it. */
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}

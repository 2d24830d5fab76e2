// Prints "<epoch ms> <pid>" for every top-level window mapped on the display, pid from
// _NET_WM_PID (0 when the window has none), one line each, flushed at once.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <sys/time.h>

static unsigned long window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  unsigned long pid = 0;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success && data && count == 1) {
    pid = *(unsigned long*)data;
  }
  if (data) XFree(data);
  return pid;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.override_redirect) continue;
    struct timeval now;
    gettimeofday(&now, NULL);
    printf("%.1f %lu\n", now.tv_sec * 1000.0 + now.tv_usec / 1000.0, window_pid(display, event.xmap.window, pid_atom));
    fflush(stdout);
  }
}

/* xtest-key KEYCODE down|up|tap
 *
 * Presses and/or releases exactly one X key code through XTest. xdotool presses both
 * keys of a modifier pair (Super_R also presses Super_L), so tests that need one exact
 * key use this instead. Exit status: 0 done, 1 no display or no XTest, 2 bad usage.
 */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: xtest-key KEYCODE down|up|tap\n");
    return 2;
  }
  char *end = NULL;
  long keycode = strtol(argv[1], &end, 10);
  int down = strcmp(argv[2], "down") == 0 || strcmp(argv[2], "tap") == 0;
  int up = strcmp(argv[2], "up") == 0 || strcmp(argv[2], "tap") == 0;
  if (*argv[1] == '\0' || *end != '\0' || keycode < 8 || keycode > 255 || (!down && !up)) {
    fprintf(stderr, "usage: xtest-key KEYCODE down|up|tap (KEYCODE 8-255)\n");
    return 2;
  }

  Display *display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "xtest-key: cannot open display\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    fprintf(stderr, "xtest-key: the X server has no XTest extension\n");
    XCloseDisplay(display);
    return 1;
  }
  if (down)
    XTestFakeKeyEvent(display, (unsigned int)keycode, True, CurrentTime);
  if (up)
    XTestFakeKeyEvent(display, (unsigned int)keycode, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

/* The least program that shows what riddled shows: the screen read through MIT-SHM, an
 * override-redirect window over the whole root showing that picture with a line of blue text in a
 * core X font, and a black hole stamped into the picture where a button is pressed. Nothing else:
 * no toolkit, no font lookup, no sound, no threads. The benchmarks time it beside riddled as the
 * floor a launch and a shot could reach; a key press or a signal ends it. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

static const char kText[] = "Programmist: avtory riddled";
enum { kHoleRadius = 12 };

/* Blackens a disc of the picture around (x, y), clipped to it. */
static void StampHole(XImage* image, int x, int y) {
  for (int row = y - kHoleRadius; row <= y + kHoleRadius; ++row) {
    for (int column = x - kHoleRadius; column <= x + kHoleRadius; ++column) {
      const int dx = column - x, dy = row - y;
      if (row >= 0 && row < image->height && column >= 0 && column < image->width &&
          dx * dx + dy * dy <= kHoleRadius * kHoleRadius)
        *(unsigned*)(image->data + (size_t)row * image->bytes_per_line + (size_t)column * 4) = 0;
    }
  }
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display || !XShmQueryExtension(display)) return 1;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const unsigned width = (unsigned)DisplayWidth(display, screen);
  const unsigned height = (unsigned)DisplayHeight(display, screen);

  XShmSegmentInfo segment;
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  (unsigned)DefaultDepth(display, screen), ZPixmap, NULL, &segment,
                                  width, height);
  if (!image) return 1;
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * height, IPC_CREAT | 0600);
  if (segment.shmid < 0) return 1;
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  shmctl(segment.shmid, IPC_RMID, NULL);
  segment.readOnly = False;
  if (segment.shmaddr == (char*)-1 || !XShmAttach(display, &segment)) return 1;
  if (!XShmGetImage(display, root, image, 0, 0, AllPlanes)) return 1;

  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  attributes.background_pixmap = None; /* no clearing: the picture is the first thing drawn */
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask;
  const Window window =
      XCreateWindow(display, root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
  XFontStruct* font = XLoadQueryFont(display, "fixed");
  XGCValues values;
  values.foreground = 0x0000ff;
  values.font = font ? font->fid : None;
  GC gc = XCreateGC(display, window, GCForeground | (font ? GCFont : 0), &values);
  const int baseline = 16 + (font ? font->ascent : 13);

  XMapRaised(display, window);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime); /* Escape comes here */
  XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, height, False);
  XDrawString(display, window, gc, 16, baseline, kText, (int)sizeof kText - 1);
  XFlush(display);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress) return 0;
    int x = 0, y = 0;
    unsigned w = width, h = height;
    if (event.type == ButtonPress) {
      StampHole(image, event.xbutton.x, event.xbutton.y);
      x = event.xbutton.x > kHoleRadius ? event.xbutton.x - kHoleRadius : 0;
      y = event.xbutton.y > kHoleRadius ? event.xbutton.y - kHoleRadius : 0;
      w = (unsigned)(x + 2 * kHoleRadius + 1 < (int)width ? 2 * kHoleRadius + 1 : (int)width - x);
      h = (unsigned)(y + 2 * kHoleRadius + 1 < (int)height ? 2 * kHoleRadius + 1 : (int)height - y);
    } else if (event.type != Expose || event.xexpose.count != 0) {
      continue;
    }
    XShmPutImage(display, window, gc, image, x, y, x, y, w, h, False);
    XDrawString(display, window, gc, 16, baseline, kText, (int)sizeof kText - 1);
    XFlush(display);
  }
}

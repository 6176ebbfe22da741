/* The floor for the launch on Wayland: the least program that shows the frozen desktop. It sends
 * the screenshot portal's request first thing, makes one fullscreen xdg_toplevel while the portal
 * answers, decodes the PNG with libpng, and shows it in one wl_shm buffer with a blue block where
 * riddled's credit line starts, committing again after the compositor's real configure. It runs
 * until it is killed. */
#include <dbus/dbus.h>
#include <png.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client.h"

/* The registry callback fills the first three, and main refuses to go on unless all of them are
   bound. The configure callbacks write the rest, and main reads them between dispatches, so
   everything runs on one thread without locks. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
/* configured counts configure events, so it serves both as a flag (non-zero after the first) and
   as a way to notice a later one. width and height stay 0 until the compositor names a size. */
static int configured, width, height;
static uint32_t pending_serial;

static void registry_global(void* data, struct wl_registry* registry, uint32_t name,
                            const char* interface, uint32_t version) {
  (void)data, (void)version;
  /* Version 4 of wl_compositor is needed because main calls wl_surface_damage_buffer, which older
     surfaces lack. */
  if (strcmp(interface, "wl_compositor") == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  else if (strcmp(interface, "wl_shm") == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, "xdg_wm_base") == 0)
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
static void registry_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {registry_global, registry_remove};

static void wm_ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_listener = {wm_ping};

static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
  (void)data, (void)surface;
  /* The serial is only noted here. main acknowledges it just before the commit that answers it,
     and when several configures arrive together the latest serial covers them all. */
  pending_serial = serial;
  configured++;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t w, int32_t h,
                               struct wl_array* states) {
  (void)data, (void)toplevel, (void)states;
  /* A zero size means the compositor leaves the choice to the client. The old values are then
     kept, and main falls back to the picture's own size if none ever came. */
  if (w > 0 && h > 0) width = w, height = h;
}
static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  (void)data, (void)toplevel;
  exit(0);
}
static void toplevel_bounds(void* data, struct xdg_toplevel* t, int32_t w, int32_t h) {
  (void)data, (void)t, (void)w, (void)h;
}
static void toplevel_caps(void* data, struct xdg_toplevel* t, struct wl_array* c) {
  (void)data, (void)t, (void)c;
}
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close,
                                                               toplevel_bounds, toplevel_caps};

static void die(const char* what) {
  fprintf(stderr, "floor: %s\n", what);
  exit(1);
}

/* The uri in the Response signal's results, or NULL for another message. */
static char* ResponseUri(DBusMessage* message, const char* path) {
  /* The connection also delivers other traffic, such as the reply to the method call, so both the
     signal's name and its request path must match before the arguments are read. */
  if (!dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response") ||
      strcmp(dbus_message_get_path(message), path) != 0)
    return NULL;
  DBusMessageIter args, dict, entry, value;
  dbus_message_iter_init(message, &args);
  dbus_uint32_t code;
  dbus_message_iter_get_basic(&args, &code);
  /* The signal carries a response code and then a dictionary of results; any code but 0 means
     there is no picture. */
  if (code != 0) die("the portal refused");
  dbus_message_iter_next(&args);
  dbus_message_iter_recurse(&args, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&dict)) {
    const char* key;
    dbus_message_iter_recurse(&dict, &entry);
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    /* Each entry is a key followed by a variant, and the variant has to be entered in its turn to
       reach the string inside. */
    dbus_message_iter_recurse(&entry, &value);
    if (strcmp(key, "uri") == 0) {
      const char* uri;
      dbus_message_iter_get_basic(&value, &uri);
      /* The string belongs to the message, which the caller releases right after this returns, so
         a copy is handed back. */
      return strdup(uri);
    }
  }
  die("no uri");
  return NULL;
}

int main(void) {
  /* The request first. */
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, NULL);
  if (!bus) die("no session bus");
  char path[256];
  /* The portal builds the request's path from the caller's unique name and the handle_token sent
     below, so the path is known before the call. The + 1 skips the name's leading colon. */
  snprintf(path, sizeof path, "/org/freedesktop/portal/desktop/request/%s/floor",
           dbus_bus_get_unique_name(bus) + 1);
  /* The fixed prefix is 40 characters long, so this starts at the name: ":1.42" gives a path
     ending in "1_42/floor". */
  for (char* c = path + 40; *c; c++)
    if (*c == '.') *c = '_';
  char rule[400];
  snprintf(rule, sizeof rule, "type='signal',interface='org.freedesktop.portal.Request',path='%s'",
           path);
  /* Subscribed before the call is sent, so that a quick answer can't be missed. With no error
     argument, the call doesn't wait for the bus to reply. */
  dbus_bus_add_match(bus, rule, NULL);
  DBusMessage* call = dbus_message_new_method_call(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Screenshot", "Screenshot");
  DBusMessageIter args, options, entry, value;
  const char *parent = "", *token_key = "handle_token", *token = "floor",
             *interactive_key = "interactive";
  dbus_bool_t no = FALSE;
  dbus_message_iter_init_append(call, &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, NULL, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &token_key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value);
  dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &token);
  dbus_message_iter_close_container(&entry, &value);
  dbus_message_iter_close_container(&options, &entry);
  dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, NULL, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &interactive_key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &value);
  dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &no);
  dbus_message_iter_close_container(&entry, &value);
  dbus_message_iter_close_container(&options, &entry);
  dbus_message_iter_close_container(&args, &options);
  dbus_connection_send(bus, call, NULL);
  /* Sending only queues the message; the flush gets the portal working while the window is made. */
  dbus_connection_flush(bus);

  /* The window, while the portal answers. */
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) die("no compositor");
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* Waits until the globals announced by the registry have been handled, so the check below sees
     the final pointers. */
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wm_base) die("missing globals");
  xdg_wm_base_add_listener(wm_base, &wm_listener, NULL);
  struct wl_surface* surface = wl_compositor_create_surface(compositor);
  struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg, &surface_listener, NULL);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
  xdg_toplevel_set_fullscreen(toplevel, NULL);
  /* This first commit carries no buffer: xdg_surface requires a configure to be received and
     acknowledged before one is attached. */
  wl_surface_commit(surface);
  while (!configured) wl_display_dispatch(display);
  xdg_surface_ack_configure(xdg, pending_serial);
  wl_display_flush(display);

  /* The answer. */
  char* uri = NULL;
  while (!uri) {
    dbus_connection_read_write(bus, -1);
    DBusMessage* message;
    /* One read can bring several messages, so the queue is drained until one yields the uri. */
    while (!uri && (message = dbus_connection_pop_message(bus))) {
      uri = ResponseUri(message, path);
      dbus_message_unref(message);
    }
  }
  const char* file = strncmp(uri, "file://", 7) != 0 ? uri : uri + 7;
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file)) die("not a PNG");
  /* Set between the two read calls, so libpng converts whatever the file holds. On a little-endian
     machine these bytes match XRGB8888, which ignores the alpha. */
  image.format = PNG_FORMAT_BGRA;
  int w = (int)image.width, h = (int)image.height;
  if (width <= 0) width = w, height = h;
  size_t bytes = (size_t)width * (size_t)height * 4;
  int fd = memfd_create("floor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)bytes)) die("memfd");
  uint32_t* pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  uint32_t* decoded = malloc((size_t)w * (size_t)h * 4);
  if (!decoded || !png_image_finish_read(&image, NULL, decoded, 0, NULL)) die("bad PNG");
  unlink(file);
  /* Copies only the part common to both sizes, row by row because their widths may differ.
     Whatever the picture doesn't reach stays zero, as the new memfd's pages start, and shows
     black. */
  for (int y = 0; y < height && y < h; y++)
    memcpy(pixels + (size_t)y * width, decoded + (size_t)y * w,
           (size_t)(width < w ? width : w) * 4);
  for (int y = 16; y < 60; y++)
    for (int x = 16; x < 220; x++) pixels[(size_t)y * width + x] = 0xff0000ffu;
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, width, height);
  wl_surface_commit(surface);
  /* The compositor's real configure comes once there is a buffer: committed again after it. */
  int seen = configured;
  for (;;) {
    if (wl_display_dispatch(display) < 0) return 0;
    /* The commit attaches nothing new, so the surface keeps its buffer and its size. */
    if (configured != seen) {
      seen = configured;
      xdg_surface_ack_configure(xdg, pending_serial);
      wl_surface_commit(surface);
    }
  }
}

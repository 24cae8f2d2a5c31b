/* wl-key EVDEV_CODE:down|up ...
 *
 * Presses and releases keys on the Wayland compositor of WAYLAND_DISPLAY through a
 * virtual keyboard (zwp_virtual_keyboard_v1) that carries the seat's own evdev/us keymap,
 * so the compositor sees the same keysyms as from a real keyboard. The modifier state is
 * sent with each modifier key, as a real keyboard's would change. A harmless key (F24) goes
 * first, since a compositor may drop the first key of a new keyboard.
 * Exit status: 0 done, 1 no compositor or no virtual keyboard, 2 bad usage.
 */
#define _GNU_SOURCE
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static struct wl_seat *seat;
static struct zwp_virtual_keyboard_manager_v1 *manager;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: wl-key EVDEV_CODE:down|up ...\n");
    return 2;
  }
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "wl-key: cannot connect to the compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (seat == NULL || manager == NULL) {
    fprintf(stderr, "wl-key: the compositor offers no seat or no virtual keyboard\n");
    return 1;
  }

  struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  struct xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == NULL) {
    fprintf(stderr, "wl-key: no evdev/us keymap\n");
    return 1;
  }
  struct xkb_state *state = xkb_state_new(keymap);
  char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  size_t size = strlen(text) + 1;
  int fd = memfd_create("wl-key-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
    fprintf(stderr, "wl-key: cannot hand over the keymap\n");
    return 1;
  }
  free(text);
  struct zwp_virtual_keyboard_v1 *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  wl_display_roundtrip(display);

  const uint32_t harmless = 194; /* KEY_F24 */
  zwp_virtual_keyboard_v1_key(keyboard, now_ms(), harmless, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard, now_ms(), harmless, WL_KEYBOARD_KEY_STATE_RELEASED);
  wl_display_roundtrip(display);

  for (int i = 1; i < argc; ++i) {
    char *end = NULL;
    long code = strtol(argv[i], &end, 10);
    int down = end != NULL && strcmp(end, ":down") == 0;
    int up = end != NULL && strcmp(end, ":up") == 0;
    if (end == argv[i] || code < 1 || code > 255 || (!down && !up)) {
      fprintf(stderr, "wl-key: '%s' is not EVDEV_CODE:down|up\n", argv[i]);
      return 2;
    }
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), (uint32_t)code,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(state, (xkb_keycode_t)(code + 8), down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    wl_display_roundtrip(display);
  }
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  /* Everything handed back, so a leak checker sees none of ours. */
  zwp_virtual_keyboard_manager_v1_destroy(manager);
  wl_seat_destroy(seat);
  wl_registry_destroy(registry);
  xkb_state_unref(state);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  wl_display_disconnect(display);
  return 0;
}

// The compositor tells the room in the one answer every desktop gives: the
// size of a maximised window (xdg-shell's bounds for a floating one came
// later, and the libdecor of Debian 12 does not pass them on). The probe
// window is never shown, since it never gets a picture: libdecor frames it,
// it is committed once as a floating window so that libdecor knows its
// title bar, then asked to be maximised, and libdecor gives the content size
// that leaves room for the title bar in that answer.
#include "app/linux/wayland_room_probe.h"

#include <libdecor.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/linux/wayland_wait.h"

namespace {

// The game's window is already open through this compositor, so it
// answers; on a loaded machine it has been seen to take over a second.
constexpr std::chrono::milliseconds PROBE_TIME{5000};

struct RoomProbe {
  wl_compositor* compositor;
  int width, height;  // the window's floating size, committed first
  bool floating_committed;
  bool maximised;  // the compositor's answer to the maximise request
  int room_width, room_height;
  bool failed;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* probe = static_cast<RoomProbe*>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) != 0 || probe->compositor) return;
  probe->compositor = static_cast<wl_compositor*>(
      wl_registry_bind(registry, name, &wl_compositor_interface, std::min<uint32_t>(version, 4)));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener REGISTRY_LISTENER = {on_global, on_global_remove};

void on_error(libdecor*, libdecor_error, const char*) {}

libdecor_interface DECOR_INTERFACE = {on_error, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

void on_configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
  auto* probe = static_cast<RoomProbe*>(data);
  if (!probe->floating_committed) {
    // Its first answer, to a floating window: committing it draws the title
    // bar, whose height libdecor then takes off every size it is given.
    libdecor_state* state = libdecor_state_new(probe->width, probe->height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
    probe->floating_committed = true;
    return;
  }
  libdecor_window_state window_state = LIBDECOR_WINDOW_STATE_NONE;
  if (!libdecor_configuration_get_window_state(configuration, &window_state) ||
      (window_state & LIBDECOR_WINDOW_STATE_MAXIMIZED) == 0) {
    return;  // not yet the answer to the maximise request
  }
  probe->failed =
      !libdecor_configuration_get_content_size(configuration, frame, &probe->room_width, &probe->room_height);
  probe->maximised = true;
}
void on_close(libdecor_frame*, void*) {}
void on_commit(libdecor_frame*, void*) {}
void on_dismiss_popup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface FRAME_INTERFACE = {
    on_configure, on_close, on_commit, on_dismiss_popup, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

}  // namespace

bool wayland_room_for_window(int width, int height, int* room_width, int* room_height) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  RoomProbe probe{};
  probe.width = width;
  probe.height = height;
  const auto deadline = std::chrono::steady_clock::now() + PROBE_TIME;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &REGISTRY_LISTENER, &probe);
  libdecor* context = nullptr;
  libdecor_frame* frame = nullptr;
  wl_surface* surface = nullptr;
  // The globals; then libdecor's own, and its plugin's, which it binds
  // only as their answers come.
  if (wayland_roundtrip_until(display, deadline) && probe.compositor) {
    context = libdecor_new(display, &DECOR_INTERFACE);
  }
  if (context && wayland_roundtrip_until(display, deadline) && wayland_roundtrip_until(display, deadline)) {
    surface = wl_compositor_create_surface(probe.compositor);
    frame = libdecor_decorate(context, surface, &FRAME_INTERFACE, &probe);
  }
  if (frame) {
    libdecor_frame_map(frame);
    if (wayland_dispatch_until(display, &probe.floating_committed, deadline)) {
      libdecor_frame_set_maximized(frame);
      wayland_dispatch_until(display, &probe.maximised, deadline);
    }
    libdecor_frame_unref(frame);
  }
  if (surface) wl_surface_destroy(surface);
  if (context) libdecor_unref(context);
  if (probe.compositor) wl_compositor_destroy(probe.compositor);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!probe.maximised || probe.failed || probe.room_width <= 0 || probe.room_height <= 0) return false;
  *room_width = probe.room_width;
  *room_height = probe.room_height;
  return true;
}

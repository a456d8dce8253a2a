// A short-lived Wayland connection of our own that binds every wl_output,
// collects their scale events and hangs up, before SDL opens its own.
#include "app/linux/wayland_scale_probe.h"

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "app/linux/wayland_wait.h"
#include "game/checked_index.h"

namespace {

// More outputs than any desk has; the rest would only be left unasked.
constexpr size_t MAX_OUTPUTS = 16;
// A compositor that is stopped must not hold up the start for ever: past
// this the game opens its window the way it always has. A busy one, still
// starting up on a loaded machine, has been seen to take over a second.
constexpr std::chrono::milliseconds PROBE_TIME{5000};

struct ScaleProbe {
  std::array<wl_output*, MAX_OUTPUTS> outputs;
  size_t output_count;
  int32_t largest_scale;
};

void on_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                 int32_t) {}
void on_mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void on_done(void*, wl_output*) {}
void on_scale(void* data, wl_output*, int32_t factor) {
  auto* probe = static_cast<ScaleProbe*>(data);
  probe->largest_scale = std::max(probe->largest_scale, factor);
}
void on_name(void*, wl_output*, const char*) {}
void on_description(void*, wl_output*, const char*) {}

const wl_output_listener OUTPUT_LISTENER = {on_geometry, on_mode, on_done, on_scale, on_name, on_description};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* probe = static_cast<ScaleProbe*>(data);
  // The scale event came with version 2.
  if (std::strcmp(interface, wl_output_interface.name) != 0 || version < 2) return;
  if (probe->output_count == MAX_OUTPUTS) return;
  auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
  wl_output_add_listener(output, &OUTPUT_LISTENER, probe);
  at(probe->outputs, static_cast<int64_t>(probe->output_count++)) = output;
}
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener REGISTRY_LISTENER = {on_global, on_global_remove};

}  // namespace

int wayland_output_scale() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  ScaleProbe probe{};
  probe.largest_scale = 1;
  const auto deadline = std::chrono::steady_clock::now() + PROBE_TIME;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &REGISTRY_LISTENER, &probe);
  // The first answer brings the globals, and binds the outputs; the second
  // the events each output sends on being bound, its scale among them.
  const bool answered = wayland_roundtrip_until(display, deadline) && wayland_roundtrip_until(display, deadline);
  for (size_t i = 0; i < probe.output_count; ++i) wl_output_destroy(at(probe.outputs, static_cast<int64_t>(i)));
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered ? probe.largest_scale : 1;
}

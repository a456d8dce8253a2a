/*
 * Resets the shared record to its start-up settings.
 */
#include "app/app_state.h"

App app;

void init_app() {
  // Zeroes resource handles too, so loading must come after.
  app = App{};
  app.width = 1280;
  app.height = 720;
  app.title = "Orvanel - Quarmel21 - Dravimo";
  app.window_flags = 0;
  app.target_fps = 60;
  app.shader_index = 0;
}

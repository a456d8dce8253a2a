// Asks the built audio layer about playback devices by name, on whatever
// sound server the environment names, and prints one line for each: "found",
// "no device", or "error N". The game's own path there (its device reopened
// just while a restarted server has no default sink yet) cannot be held
// still; the same answer from the server can be, by asking about a sink the
// server does not have.
//
// The declarations come from the library's bundled header, with the options
// raylib builds it with, so the structures match the ones linked in.
#define MA_NO_JACK
#define MA_NO_WAV
#define MA_NO_FLAC
#define MA_NO_MP3
#define MA_NO_RESOURCE_MANAGER
#define MA_NO_NODE_GRAPH
#define MA_NO_ENGINE
#define MA_NO_GENERATION
#include <miniaudio.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  ma_backend pulse[] = {ma_backend_pulseaudio};
  ma_context_config config = ma_context_config_init();
  ma_context context;
  if (ma_context_init(pulse, 1, &config, &context) != MA_SUCCESS) {
    std::fprintf(stderr, "sink_info_test: no sound server answers\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    ma_device_id id = {};
    std::strncpy(id.pulse, argv[i], sizeof id.pulse - 1);
    ma_device_info info = {};
    const ma_result result = ma_context_get_device_info(&context, ma_device_type_playback, &id, &info);
    if (result == MA_SUCCESS) {
      std::printf("%s: found\n", argv[i]);
    } else if (result == MA_NO_DEVICE) {
      std::printf("%s: no device\n", argv[i]);
    } else {
      std::printf("%s: error %d\n", argv[i], static_cast<int>(result));
    }
    std::fflush(stdout);
  }
  ma_context_uninit(&context);
  return 0;
}

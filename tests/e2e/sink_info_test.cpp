// Asks the built audio layer about playback devices by name, on whatever
// sound server the environment names, and then opens each, and prints two
// lines for each: "NAME info: " and "NAME open: " followed by "found" (or
// "opened"), "no device", or "error N". The game's own path there (its
// device reopened just while a restarted server has no default sink yet)
// cannot be held still; the same answer from the server can be, by asking
// about a sink the server does not have.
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

namespace {

void print_result(const char* name, const char* step, ma_result result, const char* success) {
  if (result == MA_SUCCESS) {
    std::printf("%s %s: %s\n", name, step, success);
  } else if (result == MA_NO_DEVICE) {
    std::printf("%s %s: no device\n", name, step);
  } else {
    std::printf("%s %s: error %d\n", name, step, static_cast<int>(result));
  }
  std::fflush(stdout);
}

void play_silence(ma_device*, void*, const void*, ma_uint32) {}

}  // namespace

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
    print_result(argv[i], "info", ma_context_get_device_info(&context, ma_device_type_playback, &id, &info), "found");
    // Opened as raylib opens the game's device, at its fixed rate.
    ma_device_config device_config = ma_device_config_init(ma_device_type_playback);
    device_config.playback.pDeviceID = &id;
    device_config.playback.format = ma_format_f32;
    device_config.playback.channels = 2;
    device_config.sampleRate = 48000;
    device_config.dataCallback = play_silence;
    ma_device device;
    const ma_result opened = ma_device_init(&context, &device_config, &device);
    print_result(argv[i], "open", opened, "opened");
    if (opened == MA_SUCCESS) {
      ma_device_uninit(&device);
    }
  }
  ma_context_uninit(&context);
  return 0;
}

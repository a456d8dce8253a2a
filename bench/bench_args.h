// Command line and reporting shared by the two window benchmarks, so the
// game and the floor are measured the same way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

struct BenchArgs {
  int fps;               // target frame rate, 0 for uncapped
  int64_t frames;        // frames to run, 0 for until the window is closed
  bool shader;           // the floor's post-process through the pixel-grid shader
  const char* screen;    // the game's screen: menu, play or lost
  bool straightforward;  // the game draws the straightforward way
  bool fullscreen;       // the desktop's fullscreen over the whole screen
};

inline BenchArgs parse_bench_args(int argc, char** argv) {
  BenchArgs args{60, 0, true, "menu", false, false};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--fps") == 0) args.fps = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--frames") == 0) args.frames = std::atoll(argv[i + 1]);
    if (std::strcmp(argv[i], "--shader") == 0) args.shader = std::atoi(argv[i + 1]) != 0;
    if (std::strcmp(argv[i], "--screen") == 0) args.screen = argv[i + 1];
    if (std::strcmp(argv[i], "--straightforward") == 0) args.straightforward = std::atoi(argv[i + 1]) != 0;
    if (std::strcmp(argv[i], "--fullscreen") == 0) args.fullscreen = std::atoi(argv[i + 1]) != 0;
  }
  return args;
}

inline double now_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The wall-clock moment the first frame was presented, for the launcher to
// subtract its own launch time from.
inline void report_first_frame() {
  std::printf("first_frame_unix %.6f\n", now_seconds(CLOCK_REALTIME));
  std::fflush(stdout);
}

inline void report_rate(int64_t frames, double seconds) {
  std::printf("frames %lld seconds %.3f fps %.1f\n", static_cast<long long>(frames), seconds,
              seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
  std::fflush(stdout);
}

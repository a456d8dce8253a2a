// Counts heap allocations per frame while the game is played: every
// operator new (our C++ code and anything else using it) and every malloc,
// calloc and realloc in the process (the library, SDL, Mesa). The frame loop
// is meant to allocate nothing: the overlay formats into a fixed arena.
//
// Starts the real shell in a window, enters a run through the rules, then
// runs WARMUP frames, then FRAMES frames counted (fewer with --assert), with a click resolved
// through the rules every few frames so the board, the score and the texts
// change. With --assert it fails if any counted frame called operator new.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/app_state.h"
#include "app/desktop/desktop_loop.h"
#include "app/exit_key.h"
#include "app/frame_loop.h"
#include "game/game_state.h"
#include "game/merge.h"
#include "game/screen_flow.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {

std::atomic<bool> counting{false};
std::atomic<long> news{0};
std::atomic<long> mallocs{0};

}  // namespace

extern "C" void* malloc(size_t size) {
  if (counting.load(std::memory_order_relaxed)) mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
  if (counting.load(std::memory_order_relaxed)) mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
  if (counting.load(std::memory_order_relaxed)) mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t size) {
  if (counting.load(std::memory_order_relaxed)) news.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

int main(int argc, char** argv) {
  const bool assert_zero = argc > 1 && std::strcmp(argv[1], "--assert") == 0;
  // The test needs fewer frames than the benchmark's figure.
  const long WARMUP = assert_zero ? 60 : 120, FRAMES = assert_zero ? 300 : 600;
  init_globals();
  app.target_fps = 0;  // as fast as it goes: the count, not the rate, matters here
  if (!start_up()) return 1;
  FrameEffects effects{};
  start_game(effects);
  apply_exit_key(effects);

  // Cells across the board's middle rows, clicked in turn.
  const Vector2 clicks[] = {{0, 72}, {16, 80}, {-16, 80}, {0, 88}, {32, 88}, {-32, 64}, {0, 56}};
  long frame_news = 0, frame_mallocs = 0, worst_news = 0;
  for (long frame = 0; frame < WARMUP + FRAMES && !window_should_close(); ++frame) {
    const bool counted = frame >= WARMUP;
    news = 0;
    mallocs = 0;
    counting = counted;
    if (frame % 10 == 0 && game.screen == GAME) {
      const MergeOutcome outcome = resolve_click(clicks[(frame / 10) % 7]);
      FrameEffects fx{};
      if (outcome == OVERSHOOT) start_game(fx);  // keep playing
    }
    run_frame();
    counting = false;
    if (counted) {
      frame_news += news;
      frame_mallocs += mallocs;
      if (news > worst_news) worst_news = news;
    }
  }
  shut_down();
  std::printf("frames %ld operator_new_per_frame %.3f malloc_per_frame %.3f worst_frame_operator_new %ld level %lld\n",
              FRAMES, static_cast<double>(frame_news) / FRAMES, static_cast<double>(frame_mallocs) / FRAMES,
              worst_news, static_cast<long long>(game.level));
  if (assert_zero && frame_news != 0) {
    std::printf("FAIL: the frame loop called operator new %ld times in %ld frames\n", frame_news, FRAMES);
    return 1;
  }
  return 0;
}

#include "game/random_source.h"

#include <chrono>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// xoshiro256**: small, fast, and passes the usual statistical batteries.
struct RandomState {
  uint64_t s[4];
  bool seeded;
};

RandomState state;

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t clock_seed() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

void random_seed(uint64_t seed) {
  for (uint64_t& word : state.s) word = splitmix64(seed);
  state.seeded = true;
}

uint64_t random_next() {
  if (!state.seeded) random_seed(clock_seed());
  uint64_t* s = state.s;
  const uint64_t result = rotl(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

static constexpr uint64_t TOP_BIT_CLEAR = 0x7FFFFFFFFFFFFFFFull;

uint64_t random_uniform(uint64_t n) {
  // 2^63 mod n, without needing a 2^63 constant that overflows int64.
  const uint64_t remainder = ((TOP_BIT_CLEAR % n) + 1) % n;
  const uint64_t bound = TOP_BIT_CLEAR - remainder;
  uint64_t v = random_next() & TOP_BIT_CLEAR;
  while (v > bound) v = random_next() & TOP_BIT_CLEAR;
  return v % n;
}

int64_t random_merge_sound_index() {
  const uint64_t a = random_next() & TOP_BIT_CLEAR;
  const uint64_t b = random_next();
  // 2^64 = 1 (mod 3), so (a * 2^64 + b) mod 3 is (a mod 3 + b mod 3) mod 3:
  // the same value without a 128-bit product.
  return static_cast<int64_t>((a % 3 + b % 3) % 3);
}

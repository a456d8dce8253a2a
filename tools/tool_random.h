// A small seeded generator (splitmix64) shared by the asset tools, so they
// never depend on the game's random source or on the clock: the same seed
// gives the same files.
#pragma once

#include <cstdint>

struct ToolRandom {
  uint64_t state;
};

inline uint64_t next_u64(ToolRandom& random) {
  random.state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = random.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Uniform in [0, 1).
inline double next_unit(ToolRandom& random) {
  return static_cast<double>(next_u64(random) >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform in [low, high].
inline int next_int(ToolRandom& random, int low, int high) {
  const uint64_t span = static_cast<uint64_t>(high - low + 1);
  return low + static_cast<int>(next_u64(random) % span);
}

// The program's one random source: levels and merge sounds draw from it.
// Seeded once per process from the processor's time-stamp counter, so every
// launch rolls different boards; starting a run does not re-seed it.
#pragma once

#include <cstdint>

// Next raw 64-bit value; seeds from the clock on first use.
uint64_t random_next();

// Uniform integer in [0, n), n >= 1, by rejection: a 63-bit draw is redrawn
// while it falls in the incomplete last block of n values.
uint64_t random_uniform(uint64_t n);

// Which of the three merge sounds to play: k = (a' * 2^64 + b) mod 3 for two
// draws a and b, a' being a with its top bit cleared. No rejection step.
int64_t random_merge_sound_index();

// Fixes the seed, for tests and tools that need repeatable draws.
void random_seed(uint64_t seed);

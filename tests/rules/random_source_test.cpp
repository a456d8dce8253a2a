// The random source: repeatable under a fixed seed, uniform integers by
// rejection, and the merge-sound choice taken from two raw draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/random_source.h"

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr uint64_t SEED = 424242;
constexpr uint64_t LOW_63_BITS = (uint64_t{1} << 63) - 1;

// The rejection rule worked out on its own, in 128-bit arithmetic: redraw a
// 63-bit value while it exceeds 2^63 - 1 - (2^63 mod n).
uint64_t reference_uniform(uint64_t n, int64_t& rejections) {
  const u128 two_to_63 = u128{1} << 63;
  const u128 bound = two_to_63 - 1 - two_to_63 % n;
  for (;;) {
    const uint64_t v = random_next() & LOW_63_BITS;
    if (v <= bound) return v % n;
    ++rejections;
  }
}

TEST(RandomSource, SameSeedSameSequenceOtherSeedOtherSequence) {
  std::vector<uint64_t> first, again, other;
  random_seed(SEED);
  for (int i = 0; i < 100; ++i) first.push_back(random_next());
  random_seed(SEED);
  for (int i = 0; i < 100; ++i) again.push_back(random_next());
  random_seed(SEED + 1);
  for (int i = 0; i < 100; ++i) other.push_back(random_next());
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
}

TEST(RandomSource, UniformFollowsTheRejectionRule) {
  struct Row {
    uint64_t n;
    bool rejects_often;  // whether the rule must have redrawn in 2000 draws
  };
  const Row rows[] = {
      {1, false},
      {2, false},
      {3, false},
      {101, false},
      // Large ranges make the incomplete last block big, so the rule is
      // actually exercised: about half and a quarter of draws are redrawn.
      {(uint64_t{1} << 62) + 1, true},
      {uint64_t{3} << 61, true},
      {LOW_63_BITS, false},
      {uint64_t{1} << 63, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "n = " << row.n << ", seed " << SEED);
    random_seed(SEED);
    int64_t rejections = 0;
    std::vector<uint64_t> expected;
    for (int i = 0; i < 2000; ++i) expected.push_back(reference_uniform(row.n, rejections));
    const uint64_t next_raw = random_next();

    random_seed(SEED);
    for (int i = 0; i < 2000; ++i) {
      const uint64_t got = random_uniform(row.n);
      ASSERT_LT(got, row.n) << "draw " << i;
      ASSERT_EQ(got, expected[static_cast<size_t>(i)]) << "draw " << i;
    }
    // No extra raw draws were taken.
    EXPECT_EQ(random_next(), next_raw);
    if (row.rejects_often) {
      EXPECT_GT(rejections, 100);
    }
  }
}

TEST(RandomSource, UniformIsRoughlyUniform) {
  // Chi-square with 100 degrees of freedom: mean 100, standard deviation
  // about 14. A fixed seed keeps it repeatable; 200 is seven deviations.
  constexpr uint64_t N = 101;
  constexpr int64_t PER_VALUE = 1000;
  random_seed(SEED);
  std::array<int64_t, N> counts{};
  for (int64_t i = 0; i < static_cast<int64_t>(N) * PER_VALUE; ++i) ++counts[random_uniform(N)];
  double chi_square = 0;
  for (const int64_t c : counts) {
    const double d = static_cast<double>(c - PER_VALUE);
    chi_square += d * d / PER_VALUE;
  }
  EXPECT_LT(chi_square, 200.0) << "seed " << SEED;
}

TEST(RandomSource, MergeSoundIndexIsTwoRawDrawsModuloThree) {
  random_seed(SEED);
  std::vector<int64_t> expected;
  int64_t top_bit_set = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t raw_a = random_next();
    const uint64_t b = random_next();
    top_bit_set += static_cast<int64_t>(raw_a >> 63);
    const uint64_t a = raw_a & LOW_63_BITS;
    expected.push_back(static_cast<int64_t>(((u128{a} << 64) + b) % 3));
  }
  // 2^63 mod 3 is 2, so a first draw whose top bit were kept would change
  // the choice: make sure such draws occur under this seed.
  ASSERT_GT(top_bit_set, 100);
  random_seed(SEED);
  std::array<int64_t, 3> seen{};
  for (int i = 0; i < 1000; ++i) {
    const int64_t k = random_merge_sound_index();
    ASSERT_EQ(k, expected[static_cast<size_t>(i)]) << "choice " << i << ", seed " << SEED;
    ++seen[static_cast<size_t>(k)];
  }
  // Roughly a third each; the bound is loose enough never to trip on a
  // uniform source, tight enough to catch one value being skipped.
  for (const int64_t s : seen) EXPECT_GT(s, 250) << "seed " << SEED;
}

}  // namespace

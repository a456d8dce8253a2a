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

// A seed whose first raw draw is `value`. The source is xoshiro256** seeded
// word by word from splitmix64, and the first draw depends on the second
// word alone, so both steps can be run backwards. Tests that use it check
// the draw first, so a change of generator fails loudly instead of quietly
// testing nothing.
uint64_t inverse_odd(uint64_t a) {
  uint64_t inv = a;
  for (int i = 0; i < 6; ++i) inv *= 2 - a * inv;
  return inv;
}

uint64_t undo_xorshift_right(uint64_t z, int k) {
  uint64_t y = z;
  for (int i = 0; i < 64 / k + 1; ++i) y = z ^ (y >> k);
  return y;
}

uint64_t rotr(uint64_t x, int k) { return (x >> k) | (x << (64 - k)); }

uint64_t seed_whose_first_draw_is(uint64_t value) {
  constexpr uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;
  // Output function: rotl(s1 * 5, 7) * 9.
  const uint64_t s1 = rotr(value * inverse_odd(9), 7) * inverse_odd(5);
  // splitmix64's mixer, backwards.
  uint64_t z = undo_xorshift_right(s1, 31);
  z = undo_xorshift_right(z * inverse_odd(0x94D049BB133111EBull), 27);
  z = undo_xorshift_right(z * inverse_odd(0xBF58476D1CE4E5B9ull), 30);
  // The second word is mixed from seed + 2 * GOLDEN.
  return z - 2 * GOLDEN;
}

TEST(RandomSource, RejectionBoundIsInclusive) {
  // For n = 101 the last accepted 63-bit value is 2^63 - 1 - 90, for n = 3 it
  // is 2^63 - 3; one more is redrawn. A set top bit is cleared, not redrawn.
  struct Row {
    uint64_t n;
    uint64_t first_draw;
    bool redrawn;
  };
  const Row rows[] = {
      {101, LOW_63_BITS - 90, false},
      {101, LOW_63_BITS - 89, true},
      {101, LOW_63_BITS, true},
      {3, LOW_63_BITS - 2, false},
      {3, LOW_63_BITS - 1, true},
      {3, (uint64_t{1} << 63) | 5, false},
      {3, ~uint64_t{0}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "n = " << row.n << ", first draw " << row.first_draw);
    const uint64_t seed = seed_whose_first_draw_is(row.first_draw);
    random_seed(seed);
    ASSERT_EQ(random_next(), row.first_draw) << "the seed inversion no longer fits the generator";
    const uint64_t second_draw = random_next();
    const uint64_t third_draw = random_next();

    random_seed(seed);
    const uint64_t got = random_uniform(row.n);
    const uint64_t want = row.redrawn ? (second_draw & LOW_63_BITS) % row.n
                                      : (row.first_draw & LOW_63_BITS) % row.n;
    EXPECT_EQ(got, want);
    // The values alone may agree by chance; the draws used may not.
    EXPECT_EQ(random_next(), row.redrawn ? third_draw : second_draw);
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

// Range-tested indexing. Every array index in the game goes through `at`, so a
// wrong index stops the program with where it happened instead of corrupting
// the board.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>

// Prints "file:line: function: index I out of range [0, N)" and aborts.
[[noreturn]] void index_out_of_range(int64_t index, size_t size, const std::source_location& where);

inline size_t checked_index(int64_t index, size_t size,
                            const std::source_location& where = std::source_location::current()) {
  if (index < 0 || static_cast<uint64_t>(index) >= size) index_out_of_range(index, size, where);
  return static_cast<size_t>(index);
}

template <typename T, size_t N>
T& at(std::array<T, N>& array, int64_t index,
      const std::source_location& where = std::source_location::current()) {
  return array[checked_index(index, N, where)];
}

template <typename T, size_t N>
const T& at(const std::array<T, N>& array, int64_t index,
            const std::source_location& where = std::source_location::current()) {
  return array[checked_index(index, N, where)];
}

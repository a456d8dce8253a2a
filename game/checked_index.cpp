/*
 * Reports a bad index and ends the process.
 */
#include "game/checked_index.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

void index_out_of_range(int64_t index, size_t size, const std::source_location& where) {
  std::fprintf(stderr, "%s:%" PRIuLEAST32 ": %s: index %" PRId64 " out of range [0, %zu)\n",
               where.file_name(), where.line(), where.function_name(), index, size);
  // abort need not flush open streams, so the message goes out first.
  std::fflush(stderr);
  std::abort();
}

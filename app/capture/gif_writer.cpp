#include "app/capture/gif_writer.h"

#include <gif_lib.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <vector>

#include "app/capture/capture_files.h"

namespace {

constexpr int PALETTE_SIZE = 256;
constexpr int CUBE_LEVELS = 6;        // 6 x 6 x 6 colour cube
constexpr int LOOKUP_BITS = 5;        // colours are matched on 5 bits a channel
constexpr int LOOKUP_SIDE = 1 << LOOKUP_BITS;

// Colours the game draws in flat areas and text, so that they come out exact
// rather than snapped to the cube.
constexpr std::array<GifColorType, 8> GAME_COLOURS = {{
    {255, 203, 0},    // GOLD
    {255, 161, 0},    // ORANGE
    {190, 33, 55},    // MAROON
    {230, 41, 55},    // RED
    {200, 200, 200},  // LIGHTGRAY, the hovered cell's tint
    {16, 22, 44},     // night sky
    {24, 32, 64},
    {160, 200, 255},  // pale blue of the title
}};

std::array<GifColorType, PALETTE_SIZE> make_palette() {
  std::array<GifColorType, PALETTE_SIZE> palette{};
  int n = 0;
  for (int r = 0; r < CUBE_LEVELS; ++r)
    for (int g = 0; g < CUBE_LEVELS; ++g)
      for (int b = 0; b < CUBE_LEVELS; ++b)
        palette[n++] = GifColorType{static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 51),
                                    static_cast<GifByteType>(b * 51)};
  for (const GifColorType& c : GAME_COLOURS) palette[n++] = c;
  // The rest: a grey ramp between the cube's greys, for glow and shadows.
  const int greys = PALETTE_SIZE - n;
  for (int i = 0; i < greys; ++i) {
    const auto v = static_cast<GifByteType>((i * 255 + greys / 2) / greys);
    palette[n++] = GifColorType{v, v, v};
  }
  return palette;
}

}  // namespace

// giflib hands its output over in pieces of a few bytes; they are gathered
// into writes of this size.
constexpr size_t OUTPUT_BUFFER = 64 * 1024;

struct GifWriter {
  GifFileType* file;
  CaptureFile* capture;
  int error;  // errno of the first failed write; 0 while all went well
  int width;
  int height;
  std::array<GifColorType, PALETTE_SIZE> palette;
  std::vector<uint8_t> nearest;  // palette index for each 5-bit RGB
  std::vector<GifByteType> line;
  std::vector<uint8_t> output;  // bytes not yet written
};

static bool flush_output(GifWriter* w) {
  if (!w->error && !write_capture(w->capture, &w->output)) w->error = errno;
  // A writer in the background keeps the bytes it took, and their room.
  w->output.clear();
  w->output.reserve(OUTPUT_BUFFER);
  return !w->error;
}

// giflib ignores the result of many of its writes, so a failure is kept
// here and every later write refused: the file is lost from the first one.
static int write_output(GifFileType* file, const GifByteType* bytes, int size) {
  auto* w = static_cast<GifWriter*>(file->UserData);
  if (w->error || size < 0) return 0;
  w->output.insert(w->output.end(), bytes, bytes + size);
  if (w->output.size() >= OUTPUT_BUFFER && !flush_output(w)) return 0;
  return size;
}

// A failure giflib reports without a failed write is its memory running out.
static bool failed(GifWriter* w) {
  errno = w->error ? w->error : ENOMEM;
  return false;
}

static void build_lookup(GifWriter* w) {
  w->nearest.resize(LOOKUP_SIDE * LOOKUP_SIDE * LOOKUP_SIDE);
  for (int r = 0; r < LOOKUP_SIDE; ++r)
    for (int g = 0; g < LOOKUP_SIDE; ++g)
      for (int b = 0; b < LOOKUP_SIDE; ++b) {
        const int cr = r * 255 / (LOOKUP_SIDE - 1), cg = g * 255 / (LOOKUP_SIDE - 1),
                  cb = b * 255 / (LOOKUP_SIDE - 1);
        int best = 0, best_distance = 1 << 30;
        for (int i = 0; i < PALETTE_SIZE; ++i) {
          const GifColorType& p = w->palette[static_cast<size_t>(i)];
          // Weighted like the eye: green counts most, blue least.
          const int dr = cr - p.Red, dg = cg - p.Green, db = cb - p.Blue;
          const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
          if (distance < best_distance) best_distance = distance, best = i;
        }
        w->nearest[static_cast<size_t>((r << (2 * LOOKUP_BITS)) | (g << LOOKUP_BITS) | b)] =
            static_cast<uint8_t>(best);
      }
}

GifWriter* gif_open(CaptureFile* capture, int width, int height) {
  // The file is made by the caller rather than by giflib, which would make
  // it private (0600) and overwrite one that is already there.
  auto* w = new GifWriter{nullptr, capture, 0, width, height, make_palette(), {},
                          std::vector<GifByteType>(static_cast<size_t>(width)), {}};
  w->output.reserve(OUTPUT_BUFFER);
  int error = 0;
  w->file = EGifOpen(w, write_output, &error);
  if (!w->file) {
    delete w;
    errno = ENOMEM;
    return nullptr;
  }
  build_lookup(w);
  // Extensions (frame delays, looping) are GIF89a features; giflib writes
  // the 87a stamp unless told otherwise when frames are streamed.
  EGifSetGifVersion(w->file, true);
  ColorMapObject* map = GifMakeMapObject(PALETTE_SIZE, w->palette.data());
  bool ok = map && EGifPutScreenDesc(w->file, width, height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // NETSCAPE2.0 application block: loop forever.
  static const GifByteType LOOP_FOREVER[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(w->file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(w->file, 11, "NETSCAPE2.0") == GIF_OK &&
       EGifPutExtensionBlock(w->file, 3, LOOP_FOREVER) == GIF_OK && EGifPutExtensionTrailer(w->file) == GIF_OK;
  // The header is written at once, so a file that cannot take even that is
  // known before the player thinks a recording runs.
  ok = ok && flush_output(w);
  if (!ok) {
    const int cause = w->error ? w->error : ENOMEM;
    gif_close(w);
    errno = cause;
    return nullptr;
  }
  return w;
}

bool gif_add_frame(GifWriter* w, const uint8_t* rgba, float delay) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  control.DelayTime = static_cast<int>(std::lround(delay * 100.0f));  // hundredths of a second
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (w->error) return failed(w);
  if (EGifPutExtension(w->file, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return failed(w);
  if (EGifPutImageDesc(w->file, 0, 0, w->width, w->height, false, nullptr) != GIF_OK) return failed(w);
  constexpr int SHIFT = 8 - LOOKUP_BITS;
  for (int y = 0; y < w->height; ++y) {
    const uint8_t* row = rgba + static_cast<size_t>(y) * static_cast<size_t>(w->width) * 4;
    for (int x = 0; x < w->width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * 4;
      const int key = ((p[0] >> SHIFT) << (2 * LOOKUP_BITS)) | ((p[1] >> SHIFT) << LOOKUP_BITS) | (p[2] >> SHIFT);
      w->line[static_cast<size_t>(x)] = w->nearest[static_cast<size_t>(key)];
    }
    if (EGifPutLine(w->file, w->line.data(), w->width) != GIF_OK) return failed(w);
  }
  return !w->error || failed(w);
}

bool gif_close(GifWriter* w) {
  int error = 0;
  bool ok = !w->file || EGifCloseFile(w->file, &error) == GIF_OK;
  ok = flush_output(w) && ok;
  const int cause = w->error ? w->error : ENOMEM;
  delete w;
  if (!ok) errno = cause;
  return ok;
}

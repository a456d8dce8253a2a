// Checks the committed pictures and sounds against what the drawing code and
// the audio code rely on: sizes and pixel formats, the sheet's rectangles
// (and nothing outside them), an opaque menu whose help-text band stays dark,
// and sounds that are mono 16-bit 44.1 kHz, of the right length, below -1 dBFS,
// centred on zero, silent at their edges, and a music loop without a seam.
#include <gtest/gtest.h>
#include <raylib.h>

#include "app/cell_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string ASSETS = ORVANEL_ASSET_DIR;
constexpr double MINUS_1_DBFS = 0.891250938;  // 10^(-1/20)

std::vector<uint8_t> read_bytes(const std::string& name) {
  std::ifstream file(ASSETS + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) |
         (uint32_t{b.at(at + 2)} << 8) | uint32_t{b.at(at + 3)};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b.at(at)} | (uint32_t{b.at(at + 1)} << 8) | (uint32_t{b.at(at + 2)} << 16) |
         (uint32_t{b.at(at + 3)} << 24);
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// An 8-bit RGBA picture loaded through raylib, as the game decodes it.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;
  Color at(int x, int y) const { return pixels.at(static_cast<size_t>(y * width + x)); }
};

Picture load_picture(const std::string& name) {
  Image image = LoadImage((ASSETS + "/" + name).c_str());
  Picture picture;
  if (image.data == nullptr) return picture;
  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  picture.width = image.width;
  picture.height = image.height;
  const Color* data = static_cast<const Color*>(image.data);
  picture.pixels.assign(data, data + image.width * image.height);
  UnloadImage(image);
  return picture;
}

double luminance(Color c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// The IHDR fields: width, height, bit depth 8, colour type 6 (RGBA).
void expect_png_header(const std::string& name, uint32_t width, uint32_t height) {
  SCOPED_TRACE(name);
  const std::vector<uint8_t> b = read_bytes(name);
  ASSERT_GT(b.size(), 33u);
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), b.begin()));
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
  EXPECT_EQ(be32(b, 16), width);
  EXPECT_EQ(be32(b, 20), height);
  EXPECT_EQ(b[24], 8) << "bit depth";
  EXPECT_EQ(b[25], 6) << "colour type (RGBA)";
}

TEST(Pictures, AreEightBitRgbaPngsOfTheirSizes) {
  expect_png_header("sprites.png", 256, 256);
  expect_png_header("menu.png", 320, 180);
}

// Cells use only their upper 32 x 16 diamond (centred on (16, 8)), the
// ground blocks a 32 x 19 area, the sun frames 64 x 64 each, plus the small
// decoration; everything else on the sheet must stay transparent.
bool in_diamond(int x, int y) {
  if (y < 0 || y > 15 || x < 0 || x > 31) return false;
  const int yy = y < 8 ? y : 15 - y;
  return x >= 15 - 2 * yy && x <= 16 + 2 * yy;
}

bool sheet_pixel_allowed(int x, int y) {
  if (x < 64 && y < 19) return true;                               // ground blocks
  if (x >= 64 && x < 192 && y < 32) return in_diamond(x % 32, y);  // board cells
  if (x < 192 && y >= 32 && y < 96) return true;                   // sun frames
  return x >= 26 && x <= 52 && y >= 140 && y <= 175;               // decoration
}

TEST(SpriteSheet, DrawsOnlyInsideItsRectangles) {
  const Picture sheet = load_picture("sprites.png");
  ASSERT_EQ(sheet.width, 256);
  ASSERT_EQ(sheet.height, 256);
  int stray = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      if (sheet.at(x, y).a != 0 && !sheet_pixel_allowed(x, y)) {
        if (stray < 5) {
          ADD_FAILURE() << "opaque pixel outside the layout at " << x << "," << y;
        }
        ++stray;
      }
    }
  }
  EXPECT_EQ(stray, 0);
}

TEST(SpriteSheet, EveryCellFillsItsDiamondAndHasABody) {
  const Picture sheet = load_picture("sprites.png");
  ASSERT_EQ(sheet.width, 256);
  for (int cell_x : {64, 96, 128, 160}) {
    SCOPED_TRACE(cell_x);
    // The diamond is fully covered, so neighbouring cells tile without gaps.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (in_diamond(x, y)) {
          ASSERT_GT(sheet.at(cell_x + x, y).a, 0) << x << "," << y;
        }
      }
    }
    // The body differs from the bare floor somewhere near the middle.
    int body = 0;
    for (int y = 3; y < 13; ++y) {
      for (int x = 8; x < 24; ++x) {
        if (luminance(sheet.at(cell_x + x, y)) > 110.0) ++body;
      }
    }
    EXPECT_GE(body, 6);
  }
}

// The world pass draws each cell as CELL_OUTLINE only: art outside it would
// silently go missing on screen.
TEST(SpriteSheet, CellArtLiesWithinTheShapeTheGameDraws) {
  const Picture sheet = load_picture("sprites.png");
  ASSERT_EQ(sheet.width, 256);
  // A point is inside the convex outline when it lies on the same side of
  // every edge (or on one).
  auto inside = [](float px, float py) {
    bool left = false, right = false;
    for (size_t i = 0; i < CELL_OUTLINE.size(); ++i) {
      const Vector2 a = CELL_OUTLINE[i], b = CELL_OUTLINE[(i + 1) % CELL_OUTLINE.size()];
      const float cross = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
      left = left || cross > 0;
      right = right || cross < 0;
    }
    return !(left && right);
  };
  for (int cell_x : {64, 96, 128, 160}) {
    SCOPED_TRACE(cell_x);
    int outside = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if (sheet.at(cell_x + x, y).a == 0) continue;
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // The whole pixel must be inside, all four of its corners.
        if (inside(fx, fy) && inside(fx + 1, fy) && inside(fx, fy + 1) && inside(fx + 1, fy + 1)) continue;
        if (++outside <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " lies outside the drawn octagon";
      }
    }
    EXPECT_EQ(outside, 0);
  }
}

// Colour-blind players tell bodies apart by brightness too: the middle of the
// ice cell is clearly brighter than the rock's, and the rock's than the
// planet's, in plain luminance.
TEST(SpriteSheet, BodiesDifferInBrightnessNotOnlyInHue) {
  const Picture sheet = load_picture("sprites.png");
  ASSERT_EQ(sheet.width, 256);
  auto core_luminance = [&](int cell_x) {
    double sum = 0.0;
    int count = 0;
    for (int y = 4; y < 11; ++y) {
      for (int x = 12; x < 20; ++x) {
        sum += luminance(sheet.at(cell_x + x, y));
        ++count;
      }
    }
    return sum / count;
  };
  const double ice = core_luminance(96), rock = core_luminance(128), planet = core_luminance(160);
  EXPECT_GT(ice - rock, 25.0) << ice << " vs " << rock;
  EXPECT_GT(rock - planet, 25.0) << rock << " vs " << planet;
}

TEST(SpriteSheet, SunFramesAreGlowingDiscsThatChurnGently) {
  const Picture sheet = load_picture("sprites.png");
  ASSERT_EQ(sheet.width, 256);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const int fx = 64 * frame;
    int first = -1, last = -1;
    for (int x = 0; x < 64; ++x) {
      if (sheet.at(fx + x, 32 + 32).a > 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    const int across = last - first + 1;
    EXPECT_GE(across, 54);
    EXPECT_LE(across, 64);
    EXPECT_EQ(sheet.at(fx + 32, 64).a, 255);
    EXPECT_GT(luminance(sheet.at(fx + 32, 64)), 120.0);
  }
  // Consecutive frames (including the wrap from the last to the first) share
  // most of their surface: a slow churn, not a flicker, and not a still image.
  for (int frame = 0; frame < 3; ++frame) {
    const int a = 64 * frame, b = 64 * ((frame + 1) % 3);
    int changed = 0, disc = 0;
    for (int y = 32; y < 96; ++y) {
      for (int x = 0; x < 64; ++x) {
        const Color p = sheet.at(a + x, y), q = sheet.at(b + x, y);
        if (p.a != 255) continue;
        ++disc;
        if (p.r != q.r || p.g != q.g || p.b != q.b) ++changed;
      }
    }
    const double share = static_cast<double>(changed) / disc;
    EXPECT_GT(share, 0.05) << "frame " << frame;
    EXPECT_LT(share, 0.6) << "frame " << frame;
  }
}

TEST(MenuPicture, IsOpaqueWithADarkBandUnderTheHelpTexts) {
  const Picture menu = load_picture("menu.png");
  ASSERT_EQ(menu.width, 320);
  ASSERT_EQ(menu.height, 180);
  for (const Color& c : menu.pixels) ASSERT_EQ(c.a, 255);
  // The help texts cover x 16 to 200, y 65 to 111 of the picture.
  double brightest = 0.0;
  for (int y = 65; y <= 111; ++y) {
    for (int x = 16; x <= 200; ++x) brightest = std::max(brightest, luminance(menu.at(x, y)));
  }
  EXPECT_LT(brightest, 40.0);
  // The title's pale lettering sits above the band, the sun to its right.
  int title = 0, sun = 0;
  for (int y = 0; y < 65; ++y) {
    for (int x = 60; x < 260; ++x) title += menu.at(x, y).b > 200 ? 1 : 0;
  }
  for (int y = 60; y < 180; ++y) {
    for (int x = 210; x < 320; ++x) sun += (menu.at(x, y).r > 200 && menu.at(x, y).b < 120) ? 1 : 0;
  }
  EXPECT_GT(title, 1000);
  EXPECT_GT(sun, 1000);
}

// --- Sounds ----------------------------------------------------------------

struct Pcm {
  uint16_t format = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<int16_t> samples;
};

Pcm read_wav(const std::string& name) {
  const std::vector<uint8_t> b = read_bytes(name);
  Pcm pcm;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    return pcm;
  }
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    const uint32_t size = le32(b, at + 4);
    if (id == "fmt ") {
      pcm.format = le16(b, at + 8);
      pcm.channels = le16(b, at + 10);
      pcm.rate = le32(b, at + 12);
      pcm.bits = le16(b, at + 22);
    } else if (id == "data") {
      for (size_t i = 0; i + 1 < size && at + 8 + i + 1 < b.size(); i += 2) {
        pcm.samples.push_back(static_cast<int16_t>(le16(b, at + 8 + i)));
      }
    }
    at += 8 + size + (size & 1u);
  }
  return pcm;
}

struct Levels {
  double peak;  // full scale = 1
  double mean;
};

Levels measure(const std::vector<int16_t>& samples) {
  double peak = 0.0, sum = 0.0;
  for (int16_t s : samples) {
    peak = std::max(peak, std::fabs(s / 32768.0));
    sum += s / 32768.0;
  }
  return Levels{peak, sum / static_cast<double>(samples.size())};
}

struct SoundRow {
  const char* file;
  double seconds;
};

TEST(Sounds, AreCleanMonoPcmOfTheirLengths) {
  const SoundRow rows[] = {
      {"lose.wav", 0.75}, {"merge0.wav", 1.10}, {"merge1.wav", 0.75}, {"merge2.wav", 0.66}};
  for (const SoundRow& row : rows) {
    SCOPED_TRACE(row.file);
    const Pcm pcm = read_wav(row.file);
    EXPECT_EQ(pcm.format, 1) << "PCM";
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, 44100u);
    EXPECT_EQ(pcm.bits, 16);
    ASSERT_FALSE(pcm.samples.empty());
    const double seconds = static_cast<double>(pcm.samples.size()) / 44100.0;
    EXPECT_NEAR(seconds, row.seconds, row.seconds * 0.02);
    const Levels levels = measure(pcm.samples);
    EXPECT_LE(levels.peak, MINUS_1_DBFS) << "clips or sits above -1 dBFS";
    EXPECT_GT(levels.peak, 0.25) << "too quiet to hear over the music";
    EXPECT_LT(std::fabs(levels.mean), 0.002) << "DC offset";
    // Starts and ends at silence: no click when played or cut off.
    EXPECT_LE(std::abs(pcm.samples.front()), 64);
    EXPECT_EQ(pcm.samples.back(), 0);
    // The first half millisecond only begins to rise and the last millisecond
    // has all but faded out: a fade, not a cut.
    const double peak = levels.peak * 32768.0;
    for (size_t i = 0; i < 22; ++i) {
      EXPECT_LE(std::abs(pcm.samples[i]), 0.25 * peak) << "abrupt start at sample " << i;
    }
    for (size_t i = 0; i < 44; ++i) {
      EXPECT_LE(std::abs(pcm.samples[pcm.samples.size() - 1 - i]), 0.05 * peak)
          << "abrupt end, " << i << " samples before the last";
    }
  }
}

TEST(Sounds, MergeSoundsAreDistinct) {
  const Pcm a = read_wav("merge0.wav"), b = read_wav("merge1.wav"), c = read_wav("merge2.wav");
  EXPECT_NE(a.samples, b.samples);
  EXPECT_NE(b.samples, c.samples);
  EXPECT_NE(a.samples, c.samples);
}

TEST(Music, IsAMonoVorbisLoopWithoutASeam) {
  const std::vector<uint8_t> bytes = read_bytes("music.ogg");
  ASSERT_GT(bytes.size(), 64u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OggS");
  // The identification header in the first page: "\x01vorbis", version,
  // channels, rate.
  const size_t segments = bytes[26];
  const size_t packet = 27 + segments;
  EXPECT_EQ(bytes[packet], 1);
  EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(packet) + 1,
                        bytes.begin() + static_cast<long>(packet) + 7),
            "vorbis");
  EXPECT_EQ(bytes[packet + 11], 1) << "channels";
  EXPECT_EQ(le32(bytes, packet + 12), 44100u);

  Wave wave = LoadWave((ASSETS + "/music.ogg").c_str());
  ASSERT_NE(wave.data, nullptr);
  WaveFormat(&wave, 44100, 16, 1);
  const int16_t* data = static_cast<const int16_t*>(wave.data);
  const std::vector<int16_t> samples(data, data + wave.frameCount);
  UnloadWave(wave);
  const double seconds = static_cast<double>(samples.size()) / 44100.0;
  EXPECT_NEAR(seconds, 42.6, 42.6 * 0.02);
  const Levels levels = measure(samples);
  EXPECT_LE(levels.peak, MINUS_1_DBFS);
  EXPECT_GT(levels.peak, 0.5) << "mastered too quietly for a volume of 0.2";
  EXPECT_LT(std::fabs(levels.mean), 0.002);
  // The step from the last sample back to the first is no bigger than the
  // steps the music takes anyway.
  double step_square = 0.0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const double d = samples[i] - samples[i - 1];
    step_square += d * d;
  }
  const double typical_step = std::sqrt(step_square / static_cast<double>(samples.size() - 1));
  const double seam = std::fabs(static_cast<double>(samples.front()) - samples.back());
  EXPECT_LE(seam, 3.0 * typical_step) << "typical step " << typical_step;
  // And the level on either side of the seam is alike (no drop-out or swell).
  auto rms = [&](size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
  };
  const size_t window = 4410;
  const double head = rms(0, window), tail = rms(samples.size() - window, window);
  EXPECT_LT(std::fabs(20.0 * std::log10(head / tail)), 6.0) << head << " vs " << tail;
}

}  // namespace

// Writes the music loop (music.ogg) and the four sounds (lose.wav,
// merge0.wav, merge1.wav, merge2.wav) into the folder given as the only
// argument. Everything is synthesised here from sine tables, seeded choices
// and fixed note lists, so the bytes are the same on every run.
//
// The music is sixteen bars at 90 beats a minute in D major: soft pads on a
// slow Imaj7 - vi9 - IVmaj7 - Vsus cycle, a sine bass, a quiet echoing bell
// arpeggio and a sparse glass melody. It is rendered twice through the echo and
// the reverb and the second pass is kept, so the tails of the last bars are
// already sounding under the first ones: the loop has no seam.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tool_random.h"

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;

// 64 beats at 90.1 beats a minute: 42.6 seconds.
constexpr int SAMPLES_PER_BEAT = 29354;
constexpr int BEATS = 64;
constexpr int LOOP_SAMPLES = SAMPLES_PER_BEAT * BEATS;
constexpr uint32_t OGG_SERIAL = 0x4F52564Eu;  // fixed, so the file never changes

double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A single-cycle wave built from harmonic amplitudes, read with linear
// interpolation: cheap enough to run hundreds of voices.
struct Wavetable {
  std::vector<double> samples;
};

constexpr int TABLE_SIZE = 4096;

Wavetable make_table(const std::vector<double>& harmonics) {
  Wavetable table{std::vector<double>(TABLE_SIZE + 1, 0.0)};
  for (int i = 0; i <= TABLE_SIZE; ++i) {
    double value = 0.0;
    for (size_t h = 0; h < harmonics.size(); ++h) {
      value += harmonics[h] * std::sin(TWO_PI * static_cast<double>(h + 1) * i / TABLE_SIZE);
    }
    table.samples[static_cast<size_t>(i)] = value;
  }
  return table;
}

double read_table(const Wavetable& table, double phase) {
  const double position = (phase - std::floor(phase)) * TABLE_SIZE;
  const int index = static_cast<int>(position);
  const double fraction = position - index;
  const double a = table.samples[static_cast<size_t>(index)];
  const double b = table.samples[static_cast<size_t>(index + 1)];
  return a + (b - a) * fraction;
}

void add_sample(std::vector<double>& buffer, long index, double value) {
  if (index >= 0 && index < static_cast<long>(buffer.size())) {
    buffer[static_cast<size_t>(index)] += value;
  }
}

// --- Instruments -----------------------------------------------------------

// A warm pad voice: three slightly detuned copies, slow swell and release.
void add_pad(std::vector<double>& buffer, const Wavetable& table, long start, long length,
             double note, double level, ToolRandom& random) {
  const double attack = 1.6 * RATE;
  const double release = 2.8 * RATE;
  const long total = length + static_cast<long>(release);
  static constexpr std::array<double, 3> DETUNE = {-0.07, 0.0, 0.07};  // semitones
  for (double detune : DETUNE) {
    const double step = midi_hz(note + detune) / RATE;
    double phase = next_unit(random);
    const double wobble_rate = (0.08 + 0.1 * next_unit(random)) / RATE;
    const double wobble_phase = next_unit(random);
    for (long i = 0; i < total; ++i) {
      double envelope = std::min(1.0, i / attack);
      envelope = envelope * envelope * (3.0 - 2.0 * envelope);
      if (i > length) {
        const double t = (i - length) / release;
        envelope *= (1.0 - t) * (1.0 - t);
      }
      const double wobble = 0.8 + 0.2 * std::sin(TWO_PI * (wobble_phase + wobble_rate * i));
      add_sample(buffer, start + i, level * envelope * wobble * read_table(table, phase));
      phase += step;
    }
  }
}

// A round sine bass with a short attack and a long fade.
void add_bass(std::vector<double>& buffer, const Wavetable& table, long start, double note,
              double level, double seconds) {
  const long total = static_cast<long>(seconds * RATE);
  const double step = midi_hz(note) / RATE;
  for (long i = 0; i < total; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double attack = std::min(1.0, t / 0.04);
    const double decay = std::exp(-t / 2.2);
    const double end_fade = std::min(1.0, (total - i) / (0.3 * RATE));
    add_sample(buffer, start + i,
               level * attack * decay * end_fade * read_table(table, step * static_cast<double>(i)));
  }
}

// A two-operator FM bell: the modulator's depth falls faster than the tone,
// so each note starts bright and settles into a pure ring.
struct BellShape {
  double ratio;       // modulator frequency over carrier frequency
  double index;       // modulation depth at the strike
  double index_decay; // seconds
  double decay;       // seconds for the tone to fall by 1/e
  double seconds;     // length rendered
};

void add_bell(std::vector<double>& buffer, long start, double hz, double level,
              const BellShape& shape) {
  const long total = static_cast<long>(shape.seconds * RATE);
  for (long i = 0; i < total; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const double attack = std::min(1.0, t / 0.004);
    const double end_fade = std::min(1.0, (total - i) / (0.05 * RATE));
    const double index = shape.index * std::exp(-t / shape.index_decay);
    const double modulator = index * std::sin(TWO_PI * hz * shape.ratio * t);
    const double tone = std::sin(TWO_PI * hz * t + modulator);
    add_sample(buffer, start + i, level * attack * end_fade * std::exp(-t / shape.decay) * tone);
  }
}

constexpr BellShape ARP_BELL = {2.0, 1.4, 0.25, 0.55, 2.0};
constexpr BellShape GLASS_BELL = {3.5, 1.1, 0.35, 1.3, 4.0};

// --- Effects ---------------------------------------------------------------

// A feedback echo of `delay` samples.
void echo(std::vector<double>& buffer, long delay, double feedback) {
  for (size_t i = static_cast<size_t>(delay); i < buffer.size(); ++i) {
    buffer[i] += feedback * buffer[i - static_cast<size_t>(delay)];
  }
}

// A small Schroeder reverb: four damped combs in parallel, two all-passes.
std::vector<double> reverb(const std::vector<double>& input) {
  static constexpr std::array<size_t, 4> COMBS = {1557, 1617, 1491, 1422};
  static constexpr std::array<size_t, 2> ALLPASSES = {556, 225};
  std::vector<double> wet(input.size(), 0.0);
  for (size_t delay : COMBS) {
    std::vector<double> line(delay, 0.0);
    double filtered = 0.0;
    size_t position = 0;
    for (size_t i = 0; i < input.size(); ++i) {
      const double out = line[position];
      filtered = out * 0.75 + filtered * 0.25;
      line[position] = input[i] + filtered * 0.86;
      position = (position + 1) % delay;
      wet[i] += out * 0.25;
    }
  }
  for (size_t delay : ALLPASSES) {
    std::vector<double> line(delay, 0.0);
    size_t position = 0;
    for (double& sample : wet) {
      const double delayed = line[position];
      const double out = delayed - sample;
      line[position] = sample + delayed * 0.5;
      position = (position + 1) % delay;
      sample = out;
    }
  }
  return wet;
}

// --- Music -----------------------------------------------------------------

struct Chord {
  int bass;                 // MIDI note
  std::array<int, 4> pad;   // MIDI notes
};

// Two bars each: Dmaj7, Bm9, Gmaj7, Asus4, Dmaj9, F#m7, Gmaj7, A7sus4.
constexpr std::array<Chord, 8> CHORDS = {{
    {38, {57, 61, 64, 66}},
    {35, {54, 57, 61, 62}},
    {43, {59, 62, 66, 69}},
    {45, {57, 62, 64, 69}},
    {38, {54, 57, 61, 64}},
    {42, {57, 61, 64, 66}},
    {43, {59, 62, 66, 69}},
    {45, {55, 57, 62, 64}},
}};

struct MelodyNote {
  int beat;
  int note;
};

// Notes every three beats float across the bar lines.
constexpr std::array<MelodyNote, 24> MELODY = {{
    {0, 78},  {3, 81},  {6, 76},  {8, 74},  {11, 78}, {14, 73}, {16, 71}, {19, 74},
    {22, 81}, {24, 76}, {27, 74}, {30, 71}, {32, 81}, {35, 78}, {38, 76}, {40, 73},
    {43, 76}, {46, 81}, {48, 83}, {51, 81}, {54, 78}, {56, 76}, {59, 74}, {62, 69},
}};

std::vector<double> render_music() {
  constexpr int PASSES = 2;
  std::vector<double> dry(static_cast<size_t>(LOOP_SAMPLES * PASSES), 0.0);
  std::vector<double> bells(dry.size(), 0.0);
  const Wavetable pad_table = make_table({1.0, 0.38, 0.2, 0.09, 0.05, 0.02});
  const Wavetable bass_table = make_table({1.0, 0.22, 0.05});
  for (int pass = 0; pass < PASSES; ++pass) {
    // Both passes must be identical, or the tails carried into the kept pass
    // would not match its own ending.
    ToolRandom random{0x5EED0A0Du};
    const long base = static_cast<long>(pass) * LOOP_SAMPLES;
    for (size_t c = 0; c < CHORDS.size(); ++c) {
      const Chord& chord = CHORDS[c];
      const long start = base + static_cast<long>(c) * 8 * SAMPLES_PER_BEAT;
      for (int note : chord.pad) {
        add_pad(dry, pad_table, start, 8L * SAMPLES_PER_BEAT, note, 0.05, random);
      }
      add_bass(dry, bass_table, start, chord.bass, 0.30, 5.2);
      add_bass(dry, bass_table, start + 6L * SAMPLES_PER_BEAT, chord.bass + 12, 0.10, 2.0);
      // Eighth-note arpeggio over the chord an octave up, with gentle gaps.
      static constexpr std::array<int, 16> PATTERN = {0, 1, 2, 3, 2, 1, 3, 2,
                                                      0, 2, 1, 3, 2, 3, 1, 2};
      for (size_t step = 0; step < PATTERN.size(); ++step) {
        const double roll = next_unit(random);
        if (roll < 0.22) continue;
        const int note = chord.pad[static_cast<size_t>(PATTERN[step])] + 12;
        const double accent = step % 4 == 0 ? 1.0 : 0.7 + 0.2 * roll;
        add_bell(bells, start + static_cast<long>(step) * SAMPLES_PER_BEAT / 2, midi_hz(note),
                 0.045 * accent, ARP_BELL);
      }
    }
    for (const MelodyNote& m : MELODY) {
      add_bell(dry, base + static_cast<long>(m.beat) * SAMPLES_PER_BEAT, midi_hz(m.note), 0.10,
               GLASS_BELL);
    }
  }
  // The arpeggio echoes on the dotted eighth, the whole mix then gets a room.
  echo(bells, SAMPLES_PER_BEAT * 3 / 4, 0.38);
  for (size_t i = 0; i < dry.size(); ++i) dry[i] += bells[i];
  const std::vector<double> wet = reverb(dry);
  std::vector<double> loop(static_cast<size_t>(LOOP_SAMPLES));
  for (size_t i = 0; i < loop.size(); ++i) {
    const size_t source = i + static_cast<size_t>(LOOP_SAMPLES) * (PASSES - 1);
    loop[i] = 0.78 * dry[source] + 0.5 * wet[source];
  }
  return loop;
}

// --- Sounds ----------------------------------------------------------------

std::vector<double> render_merge(int which) {
  static constexpr std::array<double, 3> SECONDS = {1.10, 0.75, 0.66};
  std::vector<double> out(static_cast<size_t>(std::lround(SECONDS[static_cast<size_t>(which)] * RATE)), 0.0);
  const BellShape chime = {3.5, 1.6, 0.12, 0.32, 1.2};
  const BellShape pluck = {2.0, 2.2, 0.05, 0.14, 0.7};
  if (which == 0) {
    // A rising D major triad that lands on the octave: the fullest reward.
    static constexpr std::array<int, 4> NOTES = {74, 78, 81, 86};
    for (size_t i = 0; i < NOTES.size(); ++i) {
      add_bell(out, static_cast<long>(i) * 3300, midi_hz(NOTES[i]), i == 3 ? 0.5 : 0.36, chime);
    }
  } else if (which == 1) {
    // A fifth, A then E: a two-note chime.
    add_bell(out, 0, midi_hz(81), 0.42, chime);
    add_bell(out, 4400, midi_hz(88), 0.38, chime);
  } else {
    // A quick four-note pluck run up the scale to B.
    static constexpr std::array<int, 4> NOTES = {76, 78, 81, 83};
    for (size_t i = 0; i < NOTES.size(); ++i) {
      add_bell(out, static_cast<long>(i) * 2000, midi_hz(NOTES[i]), 0.4, pluck);
    }
  }
  return out;
}

std::vector<double> render_lose() {
  // Two hollow tones a tritone apart slide down an octave with a shiver.
  std::vector<double> out(static_cast<size_t>(std::lround(0.75 * RATE)), 0.0);
  const Wavetable hollow = make_table({1.0, 0.0, 0.3, 0.0, 0.12, 0.0, 0.05});
  for (double start_note : {69.0, 75.0}) {
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / RATE;
      const double note = start_note - 12.0 * (t / 0.75) * (0.6 + 0.4 * t / 0.75);
      phase += midi_hz(note) / RATE;
      const double tremolo = 0.75 + 0.25 * std::sin(TWO_PI * 7.0 * t);
      const double envelope = std::exp(-t / 0.45);
      out[i] += 0.3 * tremolo * envelope * read_table(hollow, phase);
    }
  }
  return out;
}

// --- Mastering and files ---------------------------------------------------

void remove_dc(std::vector<double>& samples) {
  double sum = 0.0;
  for (double s : samples) sum += s;
  const double mean = sum / static_cast<double>(samples.size());
  for (double& s : samples) s -= mean;
}

void normalise(std::vector<double>& samples, double peak_db) {
  double peak = 0.0;
  for (double s : samples) peak = std::max(peak, std::fabs(s));
  const double gain = std::pow(10.0, peak_db / 20.0) / peak;
  for (double& s : samples) s *= gain;
}

// A few milliseconds of fade in and a cosine fade out to exact silence, so a
// sound never clicks when it starts or stops.
void fade_edges(std::vector<double>& samples, double in_seconds, double out_seconds) {
  const size_t in = static_cast<size_t>(in_seconds * RATE);
  const size_t out = static_cast<size_t>(out_seconds * RATE);
  for (size_t i = 0; i < in; ++i) samples[i] *= static_cast<double>(i) / static_cast<double>(in);
  for (size_t i = 0; i < out; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(out - 1);
    samples[samples.size() - 1 - i] *= 0.5 - 0.5 * std::cos(PI * t);
  }
}

int16_t to_pcm(double value) {
  return static_cast<int16_t>(std::clamp(std::lround(value * 32767.0), -32767L, 32767L));
}

void put_u32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_u16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Plain 44-byte header WAV: PCM, 16-bit, mono, 44 100 Hz.
bool write_wav(const std::string& path, const std::vector<double>& samples) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> bytes;
  for (char c : std::string("RIFF")) bytes.push_back(static_cast<uint8_t>(c));
  put_u32(bytes, 36 + data_bytes);
  for (char c : std::string("WAVEfmt ")) bytes.push_back(static_cast<uint8_t>(c));
  put_u32(bytes, 16);
  put_u16(bytes, 1);  // PCM
  put_u16(bytes, 1);  // mono
  put_u32(bytes, RATE);
  put_u32(bytes, RATE * 2);
  put_u16(bytes, 2);
  put_u16(bytes, 16);
  for (char c : std::string("data")) bytes.push_back(static_cast<uint8_t>(c));
  put_u32(bytes, data_bytes);
  for (double s : samples) put_u16(bytes, static_cast<uint16_t>(to_pcm(s)));
  return write_file(path, bytes);
}

void append_page(std::vector<uint8_t>& bytes, const ogg_page& page) {
  bytes.insert(bytes.end(), page.header, page.header + page.header_len);
  bytes.insert(bytes.end(), page.body, page.body + page.body_len);
}

bool write_ogg(const std::string& path, const std::vector<double>& samples) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, RATE, 0.4f) != 0) return false;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", "Orvanel");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(OGG_SERIAL));
  std::vector<uint8_t> bytes;
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) append_page(bytes, page);

  constexpr size_t CHUNK = 4096;
  size_t done = 0;
  bool finished = false;
  while (!finished) {
    const size_t count = std::min(CHUNK, samples.size() - done);
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (size_t i = 0; i < count; ++i) buffer[0][i] = static_cast<float>(samples[done + i]);
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      done += count;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          append_page(bytes, page);
          if (ogg_page_eos(&page) != 0) finished = true;
        }
      }
    }
    if (count == 0 && !finished) {
      while (ogg_stream_flush(&stream, &page) != 0) append_page(bytes, page);
      finished = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return write_file(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;

  std::vector<double> music = render_music();
  remove_dc(music);
  // Vorbis can add a fraction of a decibel to peaks, so the loop is mastered
  // a little lower than the sounds.
  normalise(music, -2.5);
  ok = ok && write_ogg(dir + "/music.ogg", music);

  std::vector<double> lose = render_lose();
  remove_dc(lose);
  normalise(lose, -3.0);
  fade_edges(lose, 0.004, 0.06);
  ok = ok && write_wav(dir + "/lose.wav", lose);

  for (int which = 0; which < 3; ++which) {
    std::vector<double> merge = render_merge(which);
    remove_dc(merge);
    normalise(merge, -3.0);
    fade_edges(merge, 0.003, 0.08);
    ok = ok && write_wav(dir + "/merge" + std::to_string(which) + ".wav", merge);
  }
  if (!ok) {
    std::fprintf(stderr, "could not write the sounds into %s\n", dir.c_str());
    return 1;
  }
  for (const char* name : {"music.ogg", "lose.wav", "merge0.wav", "merge1.wav", "merge2.wav"}) {
    std::printf("%s/%s\n", dir.c_str(), name);
  }
  return 0;
}

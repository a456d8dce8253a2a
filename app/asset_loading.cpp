#include "app/asset_loading.h"

#include <cstdint>

#include "app/app_state.h"
#include "assets/embedded_assets.h"
#include "game/checked_index.h"

namespace {

// Decoded images and waves are kept, as the textures and sounds made from
// them are, for the life of the process: held here rather than dropped, so a
// leak checker sees them still reachable and the pixels stay ours.
struct DecodedAssets {
  std::array<Image, 2> images;  // sprite sheet, menu picture
  std::array<Wave, 4> waves;    // loss sound, merge sounds 0 to 2
  int64_t image_count;
  int64_t wave_count;
};

DecodedAssets decoded;

}  // namespace

static Texture2D texture_from_png(const EmbeddedAsset& asset) {
  const Image image = LoadImageFromMemory(".png", asset.data, asset.size);
  if (decoded.image_count < static_cast<int64_t>(decoded.images.size())) {
    at(decoded.images, decoded.image_count++) = image;
  }
  return LoadTextureFromImage(image);
}

static Sound sound_from_wav(const EmbeddedAsset& asset) {
  const Wave wave = LoadWaveFromMemory(".wav", asset.data, asset.size);
  if (decoded.wave_count < static_cast<int64_t>(decoded.waves.size())) {
    at(decoded.waves, decoded.wave_count++) = wave;
  }
  // Without a device the library could not make the sound's buffer anyway.
  if (!IsAudioDeviceReady()) return Sound{};
  return LoadSoundFromWave(wave);
}

void load_textures() {
  app.sheet = texture_from_png(ASSET_SPRITES_PNG);
  app.menu_art = texture_from_png(ASSET_MENU_PNG);
}

void load_sounds() {
  app.lose_sound = sound_from_wav(ASSET_LOSE_WAV);
  app.merge_sounds[0] = sound_from_wav(ASSET_MERGE0_WAV);
  app.merge_sounds[1] = sound_from_wav(ASSET_MERGE1_WAV);
  app.merge_sounds[2] = sound_from_wav(ASSET_MERGE2_WAV);
}

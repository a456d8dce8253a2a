#include "app/asset_loading.h"

#include "app/app_state.h"
#include "assets/embedded_assets.h"

namespace {

// Decoded images and waves are kept, as the textures and sounds made from
// them are, for the life of the process: held here rather than dropped, so a
// leak checker sees them still reachable and the pixels stay ours.
struct DecodedAssets {
  Image sheet;
  Image menu_art;
  Wave lose_sound;
  std::array<Wave, 3> merge_sounds;
};

DecodedAssets decoded;

Texture2D texture_from_png(const EmbeddedAsset& asset, Image& kept) {
  kept = LoadImageFromMemory(".png", asset.data, asset.size);
  return LoadTextureFromImage(kept);
}

Sound sound_from_wav(const EmbeddedAsset& asset, Wave& kept) {
  kept = LoadWaveFromMemory(".wav", asset.data, asset.size);
  // Without a device the library could not make the sound's buffer anyway.
  if (!IsAudioDeviceReady()) return Sound{};
  return LoadSoundFromWave(kept);
}

}  // namespace

void load_textures() {
  app.sheet = texture_from_png(ASSET_SPRITES_PNG, decoded.sheet);
  app.menu_art = texture_from_png(ASSET_MENU_PNG, decoded.menu_art);
}

void load_sounds() {
  app.lose_sound = sound_from_wav(ASSET_LOSE_WAV, decoded.lose_sound);
  app.merge_sounds[0] = sound_from_wav(ASSET_MERGE0_WAV, decoded.merge_sounds[0]);
  app.merge_sounds[1] = sound_from_wav(ASSET_MERGE1_WAV, decoded.merge_sounds[1]);
  app.merge_sounds[2] = sound_from_wav(ASSET_MERGE2_WAV, decoded.merge_sounds[2]);
}

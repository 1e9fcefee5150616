#include "game/content/sound_bank.h"

#include "game/shell/game_sounds.h"

namespace {

using engine::audio::synth::make;
using engine::audio::synth::noise;
using engine::audio::synth::Note;
using engine::audio::synth::tone;
using engine::audio::synth::Wave;

// Pitches of the tunes, in Hz.
constexpr float C4 = 261.63f, E4 = 329.63f, G4 = 392.00f, C5 = 523.25f, E5 = 659.26f, G5 = 783.99f, C6 = 1046.5f;
constexpr float B5 = 987.77f, E6 = 1318.5f, B6 = 1975.5f;

/// A struck note that dies away: a quick attack, then a fall to silence over its length.
Note bell(float hz, float at, float seconds, float volume) {
  return tone(Wave::Sine, hz, seconds).at(at).gain(volume).shape(0.002f, seconds * 0.8f, 0.0f, seconds * 0.2f);
}

/// A short bright note of a tune (a soft square, dulled so it does not buzz).
Note chip(float hz, float at, float seconds, float volume) {
  return tone(Wave::Square, hz, seconds).at(at).gain(volume).lowpass(hz * 4).shape(0.004f, 0.04f, 0.6f, 0.05f);
}

}  // namespace

std::vector<engine::ClipRef> makeSoundBank() {
  std::vector<engine::ClipRef> bank(static_cast<size_t>(Sfx::Count));
  auto set = [&bank](Sfx sfx, const char* name, std::vector<Note> notes) { bank[size_t(sfx)] = make(name, notes); };

  // The chain clicking over a tooth: a dry knock with a little rattle.
  set(Sfx::PedalTick, "pedalTick",
      {noise(0.03f, 11).highpass(1800).lowpass(7000).gain(0.5f).shape(0.001f, 0.02f, 0.0f, 0.008f),
       tone(Wave::Triangle, 620, 0.025f).gain(0.35f).shape(0.001f, 0.02f, 0.0f, 0.005f)});
  set(Sfx::Coin, "coin", {chip(B5, 0, 0.08f, 0.28f), chip(E6, 0.07f, 0.32f, 0.3f)});
  set(Sfx::Upgrade, "upgrade",
      {tone(Wave::Triangle, 420, 0.28f).to(1260).gain(0.45f).shape(0.005f, 0.1f, 0.7f, 0.08f),
       bell(C6, 0.22f, 0.35f, 0.3f), bell(G5 * 2, 0.28f, 0.3f, 0.2f)});
  set(Sfx::CountBeep, "countBeep", {tone(Wave::Sine, 880, 0.16f).gain(0.6f).shape(0.002f, 0.02f, 0.8f, 0.05f)});
  set(Sfx::CountGo, "countGo",
      {tone(Wave::Sine, 1320, 0.5f).gain(0.55f).shape(0.002f, 0.05f, 0.7f, 0.18f),
       tone(Wave::Square, 660, 0.5f).gain(0.18f).lowpass(2400).shape(0.002f, 0.05f, 0.6f, 0.18f)});
  // A bell and a burst of air as the line goes by.
  set(Sfx::Finish, "finish",
      {bell(1568, 0, 0.9f, 0.45f), bell(2093, 0.0f, 0.7f, 0.25f), bell(1568, 0.18f, 0.9f, 0.35f),
       noise(0.35f, 5).highpass(1200).gain(0.25f).shape(0.01f, 0.25f, 0.0f, 0.1f)});
  set(Sfx::Place1, "place1",
      {chip(C5, 0, 0.13f, 0.3f), chip(E5, 0.12f, 0.13f, 0.3f), chip(G5, 0.24f, 0.13f, 0.3f),
       chip(C6, 0.36f, 0.6f, 0.32f), bell(C6 * 2, 0.36f, 0.7f, 0.15f)});
  set(Sfx::Place2, "place2", {chip(G4, 0, 0.14f, 0.3f), chip(C5, 0.13f, 0.14f, 0.3f), chip(E5, 0.26f, 0.45f, 0.3f)});
  set(Sfx::Place3, "place3", {chip(E4, 0, 0.16f, 0.3f), chip(G4, 0.15f, 0.45f, 0.3f)});
  // A falling "wah-wah": the tune turns down.
  set(Sfx::Place4, "place4",
      {tone(Wave::Triangle, G4, 0.3f).to(E4 * 0.97f).gain(0.4f).shape(0.01f, 0.1f, 0.8f, 0.08f),
       tone(Wave::Triangle, E4, 0.6f).to(C4 * 0.94f).at(0.32f).gain(0.4f).shape(0.01f, 0.2f, 0.7f, 0.2f)});
  set(Sfx::Click, "click",
      {tone(Wave::Sine, 1500, 0.03f).to(900).gain(0.35f).shape(0.001f, 0.02f, 0.0f, 0.008f),
       noise(0.012f, 3).highpass(3000).gain(0.12f).shape(0.0005f, 0.008f, 0.0f, 0.003f)});
  set(Sfx::SaveChime, "saveChime", {bell(E6, 0, 0.5f, 0.35f), bell(B6, 0.14f, 0.7f, 0.3f)});
  // The spray can: bright noise with no fade at either end, so it loops without a seam.
  set(Sfx::SprayHiss, "sprayHiss", {noise(1.0f, 21).highpass(2500).lowpass(10000).gain(0.55f).shape(0, 0, 1, 0)});
  return bank;
}

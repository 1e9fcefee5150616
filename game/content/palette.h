/*
 * Holds plain compile-time colour constants that the scene and model builders read by name, so a
 * shade is changed once for every user of it. As inline constexpr values they can sit in a header
 * that many sources include. The frame array has seven entries to match models::kBikeCount, and
 * the two numbers are written separately, so they have to be changed together.
 */
#pragma once
// The colours every scene shares: a bright, soft palette for a casual phone game.
#include "engine/math/math.h"

namespace palette {

inline constexpr engine::Color sky = engine::Color::fromHex(0x8FD3FF);
inline constexpr engine::Color skyHorizon = engine::Color::fromHex(0xDFF3FF);
inline constexpr engine::Color grass = engine::Color::fromHex(0x7BD35A);
inline constexpr engine::Color road = engine::Color::fromHex(0x5B6170);
inline constexpr engine::Color laneMark = engine::Color::fromHex(0xF4F4F4);
inline constexpr engine::Color barrierRed = engine::Color::fromHex(0xFF5A5F);
inline constexpr engine::Color barrierWhite = engine::Color::fromHex(0xFFFFFF);
inline constexpr engine::Color treeLeaves = engine::Color::fromHex(0x3FAE4A);
// Also tints the third-place confetti in the race scene, so a change for the trees shows there
// too.
inline constexpr engine::Color treeTrunk = engine::Color::fromHex(0x8B5A2B);
inline constexpr engine::Color finishBanner = engine::Color::fromHex(0xFFD23F);
inline constexpr engine::Color accent = engine::Color::fromHex(0xFFAE00);
// The fourth value is opacity: 0.82 lets some of the scene show through behind the gauges.
inline constexpr engine::Color panel = engine::Color(0.12f, 0.14f, 0.22f, 0.82f);
inline constexpr engine::Color panelLight = engine::Color::fromHex(0xFFFFFF, 0.92f);
inline constexpr engine::Color button = engine::Color::fromHex(0x3BC45B);
inline constexpr engine::Color text = engine::Color::fromHex(0xFFFFFF);
// For writing on light panels such as the results card; the race scene also uses it for outlines,
// the dark chequers and the transition mask.
inline constexpr engine::Color textDark = engine::Color::fromHex(0x2B2D42);
inline constexpr engine::Color stamina = engine::Color::fromHex(0x4CD964);
inline constexpr engine::Color speed = engine::Color::fromHex(0x34AADC);
inline constexpr engine::Color effort = engine::Color::fromHex(0xFF9500);
inline constexpr engine::Color metal = engine::Color::fromHex(0xB8BCC6);
inline constexpr engine::Color tyre = engine::Color::fromHex(0x23252B);

/// The seven bikes' frame colours, in catalogue order.
inline constexpr engine::Color bikeFrames[7] = {
    engine::Color::fromHex(0xE63946), engine::Color::fromHex(0x1D9BF0), engine::Color::fromHex(0xFFB703),
    engine::Color::fromHex(0x2A9D8F), engine::Color::fromHex(0x9B5DE5), engine::Color::fromHex(0xF15BB5),
    engine::Color::fromHex(0x222831),
};

}  // namespace palette

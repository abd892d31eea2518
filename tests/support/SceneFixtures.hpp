#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/render/DrawFigure.hpp"
#include "demo/CAMWriter.hpp"
#include "demo/FNTWriter.hpp"
#include "demo/FigureWriter.hpp"

namespace tarnveil {
class FlicPlayer;
}

namespace tarnveil::fixtures {

// A figure type with a body worth drawing: one limb carrying a tube of `rings` × `segments` cells, two
// triangles each (500 polygons with the defaults), 220 units round and 180 units a ring, along z from the
// figure's feet. Every other triangle is textured with "SKINANIM", an animated 8 × 8 texture of 3 frames
// whose texels are 100, 110 and 120 plus their index. Motions: STAND of 4 frames whose root moves 0, 3, 6 and 9
// along x and rises 0, 1, 2 and 3, and WAVE of 2 frames.
FigureWriter tubeFigureType(const std::string& type, int rings = 10, int segments = 25);

// A room picture of `layers` full-screen layers, the first opaque and the others with see-through gaps, at
// depths 8000, 7100, ... and named LAYER0, LAYER1, ...; its palette is a grey ramp.
CAMWriter layeredRoom(int layers);

// A picture shown full screen: one image named "STILL" holding one frame of the given size and hot spot,
// its left half `colour` and its right half masked out; a second frame follows.
CAMWriter stillPicture(std::int64_t width, std::int64_t height, std::int64_t hotX, std::int64_t hotY,
                       std::uint8_t colour);

// A caption font with a glyph for every code from 0 to 255 (those below 32 are never drawn): glyph c is
// 1 + c % 4 wide and 7 high, its baseline at row 6, and solid in colour 15.
FNTWriter subtitleFont();

// A cut-scene "INTRO" of one 4 × 2 frame whose pixels are 1 … 8, its palette bytes counting 0 … 255 over and
// over, already on that frame.
std::shared_ptr<FlicPlayer> smallCutScene();

// The world point that a camera at the origin looking along +y, x to the right and z up, shows at screen (sx, sy),
// this far away.
Vec3 seenAt(double sx, double sy, double depth);

// A figure "FIG" to draw: a mesh of these polygons, textures and texture frames, its vertices at these world points.
DrawFigure figureOf(std::vector<EORPoly> polys, std::vector<Vec3> world, std::vector<EORTexture> textures = {},
                    std::map<int, std::vector<Bytes>> frames = {}, TextureFrames anim = {});

} // namespace tarnveil::fixtures

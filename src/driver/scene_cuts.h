// Scene cuts: the moments of the music, in ms, where the show changes scene. The timeline cuts
// on them, the generated score starts a section (with a hit) on each, and the sync check measures
// there. A position equal to a cut still belongs to the scene before it.
#pragma once
#include <cstdint>

constexpr int32_t first_picture_after = 6803;
constexpr int32_t sine_trail_after = 20503;
constexpr int32_t second_picture_after = 54866;
constexpr int32_t rings_after = 61739;
constexpr int32_t end_picture_after = 89207;

// The five cuts in the order the show makes them.
constexpr int32_t scene_cuts[] = {first_picture_after, sine_trail_after, second_picture_after, rings_after,
                                  end_picture_after};

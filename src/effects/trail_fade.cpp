// Trail fade: the one integer operation a pixel that the sine trail ends each call with, in a
// plain loop every processor builds; the wider paths of a processor family sit in its folder.
#include "effects/trail_fade.h"

void fade_pixels_portable(uint16_t *pixels, size_t count)
{
    for (size_t i = 0; i < count; i++)
        pixels[i] = faded(pixels[i]);
}

std::vector<trail_fade_option> fade_pixels_options(void)
{
    std::vector<trail_fade_option> options;
    fade_pixels_options_cpu(&options);
    options.push_back({"portable", fade_pixels_portable});
    return options;
}

trail_fade_path fade_pixels = fade_pixels_options().front().fade;

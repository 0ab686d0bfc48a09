// YUV4MPEG2 video: the 16-bit screen converted to 4:2:0 BT.601 (studio range) frames.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <vector>

struct yuv_frame {
    int w, h;
    std::vector<uint8_t> y, u, v;  // planes; u and v at half width and height
};

void rgb_to_yuv(int r, int g, int b, uint8_t *y, uint8_t *u, uint8_t *v);
void screen_to_yuv(SDL_Surface *screen, yuv_frame *frame);
bool write_y4m_header(FILE *out, int w, int h, int fps);
bool write_y4m_frame(FILE *out, const yuv_frame &frame);

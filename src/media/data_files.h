// Data files: the folder below the working directory that the show reads and the five files in
// it, in order (the music, then the opening, first, second and end pictures), for the tools and
// platforms that make, copy or look for them. The show's own code names each file where it
// reads it.
#pragma once

constexpr const char *show_data_folder = "data";
constexpr int show_data_file_count = 5;
constexpr const char *show_data_files[show_data_file_count] = {"nuv000.nuv", "nuv001.nuv", "nuv002.nuv",
                                                               "nuv003.nuv", "nuv004.nuv"};

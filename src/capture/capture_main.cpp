// nuvcapture: renders the show offline into a video file and its music, frame-perfect.
#include <cstdio>

#include "capture/arguments.h"
#include "capture/capture.h"
#include "capture/command_line.h"
#include "capture/stop_requests.h"

int main(int argc, char **argv)
{
    std::vector<std::string> words = command_line_utf8(argc, argv);
    std::vector<char *> arguments;
    for (std::string &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    capture_options options;
    switch (read_capture_arguments((int)words.size(), arguments.data(), &options)) {
    case arguments_help:
        print_capture_usage(stdout);
        return 0;
    case arguments_version:
        printf("nuvcapture %s\n", NUVDEMO_VERSION);
        return 0;
    case arguments_bad:
        return 2;
    case arguments_ok:
        break;
    }
    catch_stop_requests();
    return run_capture(options);
}

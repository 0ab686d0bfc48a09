// How a program that opens the audio device ends: the show's entry point, the tests' and the
// tools' all end through end_program, which alone decides whether the process ends at once.
#pragma once

// Lets go of the audio output and returns `status`, for main to return. An output that does
// not let go (its server does not answer) is not waited for: the display is given back and the
// process ends here with `status`, before SDL's shutdown would wait for its audio thread, and
// that for the server, for good.
int end_program(int status);

// Start-up guard: the show's start ends when asked (SIGTERM, SIGINT, SIGHUP) before its frame
// loop can take the request, and a display that never answers the video mode is not waited for.
#pragma once

// From the start of main to the end of start-up, once the show's frame loop can take a close
// request: SIGTERM and SIGINT end the process with status 0 (as their close request does later),
// SIGHUP with 128 + its number, whatever the main thread is waiting for.
void guard_start_up(void);
void start_up_guarded_end(void);

// Around the video-mode call: a display that has not answered it within the bound (a window
// manager that took the window on its way up and never maps it) has the show started once
// more; when that start does not answer either, `no_answer` is called with the seconds waited,
// on a thread of its own, and is to end the process.
void watch_video_mode(void (*no_answer)(int seconds));
void video_mode_answered(void);

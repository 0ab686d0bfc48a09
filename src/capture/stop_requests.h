// Stop requests: Ctrl-C and the like stop the capture after the current frame, by setting
// capture_stop_signal (capture.h). POSIX signals: stop_requests_posix.cpp; the Windows console's
// control events: stop_requests_windows.cpp.
#pragma once
#include <string>

void catch_stop_requests(void);
// For the request's number in capture_stop_signal: the write error it stands for (a pipe or a
// file-size limit on POSIX), or "" for a stop; and how it is named to the user.
std::string stop_request_fault(int request, const std::string &output_name);
const char *stop_request_name(int request);

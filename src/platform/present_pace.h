// Present pacing: where the display library's presents do not wait for the display's refresh
// themselves, the show's presents wait for it here, so that a pass lasts as long on every
// platform and the effects move at the same speed.
#pragma once

// Before the display library starts, once presents are known to follow the refresh: finds how
// this platform can wait for a refresh.
void prepare_present_pace(void);
// Around each present of the screen while presents follow the refresh: the wait for the refresh
// before the present (what is presented is seen at once) or after it (seen at the refresh).
void pace_before_present(void);
void pace_after_present(void);

// Present pacing in the page: the browser shows the canvas at its own refresh, and the page's
// frame loop runs once a refresh (page.js), so nothing is added around the presents.
#include "platform/present_pace.h"

void prepare_present_pace(void) {}
void pace_before_present(void) {}
void pace_after_present(void) {}

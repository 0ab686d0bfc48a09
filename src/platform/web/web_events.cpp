// Web events: the page's key presses and its close request wait in a small queue until the
// frame loop polls them, as SDL's event queue does; ignored event types never enter it.
#include <SDL.h>
#include <emscripten.h>

constexpr int event_queue_size = 128;  // a full queue drops what comes after, as SDL's does

static SDL_Event event_queue[event_queue_size];
static int event_first, event_count;
static bool event_ignored[SDL_NUMEVENTS];

static void push_event(const SDL_Event &event)
{
    if (event_ignored[event.type] || event_count == event_queue_size)
        return;
    event_queue[(event_first + event_count) % event_queue_size] = event;
    event_count++;
}

int SDL_PollEvent(SDL_Event *event)
{
    if (event_count == 0)
        return 0;
    if (event) {
        *event = event_queue[event_first];
        event_first = (event_first + 1) % event_queue_size;
        event_count--;
    }
    return 1;
}

Uint8 SDL_EventState(Uint8 type, int state)
{
    if (type >= SDL_NUMEVENTS)
        return SDL_IGNORE;
    Uint8 was = event_ignored[type] ? SDL_IGNORE : SDL_ENABLE;
    if (state != SDL_QUERY)
        event_ignored[type] = state == SDL_IGNORE;
    return was;
}

// From the page: a key going down (down = 1) or up, by its SDL 1.2 key symbol.
extern "C" EMSCRIPTEN_KEEPALIVE void web_key_event(int down, int sym)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? 1 : 0;
    event.key.keysym.sym = sym;
    push_event(event);
}

// From the page: the tab or window is being closed.
extern "C" EMSCRIPTEN_KEEPALIVE void web_quit_event(void)
{
    SDL_Event event = {};
    event.type = SDL_QUIT;
    push_event(event);
}

// Present log, preloaded into the show (LD_PRELOAD): each SDL_Flip, SDL_UpdateRect, SDL_UpperBlit
// and SDL_FillRect of the show, one line each to the file PRESENT_LOG names, with the monotonic
// time it was called and the time it returned. Read by sync_check --show.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static int log_fd = -2;       // -2 before the first call, -1 without a log
static thread_local int depth;  // calls the display library makes to itself are not the show's

static long long now_ns(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void log_call(char kind, long long called_ns)
{
    if (log_fd == -2) {
        const char *path = getenv("PRESENT_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log_fd < 0)
        return;
    char line[64];
    int n = snprintf(line, sizeof line, "%c %lld %lld\n", kind, called_ns, now_ns());
    if (write(log_fd, line, (size_t)n) != n)
        log_fd = -1;
}

template <class fn> static fn next_symbol(const char *name) { return (fn)dlsym(RTLD_NEXT, name); }

static long long enter(void)
{
    depth++;
    return now_ns();
}

// Logged when the show made the call.
static void leave(char kind, long long called_ns)
{
    depth--;
    if (depth == 0)
        log_call(kind, called_ns);
}

extern "C" {
int SDL_Flip(SDL_Surface *surface)
{
    static auto real = next_symbol<int (*)(SDL_Surface *)>("SDL_Flip");
    long long called = enter();
    int result = real(surface);
    leave('F', called);
    return result;
}

void SDL_UpdateRect(SDL_Surface *surface, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    static auto real = next_symbol<void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect");
    long long called = enter();
    real(surface, x, y, w, h);
    leave('U', called);
}

int SDL_UpperBlit(SDL_Surface *from, SDL_Rect *from_rect, SDL_Surface *to, SDL_Rect *to_rect)
{
    static auto real = next_symbol<int (*)(SDL_Surface *, SDL_Rect *, SDL_Surface *, SDL_Rect *)>("SDL_UpperBlit");
    long long called = enter();
    int result = real(from, from_rect, to, to_rect);
    leave('B', called);
    return result;
}

int SDL_FillRect(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour)
{
    static auto real = next_symbol<int (*)(SDL_Surface *, SDL_Rect *, Uint32)>("SDL_FillRect");
    long long called = enter();
    int result = real(surface, rect, colour);
    leave('R', called);
    return result;
}
}

// Bands: a few worker threads that each take one band of rows of the current job. A job is
// handed out by bumping a round number; the caller waits until every band has reported.
#include "capture/bands.h"

#include <thread>
#include <vector>

#include "capture_sync.h"

static std::vector<std::thread> band_threads;
static capture_mutex band_lock;
static capture_condition band_wake, band_done;
static int band_total = 1;   // bands a job, the caller's included
static unsigned band_round;  // one more for each job handed out
static int band_pending;     // workers' bands of this round not yet done
static bool band_quit;
static band_job band_current;
static void *band_data;
static int band_rows, band_align;

int machine_cores(void)
{
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores > 16 ? 16 : (int)cores;
}

static int band_start(int index)
{
    int first = (int)((long long)band_rows * index / band_total);
    return index == band_total ? band_rows : first / band_align * band_align;
}

static void run_band(int index) { band_current(band_start(index), band_start(index + 1), index, band_data); }

static void band_worker(int index, unsigned seen)
{
    std::unique_lock<capture_mutex> hold(band_lock);
    for (;;) {
        band_wake.wait(hold, [&] { return band_quit || band_round != seen; });
        if (band_quit)
            return;
        seen = band_round;
        hold.unlock();
        run_band(index);
        hold.lock();
        if (--band_pending == 0)
            band_done.notify_one();
    }
}

void bands_start(int count)
{
    bands_stop();
    band_total = count < 1 ? 1 : count;
    band_quit = false;
    for (int i = 1; i < band_total; i++)
        band_threads.emplace_back(band_worker, i, band_round);
}

int bands_count(void) { return band_total; }

void bands_run(int rows, int align, band_job job, void *data)
{
    {
        std::lock_guard<capture_mutex> hold(band_lock);
        band_current = job;
        band_data = data;
        band_rows = rows;
        band_align = align < 1 ? 1 : align;
        band_pending = band_total - 1;
        band_round++;
    }
    band_wake.notify_all();
    run_band(0);
    std::unique_lock<capture_mutex> hold(band_lock);
    band_done.wait(hold, [] { return band_pending == 0; });
}

void bands_stop(void)
{
    {
        std::lock_guard<capture_mutex> hold(band_lock);
        band_quit = true;
    }
    band_wake.notify_all();
    for (std::thread &t : band_threads)
        t.join();
    band_threads.clear();
    band_total = 1;
}

// Bands: one job split into bands of rows, one band per core, run at once; the caller works
// the first band itself and returns when every band is done.
#pragma once

// band: rows first..end - 1 of the job, as the index-th of the bands.
typedef void (*band_job)(int first, int end, int index, void *data);

int machine_cores(void);
void bands_start(int count);  // count bands a job (1: all on the caller), count - 1 threads
int bands_count(void);
// Rows 0..rows - 1 cut into bands whose starts are multiples of align.
void bands_run(int rows, int align, band_job job, void *data);
void bands_stop(void);

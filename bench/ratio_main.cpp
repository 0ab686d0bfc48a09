// Runs the benchmarks and then prints each one's time over its floor's, from the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "ratio.h"

namespace {
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times, cpu_times;  // ns a run, by name
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpu_times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
};
}

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The verdict goes by elapsed time; the CPU-time ratio beside it shows what a busy machine's
    // waits for a core added to either side.
    printf("\n%-28s %-28s %8s %8s %8s\n", "benchmark", "beside", "ratio", "cpu", "target");
    for (int i = 0; i < bench_ratio_count; i++) {
        const bench_ratio &r = bench_ratios[i];
        auto a = reporter.times.find(r.name), b = reporter.times.find(r.floor);
        if (a == reporter.times.end() || b == reporter.times.end())
            continue;
        double ratio = a->second / b->second;
        double cpu_ratio = reporter.cpu_times[r.name] / reporter.cpu_times[r.floor];
        printf("%-28s %-28s %8.3f %8.3f %8.2f %s\n", r.name, r.floor, ratio, cpu_ratio, r.target,
               ratio <= r.target ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}

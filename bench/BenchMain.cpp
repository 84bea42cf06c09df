// The one main() of pelmar-bench; every other file here only registers its benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();

#!/usr/bin/env bash
# The accurate Pa against R's phyper on the same plans, in one run:
#   bash bench/accurate_pa_against_r.sh [build/bench/bench/tamrel_bench]
# (cmake --workflow --preset bench builds the benchmark binary). R is timed
# only where it is installed (Debian: r-base-core).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/bench/bench/tamrel_bench}
"$bench" --benchmark_filter='^accurate_pa' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
if command -v Rscript >/dev/null 2>&1; then
    Rscript "$here/phyper_times.R"
else
    echo "R is not installed here: no phyper times (Debian: apt-get install r-base-core)"
fi

#!/usr/bin/env bash
# The accurate binomial and Poisson Pa against R's pbinom and ppois on the
# same cases, in one run:
#   bash bench/rate_pa_against_r.sh [build/bench/bench/tamrel_bench]
# R is timed only where it is installed (Debian: r-base-core).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/bench/bench/tamrel_bench}
"$bench" --benchmark_filter='^(binomial|poisson)_pa' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
if command -v Rscript >/dev/null 2>&1; then
    Rscript "$here/binomial_poisson_times.R"
else
    echo "R is not installed here: no pbinom or ppois times (Debian: apt-get install r-base-core)"
fi

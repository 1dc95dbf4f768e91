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

# Whole programs on the largest plan, and R's phyper at the same 201 D as the
# curve.
plan=$(dirname "$bench")/../plan/tamrel-plan
[ -x "$plan" ] || plan=$here/../build/release/plan/tamrel-plan
if [ -x "$plan" ]; then
    arguments=(--lot 2000000000 --sample 1000000000 --accept 500000000)
    TIMEFORMAT='%R s'
    echo "tamrel-plan curve --points 201 of the plan: $( { time "$plan" curve "${arguments[@]}" --points 201 >/dev/null; } 2>&1 )"
    echo "tamrel-plan assess of the plan: $( { time "$plan" assess "${arguments[@]}" >/dev/null; } 2>&1 )"
    if command -v Rscript >/dev/null 2>&1; then
        D=$("$plan" curve "${arguments[@]}" --points 201 | awk 'NR > 1 { printf "%s%s", sep, $2; sep = "," }')
        Rscript -e "D <- c($D); t <- system.time(phyper(5e8, D, 2e9 - D, 1e9))[['elapsed']]; cat(sprintf('R phyper at the curve\'s 201 D: %.3f s\n', t))"
    fi
fi

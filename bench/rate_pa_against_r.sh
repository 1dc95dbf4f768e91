#!/usr/bin/env bash
# The accurate binomial and Poisson Pa against R's pbinom and ppois on the
# same cases, in one run, on one core:
#   bash bench/rate_pa_against_r.sh [build/bench/bench/tamrel_bench]
# R's own C functions are timed inside the benchmark where R's standalone
# library is installed (Debian: r-mathlib), and R itself, with its
# interpreter's cost per call, where R is (Debian: r-base-core). Each figure
# is the fastest of ten repetitions: on a shared machine the slower ones
# measure the neighbours.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/bench/bench/tamrel_bench}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_filter='^(binomial_pa|poisson_pa|r_pbinom|r_ppois)/' --benchmark_repetitions=10 \
    --benchmark_format=json >"$json"
python3 - "$json" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
best = {}
for b in runs:
    ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    best[b["run_name"]] = min(ns, best.get(b["run_name"], float("inf")))
print("%-28s %12s %12s %8s" % ("case", "Tamrel (ns)", "R's C (ns)", "ratio"))
for name, ns in best.items():
    law, case = name.split("/", 1)
    if law not in ("binomial_pa", "poisson_pa"):
        continue
    r = best.get(("r_pbinom/" if law == "binomial_pa" else "r_ppois/") + case)
    print("%-28s %12.0f %12s %8s" % (name, ns, "%.0f" % r if r else "-", "%.2f" % (ns / r) if r else "-"))
PY
if command -v Rscript >/dev/null 2>&1; then
    Rscript "$here/binomial_poisson_times.R"
else
    echo "R is not installed here: no times from R itself (Debian: apt-get install r-base-core)"
fi

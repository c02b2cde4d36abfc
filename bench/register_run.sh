#!/usr/bin/env bash
# bench/run register: the member register's 查询 over 100,000 members on
# SQLite (the query into the register's rows, and the whole screen: rows, list,
# totals, repaint) against the sqlite3 shell printing the same columns of every
# member in the same order; prints the medians and the ratios.
#
#   bench/run register
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

install_missing "${RUNTIME_PACKAGES[@]}" libbenchmark-dev sqlite3 python3
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target register_bench >/dev/null
OUT="$(mktemp /tmp/velstra-register-run.XXXXXX.json)"
trap 'rm -f "$OUT"' EXIT
QT_QPA_PLATFORM=offscreen "$BUILD/register_bench" \
  --benchmark_filter='BM_RegisterQuery|BM_RegisterScreenQuery|BM_RegisterShell' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$OUT"
python3 - "$OUT" <<'PY'
import json, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        runs[b["run_name"].split("/")[0]] = b["real_time"]
shell = runs["BM_RegisterShell"]
print("| member register, 100,000 members, SQLite | median | against the sqlite3 shell |")
print("|---|---|---|")
for name, what in [("BM_RegisterQuery", "the query into the register's rows"),
                   ("BM_RegisterScreenQuery", "查询 on the screen (rows, list, totals, repaint)"),
                   ("BM_RegisterShell", "sqlite3 shell: the same columns of every member, printed")]:
    print(f"| {what} | {runs[name]:.0f} ms | {runs[name] / shell:.2f}x |")
PY

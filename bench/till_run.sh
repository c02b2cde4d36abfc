#!/usr/bin/env bash
# bench/run till: card sales on SQLite recorded by the program's own code (the
# till's settleCardSale) against the same statements, with the same values, run
# bare by the sqlite3 shell, in turn, each from a fresh copy of one prepared
# database; prints the time per sale, the medians and the ratio.
#
#   bench/run till
#
# BENCH_SALES (2000): sales per run. BENCH_ROUNDS (5): runs of each.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

install_missing "${RUNTIME_PACKAGES[@]}" libbenchmark-dev sqlite3 python3 time
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target sale_bench >/dev/null
BENCH="$BUILD/sale_bench"
SALES="${BENCH_SALES:-2000}"
ROUNDS="${BENCH_ROUNDS:-5}"

WORK="$(mktemp -d /tmp/velstra-till-run.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
"$BENCH" --prepare "$WORK/base.db"
# The statements: the same sales on a copy of their own, every statement the
# program ran written down with its values.
cp "$WORK/base.db" "$WORK/script.db"
"$BENCH" --script "$WORK/script.db" "$WORK/sales.sql" --sales "$SALES"
echo "Sales: $SALES per run; the shell's script: $(grep -c ';$' "$WORK/sales.sql") statements"

: >"$WORK/results"
for round in $(seq "$ROUNDS"); do
  cp "$WORK/base.db" "$WORK/program.db"
  seconds="$("$BENCH" --program "$WORK/program.db" --sales "$SALES" | awk '{ print $3 }')"
  echo "program $seconds" >>"$WORK/results"
  cp "$WORK/base.db" "$WORK/shell.db"
  /usr/bin/time -f '%e' -o "$WORK/time" sqlite3 "$WORK/shell.db" <"$WORK/sales.sql" >/dev/null
  echo "shell $(tail -n 1 "$WORK/time")" >>"$WORK/results"
  tail -n 2 "$WORK/results" | awk -v n="$SALES" '{ printf "  %-8s %6.2f s  %.3f ms a sale\n", $1, $2, $2 * 1000 / n }'
done

python3 - "$WORK/results" "$SALES" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    who, seconds = line.split()
    runs.setdefault(who, []).append(float(seconds) * 1000 / int(sys.argv[2]))
p = statistics.median(runs["program"])
s = statistics.median(runs["shell"])
print()
print("| card sale, SQLite | per sale (median; runs) | ratio |")
print("|---|---|---|")
print(f"| the program (settleCardSale) | {p:.3f} ms ({', '.join(f'{x:.3f}' for x in runs['program'])}) | {p / s:.2f}x |")
print(f"| sqlite3 shell, the same statements | {s:.3f} ms ({', '.join(f'{x:.3f}' for x in runs['shell'])}) | 1.00x |")
PY

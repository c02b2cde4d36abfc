#!/usr/bin/env bash
# bench/run verify: the book check of a large shop (100,000 cards, 1,000,000
# card sale lines, books that hold) against the same sums in the engine's own
# shell (bench/verify_anchor.sql), side by side, a process each, on SQLite and
# on PostgreSQL; prints each run, the medians, the ratio and the peak memory.
#
#   bench/run verify
#
# The data is made once (verify_bench) into VERIFY_DB (/tmp/velstra-verify.db)
# and copied once into the database velstra_verify of a private PostgreSQL
# cluster in VERIFY_PG_DIR (/tmp/velstra-verify-pg); both are kept.
# BENCH_ROUNDS (3): runs of each.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

install_missing "${RUNTIME_PACKAGES[@]}" libbenchmark-dev postgresql sqlite3 time
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target verify_bench velstra-admin >/dev/null

ROUNDS="${BENCH_ROUNDS:-3}"
DB="${VERIFY_DB:-/tmp/velstra-verify.db}"
PG_DIR="${VERIFY_PG_DIR:-/tmp/velstra-verify-pg}"
PG_BIN="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
ANCHOR="$ROOT/bench/verify_anchor.sql"
SCRATCH="$(mktemp -d /tmp/velstra-verify-run.XXXXXX)"
pg_as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
PG_STARTED=""
cleanup() {
  if [ -n "$PG_STARTED" ]; then
    pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast stop >/dev/null 2>&1 || true
  fi
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

if [ ! -f "$DB" ]; then
  echo "Making the shop in $DB (once)"
  VELSTRA_BENCH_DB="$DB" "$BUILD/verify_bench" --benchmark_filter=NONE >/dev/null
fi
printf '[DataBaseConfig]\nDriver=sqlite\nDataBaseName=%s\n' "$DB" >"$SCRATCH/sqlite.ini"

mkdir -p "$PG_DIR/sock"
if [ "$(id -u)" = 0 ]; then chown -R postgres "$PG_DIR"; fi
if [ ! -f "$PG_DIR/data/PG_VERSION" ]; then
  pg_as_owner "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
fi
PG_PORT="$((20000 + RANDOM % 20000))"
pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
  -o "-p $PG_PORT -k $PG_DIR/sock -c listen_addresses=''" start >/dev/null
PG_STARTED=1
PSQL=(psql -X -q -h "$PG_DIR/sock" -p "$PG_PORT" -U postgres)
printf '[DataBaseConfig]\nDriver=postgresql\nDataSource=%s\nport=%s\nDataBaseName=velstra_verify\nUserID=postgres\nPassWord=\nSSLMode=disable\n' \
  "$PG_DIR/sock" "$PG_PORT" >"$SCRATCH/pg.ini"
if [ -z "$("${PSQL[@]}" -d postgres -Atc "select 1 from pg_database where datname = 'velstra_verify'")" ]; then
  echo "Copying the shop into PostgreSQL (once)"
  "${PSQL[@]}" -d postgres -c "create database velstra_verify_new encoding 'UTF8' template template0" >/dev/null
  sed 's/velstra_verify$/velstra_verify_new/' "$SCRATCH/pg.ini" >"$SCRATCH/pg_new.ini"
  "$BUILD/velstra-admin" copy --from "$SCRATCH/sqlite.ini" --to "$SCRATCH/pg_new.ini" >/dev/null
  "${PSQL[@]}" -d velstra_verify_new -c "analyze" >/dev/null
  "${PSQL[@]}" -d postgres -c "alter database velstra_verify_new rename to velstra_verify" >/dev/null
fi

: >"$SCRATCH/results"
for engine in sqlite postgresql; do
  ini="$SCRATCH/sqlite.ini"
  anchor=(sqlite3 "$DB")
  if [ "$engine" = postgresql ]; then
    ini="$SCRATCH/pg.ini"
    anchor=("${PSQL[@]}" -d velstra_verify)
  fi
  for round in $(seq "$ROUNDS"); do
    /usr/bin/time -f '%e %M' -o "$SCRATCH/time" "$BUILD/velstra-admin" verify --config "$ini" >"$SCRATCH/out"
    grep -q "The books hold." "$SCRATCH/out" || { cat "$SCRATCH/out" >&2; exit 1; }
    read -r wall kb <"$SCRATCH/time"
    echo "$engine program $wall $((kb / 1024))" >>"$SCRATCH/results"
    /usr/bin/time -f '%e %M' -o "$SCRATCH/time" "${anchor[@]}" <"$ANCHOR" >/dev/null
    read -r wall kb <"$SCRATCH/time"
    echo "$engine anchor $wall $((kb / 1024))" >>"$SCRATCH/results"
    tail -n 2 "$SCRATCH/results" | awk '{ printf "  %-10s %-7s %6.2f s  %4d MB\n", $1, $2, $3, $4 }'
  done
done

python3 - "$SCRATCH/results" <<'EOF'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    engine, who, seconds, mb = line.split()
    runs.setdefault((engine, who), []).append((float(seconds), int(mb)))
print()
print("| books check | `velstra-admin verify` (median, runs) | the same sums in the shell (bench/verify_anchor.sql) | ratio | peak memory |")
print("|---|---|---|---|---|")
for engine in dict.fromkeys(e for e, _ in runs):
    p, a = runs[(engine, "program")], runs[(engine, "anchor")]
    pm, am = statistics.median(s for s, _ in p), statistics.median(s for s, _ in a)
    shell = "sqlite3" if engine == "sqlite" else "psql"
    print(f"| {engine} | {pm:.2f} s ({', '.join(f'{s:.2f}' for s, _ in p)}) | {shell}: {am:.2f} s "
          f"({', '.join(f'{s:.2f}' for s, _ in a)}) | {pm / am:.2f}x | {max(m for _, m in p)} MB |")
EOF

#!/usr/bin/env bash
# Tills' sale latency while a million-line report runs: on the primary, on a
# streaming standby, and with no report at all. The primary and its tills share
# one core, the standby and the report client the other (taskset), as if they
# were two machines: a report on the primary puts its server process on the
# tills' core, a report on the standby does not.
#
#   bench/standby_reports.sh
#
# The data is the report benchmark's (bench/run reports makes it: 1,000,000
# card sale lines, 100,000 cards, 200 items) in the private cluster
# STANDBY_PG_DIR (/tmp/velstra-standby-pg), made here when missing and kept. STANDBY_OPS
# (1500): operations per till, 2 tills, the full mix of load_bench.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

install_missing "${RUNTIME_PACKAGES[@]}" libbenchmark-dev postgresql util-linux
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target load_bench report_bench >/dev/null

OPS="${STANDBY_OPS:-1500}"
PG_BIN="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
PG_DIR="${STANDBY_PG_DIR:-/tmp/velstra-standby-pg}"
WORK="$(mktemp -d /tmp/velstra-standby.XXXXXX)"
PRIMARY_PORT="$((20000 + RANDOM % 20000))"
STANDBY_PORT="$((PRIMARY_PORT + 1))"
mkdir -p "$PG_DIR/sock"
if [ "$(id -u)" = 0 ]; then chown -R postgres "$PG_DIR" "$WORK"; fi
chmod 755 "$WORK"
SOCK="$PG_DIR/sock"
REPORT_PID=""

pg_as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
cleanup() {
  [ -n "$REPORT_PID" ] && kill "$REPORT_PID" 2>/dev/null || true
  pg_as_owner "$PG_BIN/pg_ctl" -D "$WORK/standby" -m immediate stop >/dev/null 2>&1 || true
  pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# core DATA PORT: the server and every process it starts on that core.
start_server() {
  pg_as_owner taskset -c "$1" "$PG_BIN/pg_ctl" -D "$2" -l "$2.log" -w -t 120 \
    -o "-p $3 -k $SOCK -c listen_addresses=''" start >/dev/null
}

if [ ! -f "$PG_DIR/data/PG_VERSION" ]; then
  pg_as_owner "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
fi
start_server 0 "$PG_DIR/data" "$PRIMARY_PORT"
export VELSTRA_PG_HOST="$SOCK" VELSTRA_PG_PORT="$PRIMARY_PORT" VELSTRA_PG_USER=postgres
export QT_QPA_PLATFORM=offscreen
DB="$("$BUILD/report_bench" --generate | sed -n 's/^postgresql: //p')"

echo "standby: copying the primary (pg_basebackup)"
pg_as_owner "$PG_BIN/pg_basebackup" -h "$SOCK" -p "$PRIMARY_PORT" -U postgres -D "$WORK/standby" \
  -R -X stream -c fast
start_server 1 "$WORK/standby" "$STANDBY_PORT"

cat >"$WORK/tills.ini" <<EOF
[DataBaseConfig]
Driver=postgresql
DataSource=$SOCK
port=$PRIMARY_PORT
DataBaseName=$DB
UserID=postgres
PassWord=
SSLMode=disable
EOF

# report PORT: the card journal of every date, filled again and again.
report_loop() {
  while :; do
    BENCH_ITERATIONS=1 VELSTRA_PG_PORT="$1" taskset -c 1 "$BUILD/report_bench" \
      --benchmark_filter='^JournalFill/postgresql/' >/dev/null 2>&1 || true
  done
}

# The tills' sales p99. The report data has sales without the deposits behind
# them, so load_bench's book check fails there; only the latency is read.
tills() {
  { taskset -c 0 "$BUILD/load_bench" --config "$WORK/tills.ini" --workers 2 --operations "$OPS" \
    --seed "$1" || true; } | sed -n 's/.*sales p99 \([0-9.]*\) ms.*/\1/p'
}

declare -A P99
for where in none primary standby; do
  case "$where" in
    primary) report_loop "$PRIMARY_PORT" & REPORT_PID=$! ;;
    standby) report_loop "$STANDBY_PORT" & REPORT_PID=$! ;;
  esac
  sleep 2
  P99[$where]="$(tills "$RANDOM")"
  if [ -n "$REPORT_PID" ]; then
    kill "$REPORT_PID" 2>/dev/null || true
    wait "$REPORT_PID" 2>/dev/null || true
    pkill -f "report_bench --benchmark_filter=\^JournalFill/postgresql/" 2>/dev/null || true
    REPORT_PID=""
  fi
  echo "  report: $where, tills' sales p99: ${P99[$where]} ms"
done

echo
echo "| 1M-line card journal running | tills' sales p99 (2 tills x $OPS operations) |"
echo "|---|---|"
echo "| none | ${P99[none]} ms |"
echo "| on the primary | ${P99[primary]} ms |"
echo "| on the standby | ${P99[standby]} ms |"

#!/usr/bin/env bash
# bench/run a11y: a report list of 100,000 lines filled while a screen reader
# listens. Starts a private X display (Xvfb), a session bus with the
# accessibility bus (at-spi-bus-launcher), and runs a11y_bench (see its head)
# first with no client on the bus, then with bench/a11y_listener.py listening,
# the list filled block by block as the screens fill it, then all at once with
# a model reset as they did before; and the card journal screen itself
# (report_bench ScreenFill over generated data of BENCH_A11Y_LINES lines) with
# and without the client. Prints each run and what the client read of the list.
#
#   bench/run a11y
#
# BENCH_A11Y_LINES (100000): lines in the list. BENCH_A11Y_LIMIT_S (300): a run
# still busy after this long is cut off and reported so. BENCH_A11Y_WALK_LINES
# (1000): the lines of the list that bench/a11y_walker.py walks cell by cell.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

install_missing "${RUNTIME_PACKAGES[@]}" "${A11Y_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target a11y_bench report_bench >/dev/null

export BENCH_A11Y_LINES="${BENCH_A11Y_LINES:-100000}"
export BENCH_A11Y_LIMIT_S="${BENCH_A11Y_LIMIT_S:-300}"
export BENCH_A11Y_WALK_LINES="${BENCH_A11Y_WALK_LINES:-1000}"
export WALKER="$ROOT/bench/a11y_walker.py"
export BENCH="$BUILD/a11y_bench" REPORT_BENCH="$BUILD/report_bench" LISTENER="$ROOT/bench/a11y_listener.py"
# The screen's data: the generated card journal, a tenth as many cards as lines.
export BENCH_LINES="$BENCH_A11Y_LINES" BENCH_CARDS=$((BENCH_A11Y_LINES / 10)) BENCH_ITEMS=200
QT_QPA_PLATFORM=offscreen "$REPORT_BENCH" --generate >/dev/null 2>&1
SCRATCH="$(mktemp -d /tmp/velstra-a11y.XXXXXX)"
export SCRATCH
XVFB_PID=""
trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null; rm -rf "$SCRATCH"' EXIT

DISPLAY_NUMBER=$((100 + RANDOM % 800))
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$DISPLAY_NUMBER"
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break
  sleep 0.1
done

# Inside one session bus: the accessibility bus, then the runs.
dbus-run-session -- bash -s <<'INNER'
set -euo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
LAUNCHER=$!
sleep 1
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
run() {  # run LABEL ARGS...: one fill, with whatever client is listening now
  local label="$1"
  shift
  echo "$label: $("$BENCH" "$@")"
}
screen() {  # screen LABEL: 查询 on the card journal screen over every date
  echo "$1: $(BENCH_ITERATIONS=1 "$REPORT_BENCH" --benchmark_filter='^ScreenFill/sqlite/' 2>/dev/null | grep ScreenFill)"
}
run "no client, blocks"
screen "no client, card journal screen"
/usr/bin/python3 "$LISTENER" >"$SCRATCH/listener.out" 2>"$SCRATCH/listener.err" &
CLIENT=$!
for _ in $(seq 100); do
  grep -q listening "$SCRATCH/listener.out" 2>/dev/null && break
  sleep 0.1
done
# This run waits after the fill while the client reads the list's rows and cells.
BENCH_A11Y_HOLD_MS=6000 "$BENCH" >"$SCRATCH/held.out" &
HELD=$!
for _ in $(seq 3000); do
  [ -s "$SCRATCH/held.out" ] && break
  sleep 0.1
done
kill -USR1 "$CLIENT"
wait "$HELD"
echo "client listening, blocks: $(cat "$SCRATCH/held.out")"
run "client listening, one reset" --reset
screen "client listening, card journal screen"
kill -TERM "$CLIENT" 2>/dev/null || true
wait "$CLIENT" 2>/dev/null || true
# A client that walks every cell: what it costs does not depend on how the list
# was filled, only on how many cells the list has.
BENCH_A11Y_HOLD_MS=600000 "$BENCH" --lines "$BENCH_A11Y_WALK_LINES" >"$SCRATCH/walked.out" &
WALKED=$!
for _ in $(seq 3000); do
  [ -s "$SCRATCH/walked.out" ] && break
  sleep 0.1
done
echo "client walking every cell of $BENCH_A11Y_WALK_LINES lines: $(/usr/bin/python3 "$WALKER" a11y_bench)"
kill "$WALKED" 2>/dev/null || true
echo "client:"
sed 's/^/  /' "$SCRATCH/listener.out"
kill "$LAUNCHER" 2>/dev/null || true
INNER

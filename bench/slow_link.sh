#!/usr/bin/env bash
# Runs a benchmark program against a private PostgreSQL cluster (TLS on) across a
# link 50 ms each way, and removes everything it set up, whatever happened.
#
#   bench/slow_link.sh [program [args...]]     (default: slow_link_bench)
#
# The slow link is a pair of network namespaces of this run joined by a veth pair
# with `tc netem` delaying each direction: the server lives in one, the program
# in the other, and nothing outside them is touched. A kernel without netem
# (CONFIG_NET_SCH_NETEM off) gets the same delay from the benchmark's own relay
# on 127.0.0.1 instead (VELSTRA_BENCH_DELAY_MS); the script says which it used.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

PROGRAM="${1:-slow_link_bench}"
shift || true
DELAY_MS="${VELSTRA_BENCH_DELAY_MS:-50}"
cmake --build "$BUILD" -j 2 --target "$PROGRAM" >/dev/null

PG_BIN="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
WORK="$(mktemp -d /tmp/velstra-bench.XXXXXX)"
PG_DATA="$WORK/data"
PG_PORT="$((20000 + RANDOM % 20000))"
NS_SRV="velstra-srv-$$"
NS_CLI="velstra-cli-$$"
VETH_SRV="vsrv$$"
VETH_CLI="vcli$$"
SRV_ADDR="10.231.$((RANDOM % 250)).1"
CLI_ADDR="${SRV_ADDR%.1}.2"
NETNS=""

pg_as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
in_server_ns() { if [ -n "$NETNS" ]; then ip netns exec "$NS_SRV" "$@"; else "$@"; fi; }
in_client_ns() { if [ -n "$NETNS" ]; then ip netns exec "$NS_CLI" "$@"; else "$@"; fi; }

cleanup() {
  pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DATA" -m immediate stop >/dev/null 2>&1 || true
  ip netns del "$NS_SRV" 2>/dev/null || true
  ip netns del "$NS_CLI" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The link: two namespaces of this run, a veth pair, netem on both ends.
set_up_link() {
  as_root ip netns add "$NS_SRV" && as_root ip netns add "$NS_CLI" &&
    as_root ip link add "$VETH_SRV" type veth peer name "$VETH_CLI" &&
    as_root ip link set "$VETH_SRV" netns "$NS_SRV" &&
    as_root ip link set "$VETH_CLI" netns "$NS_CLI" &&
    as_root ip -n "$NS_SRV" addr add "$SRV_ADDR/24" dev "$VETH_SRV" &&
    as_root ip -n "$NS_CLI" addr add "$CLI_ADDR/24" dev "$VETH_CLI" &&
    as_root ip -n "$NS_SRV" link set "$VETH_SRV" up && as_root ip -n "$NS_SRV" link set lo up &&
    as_root ip -n "$NS_CLI" link set "$VETH_CLI" up && as_root ip -n "$NS_CLI" link set lo up &&
    as_root tc -n "$NS_SRV" qdisc add dev "$VETH_SRV" root netem delay "${DELAY_MS}ms" &&
    as_root tc -n "$NS_CLI" qdisc add dev "$VETH_CLI" root netem delay "${DELAY_MS}ms"
}
if set_up_link 2>"$WORK/link.err"; then
  NETNS=1
  HOST="$SRV_ADDR"
  RELAY_DELAY=0
  echo "Link: netem ${DELAY_MS} ms each way between namespaces $NS_CLI and $NS_SRV"
else
  as_root ip netns del "$NS_SRV" 2>/dev/null || true
  as_root ip netns del "$NS_CLI" 2>/dev/null || true
  HOST=127.0.0.1
  RELAY_DELAY="$DELAY_MS"
  echo "Link: netem unavailable ($(tr '\n' ' ' <"$WORK/link.err")); the relay adds ${DELAY_MS} ms each way"
fi

if [ "$(id -u)" = 0 ]; then chown postgres "$WORK"; fi
chmod 755 "$WORK"
make_test_certificates "$WORK/tls" "DNS:localhost,IP:127.0.0.1,IP:$SRV_ADDR"
pg_as_owner "$PG_BIN/initdb" -D "$PG_DATA" -U postgres -A trust -E UTF8 --locale=C >/dev/null
in_server_ns runuser -u postgres -- "$PG_BIN/pg_ctl" -D "$PG_DATA" -l "$WORK/server.log" -w -t 60 \
  -o "-p $PG_PORT -k $WORK -c listen_addresses=$HOST -c ssl=on -c ssl_cert_file=$WORK/tls/server.crt -c ssl_key_file=$WORK/tls/server.key -c max_connections=100" \
  start >/dev/null

# The program reaches the server through its counting relay on 127.0.0.1 and
# verifies the certificate for "localhost".
in_client_ns env VELSTRA_PG_HOST="$HOST" VELSTRA_PG_PORT="$PG_PORT" VELSTRA_PG_USER=postgres \
  VELSTRA_PG_CA="$WORK/tls/ca.crt" VELSTRA_BENCH_TLS_HOST=localhost \
  VELSTRA_BENCH_DELAY_MS="$RELAY_DELAY" QT_QPA_PLATFORM=offscreen \
  "$BUILD/$PROGRAM" "$@"

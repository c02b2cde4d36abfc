#!/usr/bin/env bash
# Eight tills at once on PostgreSQL over TLS (verify-full against a CA made for
# the run), the full mix of load_bench, on a private cluster in a scratch
# folder removed at the end.
#
#   bench/tls_load.sh [workers [operations]]     (default 8 x 10000)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

WORKERS="${1:-8}"
OPERATIONS="${2:-10000}"
install_missing "${RUNTIME_PACKAGES[@]}" libbenchmark-dev postgresql openssl
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target load_bench velstra-admin >/dev/null

PG_BIN="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
WORK="$(mktemp -d /tmp/velstra-tls-load.XXXXXX)"
PG_PORT="$((20000 + RANDOM % 20000))"
pg_as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
cleanup() {
  pg_as_owner "$PG_BIN/pg_ctl" -D "$WORK/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

if [ "$(id -u)" = 0 ]; then chown postgres "$WORK"; fi
chmod 755 "$WORK"
make_test_certificates "$WORK/tls" "DNS:localhost,IP:127.0.0.1"
pg_as_owner "$PG_BIN/initdb" -D "$WORK/data" -U postgres -A trust -E UTF8 --locale=C >/dev/null
pg_as_owner "$PG_BIN/pg_ctl" -D "$WORK/data" -l "$WORK/server.log" -w -t 60 \
  -o "-p $PG_PORT -k $WORK -c listen_addresses=127.0.0.1 -c ssl=on -c ssl_cert_file=$WORK/tls/server.crt -c ssl_key_file=$WORK/tls/server.key -c max_connections=100" \
  start >/dev/null
pg_as_owner "$PG_BIN/psql" -h "$WORK" -p "$PG_PORT" -U postgres -d postgres -qc "create database shop" >/dev/null

cat >"$WORK/confg.ini" <<EOF
[DataBaseConfig]
Driver=postgresql
DataSource=localhost
port=$PG_PORT
DataBaseName=shop
UserID=postgres
PassWord=
SSLMode=verify-full
SSLRootCert=$WORK/tls/ca.crt
EOF
"$BUILD/velstra-admin" init-db --config "$WORK/confg.ini" >/dev/null
echo "load: $WORKERS tills x $OPERATIONS operations, PostgreSQL $("$PG_BIN/postgres" --version | awk '{print $3}') over TLS (verify-full)"
"$BUILD/load_bench" --config "$WORK/confg.ini" --workers "$WORKERS" --operations "$OPERATIONS" --seed 1

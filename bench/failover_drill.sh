#!/usr/bin/env bash
# The failover drill: a primary and a synchronous streaming standby (made with
# pg_basebackup and a replication slot) in a scratch folder, tills selling on
# both named in one confg.ini, and the primary killed (immediate stop) at a
# random moment of their work and the standby promoted, again and again. After
# each promotion the dead server's folder is made the new standby of the new
# primary. At the end load_bench checks the books and holds what each till was
# told against the rows (0 lost, 0 doubled) and each till's first sale after
# each promotion (within 10 s).
#
#   bench/failover_drill.sh [kills]        (default 50)
#
# DRILL_WORKERS (4): tills. DRILL_EVERY (2): seconds of selling between a new
# standby's start and the next kill (plus up to 1.5 s at random).
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

KILLS="${1:-50}"
WORKERS="${DRILL_WORKERS:-4}"
EVERY="${DRILL_EVERY:-2}"
install_missing "${RUNTIME_PACKAGES[@]}" libbenchmark-dev postgresql
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target load_bench velstra-admin >/dev/null

PG_BIN="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
WORK="$(mktemp -d /tmp/velstra-drill.XXXXXX)"
SOCK="$WORK/sock"
PORT_A="$((20000 + RANDOM % 20000))"
PORT_B="$((PORT_A + 1))"
mkdir -p "$SOCK"
if [ "$(id -u)" = 0 ]; then chown -R postgres "$WORK"; fi
chmod 755 "$WORK"

pg_as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
cleanup() {
  for d in a b; do
    pg_as_owner "$PG_BIN/pg_ctl" -D "$WORK/$d" -m immediate stop >/dev/null 2>&1 || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

start_server() {  # folder port
  pg_as_owner "$PG_BIN/pg_ctl" -D "$1" -l "$1.log" -w -t 60 \
    -o "-p $2 -k $SOCK -c listen_addresses=''" start >/dev/null
}

pg_as_owner "$PG_BIN/initdb" -D "$WORK/a" -U postgres -A trust -E UTF8 --locale=C >/dev/null
start_server "$WORK/a" "$PORT_A"
pg_as_owner "$PG_BIN/psql" -h "$SOCK" -p "$PORT_A" -U postgres -d postgres -qc "create database shop" >/dev/null

cat >"$WORK/primary.ini" <<EOF
[DataBaseConfig]
Driver=postgresql
DataSource=$SOCK
port=$PORT_A
DataBaseName=shop
UserID=postgres
PassWord=
SSLMode=disable
EOF
"$BUILD/velstra-admin" init-db --config "$WORK/primary.ini" >/dev/null

# The tills name both servers; libpq finds the one that takes writes.
cat >"$WORK/confg.ini" <<EOF
[DataBaseConfig]
Driver=postgresql
DataSource=$SOCK,$SOCK
port=$PORT_A,$PORT_B
DataBaseName=shop
UserID=postgres
PassWord=
SSLMode=disable
EOF

# One kill, promotion and new standby; run by load_bench between the tills' work.
cat >"$WORK/swap.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
source "$DRILL_ENV"
read -r PRIMARY PRIMARY_PORT STANDBY STANDBY_PORT <"$WORK/roles"
n="$(cat "$WORK/round")"; echo "$((n + 1))" >"$WORK/round"
sql() { pg_as_owner "$PG_BIN/psql" -h "$SOCK" -p "$1" -U postgres -d postgres -Atqc "$2"; }
# Somewhere in the tills' work.
sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", (r % 1500) / 1000 }')"
pg_as_owner "$PG_BIN/pg_ctl" -D "$WORK/$PRIMARY" -m immediate stop >/dev/null
pg_as_owner "$PG_BIN/pg_ctl" -D "$WORK/$STANDBY" -w -t 60 promote >/dev/null
echo "promoted $(date +%s%3N)"
# Alone now: commits must not wait for a standby that is not there yet.
sql "$STANDBY_PORT" "alter system reset synchronous_standby_names" >/dev/null
sql "$STANDBY_PORT" "select pg_reload_conf()" >/dev/null
# The dead server's folder becomes the new standby.
rm -rf "${WORK:?}/$PRIMARY" "$WORK/$PRIMARY.log"
pg_as_owner "$PG_BIN/pg_basebackup" -h "$SOCK" -p "$STANDBY_PORT" -U postgres -D "$WORK/$PRIMARY" \
  -R -C -S "standby_$n" -X stream -c fast >/dev/null
start_server "$WORK/$PRIMARY" "$PRIMARY_PORT"
sql "$STANDBY_PORT" "alter system set synchronous_standby_names = '*'" >/dev/null
sql "$STANDBY_PORT" "select pg_reload_conf()" >/dev/null
for _ in $(seq 1 600); do
  [ "$(sql "$STANDBY_PORT" "select count(*) from pg_stat_replication where sync_state = 'sync'")" = 1 ] && break
  sleep 0.05
done
echo "$STANDBY $STANDBY_PORT $PRIMARY $PRIMARY_PORT" >"$WORK/roles"
EOF
chmod +x "$WORK/swap.sh"
{
  printf 'WORK=%q\nSOCK=%q\nPG_BIN=%q\n' "$WORK" "$SOCK" "$PG_BIN"
  declare -f pg_as_owner start_server
} >"$WORK/env.sh"
echo 1 >"$WORK/round"

# The first standby, synchronous: a sale the till was told of is on both.
pg_as_owner "$PG_BIN/pg_basebackup" -h "$SOCK" -p "$PORT_A" -U postgres -D "$WORK/b" \
  -R -C -S standby_0 -X stream -c fast >/dev/null
start_server "$WORK/b" "$PORT_B"
pg_as_owner "$PG_BIN/psql" -h "$SOCK" -p "$PORT_A" -U postgres -d postgres -Atq \
  -c "alter system set synchronous_standby_names = '*'" -c "select pg_reload_conf()" >/dev/null
echo "a $PORT_A b $PORT_B" >"$WORK/roles"

echo "failover drill: $KILLS kills of the primary, $WORKERS tills, PostgreSQL $("$PG_BIN/postgres" --version | awk '{print $3}')"
DRILL_ENV="$WORK/env.sh" "$BUILD/load_bench" --config "$WORK/confg.ini" --workers "$WORKERS" \
  --operations 100000000 --disrupt "DRILL_ENV=$WORK/env.sh $WORK/swap.sh" \
  --disrupt-every "$EVERY" --disruptions "$KILLS"

#!/usr/bin/env bash
# The Debian package: made by CPack from this build folder, unpacked with dpkg -x
# into a scratch root; the installed program is started offscreen by a user with no
# confg.ini anywhere, takes the embedded database it offers, and logs in (and a
# wrong password does not).
set -euo pipefail
BUILD="$1"
WORK="$(mktemp -d /tmp/velstra-package.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" --config "$BUILD/CPackConfig.cmake") \
  >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail "cpack did not make the package"; }
deb="$(ls "$WORK"/out/velstra_*.deb)"
echo "package: $(basename "$deb")"

# What the package asks of the machine.
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc tdsodbc \
         fonts-wqy-microhei qt6-translations-l10n libcups2; do
  grep -Eq "(^|[ ,|])$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
dpkg-deb -f "$deb" Recommends | grep -q 'fcitx5-frontend-qt6' || fail "fcitx5-frontend-qt6 is not recommended"

ROOT="$WORK/root"
dpkg -x "$deb" "$ROOT"
for f in usr/bin/velstra usr/bin/velstra-admin usr/share/applications/velstra.desktop \
         usr/share/icons/hicolor/scalable/apps/velstra.svg \
         usr/share/icons/hicolor/16x16/apps/velstra.png usr/share/icons/hicolor/48x48/apps/velstra.png \
         usr/share/icons/hicolor/256x256/apps/velstra.png \
         usr/share/velstra/manual/manual.html usr/share/velstra/manual/screenshots/main.png; do
  [ -e "$ROOT/$f" ] || fail "the package lacks /$f"
done
desktop="$ROOT/usr/share/applications/velstra.desktop"
grep -qx 'Name=会员营销管理系统' "$desktop" || fail "desktop entry name"
grep -qx 'Exec=velstra' "$desktop" || fail "desktop entry command"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi

# A user who has never run the program.
export HOME="$WORK/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen VELSTRA_SCRIPTED_LOGIN=1

out="$(printf '0001\n7391\n' | timeout 60 "$ROOT/usr/bin/velstra" 2>"$WORK/first.err")" \
  || { cat "$WORK/first.err"; fail "first start and login failed: $out"; }
echo "$out"
grep -q '^logged in: Velstra会员营销管理系统' <<<"$out" || fail "no main window after login"
[ -f "$HOME/.config/velstra/confg.ini" ] || fail "no ~/.config/velstra/confg.ini"
[ -s "$HOME/.local/share/velstra/velstra.db" ] || fail "no database in ~/.local/share/velstra"
grep -q '已新建本机数据库' "$WORK/first.err" || fail "the new database was not told"

if out="$(printf '0001\n0000\n' | timeout 60 "$ROOT/usr/bin/velstra" 2>"$WORK/wrong.err")"; then
  fail "a wrong password logged in: $out"
fi
grep -q '密码不正确' "$WORK/wrong.err" || { cat "$WORK/wrong.err"; fail "a wrong password was not refused"; }

# The installed velstra-admin finds the same confg.ini.
if "$ROOT/usr/bin/velstra-admin" init-db >"$WORK/admin.out" 2>&1; then
  fail "velstra-admin created the tables twice"
fi
grep -q 'no configuration file' "$WORK/admin.out" && fail "velstra-admin did not find ~/.config/velstra/confg.ini"
echo "installed program: first start, login and a refused password as expected"

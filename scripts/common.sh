# Shared by scripts/run and scripts/test: install what is missing, build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELSTRA_BUILD_DIR:-$ROOT/build}"

RUNTIME_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  libsqlite3-dev libpq-dev libgl-dev libcups2-dev tdsodbc unixodbc-dev libxlsxwriter-dev
  fonts-wqy-microhei qt6-translations-l10n xdg-utils qt6-charts-dev libqt6opengl6-dev
)
# Making the Debian package: dpkg-shlibdeps finds the libraries it needs.
PACKAGE_PACKAGES=(dpkg-dev file binutils desktop-file-utils)
TEST_PACKAGES=(
  googletest libgtest-dev libbenchmark-dev postgresql xvfb xauth python3-openpyxl
  poppler-utils cups cups-client cups-bsd printer-driver-cups-pdf openssl sqlite3
  "${PACKAGE_PACKAGES[@]}"
)

# The accessibility benchmark (bench/run a11y): an X display, a session bus with
# the accessibility bus, and a listening client.
A11Y_PACKAGES=(xvfb xauth dbus at-spi2-core python3-pyatspi)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_all() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}

# make_test_certificates DIR SAN: in DIR a CA (ca.crt), a server certificate it
# signs for the names in SAN (server.crt, server.key, owned by the server's user
# when run as root), and a second CA that signed nothing (wrong-ca.crt).
make_test_certificates() {
  local dir="$1" san="$2"
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=velstra test CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=velstra other CA" \
    -keyout "$dir/wrong-ca.key" -out "$dir/wrong-ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=%s\n' "$san" >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
  chmod 600 "$dir/server.key" "$dir/ca.key" "$dir/wrong-ca.key"
  if [ "$(id -u)" = 0 ]; then chown -R postgres "$dir"; fi
  chmod 755 "$dir"
  chmod 644 "$dir/ca.crt" "$dir/wrong-ca.crt"
}

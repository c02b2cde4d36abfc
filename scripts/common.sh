# Shared by scripts/run and scripts/test: install what is missing, build.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELSTRA_BUILD_DIR:-$ROOT/build}"

RUNTIME_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  libsqlite3-dev libgl-dev libcups2-dev tdsodbc unixodbc-dev libxlsxwriter-dev
  fonts-wqy-microhei qt6-translations-l10n xdg-utils qt6-charts-dev libqt6opengl6-dev
)
# Making the Debian package: dpkg-shlibdeps finds the libraries it needs.
PACKAGE_PACKAGES=(dpkg-dev file binutils desktop-file-utils)
TEST_PACKAGES=(
  googletest libgtest-dev libbenchmark-dev postgresql xvfb xauth python3-openpyxl
  poppler-utils cups cups-client cups-bsd printer-driver-cups-pdf openssl sqlite3
  "${PACKAGE_PACKAGES[@]}"
)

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

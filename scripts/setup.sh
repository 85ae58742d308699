#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages that are missing,
# then the page's npm packages when the lock file changed. Idempotent and quick
# when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config nodejs npm
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev nlohmann-json3-dev
  libcurl4-openssl-dev libpoppler-cpp-dev libpoppler-private-dev libpng-dev
  libsodium-dev libx11-dev libidn2-dev libicu-dev libssl-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  # tests
  chromium xvfb xauth x11-utils xdotool imagemagick poppler-utils minisign openssl
  webkit2gtk-driver fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  # a window manager for the end-to-end tests that need one (full screen)
  openbox
)

missing=()
for package in "${PACKAGES[@]}"; do
  # nodejs/npm may come from elsewhere than Debian; a working command is enough.
  case "$package" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

lock_hash=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f node_modules/.qv-lock-hash || "$(cat node_modules/.qv-lock-hash)" != "$lock_hash" ]]; then
  echo "[setup] npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_hash" > node_modules/.qv-lock-hash
fi

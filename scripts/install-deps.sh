#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the examples need,
# when they are missing (clang and its runtime libraries build the fuzz
# targets).
set -euo pipefail

packages=(cmake g++ pkg-config make libfreetype-dev libfontconfig-dev fontconfig
  fonts-arphic-uming fonts-arphic-ukai fonts-noto-cjk fonts-liberation googletest libgtest-dev
  libbenchmark-dev libpng-dev zlib1g-dev libdeflate-dev nlohmann-json3-dev libcli11-dev coreutils
  python3 python3-pytest python3-venv python3-pip python3-pil python3-numpy mypy
  libqpdf-dev libpoppler-cpp-dev libjpeg-dev libtiff-dev libtiff-tools qpdf poppler-utils librsvg2-bin clang-14 libclang-rt-14-dev
  libssl-dev openssl libcpp-httplib-dev softhsm2 libengine-pkcs11-openssl libnss3-tools chromium wrk)
# Node.js runs the designer's browser tests; one installed another way
# (with its own npm) is used as it is.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# puppeteer-core for the designer's browser tests, at the versions its lock
# file names.
browser_tests="$(dirname "$0")/../tests/tools/browser"
if [ ! -f "$browser_tests/node_modules/.package-lock.json" ] ||
   [ "$browser_tests/package-lock.json" -nt "$browser_tests/node_modules/.package-lock.json" ]; then
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error)
fi

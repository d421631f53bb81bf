#!/usr/bin/env bash
# Installs every Debian package the project builds, tests, benchmarks and fuzzes with.
# Idempotent: packages already present are left alone, and the package lists are refreshed only
# when something is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git
    libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
    libsqlite3-dev libicu-dev libssl-dev libcurl4-openssl-dev
    libpng-dev libjpeg62-turbo-dev libgif-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libasound2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev lld ccache
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

# Node.js runs the reference hub client of the conformance test; a machine may already carry its own.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The reference hub client, pinned by the lock file; node_modules is never committed.
conformance="$(dirname "$0")/../tests/conformance"
if [ ! -d "$conformance/node_modules/@microsoft/signalr" ]; then
    (cd "$conformance" && npm ci --no-audit --no-fund --loglevel=error)
fi

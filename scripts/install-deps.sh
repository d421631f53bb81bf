#!/usr/bin/env bash
# Installs every Debian package the project builds, tests, benchmarks and fuzzes with; with --demo, only
# what building and running the demo needs (no test tools, no npm packages).
# Idempotent: packages already present are left alone, and the package lists are refreshed only
# when something is missing.
set -euo pipefail

demo_only=false
if [ "${1:-}" = "--demo" ]; then
    demo_only=true
fi

# The library, the chat server and the demo (GNU Readline edits the demo's typed line).
packages=(
    g++ cmake ninja-build pkg-config
    libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
    libsqlite3-dev libicu-dev libssl-dev libcurl4-openssl-dev
    libpng-dev libjpeg62-turbo-dev libgif-dev
    libpoppler-cpp-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libasound2-dev
    libreadline-dev
)
# The tests, benchmarks and fuzz targets.
if [ "$demo_only" = false ]; then
    # curl: the demo tests switch the outside chat server's faults through its control routes.
    packages+=(git libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev lld ccache curl)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

# Node.js runs the reference hub client of the conformance test; a machine may already carry its own.
if [ "$demo_only" = false ] && { ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; }; then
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

if [ "$demo_only" = true ]; then
    exit 0
fi

# The reference hub client, pinned by the lock file; node_modules is never committed.
conformance="$(dirname "$0")/../tests/conformance"
if [ ! -d "$conformance/node_modules/@microsoft/signalr" ]; then
    (cd "$conformance" && npm ci --no-audit --no-fund --loglevel=error)
fi

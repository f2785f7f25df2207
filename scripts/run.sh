#!/usr/bin/env bash
# Builds everything and starts the standalone program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/fonts.sh
scripts/build.sh build
app="build/QuorvelEQ_artefacts/Release/Standalone/QUORVEL EQ"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the program on a virtual one (xvfb-run)."
  exec xvfb-run -a dbus-run-session -- "$app"
fi
exec "$app"

#!/usr/bin/env bash
# Builds the page's four fonts into .cache/fonts, or into the folder given as
# the one argument (never committed):
#   IBM Plex Mono Regular, Medium and SemiBold, converted losslessly from the
#   WOFF files of IBM's npm package, and the console's own grid font.
# Re-running is cheap: the package is fetched once and verified every time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
npm_cache="$root/.cache/npm"
out=${1:-"$root/.cache/fonts"}
# Debian's python3 carries python3-fonttools; a python earlier on PATH may not.
python=/usr/bin/python3

package="@ibm/plex-mono"
version="2.5.0"
tarball="ibm-plex-mono-$version.tgz"
integrity="sha512-STBJIPxPomOYPmBMO7z5TKPJUotAF9u3gAUumTqVgwgrAO+K4FRNh0MlhsoJjKhJKsMbBJR10/bk4inkj/wc1w=="

log() { printf '[fonts] %s\n' "$*"; }

mkdir -p "$npm_cache" "$out"
if [ ! -f "$npm_cache/$tarball" ]; then
  log "fetching $package@$version"
  (cd "$npm_cache" && npm pack --silent "$package@$version" >/dev/null)
fi

# The same Subresource Integrity form as npm's lock files.
actual=$("$python" -c 'import base64, hashlib, sys
print("sha512-" + base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$npm_cache/$tarball")
if [ "$actual" != "$integrity" ]; then
  echo "integrity mismatch for $npm_cache/$tarball (removed; run again to fetch it anew)" >&2
  echo "  expected $integrity" >&2
  echo "  actual   $actual" >&2
  rm -f "$npm_cache/$tarball"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faces=(Regular Medium SemiBold)
members=()
for face in "${faces[@]}"; do members+=("package/fonts/complete/woff/IBMPlexMono-$face.woff"); done
tar -xzf "$npm_cache/$tarball" -C "$work" "${members[@]}"

for face in "${faces[@]}"; do
  "$python" - "$work/package/fonts/complete/woff/IBMPlexMono-$face.woff" "$work/IBMPlexMono-$face.ttf" <<'PY'
import sys
from fontTools.ttLib import TTFont
# Keep the head table as shipped so the output is byte-for-byte reproducible.
font = TTFont(sys.argv[1], recalcTimestamp=False)
font.flavor = None
font.save(sys.argv[2])
PY
done

"$python" "$root/scripts/grid_font.py" "$work/QuorvelGrid-Regular.ttf"

# Unchanged fonts keep their time stamps, so the build does not recompile
# the embedded assets on every run.
for font in IBMPlexMono-Regular.ttf IBMPlexMono-Medium.ttf IBMPlexMono-SemiBold.ttf QuorvelGrid-Regular.ttf; do
  cmp -s "$work/$font" "$out/$font" || mv "$work/$font" "$out/$font"
done
log "fonts up to date in $out"

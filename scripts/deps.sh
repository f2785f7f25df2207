#!/usr/bin/env bash
# Installs and fetches everything the build and the tests need, then exits.
# Each step checks first, so a second run costs a few seconds.
#   scripts/deps.sh            apt packages, JUCE 8.0.6, the VST3 validator
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
mkdir -p "$cache"

log() { printf '[deps] %s\n' "$*"; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# --- Debian packages ---------------------------------------------------------
packages=(build-essential cmake pkgconf ninja-build libasound2-dev libgtk-3-dev xdotool lilv-utils liblilv-dev jalv jackd2
          libwebkit2gtk-4.1-dev libgtest-dev libbenchmark-dev xvfb xauth dbus
          dpkg-dev libfftw3-dev python3-fonttools clang libclang-rt-14-dev
          chromium nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node and npm may come from elsewhere than Debian; only ask apt when absent
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]:-}"
if [ "${#missing[@]}" -gt 0 ]; then
  log "installing ${missing[*]}"
  aptlog=$(mktemp)
  { as_root apt-get update -q && as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$aptlog" 2>&1 \
    || { cat "$aptlog"; exit 1; }
  rm -f "$aptlog"
fi

# --- Source packages from Debian 13, through a private apt configuration -----
# The system's sources stay untouched; the mirror is the one apt already uses.
mirror() {
  local uri
  uri=$(grep -hE '^\s*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
  [ -n "$uri" ] || uri=$(grep -hE '^\s*deb\s' /etc/apt/sources.list 2>/dev/null | grep -v security | awk '{for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' | head -n1 || true)
  [ -n "$uri" ] || { echo "no Debian mirror found in apt's sources" >&2; exit 1; }
  printf '%s' "$uri"
}

fetch_source() { # name=version destdir
  local package=$1 dest=$2 apt="$cache/apt-trixie"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$dest"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(mirror) trixie main" >"$apt/sources.list"
  local opts=(-o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts=/nonexistent
              -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  [ -n "$(ls "$apt/lists" 2>/dev/null | grep -v partial)" ] || apt-get "${opts[@]}" -q update >/dev/null
  (cd "$dest" && apt-get "${opts[@]}" -q source --download-only "$package" >/dev/null 2>&1) || true
}

check_sha() { # file sha256
  echo "$2  $1" | sha256sum -c --quiet - || { echo "checksum mismatch: $1" >&2; exit 1; }
}

# --- JUCE 8.0.6 ----------------------------------------------------------------
juce="$cache/juce-8.0.6"
if [ ! -f "$juce/CMakeLists.txt" ]; then
  log "fetching JUCE 8.0.6 source from Debian"
  dl="$cache/dl-juce"; rm -rf "$dl"
  fetch_source juce=8.0.6+ds-2 "$dl"
  check_sha "$dl/juce_8.0.6+ds.orig.tar.xz" 4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef
  check_sha "$dl/juce_8.0.6+ds-2.debian.tar.xz" 98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1
  rm -rf "$juce.tmp"
  (cd "$dl" && dpkg-source --no-check -x juce_8.0.6+ds-2.dsc "$juce.tmp" >/dev/null)
  mv "$juce.tmp" "$juce"; rm -rf "$dl"
fi

# --- Steinberg's VST3 validator -----------------------------------------------
vst="$cache/vst3sdk"
validator="$vst/build/bin/Release/validator"
if [ ! -x "$validator" ]; then
  log "fetching and building the VST3 validator"
  dl="$cache/dl-vst3sdk"; rm -rf "$dl" "$vst"
  fetch_source vst3sdk=3.7.10.14+~4.13.3-4 "$dl"
  declare -A parts=(
    [vst3sdk_3.7.10.14+~4.13.3.orig.tar.gz]=.
    [vst3sdk_3.7.10.14+~4.13.3.orig-base.tar.gz]=base
    [vst3sdk_3.7.10.14+~4.13.3.orig-cmake.tar.gz]=cmake
    [vst3sdk_3.7.10.14+~4.13.3.orig-pluginterfaces.tar.gz]=pluginterfaces
    [vst3sdk_3.7.10.14+~4.13.3.orig-public-sdk.tar.gz]=public.sdk
    [vst3sdk_3.7.10.14+~4.13.3.orig-vstgui4.tar.gz]=vstgui4)
  while IFS=' ' read -r sum file; do
    check_sha "$dl/$file" "$sum"
    mkdir -p "$vst/${parts[$file]}"
    tar -xf "$dl/$file" -C "$vst/${parts[$file]}" --strip-components=1
  done <"$root/scripts/vst3sdk.sha256"
  cmake -S "$vst" -B "$vst/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
    -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
    -DSMTG_CREATE_PLUGIN_LINK=OFF >/dev/null
  cmake --build "$vst/build" --target validator >/dev/null
  rm -rf "$dl"
fi

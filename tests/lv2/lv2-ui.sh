#!/bin/sh
# The console in a Linux LV2 host: Debian's jalv.gtk3 on a JACK server with
# the dummy backend, under the X server this runs in (xvfb-run). Passes when
# the host's window shows a rendered console; the screenshot is kept.
#   lv2-ui.sh LV2_FOLDER SCREEN_GRAB ARTEFACT_FOLDER
set -u
export LV2_PATH="$1:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2"
grab=$2
out=$3
mkdir -p "$out"
server="quorvel-lv2-ui-$$"
fail() { echo "lv2-ui: $*" >&2; cat "$out/jalv.log" >&2 2>/dev/null; stop; exit 1; }
stop() {
  # A signal the host handles: it closes the UI, whose web view child quits with it.
  [ -n "${host:-}" ] && kill -INT "$host" 2>/dev/null && wait "$host" 2>/dev/null
  [ -n "${jack:-}" ] && kill "$jack" 2>/dev/null && wait "$jack" 2>/dev/null
  host=; jack=
}

JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" -d dummy -r 48000 -p 512 >"$out/jackd.log" 2>&1 &
jack=$!
export JACK_DEFAULT_SERVER="$server"
sleep 1
jalv.gtk3 -s urn:quorvel:eq >"$out/jalv.log" 2>&1 &
host=$!

# The window appears first; the page takes a few seconds more to draw.
window=
for _ in $(seq 1 150); do
  window=$(xdotool search --name '^QUORVEL EQ$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || fail "jalv.gtk3 opened no QUORVEL EQ window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -ge 1200 ] && [ "$HEIGHT" -ge 940 ] || fail "the window is ${WIDTH}x${HEIGHT}, not the editor's 1200x940"

# The console sits at the bottom of the host's window, below jalv's menu bar.
top=$((Y + HEIGHT - 940))
result=
for _ in $(seq 1 60); do
  result=$("$grab" "$out/lv2-ui.png" "$X" "$top" 1200 940) || fail "could not grab the screen"
  set -- $result
  # A drawn console: mostly its dark background, and the many colours of its text and rules.
  [ "$2" -gt 300 ] && [ "$4" -gt 30 ] && break
  result=
  sleep 0.5
done
[ -n "$result" ] || fail "the window never showed the console ($("$grab" "$out/lv2-ui.png" "$X" "$top" 1200 940))"
echo "lv2-ui: console shown ($result), screenshot $out/lv2-ui.png"
stop

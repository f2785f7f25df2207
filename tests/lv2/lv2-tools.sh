#!/bin/sh
# The LV2 bundle through Debian's lilv tools, as a Linux host sees it:
# lv2ls lists it, lv2info reads its class, ports and latency port.
#   lv2-tools.sh LV2_FOLDER WORK_FOLDER
set -eu
export LV2_PATH="$1:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2"
work=$2
uri=urn:quorvel:eq
fail() { echo "lv2-tools: $*" >&2; exit 1; }
mkdir -p "$work"

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
lv2info "$uri" >"$work/lv2info.txt" || fail "lv2info failed"
expect() { grep -qE "$1" "$work/lv2info.txt" || fail "lv2info shows no '$1'"; }
expect '^[[:space:]]*Class:[[:space:]]+Equaliser Plugin$'
expect '^[[:space:]]*Has latency:[[:space:]]+yes, reported by port [0-9]+$'
for symbol in audio_in_1 audio_in_2 audio_in_3 audio_in_4 audio_out_1 audio_out_2 latency enabled; do
  expect "Symbol:[[:space:]]+$symbol\$"
done
[ "$(grep -c 'AudioPort' "$work/lv2info.txt")" -eq 6 ] || fail "expected six audio ports"

# lv2apply (lilv 0.24) connects only audio and control ports and refuses
# the plug-in's atom ports, through which JUCE's wrapper carries the
# parameters: rendering through the bundle is the lilv host test's.
echo "lv2-tools: ok"

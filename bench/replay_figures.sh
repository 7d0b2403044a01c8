#!/bin/sh
# Figures of the replays, from a release build (make bench):
#   the year-long key reported (a 4-line journal whose key comes a year on);
#   weeg --report on N sessions (default 30000), on every core against one.
#   sh bench/replay_figures.sh [build-dir] [sessions]
set -e
build=$(cd "${1:-build/bench}" && pwd)
sessions=${2:-30000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'weeg-journal 1 weeg\nstart 43200000\nk 31535999000 13\ne 31535999500 0 x\n' >year.weeglog
start=$(date +%s%N)
"$build/weeg" --report year.weeglog >/dev/null
echo "the year-long key: weeg --report in $(( ($(date +%s%N) - start) / 1000000 )) ms"

# A pupil's exercise session, recorded headless, as every session of the class.
"$build/weeg" --headless --clock 12:00:00.00 --record one.weeglog --keys \
  '{Enter}{Enter}31{wait 500}{Enter}{wait 2000}3{Enter}{wait 1000}{Enter}{wait 2000}0{Enter}{wait 1000}{Enter}{wait 2000}1{Enter}{wait 1000}{Enter}{wait 2000}7{Enter}{wait 1500}{Enter}{wait 3000}{Esc}{wait 500}{Esc}{wait 300}9' \
  >/dev/null || true
mkdir class
i=0
while [ $i -lt "$sessions" ]; do
  cp one.weeglog "class/s$i.weeglog"
  i=$((i + 1))
done
for cores in all 1; do
  start=$(date +%s%N)
  if [ $cores = all ]; then
    "$build/weeg" --report class >/dev/null
  else
    taskset -c 0 "$build/weeg" --report class >/dev/null
  fi
  echo "weeg --report on $sessions sessions, $cores core(s) ($(nproc) here): $(( ($(date +%s%N) - start) / 1000000 )) ms"
done

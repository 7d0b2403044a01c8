#!/bin/sh
# Hostile journals of every kind through `weeg --replay --headless` and
# `weeg --report`: the slowest run, the largest resident size, how many ran
# into the bound (a hang) and how many left a sanitizer report.
#   bench/hostile_journals.sh [WEEG [BOUND_S]]   (default build/bench/weeg, 10 s)
set -u
weeg=$(realpath "${1:-build/bench/weeg}")
bound=${2:-10}
dir=$(mktemp -d "${TMPDIR:-/tmp}/weeg-hostile-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

menu='{Enter}{Enter}'
game="${menu}4{Enter}{Enter}1{Enter}{wait 100}{Down}{wait 300}{Down}{wait 300}{Down}{wait 1000}{Left}{wait 300}{End}"
game="$game{wait 3000}{Tab}{wait 200}{Down}{wait 300}{Down}{wait 300}{Down}{wait 300}{Down}{wait 300}{Down}"
game="$game{wait 300}{Down}{wait 1000}{Right}{wait 300}{End}{wait 5000}{Esc}{wait 8000}Ria{Enter}{wait 3000}x9"
exercise="${menu}31{Enter}{wait 4000}3{Enter}{Enter}{wait 2660}0{Enter}{Enter}{wait 3300}10{Enter}{Enter}{Esc}{Esc}9"
quiz="${menu}22"
for q in 1 2 3 4 5 6 7 8 9; do quiz="$quiz{wait 500}1{Enter}"; done
quiz="$quiz{Enter}{Esc}9"
mkdir kinds
# weegcln's own session (which also makes the game's list), given to weeg.
"$(dirname "$weeg")/weegcln" --headless --keys "j{Enter}" --record kinds/weegcln.weeglog >/dev/null 2>&1
for kind in game exercise quiz; do
  eval keys=\$$kind
  "$weeg" --headless --keys "$keys" --record "$kind.weeglog" >/dev/null 2>&1
  lines=$(wc -l <"$kind.weeglog")
  n=1
  while [ "$n" -lt "$lines" ]; do
    head -n "$n" "$kind.weeglog" >"kinds/cut-$kind-$n.weeglog"
    n=$((n + 1))
  done
  # And cut inside its last line, as a full disk leaves it.
  head -c -3 "$kind.weeglog" >"kinds/midline-$kind.weeglog"
done
head='weeg-journal 1 weeg
start 43200000'
{ echo "$head"; for i in 1 2 3 4 5 6 7 8 9 10; do echo "k 999999999999999 13"; done; } >kinds/huge-keys.weeglog
{ echo "$head"; for i in 1 2 3 4 5 6 7 8 9 10; do echo "j 0 999999999999999"; done; } >kinds/huge-jumps.weeglog
{ echo "$head"; echo "k -250 13"; } >kinds/negative.weeglog
{ echo "$head"; awk 'BEGIN { for (i = 0; i < 1000000; i++) print "k 1 32" }'; } >kinds/million-keys.weeglog
{ echo "$head"; printf 'pupil '; head -c 10485760 /dev/zero | tr '\0' A; echo; echo "k 5 27"; } >kinds/long-line.weeglog
{ echo "$head"; printf 'r 0 0 '; head -c 10485760 /dev/zero | tr '\0' 0; echo; } >kinds/long-read.weeglog
head -c 65536 /dev/urandom >kinds/binary.weeglog
mkfifo kinds/fifo.weeglog
ln -s /dev/zero kinds/zero.weeglog

runs=0 hangs=0 reports=0 worst_s=0 worst_kb=0 worst_what=
for file in kinds/*.weeglog; do
  for mode in replay report; do
    if [ "$mode" = replay ]; then set -- --replay "$file" --headless; else set -- --report "$file"; fi
    /usr/bin/time -f '%e %M' -o time.txt timeout "$bound" "$weeg" "$@" >/dev/null 2>err.txt
    status=$?
    runs=$((runs + 1))
    [ "$status" = 124 ] && hangs=$((hangs + 1)) && echo "hang: $mode $file"
    grep -q 'runtime error\|AddressSanitizer\|LeakSanitizer' err.txt && reports=$((reports + 1)) && echo "sanitizer: $mode $file"
    # The last line: time(1) puts a line of its own before it for a status.
    s=$(tail -n 1 time.txt | cut -d' ' -f1)
    kb=$(tail -n 1 time.txt | cut -d' ' -f2)
    case "$kb" in '' | *[!0-9]*) s=$bound kb=0 ;; esac
    if awk "BEGIN { exit !($s > $worst_s) }"; then worst_s=$s; worst_what="$mode $file"; fi
    [ "$kb" -gt "$worst_kb" ] && worst_kb=$kb
  done
done
echo "$runs runs ($(ls kinds | wc -l) journals, replay and report each): $hangs reached the ${bound} s bound," \
  "$reports left a sanitizer report"
echo "slowest: $worst_s s ($worst_what); largest: $((worst_kb / 1024)) MB resident"
[ "$hangs" = 0 ] && [ "$reports" = 0 ]

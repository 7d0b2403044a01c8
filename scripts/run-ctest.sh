#!/bin/sh
# ctest in a build folder. Under CI=true an entry that was skipped (no
# Chromium, no node, no page) fails the run, each with its own reason:
# a green run must have run everything.
#   run-ctest.sh BUILD-DIR [ctest options]
set -u
cd "$1" || exit 2
shift
log=$(mktemp)
trap 'rm -f "$log" "$log.status"' EXIT
# Shown as it runs, and kept to read the skipped entries from.
{ ctest --output-on-failure "$@"; echo $? >"$log.status"; } 2>&1 | tee "$log"
status=$(cat "$log.status")
[ "${CI:-}" = true ] || exit $status
skipped=$(sed -n 's/^[[:space:]]*[0-9][0-9]* - \(.*\) (Skipped)$/\1/p' "$log")
[ -z "$skipped" ] && exit $status
echo
echo "CI=true: skipped entries fail the run:"
for name in $skipped; do
  reason=$(ctest -R "^$name\$" -V 2>&1 | grep -m1 -i 'skipped:' | sed 's/^[0-9]*: //')
  echo "  $name: ${reason:-no reason given}"
done
exit 1

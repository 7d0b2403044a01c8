#!/bin/sh
# The set-up commands for a machine that has nothing yet: no make, no git,
# no sudo (a minimal Debian). Installs make and the rest with apt-get (as
# root, or through sudo or su), then hands the target to make:
#   sh setup.sh run     builds and starts WEEG in this terminal
#   sh setup.sh test    every test (installs the browser build and Chromium too)
#   sh setup.sh klas    the class server
# Any other make target works the same way; with none, run.
set -e
cd "$(dirname "$0")"
target=${1:-run}
[ $# -gt 0 ] && shift
# make itself (each target then installs what else it needs: make klas the
# class server's libraries, make test the browser build and Chromium).
sh scripts/install-deps.sh run
exec make "$target" "$@"

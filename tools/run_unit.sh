#!/bin/sh
# Runs the unit as `make run` gives it to a person, start after start, and
# says how its run ended.
#
# Usage: run_unit.sh BUILD_DIR ROOT [UNIT OPTIONS...]
#
# Status 20 or 21: the unit confirmed a software update from the card in
# slot 0 or 1; the flasher installs it and the unit starts again.
# Status 10 ends both a power off and a reset after a fatal error: a start
# during which FATAL.LOG (in the unit's working folder) grew ended in a
# fatal reset, which is said with the log's last line and ends this script
# with status 10; otherwise it was the clean power off, status 0.
# Any other status (2: Ctrl-C or SIGTERM) is passed on.
set -u
BUILD=$1
ROOT=$2
shift 2
CWD=$ROOT/usr/vondrel
FATAL=$CWD/FATAL.LOG

fatal_size() {
  if [ -f "$FATAL" ]; then wc -c <"$FATAL"; else echo 0; fi
}

while :; do
  before=$(fatal_size)
  VONDREL_ROOT=$ROOT VONDREL_CWD=$CWD "$BUILD/app/vondrel" "$@"
  status=$?
  case $status in
    20|21) VONDREL_ROOT=$ROOT "$BUILD/tools/vondrel-flash" || exit 1 ;;
    10)
      if [ "$(fatal_size)" -gt "$before" ]; then
        echo "vondrel: the unit reset after a fatal error: $(tail -n 1 "$FATAL")" >&2
        echo "vondrel: every fatal error is kept in $FATAL" >&2
        exit 10
      fi
      exit 0 ;;
    *) exit $status ;;
  esac
done

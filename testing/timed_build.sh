#!/bin/sh
# One tree's build for `make test`, timed: the wall time goes to
# TREE/.build_seconds and the length of ninja's log before the build to
# TREE/.ninja_log.mark, from which testing/test_times.py sums the compile
# time of this build alone.
# Usage: timed_build.sh TREE JOBS [TARGET...]
set -u
tree=$1
jobs=$2
shift 2
if [ -f "$tree/.ninja_log" ]; then wc -l < "$tree/.ninja_log" > "$tree/.ninja_log.mark"; else echo 0 > "$tree/.ninja_log.mark"; fi
start=$(date +%s)
if [ $# -gt 0 ]; then
  cmake --build "$tree" -j "$jobs" --target "$@"
else
  cmake --build "$tree" -j "$jobs"
fi
status=$?
echo $(($(date +%s) - start)) > "$tree/.build_seconds"
exit $status

#!/usr/bin/env bash
# Checks that the filters of a test program's CTest entries select each of its cases exactly once:
# a case that no entry selects would never run, and one that two select would run twice. Run by
# the <program>_entries tests.
#   cmake/check-test-entries.sh <program> <filter>...
set -euo pipefail
program=$1
shift
export ASAN_OPTIONS=detect_leaks=0
cases() {
  "$program" --gtest_list_tests "$@" | awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }'
}
all=$(cases | LC_ALL=C sort)
selected=$(for filter in "$@"; do cases --gtest_filter="$filter"; done | LC_ALL=C sort)
[[ -n $all ]] || { echo "$program lists no cases"; exit 1; }
status=0
missing=$(LC_ALL=C comm -23 <(printf '%s\n' "$all") <(printf '%s\n' "$selected" | LC_ALL=C sort -u))
if [[ -n $missing ]]; then
  echo "cases that no entry runs:"
  printf '  %s\n' $missing
  status=1
fi
twice=$(printf '%s\n' "$selected" | uniq -d)
if [[ -n $twice ]]; then
  echo "cases that more than one entry runs:"
  printf '  %s\n' $twice
  status=1
fi
echo "$(printf '%s\n' "$all" | wc -l) cases in $# entries"
exit $status

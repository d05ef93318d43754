#!/usr/bin/env bash
# Builds brevlin.exe and its tests with the mingw-w64 cross preset and runs the tests under wine,
# in a wine prefix made for this run only. Exits 77 (skipped) only when the cross compiler or
# 64-bit wine is not installed, and fails then under CI (CI set to anything but "", "0" or
# "false"), where scripts/setup installs both.
#   run-under-wine.sh <source dir> <build dir>
set -euo pipefail
source_dir=$1
build_dir=$2

missing() {
  local ci=${CI:-}
  case ${ci,,} in
    "" | 0 | false) echo "SKIPPED: $1" && exit 77 ;;
    *) echo "FAILED: $1, which CI must have" && exit 1 ;;
  esac
}
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver; do
  command -v "$tool" >/dev/null 2>&1 || missing "$tool is not installed (scripts/setup installs mingw-w64 and wine)"
done
if ! command -v wine64 >/dev/null 2>&1 && [[ ! -x /usr/lib/wine/wine64 ]]; then
  missing "64-bit wine (wine64) is not installed (scripts/setup installs it)"
fi

# A display of its own, larger than any window the tests make: a window that does not fit the
# screen is cut to it, whatever display the caller has.
if [[ -z "${BREVLIN_WINE_DISPLAY:-}" ]]; then
  export BREVLIN_WINE_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 3840x2160x24" "$0" "$@"
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/brevlin-wine.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No .NET or HTML engine for the prefix: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix" "$prefix.log" "$prefix.build.log"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

# Wine's first start (making the prefix) is the slow part: it runs while the build does, under
# one wine server that every later wine command of this run shares. Should this script be
# killed outright, the server still ends two minutes after its last program.
wineserver -p120
(
  wineboot -i
  # Without a window manager a managed window takes seconds to close; these are not managed.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
) >"$prefix.log" 2>&1 &
boot=$!

start=$SECONDS
cmake -S "$source_dir/runner/windows" --preset windows-tests -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j3 >"$prefix.build.log" 2>&1 || { cat "$prefix.build.log"; exit 1; }
echo "cross build: $((SECONDS - start)) s"

if ! wait "$boot"; then
  cat "$prefix.log"
  echo "wine could not make its prefix"
  exit 1
fi
echo "cross build and wine prefix: $((SECONDS - start)) s"
# A hung test fails the run instead of holding it.
timeout 300 wine "$build_dir/bin/runner_windows_test.exe"

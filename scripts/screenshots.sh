#!/usr/bin/env bash
# Takes the pictures in docs/screenshots/ anew: the GUI tests that take them run on a private
# X server (Xvfb, as a till without a desktop) with the fonts the system installs, against
# private Firebird servers.
#
#   scripts/screenshots.sh [BUILD_DIR]     default: build
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
out=$repo/docs/screenshots
root=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  "$repo/scripts/test-servers.sh" stop "$root" > /dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
"$repo/scripts/test-servers.sh" start "$root" > /dev/null
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$root/xvfb.display" 2> "$root/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [[ -s "$root/xvfb.display" ]] && break
  sleep 0.05
done
export DISPLAY=:$(head -n1 "$root/xvfb.display") QT_QPA_PLATFORM=xcb LANG=de_DE.UTF-8
export KOVANTEL_TEST_SERVERS=$root/servers.env XDG_STATE_HOME=$root/state KOVANTEL_SCREENSHOTS=$out
mkdir -p "$out" "$root/state"
"$build/tests/test_articles_page" screenshotsWhenAsked
"$build/tests/test_text_fit" screenshotsWhenAsked
"$build/tests/report_tests" --gtest_filter='*WhenAsked*'
"$build/tests/test_select_by_rate" screenshotsWhenAsked
"$build/tests/test_limited_change" screenshotsWhenAsked
echo "pictures in $out"

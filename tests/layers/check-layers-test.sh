#!/usr/bin/env bash
# The layer check passes on the real sources and fails on a small tree with a loop between
# two folders and on one with an include against the direction of the layers.
set -euo pipefail
check=$1
src=$2
python3 "$check" "$src"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/loop/fb" "$tmp/loop/win" "$tmp/upward/vat" "$tmp/upward/data"
printf '#include "win/Guarded.h"\n' > "$tmp/loop/fb/FbError.cpp"
printf '#include "fb/FbError.h"\n' > "$tmp/loop/win/Guarded.cpp"
printf '#include "data/MainData.h"\n' > "$tmp/upward/vat/ArticlesTable.cpp"
printf '#include "vat/ArticlesTable.h"\n' > "$tmp/upward/data/MainData.cpp"

for tree in loop upward; do
  if out=$(python3 "$check" "$tmp/$tree"); then
    echo "the check passed a tree with a wrong include ($tree):"; echo "$out"; exit 1
  fi
  echo "$tree: refused as it should be:"; echo "$out"
done
grep -q 'loop between folders' <<<"$(python3 "$check" "$tmp/loop" || true)"

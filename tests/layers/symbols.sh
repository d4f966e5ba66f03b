#!/usr/bin/env bash
# The engine layer's libraries, given bottom to top: none may use a symbol that only a library
# above it defines. (The include check in scripts/lint catches the header side; this catches a
# call that slips past it, e.g. through a declaration written by hand.)
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
names=()
for lib in "$@"; do
  name=$(basename "$lib" .a)
  names+=("$name")
  nm -g --defined-only "$lib" 2>/dev/null | awk 'NF >= 3 && $2 != "U" { print $3 }' | sort -u >"$dir/$name.def"
  nm -u "$lib" 2>/dev/null | awk '$1 == "U" { print $2 }' | sort -u >"$dir/$name.und"
done
status=0
: >"$dir/below"
for ((i = 0; i < ${#names[@]}; i++)); do
  name=${names[i]}
  sort -u "$dir/below" "$dir/$name.def" -o "$dir/below"
  : >"$dir/above"
  for ((j = i + 1; j < ${#names[@]}; j++)); do cat "$dir/${names[j]}.def" >>"$dir/above"; done
  sort -u "$dir/above" -o "$dir/above"
  # Used here, defined above, and not defined here or below.
  comm -12 "$dir/$name.und" "$dir/above" | comm -23 - "$dir/below" >"$dir/wrong"
  while read -r symbol; do
    owner=""
    for ((j = i + 1; j < ${#names[@]}; j++)); do
      if grep -qxF "$symbol" "$dir/${names[j]}.def"; then owner=${names[j]}; break; fi
    done
    echo "$name uses $(echo "$symbol" | c++filt) from $owner, above it"
    status=1
  done <"$dir/wrong"
done
[ "$status" = 0 ] && echo "${#names[@]} libraries keep to their order"
exit "$status"

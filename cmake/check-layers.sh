#!/usr/bin/env bash
# Checks the include edges of the source tree against cmake/layers.txt: every quoted include
# must name a header by its full path, stay inside the layers its own layer may include, and no
# two folders may include each other, directly or through others. Prints each offending line and
# exits 1 when there is one; run by the "layers" test.
#   cmake/check-layers.sh [source-dir]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$src"

tops=(app platform runner tests bench)
existing=()
for t in "${tops[@]}"; do [[ -d $t ]] && existing+=("$t"); done

files=$(find "${existing[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cpp.in' -o -name '*.h.in' \) | LC_ALL=C sort)
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

# The include lines, as "file<TAB>line<TAB>included path".
includes() {
  { printf '%s\n' "$files" | xargs -d '\n' grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' /dev/null || true; } |
    sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)".*$/\1\t\2\t\3/'
}

status=0
{ printf 'FILES\n%s\nINCLUDES\n' "$files"; includes; } | awk -F'\t' -v layers=cmake/layers.txt -v edges="$edges" '
function dirname(p,   i) { i = match(p, /\/[^\/]*$/); return i ? substr(p, 1, i - 1) : "." }
function layerOf(p,   d, best, bestLen, k, f, n) {
    d = dirname(p); best = ""; bestLen = -1
    for (k = 1; k <= nfolders; k++) {
        f = folder[k]
        if (recursive[k]) { if (index(p, f "/") != 1) continue }
        else if (d != f) continue
        n = length(f)
        if (n > bestLen) { bestLen = n; best = owner[k] }
    }
    return best
}
function fail(msg) { print msg > "/dev/stderr"; bad = 1 }
BEGIN {
    while ((getline line < layers) > 0) {
        sub(/#.*/, "", line)
        if (line ~ /^[[:space:]]*$/) continue
        nparts = split(line, part, "|")
        if (nparts != 3) { fail(layers ": malformed line: " line); continue }
        name = part[1]; gsub(/[[:space:]]/, "", name)
        if (name in order) fail(layers ": layer " name " is listed twice")
        order[name] = ++nlayers
        nf = split(part[2], fs, /[[:space:]]+/)
        for (i = 1; i <= nf; i++) {
            if (fs[i] == "") continue
            f = fs[i]; rec = sub(/\/\*\*$/, "", f)
            nfolders++; folder[nfolders] = f; recursive[nfolders] = rec; owner[nfolders] = name
        }
        na = split(part[3], as, /[[:space:]]+/)
        for (i = 1; i <= na; i++) {
            if (as[i] == "") continue
            if (!(as[i] in order)) fail(layers ": " name " may include " as[i] ", which is not listed above it")
            allowed[name, as[i]] = 1
        }
    }
    mode = ""
}
$0 == "FILES" { mode = "files"; next }
$0 == "INCLUDES" { mode = "includes"; next }
mode == "files" {
    if ($0 != "" && layerOf($0) == "") fail($0 ": in no layer of " layers)
    next
}
mode == "includes" {
    file = $1; lineNo = $2; inc = $3
    if (inc !~ /\//) { fail(file ":" lineNo ": include \"" inc "\" by its full path"); next }
    top = inc; sub(/\/.*/, "", top)
    if (top != "app" && top != "platform" && top != "runner" && top != "tests" && top != "bench") next
    from = layerOf(file); to = layerOf(inc)
    if (from == "" || to == "") { if (to == "") fail(file ":" lineNo ": " inc " is in no layer"); next }
    if (from != to && !((from, to) in allowed))
        fail(file ":" lineNo ": " from " may not include " to " (" inc ")")
    if (dirname(file) != dirname(inc)) print dirname(file), dirname(inc) > edges
}
END { exit bad }
' || status=1

# Folder cycles: tsort names the folders of each loop it finds.
if ! loops=$(LC_ALL=C sort -u "$edges" | tsort 2>&1 >/dev/null); then
  printf '%s\n' "$loops" | awk '
    function report() { if (n) print "include cycle between folders: " path " -> " first }
    /input contains a loop/ { report(); path = ""; n = 0; next }
    { sub(/^tsort: /, ""); if (!n++) { first = $0; path = $0 } else path = path " -> " $0 }
    END { report() }' >&2
  status=1
fi
exit $status

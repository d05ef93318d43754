#!/usr/bin/env bash
# GCC 12 destroys a lambda that captures by copy twice when it is made inside a co_await expression
# ("co_await runInWorker([data] { ... })"): its captures are freed twice and the heap is
# corrupted. Prints every such expression in the source tree and exits 1 when there is one; run
# by the "coroutine-lambdas" test. Name the lambda and the task in locals, then await the task.
#   cmake/check-coroutine-lambdas.sh [source-dir]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$src"

dirs=()
for d in app platform runner tests bench; do [[ -d $d ]] && dirs+=("$d"); done
find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | LC_ALL=C sort -z | xargs -0 perl -e '
my $status = 0;
for my $file (@ARGV) {
    open(my $fh, "<", $file) or die "$file: $!";
    local $/;
    my $text = <$fh>;
    close $fh;
    # Comments and literals go, with their line breaks kept so that line numbers still hold.
    $text =~ s{//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\x27(?:\\.|[^\x27\\\n])*\x27}{ (my $m = $&) =~ s/[^\n]/ /g; $m }gse;
    while ($text =~ /\bco_await\b/g) {
        my $start = pos($text);
        my ($depth, $i, $n) = (0, $start, length $text);
        for (; $i < $n; ++$i) {
            my $c = substr($text, $i, 1);
            if ($c =~ /[([{]/) { ++$depth }
            elsif ($c =~ /[)\]}]/) { last if $depth == 0; --$depth }
            elsif ($depth == 0 && ($c eq ";" || $c eq ",")) { last }
        }
        my $operand = substr($text, $start, $i - $start);
        # Only copies can be destroyed twice: "this" and captures by reference are harmless.
        my $copies = 0;
        while ($operand =~ /\[([^\[\]]*)\]\s*(?:\(|\{|mutable\b|->)/g) {
            $copies += grep { $_ ne "" && $_ ne "this" && !/^&/ } map { s/^\s+|\s+$//gr } split /,/, $1;
        }
        next unless $copies;
        my $line = 1 + (substr($text, 0, $start) =~ tr/\n//);
        print "$file:$line: a lambda capturing by copy inside a co_await expression\n";
        $status = 1;
    }
}
exit $status;
' || exit 1

#!/usr/bin/env bash
# Times this program against plink2 (Debian package plink2, always one
# thread) on the data of make-data.sh, in alternating pairs (ours, then the
# peer's, RUNS times after one unmeasured pair), and prints per case the
# medians of wall-clock time, CPU time (user + system) and peak memory of
# each, and the median over the pairs of the ratio ours / peer's. With -b,
# the cases of the classic methods ("expected", "ml", ...) time them on the
# imputed data against another build of this program instead.
#
#   bench/peer/compare.sh [-n RUNS] [-d DATA] [-t TALIVEN] [-b BASELINE] [CASE ...]
#
# RUNS: pairs measured (default 5); DATA: the data directory
# (default /tmp/taliven-peer-data; made by make-data.sh when missing);
# TALIVEN: the program (default build/core/taliven). Cases: imputed,
# imputed-covariates, imputed100k, imputed100k-covariates, expected-covariates
# and expected100k-covariates (-method expected with the three covariates on
# the imputed and imputed100k data), samples100k, samples500k,
# vcf, vcf-bgzip, and with -b expected, threshold, ml, em, score, bayesian,
# and each of them with the three covariates (expected-covariates-b,
# threshold-covariates, ...) (default: imputed, imputed-covariates,
# samples100k, samples500k, vcf, vcf-bgzip). Exits with status 1 when a run
# fails or this program's results lack rows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=5
data=/tmp/taliven-peer-data
taliven=$(pwd)/build/core/taliven
baseline=""
while getopts "n:d:t:b:" option; do
  case $option in
    n) runs=$OPTARG ;;
    d) data=$OPTARG ;;
    t) taliven=$(realpath "$OPTARG") ;;
    b) baseline=$(realpath "$OPTARG") ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(imputed imputed-covariates samples100k samples500k vcf vcf-bgzip)
[ -x "$taliven" ] || { echo "no program at $taliven (build it, or give -t)" >&2; exit 2; }
[ -d "$data" ] && [ -s "$data/calls.vcf.gz" ] && [ -s "$data/imputed100k.bgen" ] || "$here/make-data.sh" "$data" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$data"

# Sets `ours`, `theirs` (commands as arrays) and `variants` for a case.
set_case() {
  local peer_glm=(plink2 --threads 1 --out "$work/peer")
  case $1 in
    imputed|imputed100k)
      ours=("$taliven" -data "$1.bgen" "$1.taliven.sample" -pheno PHENO1 -method newml -frequentist 1)
      theirs=("${peer_glm[@]}" --bgen "$1.bgen" ref-first --sample "$1.sample" --glm no-firth hide-covar allow-no-covars)
      variants=$([ "$1" = imputed ] && echo 10000 || echo 500) ;;
    imputed-covariates|imputed100k-covariates)
      local name=${1%-covariates}
      ours=("$taliven" -data "$name.bgen" "$name.taliven.sample" -pheno PHENO1 -method newml -frequentist 1 -cov_names c1 c2 c3)
      theirs=("${peer_glm[@]}" --bgen "$name.bgen" ref-first --sample "$name.sample" --covar "$name.cov" --covar-variance-standardize --glm no-firth hide-covar)
      variants=$([ "$name" = imputed ] && echo 10000 || echo 500) ;;
    samples100k|samples500k)
      ours=("$taliven" -data "$1.bgen" "$1.taliven.sample" -summary_stats_only -hwe)
      theirs=("${peer_glm[@]}" --bgen "$1.bgen" ref-first --sample "$1.sample" --freq --hardy)
      variants=$([ "$1" = samples100k ] && echo 500 || echo 50) ;;
    vcf|vcf-bgzip)
      local file=calls.vcf
      [ "$1" = vcf-bgzip ] && file=calls.vcf.gz
      ours=("$taliven" -data "$file" calls.taliven.sample -summary_stats_only -hwe)
      theirs=("${peer_glm[@]}" --vcf "$file" --freq --hardy)
      variants=20000 ;;
    expected-covariates|expected100k-covariates)
      local name=imputed
      [ "$1" = expected100k-covariates ] && name=imputed100k
      ours=("$taliven" -data "$name.bgen" "$name.taliven.sample" -pheno PHENO1 -method expected -frequentist 1 -cov_names c1 c2 c3)
      theirs=("${peer_glm[@]}" --bgen "$name.bgen" ref-first --sample "$name.sample" --covar "$name.cov" --covar-variance-standardize --glm no-firth hide-covar)
      variants=$([ "$name" = imputed ] && echo 10000 || echo 500) ;;
    expected|threshold|ml|em|score|bayesian|expected-covariates-b|threshold-covariates|ml-covariates|em-covariates|score-covariates|bayesian-covariates)
      [ -n "$baseline" ] || { echo "case $1 needs -b BASELINE" >&2; exit 2; }
      local method=${1%%-*} test=(-frequentist 1) covariates=()
      [ "$method" = bayesian ] && { method=expected; test=(-bayesian 1); }
      [[ $1 == *-covariates* ]] && covariates=(-cov_names c1 c2 c3)
      ours=("$taliven" -data imputed.bgen imputed.taliven.sample -pheno PHENO1 -method "$method" "${test[@]}" "${covariates[@]}")
      theirs=("$baseline" "${ours[@]:1}")
      variants=10000 ;;
    *) echo "unknown case $1" >&2; exit 2 ;;
  esac
}

# Runs a command under GNU time; appends "wall cpu peak_MB" to the file.
measure() {
  local into=$1; shift
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/out.log" 2>&1; then
    echo "failed: $*" >&2; tail -5 "$work/out.log" >&2; exit 1
  fi
  awk '{ printf "%s %.3f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$work/time" >> "$into"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' ; }

printf "%d pairs per case, alternating; medians; ratios are medians of the pairs' ratios\n\n" "$runs"
printf "| case | ours wall | ours CPU | ours MB | peer wall | peer CPU | peer MB | ratio wall | ratio CPU | ratio MB |\n"
printf "|---|---|---|---|---|---|---|---|---|---|\n"
status=0
for c in "${cases[@]}"; do
  set_case "$c"
  : > "$work/a"; : > "$work/b"
  for ((r = 0; r <= runs; r++)); do
    measure "$work/a" "${ours[@]}" -o "$work/ours.csv"
    if [ "$r" -eq 0 ]; then
      rows=$(grep -v '^#' "$work/ours.csv" | tail -n +2 | wc -l)
      [ "$rows" -eq "$variants" ] || { echo "$c: $rows result rows, expected $variants" >&2; status=1; }
    fi
    if [ "${theirs[0]}" = plink2 ]; then measure "$work/b" "${theirs[@]}"; else measure "$work/b" "${theirs[@]}" -o "$work/theirs.csv"; fi
  done
  # The first pair warms the caches and is not counted.
  sed -i 1d "$work/a" "$work/b"
  paste "$work/a" "$work/b" > "$work/pairs"
  row="| $c"
  for column in 1 2 3; do row+=" | $(cut -d' ' -f$column "$work/a" | median)"; done
  for column in 1 2 3; do row+=" | $(cut -d' ' -f$column "$work/b" | median)"; done
  for column in 1 2 3; do
    row+=" | $(awk -v c=$column '{ split( $0, f, /[ \t]+/ ); printf "%.3f\n", f[c] / f[c + 3] }' "$work/pairs" | median)"
  done
  echo "$row |"
done
exit $status

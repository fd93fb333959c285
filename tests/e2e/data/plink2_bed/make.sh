#!/bin/sh
# Writes two PLINK binary filesets with their sample files as plink2 writes
# them (made once with plink2; the tests never run plink2). The samples,
# "per0" .. "per49", with a binary phenotype, and the 20 variants come from
# --dummy.
#   families.*  each sample with a family identifier of its own ("fam0",
#               ...): the .fam's first two fields are "fam0 per0", the
#               sample file's ID_1 and ID_2 columns the same
#   no_fid.*    no family identifiers: plink2 writes "0" for them in the .fam
#               and in the sample file's ID_1 column (which TALIVEN
#               refuses as a repeated identifier: the tests put the IID there)
# The .sample files come from --export oxford, whose .gen files are removed.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plink2 --dummy 50 20 --seed 1 --make-pgen --out "$work/dummy" > /dev/null
awk 'BEGIN { OFS = "\t" } NR == 1 { print "#FID", "IID", $2, $3 ; next } { print "fam" substr( $1, 4 ), $1, $2, $3 }' "$work/dummy.psam" > "$work/families.psam"
cp "$work/dummy.pgen" "$work/families.pgen"
cp "$work/dummy.pvar" "$work/families.pvar"
plink2 --pfile "$work/families" --make-bed --out families > /dev/null
plink2 --pfile "$work/families" --export oxford --out "$work/families" > /dev/null
cp "$work/families.sample" families.sample
plink2 --pfile "$work/dummy" --make-bed --out no_fid > /dev/null
plink2 --pfile "$work/dummy" --export oxford --out "$work/no_fid" > /dev/null
cp "$work/no_fid.sample" no_fid.sample
rm -f families.log no_fid.log

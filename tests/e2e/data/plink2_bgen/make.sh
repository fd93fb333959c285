#!/bin/sh
# Writes two BGEN files with their sample files as plink2 writes them (made
# once with PLINK v2.00a3.5; the tests never run plink2). The samples,
# "per0" .. "per49", with a binary phenotype, and the 20 variants come from
# --dummy; each sample is given its identifier as family identifier too, so
# that the sample files' ID_1 column names every sample once.
#   plink2.bgen      stores "per0_per0", ...: the family and individual
#                    identifiers joined with "_" (plink2's default)
#   plink2_iid.bgen  stores "per0", ...: the individual identifiers alone
#                    (id-paste=iid)
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plink2 --dummy 50 20 --seed 1 --make-pgen --out "$work/dummy" > /dev/null
awk 'BEGIN { OFS = "\t" } NR == 1 { print "#FID", "IID", $2, $3 ; next } { print $1, $1, $2, $3 }' "$work/dummy.psam" > "$work/families.psam"
cp "$work/dummy.pgen" "$work/families.pgen"
cp "$work/dummy.pvar" "$work/families.pvar"
plink2 --pfile "$work/families" --export bgen-1.2 --out plink2 > /dev/null
plink2 --pfile "$work/families" --export bgen-1.2 id-paste=iid --out plink2_iid > /dev/null
rm -f plink2.log plink2_iid.log

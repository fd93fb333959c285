#!/bin/sh
# Writes, once, the files of this folder with plink2 (v2.00a3.5): 30 samples
# and 8 variants of imputed-style dosages (most genotypes uncertain), written
# as a GEN file with its sample file (--export oxford), a VCF with GP values
# (--export vcf vcf-dosage=GP, which plink2 writes only as VCF 4.3; its
# fileformat line is then set to 4.2, the version the reader takes, the
# records being the same) and a BGEN v1.2 file (--export bgen-1.2).
# The dummy fileset's samples get family identifiers, so the sample file's
# ID_1 column is not all 0. Run in this folder:
#     sh make_files.sh
set -e
plink2 --dummy 30 8 0.05 dosage-freq=0.6 --seed 20261215 --out dummy >/dev/null
awk 'BEGIN { OFS = "\t" } NR == 1 { print "#FID", "IID", "SEX", "PHENO1"; next } { print "fam" $1, $1, $2, $3 }' dummy.psam > dummy.psam.new
mv dummy.psam.new dummy.psam
plink2 --pfile dummy --export oxford --out written >/dev/null
plink2 --pfile dummy --export vcf vcf-dosage=GP --out written >/dev/null
sed -i 's/^##fileformat=VCFv4.3$/##fileformat=VCFv4.2/' written.vcf
plink2 --pfile dummy --export bgen-1.2 --out written >/dev/null
rm -f dummy.pgen dummy.psam dummy.pvar dummy.log written.log

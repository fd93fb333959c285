#!/bin/sh
# Makes the VCF header fixtures of the metadata tests from two tiny inputs
# written here, with the tools installed on the machine (bcftools 1.16,
# plink2 v2.00a3.5). The outputs are kept in the repository; the tests do not
# run this script. Dates in the outputs are those of the day it was run.
set -e
out=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '%s\n' \
'##fileformat=VCFv4.2' \
'##contig=<ID=1,length=1000>' \
'##contig=<ID=X,length=2000>' \
'##INFO=<ID=DP,Number=1,Type=Integer,Description="Total depth, summed over samples">' \
'##INFO=<ID=AF,Number=A,Type=Float,Description="Allele frequency">' \
'##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">' \
'##FORMAT=<ID=GP,Number=G,Type=Float,Description="Genotype probabilities">' \
'##FORMAT=<ID=DP,Number=1,Type=Integer,Description="Read depth">' \
> small.vcf
printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\n' >> small.vcf
printf '1\t100\trs1\tA\tG\t.\tPASS\tDP=10;AF=0.25\tGT:GP:DP\t0/1:0.1,0.8,0.1:5\t0/0:0.9,0.1,0:5\n' >> small.vcf
printf 'X\t200\trs2\tC\tT\t.\tPASS\tDP=7;AF=0.5\tGT:DP\t1:3\t0|1:4\n' >> small.vcf
bcftools view small.vcf > "$out/bcftools_view.vcf"

# Three samples, the first and third male; rs2 is on chromosome X.
printf '%s\n' 'F1 I1 0 0 1 1 A G C T' 'F2 I2 0 0 2 2 G G C C' 'F3 I3 0 0 1 1 A A T T' > small.ped
printf '%s\n' '1 rs1 0 100' 'X rs2 0 200' > small.map
plink2 --pedmap small --export vcf-4.2 --out p42 > /dev/null
plink2 --pedmap small --export vcf --out p43 > /dev/null
cp p42.vcf "$out/plink2_vcf42.vcf"
cp p43.vcf "$out/plink2_vcf43.vcf"

# plink1_style.vcf was written by hand, in the shape of the header that PLINK
# 1.9's --recode vcf writes (fileformat 4.2, fileDate, source, contig lines
# with a length, the PR flag and the GT format line); no PLINK 1.9 was run.

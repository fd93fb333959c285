#!/bin/sh
# Writes the VCFs of the tests of a conditioning variant that one cohort
# gives no chromosome (CHROM "."), through bcftools, as a study would have
# them. Run once from this directory; the tests never need bcftools.
#   c1.vcf    cohort 1: rs1_1 at 1:100, rs1_5 at 1:500, rs2_1 at 2:100.
#   c2.vcf    cohort 2: the same, but rs1_5's record has CHROM "." and
#             another variant's genotypes.
#   c3.vcf    cohort 2 as c1.vcf: every record has its chromosome.
#   nochr.vcf one cohort whose every record has CHROM ".".
set -e
header() {
	printf '##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n'
	printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT'
	for i in $(seq 1 20); do printf '\t%s%d' "$1" "$i"; done
	printf '\n'
}
# record CHROM POS ID SHIFT: calls vary with the sample and SHIFT.
record() {
	printf '%s\t%s\t%s\tA\tG\t.\t.\t.\tGT' "$1" "$2" "$3"
	for i in $(seq 1 20); do
		case $(( (i * $4 + i / 3) % 3 )) in 0) g=0/0 ;; 1) g=0/1 ;; *) g=1/1 ;; esac
		printf '\t%s' "$g"
	done
	printf '\n'
}
{ header a; record 1 100 rs1_1 2; record 1 500 rs1_5 5; record 2 100 rs2_1 7; } | bcftools view -Ov -o c1.vcf
{ header b; record 1 100 rs1_1 2; record . 500 rs1_5 4; record 2 100 rs2_1 7; } | bcftools view -Ov -o c2.vcf
{ header b; record 1 100 rs1_1 2; record 1 500 rs1_5 5; record 2 100 rs2_1 7; } | bcftools view -Ov -o c3.vcf
{ header a; record . 100 rs1_1 2; record . 500 rs1_5 5; record . 900 rs2_1 7; } | bcftools view -Ov -o nochr.vcf
printf 'ID_1 ID_2 missing pheno\n0 0 0 B\n' > a.sample
printf 'ID_1 ID_2 missing pheno\n0 0 0 B\n' > b.sample
for i in $(seq 1 20); do
	printf 'a%d a%d 0 %d\n' "$i" "$i" $(( (i * 7 + 3) % 5 < 2 )) >> a.sample
	printf 'b%d b%d 0 %d\n' "$i" "$i" $(( (i * 3 + 1) % 5 < 2 )) >> b.sample
done
bcftools --version | head -1 > VERSIONS

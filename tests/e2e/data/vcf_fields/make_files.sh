#!/bin/sh
# Writes the VCFs of the tests of a VCF's genotype fields, as an imputation
# server delivers them and as bcftools strips them, and the BGEN that the
# refusal of a VCF of dosages alone advises, made by its printed command.
# Run once from this directory; the tests never need bcftools or plink2.
#   server.vcf  GT:DS:HDS:GP for 12 samples (s1-s6 female, s7-s12 male):
#               4 variants on chromosome 1, 2 on X, where the males' calls
#               are haploid (GT 0 or 1, GP of two values).
#   gp.vcf      server.vcf with GT, DS and HDS removed: GP alone.
#   ds.vcf      server.vcf on chromosome 1 with GT, GP and HDS removed: DS
#               alone.
#   ds.bgen     ds.vcf converted by the command the refusal prints.
#   samples.sample  sex (D) and pheno (B).
set -e
# record CHROM POS ID SHIFT: haplotype probabilities vary with the sample
# and SHIFT; on X the males have one haplotype.
record() {
	printf '%s\t%s\t%s\tA\tG\t.\tPASS\t.\tGT:DS:HDS:GP' "$1" "$2" "$3"
	for i in $(seq 1 12); do
		a=$(( (i * $4 + 3) % 10 )) ; b=$(( (i * ($4 + 2) + 5) % 10 ))
		if [ "$1" = X ] && [ "$i" -gt 6 ]; then
			awk -v a="$a" 'BEGIN { p = a / 10; printf "\t%d:%.1f:%.1f:%.2f,%.2f", (p > 0.5), p, p, 1 - p, p }'
		else
			awk -v a="$a" -v b="$b" 'BEGIN { p = a / 10; q = b / 10;
				printf "\t%d|%d:%.1f:%.1f,%.1f:%.2f,%.2f,%.2f", (p > 0.5), (q > 0.5), p + q, p, q, (1 - p) * (1 - q), p * (1 - q) + q * (1 - p), p * q }'
		fi
	done
	printf '\n'
}
{
	printf '##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=X>\n'
	printf '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotyped or imputed calls">\n'
	printf '##FORMAT=<ID=DS,Number=A,Type=Float,Description="Estimated Alternate Allele Dosage">\n'
	printf '##FORMAT=<ID=HDS,Number=.,Type=Float,Description="Estimated Haploid Alternate Allele Dosage">\n'
	printf '##FORMAT=<ID=GP,Number=G,Type=Float,Description="Estimated Posterior Probabilities">\n'
	printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT'
	for i in $(seq 1 12); do printf '\ts%d' "$i"; done
	printf '\n'
	record 1 1000 rs1 3; record 1 2000 rs2 7; record 1 3000 rs3 1; record 1 4000 rs4 9
	record X 5000 rsX1 3; record X 6000 rsX2 7
} | bcftools view -Ov -o server.vcf
bcftools annotate -x FORMAT/GT,FORMAT/DS,FORMAT/HDS -Ov -o gp.vcf server.vcf
# plink2 takes DS without GT on X, whose ploidy a dosage does not tell, as
# an error: the file of dosages holds chromosome 1 alone.
bcftools view -t 1 server.vcf | bcftools annotate -x FORMAT/GT,FORMAT/GP,FORMAT/HDS -Ov -o ds.vcf
# The command as the refusal of ds.vcf prints it.
plink2 --vcf 'ds.vcf' dosage=DS --allow-extra-chr --export bgen-1.2 ref-first --out 'ds' > /dev/null
rm -f ds.log ds.sample
printf 'ID_1 ID_2 missing sex pheno\n0 0 0 D B\n' > samples.sample
for i in $(seq 1 12); do
	if [ "$i" -le 6 ]; then sex=F; else sex=M; fi
	printf 's%d s%d 0 %s %d\n' "$i" "$i" "$sex" $(( (i * 5 + 1) % 3 == 0 )) >> samples.sample
done
{ bcftools --version | head -1; plink2 --version; } > VERSIONS

#!/bin/sh
# Makes the haplotype-file fixtures from the two phased VCF files beside this
# script (written by hand; no missing calls), with the tools installed on the
# machine (bcftools 1.16, plink2 v2.00a3.5). The outputs are kept in the
# repository; the tests do not run this script.
#
#   phased_20.gen, phased_X.gen      the same genotypes as GEN (0/1
#                                    probabilities; a haploid call is the
#                                    homozygous triple): bcftools --gensample
#                                    --vcf-ids, with their sample files
#   shapeit_bcftools_20.hap.gz       bcftools --hapsample --vcf-ids
#   shapeit_plink2_20.haps           plink2 --export haps ref-first
#   impute_bcftools_20.hap.gz        bcftools --haplegendsample (with .legend.gz)
#   impute_plink2_20.haps            plink2 --export hapslegend ref-first (with .legend)
#   impute_bcftools_X.hap.gz         bcftools --haplegendsample on chromosome X,
#                                    whose haploid calls are written "1 -"
#
# plus the sample files each tool writes. None of these files names the
# chromosome in a column of its own: readers take it from the "#" in the file
# name or from -assume_chromosome.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for chromosome in 20 X; do
	bcftools convert --gensample g --vcf-ids "$here/phased_$chromosome.vcf" > /dev/null 2>&1
	gzip -dc g.gen.gz > "$here/phased_$chromosome.gen"
	cp g.samples "$here/phased_$chromosome.samples"
done

bcftools convert --hapsample shapeit_bcftools_20 --vcf-ids "$here/phased_20.vcf" > /dev/null 2>&1
plink2 --vcf "$here/phased_20.vcf" --export haps ref-first --out shapeit_plink2_20 > /dev/null
bcftools convert --haplegendsample impute_bcftools_20 "$here/phased_20.vcf" > /dev/null 2>&1
plink2 --vcf "$here/phased_20.vcf" --export hapslegend ref-first --out impute_plink2_20 > /dev/null
bcftools convert --haplegendsample impute_bcftools_X "$here/phased_X.vcf" > /dev/null 2>&1

cp shapeit_bcftools_20.hap.gz shapeit_bcftools_20.samples \
	shapeit_plink2_20.haps shapeit_plink2_20.sample \
	impute_bcftools_20.hap.gz impute_bcftools_20.legend.gz impute_bcftools_20.samples \
	impute_plink2_20.haps impute_plink2_20.legend impute_plink2_20.sample \
	impute_bcftools_X.hap.gz impute_bcftools_X.legend.gz impute_bcftools_X.samples \
	"$here/"

#!/usr/bin/env bash
# Makes the VCF (and long-format) fixtures that must read exactly like GEN
# files of the same data. Run by hand when they should change (needs
# bcftools, bgzip and Debian's /usr/bin/python3); the tests only read the
# files it writes:
#   samples.sample     12 samples (ID_1 = ID_2 = the VCF sample name), a
#                      discrete, a continuous and a binary column
#   gp.gen             GEN with a chromosome column: 18 variants on
#                      chromosomes 01 and 02, probabilities in thousandths
#   gp_01.vcf, gp_02.vcf  each chromosome of gp.gen converted by bcftools:
#                      GT:GP, GP as in gp.gen (for a "#" wildcard)
#   gp.vcf             the two concatenated
#   gt.vcf             gp.vcf without GP (GT only)
#   gt.gen             gt.vcf converted back by bcftools: 0/1 probabilities
#   gt.long            gt.vcf in the long format, one row per variant and
#                      sample, written by bcftools query
#   blocks.vcf.gz      bgzip of a VCF of 640 variants x 16 samples made the
#                      same way, large enough for several BGZF blocks
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(20261214)

def text(thousandths):
    return ('%.3f' % (thousandths / 1000.0)).rstrip('0').rstrip('.')

def probabilities(hard_share):
    if rng.random() < hard_share:
        call = [[1000, 0, 0], [0, 1000, 0], [0, 0, 1000]][rng.randrange(3)]
        return ' '.join(text(v) for v in call)
    a = rng.randrange(0, 1001)
    b = rng.randrange(0, 1001 - a)
    values = [a, b, 1000 - a - b]
    rng.shuffle(values)
    return ' '.join(text(v) for v in values)

def gen_lines(chromosomes, per_chromosome, samples, hard_share):
    alleles = [('A', 'G'), ('C', 'T'), ('G', 'A'), ('T', 'C'), ('AT', 'A'), ('C', 'CGT')]
    lines = []
    for chromosome in chromosomes:
        for k in range(per_chromosome[chromosome]):
            position = 1000 + 250 * k + rng.randrange(0, 200)
            ref, alt = alleles[rng.randrange(len(alleles))]
            snpid = '%s:%d_%s_%s' % (chromosome, position, ref, alt)
            rsid = 'rs%s%03d' % (chromosome, k + 1)
            row = [chromosome, snpid, rsid, str(position), ref, alt]
            row += [probabilities(hard_share) for i in range(samples)]
            lines.append(' '.join(row) + '\n')
    return lines

# The converter takes one chromosome per file.
lines = gen_lines(['01', '02'], {'01': 10, '02': 8}, 12, 0.3)
with open('gp.gen', 'w') as out:
    out.writelines(lines)
for chromosome in ['01', '02']:
    with open(work + '/gp_' + chromosome + '.gen', 'w') as out:
        out.writelines(line for line in lines if line.startswith(chromosome + ' '))
with open('samples.sample', 'w') as out:
    out.write('ID_1 ID_2 missing sex age status\n0 0 0 D C B\n')
    for i in range(12):
        out.write('s%d s%d 0 %s %d %d\n' % (i + 1, i + 1, 'MF'[i % 2], 30 + 3 * i, (i * 7) % 3 % 2))
with open(work + '/blocks.gen', 'w') as out:
    out.writelines(gen_lines(['03'], {'03': 640}, 16, 0.8))
with open(work + '/blocks.sample', 'w') as out:
    out.write('ID_1 ID_2 missing\n0 0 0\n')
    for i in range(16):
        out.write('b%d b%d 0\n' % (i + 1, i + 1))
PY

for chromosome in 01 02; do
	bcftools convert --no-version --3N6 --gensample2vcf "$work/gp_$chromosome.gen,samples.sample" -o "gp_$chromosome.vcf"
done
bcftools concat --no-version gp_01.vcf gp_02.vcf -o gp.vcf
bcftools annotate --no-version -x FORMAT/GP gp.vcf -o gt.vcf
bcftools convert --no-version --3N6 --vcf-ids --tag GT -g "$work/gt" gt.vcf
gunzip -c "$work/gt.gen.gz" > gt.gen
{
	echo "SNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy genotype"
	bcftools query -f '[%CHROM:%POS %ID %CHROM %POS 2 %REF %ALT %SAMPLE 2 %GT\n]' gt.vcf
} > gt.long

bcftools convert --no-version --3N6 --gensample2vcf "$work/blocks.gen,$work/blocks.sample" -o "$work/blocks.vcf"
bgzip -c "$work/blocks.vcf" > blocks.vcf.gz
# Each BGZF block is a gzip member; the last is the empty end-of-file block.
blocks=$(/usr/bin/python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
count = position = 0
while position < len(data):
    count += 1
    position += struct.unpack("<H", data[position + 16:position + 18])[0] + 1
print(count)' blocks.vcf.gz)
echo "blocks.vcf.gz: $(stat -c %s blocks.vcf.gz) bytes, $blocks BGZF blocks"
[[ $blocks -ge 4 ]]

#!/usr/bin/python3
# Writes, once, the files of this folder: a phased VCF of 200 samples (the
# odd ones male, haploid on X) with 4 variants on chromosome 7 and 4 on X,
# its sample file (sex and a binary phenotype), and from the VCF with plink2
# (v2.00a3.5) a GEN file (--export oxford ref-first) and a SHAPEIT file
# (--export haps ref-first). Both write the chromosome in the first column
# of 5 identifying columns (chromosome, ID, position, alleles); ref-first
# keeps the VCF's allele order, so that every route counts the same allele.
# Run in this folder:
#     /usr/bin/python3 make_files.py
import random
import subprocess

random.seed(20261216)
samples = [f"s{i + 1}" for i in range(200)]
male = [i % 2 == 1 for i in range(len(samples))]
# A phenotype that follows the X variants' first allele a little, so that
# the tests have something to find.
lines = [
    "##fileformat=VCFv4.2", "##contig=<ID=7>", "##contig=<ID=X>",
    '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join(samples),
]
copies = [0] * len(samples)
for chromosome in ["7", "X"]:
    for v in range(4):
        frequency = 0.2 + 0.15 * v
        calls = []
        for i in range(len(samples)):
            alleles = [int(random.random() < frequency) for _ in range(1 if chromosome == "X" and male[i] else 2)]
            if chromosome == "X":
                copies[i] += sum(alleles)
            calls.append("|".join(str(a) for a in alleles))
        lines.append(f"{chromosome}\t{10000000 + 2500 * v}\trs{chromosome}_{v + 1}\tA\tG\t.\tPASS\t.\tGT\t" + "\t".join(calls))
with open("x.vcf", "w") as out:
    out.write("\n".join(lines) + "\n")
sample_file = "ID_1 ID_2 missing sex pheno\n0 0 0 D B\n"
for i, name in enumerate(samples):
    case = int(random.random() < 0.3 + 0.08 * copies[i])
    sample_file += f"{name} {name} 0 {'m' if male[i] else 'f'} {case}\n"
with open("sex.txt", "w") as out:
    out.write("#IID\tSEX\n" + "".join(f"{name}\t{1 if male[i] else 2}\n" for i, name in enumerate(samples)))
for export, out in (("oxford", "x"), ("haps", "x")):
    subprocess.run(
        ["plink2", "--vcf", "x.vcf", "--update-sex", "sex.txt", "--export", export, "ref-first", "--out", out],
        check=True, stdout=subprocess.DEVNULL,
    )
# plink2's own sample file is replaced: its ID_1 is 0 for every sample, and
# it has no phenotype.
with open("x.sample", "w") as out:
    out.write(sample_file)
subprocess.run(["rm", "-f", "sex.txt", "x.log"], check=True)

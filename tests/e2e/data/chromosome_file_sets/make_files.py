#!/usr/bin/python3
"""Sets of one genotype file per chromosome as bcftools writes them, for the
end-to-end tests of a "#" path whose matches would hold more than the
chromosome's name.

Run once with bcftools on the PATH, from any directory; it writes beside
itself:

  calls_<c>.vcf           unphased GT calls of alleles A/G (and C/T) of 30
                          samples s1 .. s30 (odd-numbered males) on
                          chromosomes 1, 2, 3, 9, 10, 11, 12 and X, three
                          variants each at positions 1000, 2000, 3000 (IDs
                          <c>_1 .. <c>_3); on X the males' calls are
                          haploid ("0", "1")
  imputed/chr<c>.imputed.gen, imputed/chr<c>.imputed.sample
                          bcftools convert --gensample of calls_1, calls_2
                          and calls_X: five identifying columns, the first
                          CHROM:POS_REF_ALT (no chromosome of its own), so
                          the chromosome comes from the file name alone
  server/chr<c>.dose.vcf.gz, server/chr<c>.empiricalDose.vcf.gz
                          bcftools view -Oz of each calls_<c>.vcf but X, as
                          an imputation server delivers them: every variant
                          in the dose file, the typed ones (the first two)
                          in the empiricalDose file
  samples.sample          the samples, their sex (D: 1 male, 2 female) and a
                          binary phenotype (B)

The end-to-end tests read these files and never need bcftools.
"""
import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20260412)
N = 30
CHROMOSOMES = ["1", "2", "3", "9", "10", "11", "12", "X"]


def male(i):
    return i % 2 == 1


def vcf_text(chromosome):
    lines = [
        "##fileformat=VCFv4.2",
        "##contig=<ID=%s>" % chromosome,
        '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
        "\t".join(["#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT"]
                  + ["s%d" % i for i in range(1, N + 1)]),
    ]
    for v, alleles in enumerate([("A", "G"), ("C", "T"), ("A", "G")]):
        frequency = 0.2 + 0.25 * v
        calls = []
        for i in range(1, N + 1):
            if chromosome == "X" and male(i):
                calls.append(str(int(rng.random() < frequency)))
            else:
                calls.append("%d/%d" % (rng.random() < frequency, rng.random() < frequency))
        lines.append("\t".join([chromosome, str(1000 * (v + 1)), "%s_%d" % (chromosome, v + 1),
                                alleles[0], alleles[1], ".", ".", ".", "GT"] + calls))
    return "\n".join(lines) + "\n"


def run(*arguments):
    subprocess.run(arguments, check=True, cwd=HERE)


def main():
    os.makedirs(os.path.join(HERE, "imputed"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "server"), exist_ok=True)
    for chromosome in CHROMOSOMES:
        name = "calls_%s.vcf" % chromosome
        with open(os.path.join(HERE, name), "w") as out:
            out.write(vcf_text(chromosome))
        if chromosome in ("1", "2", "X"):
            stem = "imputed/chr%s.imputed" % chromosome
            run("bcftools", "convert", "--gensample", stem + ".gen," + stem + ".sample", name)
        if chromosome != "X":
            run("bcftools", "view", "-Oz", "-o", "server/chr%s.dose.vcf.gz" % chromosome, name)
            run("bcftools", "view", "-Oz", "-t", "%s:1-2000" % chromosome,
                "-o", "server/chr%s.empiricalDose.vcf.gz" % chromosome, name)
    with open(os.path.join(HERE, "samples.sample"), "w") as out:
        out.write("ID_1 ID_2 missing sex pheno\n0 0 0 D B\n")
        for i in range(1, N + 1):
            out.write("s%d s%d 0 %d %d\n" % (i, i, 1 if male(i) else 2, int(rng.random() < 0.5)))
    version = subprocess.run(["bcftools", "--version"], check=True, capture_output=True, text=True).stdout
    with open(os.path.join(HERE, "VERSIONS"), "w") as out:
        out.write(version.splitlines()[0] + "\n")


if __name__ == "__main__":
    main()

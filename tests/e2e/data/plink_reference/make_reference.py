#!/usr/bin/python3
"""Writes a PLINK binary fileset of hard calls (ref.bed, ref.bim, ref.fam), a
sample file for it (ref.sample), and expected.tsv: the genotype counts, the
minor allele frequency and the exact Hardy-Weinberg p-value of every variant
as plink2 computes them.

Run once, in this folder, with Debian's interpreter and plink2 installed:

    /usr/bin/python3 make_reference.py

The variants cover a range of allele frequencies, missingness and departures
from Hardy-Weinberg equilibrium (genotypes drawn with an inbreeding
coefficient), plus hand-made edge cases: monomorphic, a single copy of the
minor allele, every sample heterozygous, no heterozygote at all, and mostly
missing.

plink2 reads .bim column 5 as its ALT allele and column 6 as REF; the .bed
code 00 is homozygous for the column-5 allele. Columns of expected.tsv:
  id       the variant's identifier
  AA AB BB counts of the column-5 homozygote, the heterozygote and the
           column-6 homozygote (plink2 --geno-counts: TWO_ALT_GENO_CTS,
           HET_REF_ALT_CTS, HOM_REF_CT)
  missing  MISSING_CT
  maf      min(f, 1 - f) with f = ALT_CTS / OBS_CT of plink2 --freq counts,
           written with 17 significant digits
  hwe      P of plink2 --hardy, as plink2 writes it (6 significant digits)
"""
import os
import random
import subprocess
import sys

N_SAMPLES = 250
N_RANDOM = 50
random.seed(20240611)


def genotype_draw(frequency, inbreeding):
    """0 = AA (column 5 homozygote), 1 = AB, 2 = BB, drawn with the
    genotype frequencies of an inbreeding coefficient."""
    p = frequency  # frequency of the column-6 allele
    q = 1.0 - p
    AA = q * q + inbreeding * p * q
    AB = 2 * p * q * (1 - inbreeding)
    u = random.random()
    return 0 if u < AA else (1 if u < AA + AB else 2)


def variants():
    result = []
    for v in range(N_RANDOM):
        frequency = random.uniform(0.005, 0.995)
        inbreeding = random.choice([0.0, 0.0, 0.0, random.uniform(-0.3, 0.6)])
        missing_rate = random.choice([0.0, random.uniform(0.0, 0.15)])
        calls = [-1 if random.random() < missing_rate else genotype_draw(frequency, inbreeding)
                 for _ in range(N_SAMPLES)]
        result.append(calls)
    n = N_SAMPLES
    result.append([0] * n)                                # monomorphic, column-5 allele
    result.append([2] * n)                                # monomorphic, column-6 allele
    result.append([1] + [0] * (n - 1))                    # one copy of the minor allele
    result.append([1] * n)                                # all heterozygous
    result.append([0] * (n // 2) + [2] * (n - n // 2))    # no heterozygote
    result.append([-1] * (n - 10) + [0, 1, 2, 1, 0, 0, 1, 2, 2, 1])  # mostly missing
    return result


def write_fileset(calls_per_variant):
    with open("ref.fam", "w") as fam:
        for i in range(N_SAMPLES):
            fam.write(f"f{i + 1} s{i + 1} 0 0 1 -9\n")
    with open("ref.sample", "w") as sample:
        sample.write("ID_1 ID_2 missing\n0 0 0\n")
        for i in range(N_SAMPLES):
            sample.write(f"s{i + 1} s{i + 1} 0\n")
    codes = {0: 0, 1: 2, 2: 3, -1: 1}
    with open("ref.bim", "w") as bim, open("ref.bed", "wb") as bed:
        bed.write(bytes([0x6C, 0x1B, 0x01]))
        for v, calls in enumerate(calls_per_variant):
            chromosome = 1 + v * 3 // len(calls_per_variant)
            bim.write(f"{chromosome}\tvar{v + 1}\t0\t{10000 + 100 * v}\tA\tG\n")
            block = bytearray((N_SAMPLES + 3) // 4)
            for i, call in enumerate(calls):
                block[i // 4] |= codes[call] << (2 * (i % 4))
            bed.write(bytes(block))


def read_table(path):
    with open(path) as f:
        header = f.readline().lstrip("#").split()
        return {row[header.index("ID")]: dict(zip(header, row)) for row in (line.split() for line in f)}


def main():
    write_fileset(variants())
    subprocess.run(["plink2", "--bfile", "ref", "--freq", "counts", "--geno-counts", "--hardy",
                    "--out", "plink2_out"], check=True, stdout=subprocess.DEVNULL)
    version = subprocess.run(["plink2", "--version"], check=True, capture_output=True, text=True).stdout.strip()
    frequencies = read_table("plink2_out.acount")
    counts = read_table("plink2_out.gcount")
    hardy = read_table("plink2_out.hardy")
    with open("expected.tsv", "w") as out:
        out.write(f"# made by make_reference.py with {version}: --freq counts --geno-counts --hardy\n")
        out.write("id\tAA\tAB\tBB\tmissing\tmaf\thwe\n")
        for id, c in counts.items():
            observed = int(frequencies[id]["OBS_CT"])
            alt = int(frequencies[id]["ALT_CTS"])
            maf = "nan" if observed == 0 else "%.17g" % (min(alt, observed - alt) / observed)
            out.write("\t".join([id, c["TWO_ALT_GENO_CTS"], c["HET_REF_ALT_CTS"], c["HOM_REF_CT"],
                                 c["MISSING_CT"], maf, hardy[id]["P"]]) + "\n")
    for suffix in ("acount", "gcount", "hardy", "log"):
        os.remove("plink2_out." + suffix)


if __name__ == "__main__":
    sys.exit(main())

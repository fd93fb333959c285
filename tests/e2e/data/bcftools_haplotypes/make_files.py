#!/usr/bin/python3
"""Haplotype files as bcftools writes them, with missing calls, and plink2's
counts of the same calls, for the end-to-end tests of the SHAPEIT and IMPUTE
haplotype readers.

Run once with Debian's python3, bcftools and plink2 on the PATH, from any
directory; it writes beside itself:

  calls_20.vcf, calls_X.vcf    phased GT calls of alleles A and G of 40
                               samples s1 .. s40 (odd-numbered males), 12
                               variants each: on "20" diploid calls, on "X"
                               the males' calls haploid ("0", "1", "."); about
                               one call in eight missing, written "./.", or
                               half missing ("0|.", ".|1"), or "." for a male
  calls.sample                 the samples, with their sex (D: m, f) and a
                               binary phenotype (B: 1 for s3, s4, s7, s8 ...),
                               for runs under -method newml, which count
                               the males' haploid calls apart
  shapeit_#.hap.gz             bcftools convert --hapsample --vcf-ids of each
                               VCF, where a missing allele is "?": "? ?", and
                               "? -" for a male (its sample file, of the same
                               samples without their sexes, is not kept)
  impute_#.hap.gz              bcftools convert --haplegendsample of each VCF,
                               with impute_#.legend.gz
  expected_counts.csv          plink2 --geno-counts / --freq of every variant
                               (its chromosome, position and VCF ID first)
                               of both VCF files over all samples, the sexes
                               given to plink2 and a half-missing call read
                               as missing (--vcf-half-call missing);
                               "missing" counts the samples without a call

The end-to-end tests read these files and never need bcftools or plink2.
"""
import csv
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import plink2_counts  # noqa: E402  (beside this script's folder)

rng = random.Random(20261217)
N = 40
samples = list(range(N))
is_male = [i % 2 == 0 for i in samples]


def call(chromosome, male, frequency):
    """A phased call and whether it counts as missing."""
    if chromosome == "X" and male:
        if rng.random() < 0.125:
            return ".", True
        return str(int(rng.random() < frequency)), False
    r = rng.random()
    if r < 0.06:
        return "./.", True
    if r < 0.125:
        # Half missing: bcftools writes "? ?", plink2 counts no call.
        allele = str(int(rng.random() < frequency))
        return (allele + "|." if rng.random() < 0.5 else ".|" + allele), True
    return "%d|%d" % (rng.random() < frequency, rng.random() < frequency), False


with open(os.path.join(HERE, "calls.sample"), "w") as f:
    f.write("ID_1 ID_2 missing sex pheno\n0 0 0 D B\n")
    for i in samples:
        f.write("s%d s%d 0 %s %d\n" % (i + 1, i + 1, "m" if is_male[i] else "f", (i // 2) % 2))

missing = {}
places = {}
for chromosome, start in (("20", 61000), ("X", 3000000)):
    records = []
    for k in range(12):
        name = "%s_%d" % (chromosome.lower(), k + 1)
        frequency = 0.1 + 0.07 * k
        calls = [call(chromosome, is_male[i], frequency) for i in samples]
        missing[name] = sum(1 for _, m in calls if m)
        places[name] = (chromosome, start + 1000 * k)
        records.append((chromosome, start + 1000 * k, name, [c for c, _ in calls]))
    vcf = os.path.join(HERE, "calls_%s.vcf" % chromosome)
    plink2_counts.write_vcf(vcf, [chromosome], samples, records)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["bcftools", "convert", "--hapsample", os.path.join(tmp, "s"), "--vcf-ids", vcf],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["bcftools", "convert", "--haplegendsample", os.path.join(tmp, "i"), vcf],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for made, kept in (("s.hap.gz", "shapeit_%s.hap.gz"), ("i.hap.gz", "impute_%s.hap.gz"),
                           ("i.legend.gz", "impute_%s.legend.gz")):
            os.replace(os.path.join(tmp, made), os.path.join(HERE, kept % chromosome))

rows = []
with tempfile.TemporaryDirectory() as tmp:
    sexes = os.path.join(tmp, "sexes.txt")
    with open(sexes, "w") as f:
        f.write("#IID\tSEX\n" + "".join("s%d\t%s\n" % (i + 1, "1" if is_male[i] else "2") for i in samples))
    for chromosome in ("20", "X"):
        vcf = os.path.join(HERE, "calls_%s.vcf" % chromosome)
        for _, _, gc, fr in plink2_counts.genotype_counts(tmp, vcf, {"all": samples}, ["--vcf-half-call", "missing", "--update-sex", sexes]):
            assert int(gc["MISSING_CT"]) == missing[gc["ID"]], (gc, missing[gc["ID"]])
            alt = float(fr["ALT_FREQS"])
            rows.append({
                "chromosome": places[gc["ID"]][0], "position": places[gc["ID"]][1], "rsid": gc["ID"],
                "A": gc["HAP_REF_CT"], "B": gc["HAP_ALT_CTS"],
                "AA": gc["HOM_REF_CT"], "AB": gc["HET_REF_ALT_CTS"], "BB": gc["TWO_ALT_GENO_CTS"],
                "missing": gc["MISSING_CT"], "total": N,
                "maf": repr(min(alt, 1 - alt)),
            })

with open(os.path.join(HERE, "expected_counts.csv"), "w", newline="") as f:
    f.write("# plink2 " + plink2_counts.version() + "\n")
    writer = csv.DictWriter(f, fieldnames=["chromosome", "position", "rsid", "A", "B", "AA", "AB", "BB", "missing", "total", "maf"], lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows)

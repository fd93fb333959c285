#!/usr/bin/python3
"""Writes, once, the files of this folder: a VCF of GT calls with missing
calls, the GEN and sample files bcftools writes of it, and plink2's genotype
counts of the VCF.

Run in this folder with Debian's interpreter, bcftools and plink2 installed:

    /usr/bin/python3 make_files.py

  data.vcf               40 samples, 8 variants on chromosome 1; the calls
                         drawn at allele frequencies from 0.1 to 0.5, with
                         missing calls written "./.", ".|." or "." (one
                         variant has none)
  data.gen.gz,           bcftools convert --gensample data data.vcf: a
  data.samples           missing call is written "0.33 0.33 0.33" ("./.",
                         ".|.") or "0.5 0.0 0.5" (".")
  expected_counts.tsv    plink2 --vcf data.vcf --geno-counts per variant
                         (position): AA (HOM_REF_CT), AB (HET_REF_ALT_CTS),
                         BB (TWO_ALT_GENO_CTS), missing (MISSING_CT)

scripts/test-readme-facts runs the README's recipe that marks bcftools'
missing calls missing on data.gen.gz and compares the counts with these; it
never needs bcftools or plink2.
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

N = 40
random.seed(20260311)
frequencies = [0.1, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5]
missing_rates = [0.1, 0.0, 0.2, 0.05, 0.15, 0.1, 0.3, 0.1]
missing_calls = ["./.", ".|.", "."]
records = []
for v, (f, rate) in enumerate(zip(frequencies, missing_rates)):
    gts = []
    for i in range(N):
        if random.random() < rate:
            gts.append(random.choice(missing_calls))
            continue
        a, b = (int(random.random() < f) for _ in range(2))
        gts.append("%d%s%d" % (a, random.choice("/|"), b))
    records.append(("1", 1000 + 100 * v, "rs%d" % (v + 1), gts))
vcf = os.path.join(HERE, "data.vcf")
plink2_counts.write_vcf(vcf, ["1"], range(N), records)
subprocess.run(["bcftools", "convert", "--gensample", "data", "data.vcf"], cwd=HERE, check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
with tempfile.TemporaryDirectory() as tmp:
    rows = list(plink2_counts.genotype_counts(tmp, vcf, {"all": list(range(N))}))
with open(os.path.join(HERE, "expected_counts.tsv"), "w", newline="") as f:
    writer = csv.writer(f, delimiter="\t", lineterminator="\n")
    writer.writerow(["position", "AA", "AB", "BB", "missing"])
    positions = {name: position for _, position, name, _ in records}
    for _, _, gc, _ in rows:
        writer.writerow([positions[gc["ID"]], gc["HOM_REF_CT"], gc["HET_REF_ALT_CTS"], gc["TWO_ALT_GENO_CTS"], gc["MISSING_CT"]])
print(subprocess.run(["bcftools", "--version"], capture_output=True, text=True).stdout.split("\n")[0])
print(plink2_counts.version())

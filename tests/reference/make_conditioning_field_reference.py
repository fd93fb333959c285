#!/usr/bin/python3
"""Fixture and reference values of the end-to-end tests of the conditioning
dosage's field: the dosage of the conditioning variant is read from the
field the analysis reads (-genotype_field, on its -genotype_probability_scale).

Run once with Debian's python3 (numpy, statsmodels, scipy) and bcftools on
the PATH; it writes, under tests/e2e/data/conditioning_field/, the files
below and expected.csv, which the tests read. The tests never need Python
or bcftools.

  server.vcf   GT:DS:HDS:GP for 300 samples, as an imputation server writes
               them: rs1 at 1:10130 A/C, rs2 at 1:15171 G/T (the
               conditioning variant), rs3 at 1:20000 C/T, rs4 at 1:30000
               A/G. Each sample's two haplotypes carry the second allele
               with probabilities p and q; GP is that of their sum (three
               decimals, summing to 1 exactly), GT the likelier haplotypes,
               DS p + q, HDS p,q.
  gp.vcf       server.vcf with GT, DS and HDS removed (bcftools annotate -x):
               GP alone.
  phred.vcf    gp.vcf with each GP value v written as -10 log10 v (two
               decimals; 0 as 99), read under -genotype_probability_scale
               phred.
  server.gen   server.vcf's GP as a GEN file (bcftools convert --tag GP --vcf-ids -g;
               its first column an identifier, so -assume_chromosome 1).
  samples.sample  pheno (B).

For each field and file statsmodels fits, with d the conditioning variant's
dosage and g the tested variant's, both the expected count of the second
allele from the probabilities the file gives (for GT the allele count),

  null:         pheno ~ 1 + d
  alternative:  pheno ~ 1 + d + g

(g from the probabilities divided by their sum, as -method expected reads
them; d as read) and writes the likelihood-ratio p-value on 1 degree of freedom and g's
estimate for each tested variant other than the conditioning one.
"""
import csv
import gzip
import math
import os
import subprocess

import numpy as np
import statsmodels.api as sm
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "conditioning_field")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261217)
N = 300
positions = [(10130, "rs1", "A", "C"), (15171, "rs2", "G", "T"), (20000, "rs3", "C", "T"), (30000, "rs4", "A", "G")]


def haplotype_probabilities(frequency):
    """Per sample and haplotype, the probability of the second allele: most
    near 0 or 1, some uncertain, as imputed haplotypes are."""
    carried = rng.uniform(size=(N, 2)) < frequency
    certainty = rng.choice([0.99, 0.9, 0.7, 0.55], size=(N, 2), p=[0.4, 0.3, 0.2, 0.1])
    return np.round(np.where(carried, certainty, 1.0 - certainty), 2)


def genotype_probabilities(h):
    p, q = h[:, 0], h[:, 1]
    aa = np.round((1 - p) * (1 - q), 3)
    ab = np.round(p * (1 - q) + q * (1 - p), 3)
    bb = np.round(1.0 - aa - ab, 3)
    return np.column_stack([aa, ab, bb])


haplotypes = {}
conditioning = haplotype_probabilities(0.35)
for pos, rsid, ref, alt in positions:
    if rsid == "rs2":
        haplotypes[rsid] = conditioning
    elif rsid == "rs3":
        # Partly linked with the conditioning variant, so that conditioning
        # on one dosage or another changes its test.
        keep = rng.uniform(size=(N, 2)) < 0.7
        haplotypes[rsid] = np.where(keep, conditioning, haplotype_probabilities(0.3))
    else:
        haplotypes[rsid] = haplotype_probabilities(0.25 if rsid == "rs1" else 0.4)

header = (
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
    '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotyped or imputed calls">\n'
    '##FORMAT=<ID=DS,Number=A,Type=Float,Description="Estimated Alternate Allele Dosage">\n'
    '##FORMAT=<ID=HDS,Number=.,Type=Float,Description="Estimated Haploid Alternate Allele Dosage">\n'
    '##FORMAT=<ID=GP,Number=G,Type=Float,Description="Estimated Posterior Probabilities">\n'
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" + "".join("\ts%d" % (i + 1) for i in range(N)) + "\n"
)
text = header
for pos, rsid, ref, alt in positions:
    h = haplotypes[rsid]
    gp = genotype_probabilities(h)
    text += "1\t%d\t%s\t%s\t%s\t.\tPASS\t.\tGT:DS:HDS:GP" % (pos, rsid, ref, alt)
    for i in range(N):
        text += "\t%d|%d:%.2f:%.2f,%.2f:%.3f,%.3f,%.3f" % (
            h[i, 0] > 0.5, h[i, 1] > 0.5, h[i, 0] + h[i, 1], h[i, 0], h[i, 1], gp[i, 0], gp[i, 1], gp[i, 2])
    text += "\n"


def run(command, stdin=None):
    subprocess.run(command, input=stdin, cwd=out_dir, check=True, capture_output=True, text=True)


run(["bcftools", "view", "-Ov", "-o", "server.vcf"], text)
run(["bcftools", "annotate", "-x", "FORMAT/GT,FORMAT/DS,FORMAT/HDS", "-Ov", "-o", "gp.vcf", "server.vcf"])
run(["bcftools", "convert", "--tag", "GP", "--vcf-ids", "-g", "server_gensample", "server.vcf"])
with gzip.open(os.path.join(out_dir, "server_gensample.gen.gz"), "rt") as f, open(os.path.join(out_dir, "server.gen"), "w") as g:
    g.write(f.read())
os.remove(os.path.join(out_dir, "server_gensample.gen.gz"))
os.remove(os.path.join(out_dir, "server_gensample.samples"))

# GP on the phred scale: -10 log10 v, 0 as 99 (10^-9.9).
with open(os.path.join(out_dir, "gp.vcf")) as f, open(os.path.join(out_dir, "phred.vcf"), "w") as g:
    for line in f:
        if line.startswith("#"):
            g.write(line)
            continue
        fields = line.rstrip("\n").split("\t")
        for i in range(9, len(fields)):
            fields[i] = ",".join("99" if float(v) == 0 else "%.2f" % (-10 * math.log10(float(v))) for v in fields[i].split(","))
        g.write("\t".join(fields) + "\n")


def read_dosages(name, field, phred=False, normalised=False):
    """Per identifier, each sample's expected count of the second allele from
    the field as the file writes it (GT: the allele count), or from its
    probabilities divided by their sum, as the expected method reads a
    tested variant's."""
    result = {}
    for line in open(os.path.join(out_dir, name)):
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        keys = fields[8].split(":")
        values = []
        for entry in fields[9:]:
            value = entry.split(":")[keys.index(field)]
            if field == "GT":
                values.append(sum(int(a) for a in value.replace("|", "/").split("/")))
            else:
                p = [float(v) for v in value.split(",")]
                if phred:
                    p = [10 ** (-v / 10) for v in p]
                values.append((p[1] + 2 * p[2]) / (sum(p) if normalised else 1.0))
        result[fields[2]] = np.array(values, dtype=float)
    return result


# The phenotype depends on the conditioning variant and a little on rs3.
gp = read_dosages("server.vcf", "GP")
eta = -1.0 + 0.8 * gp["rs2"] + 0.3 * gp["rs3"]
pheno = (rng.uniform(size=N) < 1.0 / (1.0 + np.exp(-eta))).astype(int)
with open(os.path.join(out_dir, "samples.sample"), "w") as f:
    f.write("ID_1 ID_2 missing pheno\n0 0 0 B\n")
    for i in range(N):
        f.write("s%d s%d 0 %d\n" % (i + 1, i + 1, pheno[i]))

rows = []
for reading, name, field, phred in (("GT", "server.vcf", "GT", False), ("GP", "server.vcf", "GP", False),
                                    ("phred", "phred.vcf", "GP", True)):
    # The conditioning dosage as read; the tested ones renormalised (phred
    # values rounded to two decimals sum to 1 only roughly).
    d = read_dosages(name, field, phred)["rs2"]
    dosages = read_dosages(name, field, phred, normalised=True)
    X0 = sm.add_constant(d)
    null = sm.Logit(pheno, X0).fit(disp=0, tol=1e-12, maxiter=200)
    for rsid in ("rs1", "rs3", "rs4"):
        alternative = sm.Logit(pheno, np.column_stack([X0, dosages[rsid]])).fit(disp=0, tol=1e-12, maxiter=200)
        statistic = 2.0 * (alternative.llf - null.llf)
        rows.append({
            "field": reading,
            "rsid": rsid,
            "beta": repr(float(alternative.params[2])),
            "lrt_pvalue": repr(float(chi2.sf(statistic, 1))),
        })
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=["field", "rsid", "beta", "lrt_pvalue"])
    writer.writeheader()
    writer.writerows(rows)
with open(os.path.join(out_dir, "VERSIONS"), "w") as f:
    version = subprocess.run(["bcftools", "--version"], capture_output=True, text=True, check=True).stdout
    f.write(version.splitlines()[0] + "\n")

#!/usr/bin/python3
"""Fixture and reference values of the end-to-end tests of a conditioning
variant that a cohort holds as a multi-allelic site split into two-allele
records (bcftools norm -m-, as imputation servers' files are split before
analysis).

Run once with Debian's python3 (numpy, statsmodels) and bcftools on the
PATH; it writes, under tests/e2e/data/conditioning_split/, the files below
and expected.csv, which the tests read. The tests never need Python or
bcftools.

  c1.vcf         cohort 1, 80 samples: rs1_1 at 1:100000 A/C, rs1_4 at
                 1:104000 G/T (the conditioning variant), rs1_6 at 1:106000
                 C/T, rs1_8 at 1:108000 A/G.
  c2_at.vcf      cohort 2, 80 samples: the same, but 1:104000 is the site
                 G > A,T, split into the records G/A and G/T (in this order;
                 both keep the ID rs1_4).
  c2_ta.vcf      the same site written G > T,A: the records G/T, then G/A.
  c2_t.vcf       cohort 2 with the G/T record alone (the G/A one removed).
  c2_a.vcf       cohort 2 with the G/A record alone: it lacks the variant.
  c2.gen         c2_t.vcf as bcftools convert -g --vcf-ids writes it: a GEN
                 whose first column is an identifier, not a chromosome.
  c1_split.vcf   cohort 1 whose 1:104000 is also split (G/A, G/T, both ID
                 rs1_4): no identifier tells its two records apart.
  c1_split_ids.vcf  c1_split.vcf as the refusal's command rewrites it,
                 each record's ID its CHROM:POS:REF:ALT (bcftools annotate
                 --set-id, the command run as the refusal prints it).
  a.sample, b.sample  the samples of cohorts 1 and 2, with pheno (B).

The conditioning variant is the G/T variant in every cohort: its dosage is
the count of T, read from each cohort's G/T record. statsmodels fits, on
the 160 samples of both cohorts together,

  null:         pheno ~ 1 + d
  alternative:  pheno ~ 1 + d + g

(d the T count at 1:104000, g the tested variant's second-allele count) and
the likelihood-ratio p-value on 1 degree of freedom is written for each
tested variant other than the conditioning one, with g's estimate.
"""
import csv
import os
import subprocess

import numpy as np
import statsmodels.api as sm
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "conditioning_split")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20261221)
N = 80

header = (
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=1,length=249250621>\n"
    '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n'
)


def vcf_text(prefix, records):
    text = header + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    text += "".join("\t%s%d" % (prefix, i + 1) for i in range(N)) + "\n"
    for pos, vid, ref, alt, calls in records:
        text += "1\t%d\t%s\t%s\t%s\t.\t.\t.\tGT\t" % (pos, vid, ref, alt)
        text += "\t".join("%d/%d" % (a, b) for a, b in calls) + "\n"
    return text


def haplotypes(frequencies):
    """N pairs of allele indices drawn with the given allele frequencies."""
    return [tuple(int(a) for a in rng.choice(len(frequencies), 2, p=frequencies)) for _ in range(N)]


def near(calls, change):
    """Calls of a variant in partial linkage with `calls`: each allele kept or redrawn."""
    return [tuple(a if rng.uniform() > change else int(rng.uniform() < 0.4) for a in pair) for pair in calls]


def cohort(prefix, site):
    """The records of one cohort, the 1:104000 site given as (ALT, calls)."""
    alt, calls = site
    # The tested variants: rs1_6 follows the T allele of the site.
    t_count = [(a == alt.split(",").index("T") + 1) + (b == alt.split(",").index("T") + 1) for a, b in calls]
    t_calls = [(int(c >= 1), int(c >= 2)) for c in t_count]
    return [
        (100000, "rs1_1", "A", "C", haplotypes([0.7, 0.3])),
        (104000, "rs1_4", "G", alt, calls),
        (106000, "rs1_6", "C", "T", near(t_calls, 0.35)),
        (108000, "rs1_8", "A", "G", haplotypes([0.6, 0.4])),
    ]


c1_site = ("T", haplotypes([0.7, 0.3]))
# Cohort 2's site: G, A, T; written once G > A,T and once G > T,A.
c2_alleles = haplotypes([0.55, 0.15, 0.30])
c2_at = ("A,T", c2_alleles)
c2_ta = ("T,A", [tuple({0: 0, 1: 2, 2: 1}[a] for a in pair) for pair in c2_alleles])
c1_records = cohort("a", c1_site)
c2_records = cohort("b", c2_at)



def run(command, text=None):
    subprocess.run(command, input=text, cwd=out_dir, check=True, capture_output=True, text=True)


split = ["bcftools", "norm", "-m-", "-Ov", "-o"]
run(["bcftools", "view", "-Ov", "-o", "c1.vcf"], vcf_text("a", c1_records))
run(split + ["c2_at.vcf"], vcf_text("b", c2_records))
run(split + ["c2_ta.vcf"], vcf_text("b", [r if r[0] != 104000 else (r[0], r[1], r[2], c2_ta[0], c2_ta[1]) for r in c2_records]))
run(["bcftools", "view", "-e", 'ALT="A"', "-Ov", "-o", "c2_t.vcf", "c2_at.vcf"])
run(["bcftools", "view", "-e", 'POS=104000 && ALT="T"', "-Ov", "-o", "c2_a.vcf", "c2_at.vcf"])
run(split + ["c1_split.vcf"], vcf_text("a", [r if r[0] != 104000 else (r[0], r[1], r[2], "A,T", c2_at[1]) for r in c1_records]))
# The command the refusal of a position that names both of c1_split.vcf's
# records prints, run as printed.
run(["sh", "-c", "bcftools annotate --set-id '%CHROM:%POS:%REF:%FIRST_ALT' -Ov -o c1_split_ids.vcf c1_split.vcf"])
run(["bcftools", "convert", "--vcf-ids", "-g", "c2_gensample", "c2_t.vcf"])
run(["gunzip", "-f", "c2_gensample.gen.gz"])
os.replace(os.path.join(out_dir, "c2_gensample.gen"), os.path.join(out_dir, "c2.gen"))
os.remove(os.path.join(out_dir, "c2_gensample.samples"))


def read_counts(name):
    """Per record (position, REF, ALT): each sample's count of the ALT allele."""
    result = {}
    for line in open(os.path.join(out_dir, name)):
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        counts = [sum(int(a) for a in g.replace("|", "/").split("/")) for g in fields[9:]]
        result[(int(fields[1]), fields[3], fields[4])] = np.array(counts, dtype=float)
    return result


one, two = read_counts("c1.vcf"), read_counts("c2_at.vcf")
# The phenotype depends on the conditioning variant and a little on rs1_6.
d = np.concatenate([one[(104000, "G", "T")], two[(104000, "G", "T")]])
g6 = np.concatenate([one[(106000, "C", "T")], two[(106000, "C", "T")]])
eta = -0.6 + 0.9 * d + 0.25 * g6
pheno = (rng.uniform(size=2 * N) < 1.0 / (1.0 + np.exp(-eta))).astype(int)
for name, prefix, values in (("a.sample", "a", pheno[:N]), ("b.sample", "b", pheno[N:])):
    with open(os.path.join(out_dir, name), "w") as f:
        f.write("ID_1 ID_2 missing pheno\n0 0 0 B\n")
        for i in range(N):
            f.write("%s%d %s%d 0 %d\n" % (prefix, i + 1, prefix, i + 1, values[i]))

rows = []
for pos, ref, alt, rsid in ((100000, "A", "C", "rs1_1"), (106000, "C", "T", "rs1_6"), (108000, "A", "G", "rs1_8")):
    g = np.concatenate([one[(pos, ref, alt)], two[(pos, ref, alt)]])
    X0 = sm.add_constant(d)
    X1 = np.column_stack([X0, g])
    null = sm.Logit(pheno, X0).fit(disp=0, tol=1e-12, maxiter=200)
    alternative = sm.Logit(pheno, X1).fit(disp=0, tol=1e-12, maxiter=200)
    statistic = 2.0 * (alternative.llf - null.llf)
    rows.append({
        "rsid": rsid,
        "beta": repr(float(alternative.params[2])),
        "lrt_pvalue": repr(float(chi2.sf(statistic, 1))),
    })
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=["rsid", "beta", "lrt_pvalue"])
    writer.writeheader()
    writer.writerows(rows)
with open(os.path.join(out_dir, "VERSIONS"), "w") as f:
    version = subprocess.run(["bcftools", "--version"], capture_output=True, text=True, check=True).stdout
    f.write(version.splitlines()[0] + "\n")

#!/usr/bin/python3
"""Data and reference values for the end-to-end tests of sexes, ploidy and
sample sets under -method newml.

Run once with Debian's python3 (numpy, scipy, statsmodels) and plink2 on the
PATH, from any directory; it writes beside itself:

  cohort_1.sample, cohort_2.sample
                        120 and 80 samples: sex (D, written M/male/1,
                        F/Female/2 in turn, 3 missing), age (C), pheno (B, 2
                        missing)
  cohort_1.gen, cohort_2.gen
                        GEN files with a chromosome column, hard calls:
                          x1, x2, x3 on "0X": males coded (1,0,0) for A and
                            (0,0,1) for B, some males missing; x2 has 3 males
                            coded (0,0.5,0.5), which cannot be read
                          y1, y2 on "0Y": males as on 0X, females (0,0,0);
                            y2 has 2 females with probabilities and 1 male
                            coded (0,0.3,0.7)
                          xa on "X": the rows of x1, read as on 0X (every
                            spelling of X is X)
                          a1 on "01": the rows of x1 as they are (males
                            read as diploid)
                        samples of unknown sex have diploid calls throughout
  expected_counts.csv   plink2 --geno-counts / --freq per variant and sample
                        set (all, cases, controls, cohort_1, cohort_2), with
                        the sexes given to plink2 and the calls the program
                        cannot use (unknown sex; wrongly coded males; females
                        on 0Y) set missing; xa as X, a1 as chromosome 1
  expected_coding.csv   per variant on X and Y, what the repair reports:
                        the number of males and females, and the number of
                        rows it cannot read, with the first such sample
                        (1-based over both cohorts), for males coded as
                        homozygotes ("hom") or heterozygotes ("het"), and
                        for females on 0Y
  expected_tests.csv    statsmodels Logit of pheno on the additive predictor
                        and age for x1, x2, x3, xa: a male's B allele counts 1,
                        a female's B alleles 1/2 each; estimate and
                        likelihood-ratio p-value (scipy chi2)

The end-to-end tests read these files and never need the tools.
"""
import csv
import os
import sys
import tempfile

import numpy as np
import scipy
import statsmodels
import statsmodels.api as sm
from scipy.stats import chi2

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import plink2_counts  # noqa: E402  (beside this script's folder)
rng = np.random.default_rng(20240815)
N = 200
FIRST_COHORT = 120
cohorts = [list(range(FIRST_COHORT)), list(range(FIRST_COHORT, N))]

# ---------------------------------------------------------------- samples
male = rng.uniform(size=N) < 0.5
unknown = np.zeros(N, dtype=bool)
unknown[[7, 64, 150]] = True
sex_text = []
m_texts, f_texts = ["M", "male", "1"], ["F", "Female", "2"]
for i in range(N):
    if unknown[i]:
        sex_text.append("NA")
    elif male[i]:
        sex_text.append(m_texts[i % 3])
    else:
        sex_text.append(f_texts[i % 3])
is_male = male & ~unknown
is_female = ~male & ~unknown
age = np.round(rng.normal(45.0, 12.0, N), 1)

# ---------------------------------------------------------------- genotypes
# Per variant: per sample a row (AA, AB, BB) for the GEN file, and what the
# program can use of it: a B-allele dosage on its own scale, ploidy, or None.
def haploid_row(b):
    return (0.0, 0.0, 1.0) if b else (1.0, 0.0, 0.0)

def diploid_row(g):
    return [(1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)][g]

variants = []   # (chromosome, id, position, rows, calls) calls: list of None | (ploidy, count)

def unknown_or_male(i, f, bad, bad_row, gone=()):
    """The row and call of sample i when its sex is unknown (diploid, no call)
    or male (haploid; `bad_row` for the `bad` ones, no genotype for the `gone`
    ones); None for a female."""
    if unknown[i]:
        return diploid_row(int(rng.binomial(2, f))), None
    if not is_male[i]:
        return None
    if i in bad:
        return bad_row, None
    if i in gone:
        return (0.0, 0.0, 0.0), None
    b = int(rng.uniform() < f)
    return haploid_row(b), (1, b)

def x_variant(name, position, f, bad_males=0, missing_males=0, missing_females=0):
    rows, calls = [], []
    males = np.flatnonzero(is_male)
    females = np.flatnonzero(is_female)
    bad = set(rng.choice(males, bad_males, replace=False)) if bad_males else set()
    gone = set(rng.choice([m for m in males if m not in bad], missing_males, replace=False)) if missing_males else set()
    gone_f = set(rng.choice(females, missing_females, replace=False)) if missing_females else set()
    for i in range(N):
        made = unknown_or_male(i, f, bad, (0.0, 0.5, 0.5), gone)
        if made is None:
            if i in gone_f:
                made = (0.0, 0.0, 0.0), None
            else:
                g = int(rng.binomial(2, f))
                made = diploid_row(g), (2, g)
        rows.append(made[0])
        calls.append(made[1])
    return ("0X", name, position, rows, calls)

def y_variant(name, position, f, bad_males=0, female_rows=()):
    rows, calls = [], []
    males = np.flatnonzero(is_male)
    females = np.flatnonzero(is_female)
    bad = set(rng.choice(males, bad_males, replace=False)) if bad_males else set()
    noisy = dict(zip(rng.choice(females, len(female_rows), replace=False), female_rows))
    for i in range(N):
        made = unknown_or_male(i, f, bad, (0.0, 0.3, 0.7))
        if made is None:
            made = noisy.get(i, (0.0, 0.0, 0.0)), None
        rows.append(made[0])
        calls.append(made[1])
    return ("0Y", name, position, rows, calls)

x1 = x_variant("x1", 1000, 0.30, missing_males=4, missing_females=3)
x2 = x_variant("x2", 2000, 0.40, bad_males=3, missing_males=2)
x3 = x_variant("x3", 3000, 0.15)
y1 = y_variant("y1", 1000, 0.20)
y2 = y_variant("y2", 2000, 0.50, bad_males=1, female_rows=[(0.2, 0.0, 0.0), (0.0, 1.0, 0.0)])

def as_diploid(variant, chromosome, name):
    # The same rows read with ploidy 2 for everyone.
    calls = []
    for row in variant[3]:
        calls.append(None if sum(row) == 0 else (2, int(round(row[1] + 2 * row[2]))))
    return (chromosome, name, 1000, variant[3], calls)

xa = ("X", "xa", 1000, x1[3], x1[4])
a1 = as_diploid(x1, "01", "a1")
variants = [x1, x2, x3, y1, y2, xa, a1]

# ---------------------------------------------------------------- phenotype
dose = np.array([0.0 if c is None else (c[1] if c[0] == 1 else c[1] / 2) for c in x1[4]])
eta = -0.3 + 0.03 * (age - 45) + 0.9 * dose
pheno = (rng.uniform(size=N) < 1 / (1 + np.exp(-eta))).astype(int).astype(object)
pheno[[12, 133]] = "NA"
present = np.array([p != "NA" for p in pheno])

# ---------------------------------------------------------------- files
def write_cohort(k, rows):
    with open(os.path.join(HERE, "cohort_%d.sample" % k), "w") as f:
        f.write("ID_1 ID_2 missing sex age pheno\n0 0 0 D C B\n")
        for i in rows:
            f.write("s%d s%d 0 %s %s %s\n" % (i + 1, i + 1, sex_text[i], age[i], pheno[i]))
    with open(os.path.join(HERE, "cohort_%d.gen" % k), "w") as f:
        for chromosome, name, position, gen_rows, _ in variants:
            probabilities = " ".join("%g %g %g" % gen_rows[i] for i in rows)
            f.write("%s SNP_%s %s %d A G %s\n" % (chromosome, name, name, position, probabilities))

for k, rows in enumerate(cohorts, 1):
    write_cohort(k, rows)

all_rows = list(range(N))
sets = {
    "all": [i for i in all_rows if present[i]],
    "cases": [i for i in all_rows if present[i] and pheno[i] == 1],
    "controls": [i for i in all_rows if present[i] and pheno[i] == 0],
    "cohort_1": [i for i in cohorts[0] if present[i]],
    "cohort_2": [i for i in cohorts[1] if present[i]],
}

# ---------------------------------------------------------------- plink2 counts
counts = []
with tempfile.TemporaryDirectory() as tmp:
    vcf = os.path.join(tmp, "calls.vcf")
    records = []
    for chromosome, name, position, _, calls in variants:
        vcf_chromosome = {"0X": "X", "X": "X", "0Y": "Y"}.get(chromosome, "1")
        gts = []
        for i, c in enumerate(calls):
            haploid = vcf_chromosome != "1" and is_male[i]
            if c is None:
                gts.append("." if haploid or vcf_chromosome == "Y" else "./.")
            elif c[0] == 1:
                gts.append(str(c[1]))
            else:
                gts.append(["0/0", "0/1", "1/1"][c[1]])
        records.append((vcf_chromosome, position, name, gts))
    # plink2 wants each chromosome's records together.
    records.sort(key=lambda record: ["1", "X", "Y"].index(record[0]))
    plink2_counts.write_vcf(vcf, ["1", "X", "Y"], all_rows, records)
    sexes = os.path.join(tmp, "sexes.txt")
    with open(sexes, "w") as f:
        f.write("#IID\tSEX\n")
        for i in all_rows:
            f.write("s%d\t%s\n" % (i + 1, "NA" if unknown[i] else ("1" if is_male[i] else "2")))
    for set_name, rows, gc, fr in plink2_counts.genotype_counts(tmp, vcf, sets, ["--update-sex", sexes]):
        alt = float(fr["ALT_FREQS"])
        # plink2 counts the missing calls of the samples it has a ploidy
        # for; the program counts every sample of the set without a
        # usable genotype.
        calls = dict((v[1], v[4]) for v in variants)[gc["ID"]]
        counts.append({
            "set": set_name, "rsid": gc["ID"],
            "A": gc.get("HAP_REF_CT", "0"), "B": gc.get("HAP_ALT_CTS", "0"),
            "AA": gc["HOM_REF_CT"], "AB": gc["HET_REF_ALT_CTS"], "BB": gc["TWO_ALT_GENO_CTS"],
            "missing": sum(1 for i in rows if calls[i] is None),
            "total": len(rows),
            "maf": repr(min(alt, 1 - alt)),
        })
version = plink2_counts.version()
with open(os.path.join(HERE, "expected_counts.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=["set", "rsid", "A", "B", "AA", "AB", "BB", "missing", "total", "maf"], lineterminator="\n")
    writer.writeheader()
    writer.writerows(counts)

# ---------------------------------------------------------------- tests on 0X
tests = []
for chromosome, name, position, _, calls in [x1, x2, x3, xa]:
    rows = [i for i in all_rows if present[i] and calls[i] is not None]
    x = np.array([calls[i][1] if calls[i][0] == 1 else calls[i][1] / 2 for i in rows])
    y = np.array([pheno[i] for i in rows], dtype=float)
    a = age[rows]
    null = sm.Logit(y, np.column_stack([np.ones(len(rows)), a])).fit(disp=0, tol=1e-12, maxiter=100)
    alt = sm.Logit(y, np.column_stack([np.ones(len(rows)), x, a])).fit(disp=0, tol=1e-12, maxiter=100)
    statistic = 2 * (alt.llf - null.llf)
    tests.append({
        "rsid": name, "samples": len(rows),
        "beta": repr(alt.params[1]), "se": repr(alt.bse[1]),
        "lrt_pvalue": repr(chi2.sf(statistic, 1)),
        "null_ll": repr(null.llf), "ll": repr(alt.llf),
    })
with open(os.path.join(HERE, "expected_tests.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=["rsid", "samples", "beta", "se", "lrt_pvalue", "null_ll", "ll"], lineterminator="\n")
    writer.writeheader()
    writer.writerows(tests)

# ---------------------------------------------------------------- the repair
def wrong(rows, samples, column):
    bad = [i for i in samples if rows[i][column] > 0]
    return len(bad), (bad[0] + 1 if bad else 0)

coding = []
males = [i for i in all_rows if is_male[i]]
females = [i for i in all_rows if is_female[i]]
for chromosome, name, position, rows, calls in [x1, x2, x3, y1, y2, xa]:
    hom = wrong(rows, males, 1)
    het = wrong(rows, males, 2)
    fem = (0, 0)
    if chromosome in ("0Y", "Y"):
        fem = wrong([(0, sum(r), 0) for r in rows], females, 1)
    coding.append({
        "rsid": name, "males": len(males), "females": len(females),
        "hom_wrong": hom[0], "hom_first": hom[1], "het_wrong": het[0], "het_first": het[1],
        "female_wrong": fem[0], "female_first": fem[1],
    })
with open(os.path.join(HERE, "expected_coding.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=list(coding[0].keys()), lineterminator="\n")
    writer.writeheader()
    writer.writerows(coding)

with open(os.path.join(HERE, "VERSIONS"), "w") as f:
    f.write("numpy %s, scipy %s, statsmodels %s\n%s\n" % (np.__version__, scipy.__version__, statsmodels.__version__, version))

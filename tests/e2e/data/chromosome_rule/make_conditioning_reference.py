#!/usr/bin/python3
"""Data and reference values for conditioning on a variant whose alleles
stand the other way round in the second cohort.

Run once with Debian's python3 (numpy, scipy, statsmodels), from any
directory; it writes beside itself:

  c1.gen, c1.sample    cohort 1: 150 samples; rsC at 1:1000 with alleles A/G,
                       rsT at 1:2000 (A/G), rsN at 1:3000 (A/G); hard calls
  c2.gen, c2.sample    cohort 2: 120 samples; the same variants, but rsC's
                       alleles are written G/A, its probabilities reversed:
                       the same genotypes, counted from the other allele
  expected.csv         statsmodels Logit on the pooled samples of the test
                       variants adjusted for the count of G at rsC (one
                       allele in every cohort): the additive estimate, its
                       standard error and Wald p-value, and the
                       likelihood-ratio p-value (scipy chi2) against the
                       model with rsC alone; and, for contrast, the same fit
                       with each cohort counting its own second allele at
                       rsC (the run='own_second_allele' rows)

The phenotype follows rsC, and rsT is in strong linkage with rsC, so that
rsT is strongly associated alone but not once rsC is counted right.
The tests read these files and never need the tools.
"""
import csv
import os

import numpy as np
import scipy
import statsmodels
import statsmodels.api as sm
from scipy.stats import chi2

HERE = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20261216)
SIZES = [150, 120]
N = sum(SIZES)

# G counts at rsC; rsT copies rsC for most samples; rsN is independent.
c = rng.binomial(2, 0.4, N)
t = np.where(rng.random(N) < 0.85, c, rng.binomial(2, 0.4, N))
n = rng.binomial(2, 0.3, N)
eta = -1.0 + 1.2 * c
pheno = (rng.random(N) < 1 / (1 + np.exp(-eta))).astype(int)
cohort = np.repeat([0, 1], SIZES)


def probabilities(count):
    return ["1 0 0", "0 1 0", "0 0 1"][count]


def write_cohort(k):
    rows = np.where(cohort == k)[0]
    name = "c%d" % (k + 1)
    with open(os.path.join(HERE, name + ".sample"), "w") as out:
        out.write("ID_1 ID_2 missing pheno\n0 0 0 B\n")
        for i in rows:
            out.write("s%d s%d 0 %d\n" % (i + 1, i + 1, pheno[i]))
    with open(os.path.join(HERE, name + ".gen"), "w") as out:
        # Cohort 2 writes rsC as G/A: its probabilities count A.
        if k == 0:
            out.write("01 SNPC rsC 1000 A G " + " ".join(probabilities(c[i]) for i in rows) + "\n")
        else:
            out.write("1 SNPC rsC 1000 G A " + " ".join(probabilities(2 - c[i]) for i in rows) + "\n")
        out.write("01 SNPT rsT 2000 A G " + " ".join(probabilities(t[i]) for i in rows) + "\n")
        out.write("01 SNPN rsN 3000 A G " + " ".join(probabilities(n[i]) for i in rows) + "\n")


for k in range(2):
    write_cohort(k)


def fit(conditioning, variant):
    null = sm.Logit(pheno, sm.add_constant(conditioning.astype(float))).fit(disp=0, tol=1e-12, maxiter=200)
    full_x = sm.add_constant(np.column_stack([conditioning, variant]).astype(float))
    full = sm.Logit(pheno, full_x).fit(disp=0, tol=1e-12, maxiter=200)
    lrt = chi2.sf(2 * (full.llf - null.llf), 1)
    return full.params[2], full.bse[2], full.pvalues[2], lrt


own_second = np.where(cohort == 0, c, 2 - c)
with open(os.path.join(HERE, "expected.csv"), "w", newline="") as out:
    writer = csv.writer(out)
    writer.writerow(["run", "rsid", "beta", "se", "wald_pvalue", "lrt_pvalue"])
    for run, conditioning in (("one_allele", c), ("own_second_allele", own_second)):
        for rsid, variant in (("rsT", t), ("rsN", n)):
            writer.writerow([run, rsid] + [repr(float(v)) for v in fit(conditioning, variant)])

with open(os.path.join(HERE, "VERSIONS"), "w") as out:
    out.write("numpy %s, scipy %s, statsmodels %s\n" % (np.__version__, scipy.__version__, statsmodels.__version__))

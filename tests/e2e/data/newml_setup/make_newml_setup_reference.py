#!/usr/bin/python3
"""Data and reference values for the end-to-end tests of what the run sets up
before its fits, and of where the likelihood-based fits stop: a missing GEN
genotype ("nan nan nan"), a level of a discrete covariate that no analysed
sample carries, covariates and conditioning variants that are linear
functions of others, and a variant whose score at no effect is below the
fits' tolerance.

Run once with Debian's python3 (numpy, scipy, statsmodels), from any
directory; it writes beside itself:

  samples.sample  301 samples (an odd number: the last one is read outside
                  the readers' and the fits' two-at-a-time loops):
                  site (D)    levels "a0", "b1", "c2"; "a0" only on the 41
                              samples whose phenotype is missing (the first
                              10 and two blocks later), so that no
                              analysed sample carries it (and it is the
                              first level, the baseline of a plain design);
                  grp (D)     levels "g1", "g2", "g3", all carried;
                  age (C);
                  age_lin (C) 2 age - 7, a linear function of age;
                  is_g3 (C)   1 where grp is "g3", else 0: with the
                              intercept and grp's other level, the indicator
                              of "g3";
                  k (C)       1 for every sample;
                  cc (B)      the phenotype, NA for the 41 samples of "a0".
  genotypes.gen   hard calls of 8 variants:
                  rs_nan      "nan nan nan" (a missing genotype) for the
                              first sample (not analysed), the first analysed
                              (11th), a middle one (101st) and the last;
                  rs_c1, rs_dupc1
                              the same genotypes (conditioning on both is
                              conditioning on one);
                  rs1 .. rs4  ordinary variants, rs1 and rs3 with effects;
                  rs_flat     a variant whose likelihood-ratio statistic
                              (and score) at no effect is below 0.001, the
                              default -tolerance, without covariates.
  nan.vcf         rs_nan as a VCF, its missing genotypes "./.".
  expected.csv    per design and variant, the additive logistic fit of cc
                  (statsmodels Logit): the genotype's estimate, standard
                  error, Wald p-value and likelihood-ratio p-value (scipy
                  chi2). Designs:
                  plain       cc ~ 1 + g (rs_nan without its missing
                              genotypes)
                  site        cc ~ 1 + g + site (b1, c2: a0 has no sample)
                  condition   cc ~ 1 + g + rs_c1 allele count
                  age         cc ~ 1 + g + age
                  grp         cc ~ 1 + g + grp (g1, g2, g3)

The end-to-end tests read these files and never need the tools.
"""
import csv
import os

import numpy
import scipy
import scipy.stats
import statsmodels
import statsmodels.api as sm

HERE = os.path.dirname(os.path.abspath(__file__))
N = 301
MISSING = 41
rng = numpy.random.default_rng(20261217)

# The samples without phenotype come first, and in two blocks later on, so
# that the analysed samples are several runs and the last sample is one.
no_phenotype = numpy.zeros(N, dtype=bool)
no_phenotype[:10] = True
no_phenotype[140:161] = True
no_phenotype[280:290] = True
assert no_phenotype.sum() == MISSING
analysed = ~no_phenotype

site = numpy.where(no_phenotype, "a0", numpy.where(rng.uniform(size=N) < 0.5, "b1", "c2"))
grp = rng.choice(["g1", "g2", "g3"], N)
age = numpy.round(rng.normal(50, 10, N), 1)
age_lin = 2 * age - 7
is_g3 = (grp == "g3").astype(int)

freqs = {"rs_nan": 0.3, "rs_c1": 0.35, "rs1": 0.3, "rs2": 0.2, "rs3": 0.4, "rs4": 0.25}
g = {name: rng.binomial(2, f, N) for name, f in freqs.items()}
g["rs_dupc1"] = g["rs_c1"].copy()
z = (age - 50) / 10
eta = -0.3 + 0.5 * g["rs_c1"] + 0.4 * g["rs1"] - 0.5 * g["rs3"] + 0.3 * z + 0.4 * (site == "c2") + 0.3 * (grp == "g2") - 0.4 * (grp == "g3")
cc = (rng.uniform(size=N) < 1 / (1 + numpy.exp(-eta))).astype(int)

# The first sample (not analysed), the first analysed, one in the middle and
# the last.
nan_samples = [0, 10, 100, N - 1]
rs_nan_present = numpy.ones(N, dtype=bool)
rs_nan_present[nan_samples] = False


def lrt_fit(y, X, reduced):
    full = sm.Logit(y, X).fit(disp=0, maxiter=200, tol=1e-12)
    null = sm.Logit(y, reduced).fit(disp=0, maxiter=200, tol=1e-12)
    statistic = 2 * (full.llf - null.llf)
    return full, scipy.stats.chi2.sf(statistic, 1)


def flat_enough(candidate):
    y = cc[analysed]
    X = sm.add_constant(candidate[analysed].astype(float))
    _, p = lrt_fit(y, X, numpy.ones((analysed.sum(), 1)))
    return scipy.stats.chi2.isf(p, 1) < 1e-3 and scipy.stats.chi2.isf(p, 1) > 1e-6


# A variant close to no effect, but not at it: the first of a fixed sequence
# of draws whose statistic lies between 1e-6 and 1e-3.
while True:
    candidate = rng.binomial(2, 0.3, N)
    if flat_enough(candidate):
        g["rs_flat"] = candidate
        break

ORDER = ["rs_nan", "rs_c1", "rs_dupc1", "rs1", "rs2", "rs3", "rs4", "rs_flat"]
CALLS = ["1 0 0", "0 1 0", "0 0 1"]
with open(os.path.join(HERE, "genotypes.gen"), "w") as out:
    for v, name in enumerate(ORDER):
        cells = [CALLS[x] for x in g[name]]
        if name == "rs_nan":
            for i in nan_samples:
                cells[i] = "nan nan nan"
        out.write("01 SNP%d %s %d A G %s\n" % (v + 1, name, 1000 * (v + 1), " ".join(cells)))

with open(os.path.join(HERE, "nan.vcf"), "w") as out:
    out.write("##fileformat=VCFv4.2\n##contig=<ID=01>\n")
    out.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
    out.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join("s%d" % i for i in range(N)) + "\n")
    cells = [["0/0", "0/1", "1/1"][x] for x in g["rs_nan"]]
    for i in nan_samples:
        cells[i] = "./."
    out.write("01\t1000\trs_nan\tA\tG\t.\t.\t.\tGT\t" + "\t".join(cells) + "\n")

with open(os.path.join(HERE, "samples.sample"), "w") as out:
    out.write("ID_1 ID_2 missing site grp age age_lin is_g3 k cc\n")
    out.write("0 0 0 D D C C C C B\n")
    for i in range(N):
        phenotype = "NA" if no_phenotype[i] else str(cc[i])
        out.write("s%d s%d 0 %s %s %s %s %d 1 %s\n" % (i, i, site[i], grp[i], repr(float(age[i])), repr(float(age_lin[i])), is_g3[i], phenotype))


def dummies(values, levels):
    return numpy.column_stack([(values == level).astype(float) for level in levels])


DESIGNS = {
    "plain": (lambda keep: numpy.zeros((keep.sum(), 0)), ["rs_nan", "rs1", "rs2", "rs3", "rs4", "rs_flat"]),
    "site": (lambda keep: dummies(site[keep], ["c2"]), ["rs1", "rs2", "rs3", "rs4"]),
    "condition": (lambda keep: g["rs_c1"][keep].reshape(-1, 1).astype(float), ["rs1", "rs2", "rs3", "rs4"]),
    "age": (lambda keep: age[keep].reshape(-1, 1), ["rs1", "rs2", "rs3", "rs4"]),
    "grp": (lambda keep: dummies(grp[keep], ["g2", "g3"]), ["rs1", "rs2", "rs3", "rs4"]),
}

rows = []
for design, (covariates, variants) in DESIGNS.items():
    for name in variants:
        keep = analysed & (rs_nan_present if name == "rs_nan" else True)
        y = cc[keep]
        reduced = numpy.column_stack([numpy.ones(keep.sum()), covariates(keep)])
        X = numpy.column_stack([reduced, g[name][keep].astype(float)])
        full, p = lrt_fit(y, X, reduced)
        rows.append([design, name, full.params[-1], full.bse[-1], full.pvalues[-1], p])

with open(os.path.join(HERE, "expected.csv"), "w", newline="") as out:
    out.write("# numpy %s, scipy %s, statsmodels %s\n" % (numpy.__version__, scipy.__version__, statsmodels.__version__))
    writer = csv.writer(out)
    writer.writerow(["design", "rsid", "beta", "se", "wald_pvalue", "lrt_pvalue"])
    for row in rows:
        writer.writerow(row[:2] + [repr(float(v)) for v in row[2:]])

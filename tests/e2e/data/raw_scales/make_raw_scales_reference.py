#!/usr/bin/python3
"""Data and reference values for the end-to-end tests of covariates and
phenotypes taken as the sample file gives them (-use_raw_covariates,
-use_raw_phenotypes) at scales far from 1.

Run once with Debian's python3 (numpy, scipy, statsmodels), from any
directory; it writes beside itself:

  samples.sample   300 samples: age (C) and the same ages at other scales and
                   offsets (C): age_e-12 = age * 1e-12, age_e-10, age_e12,
                   age_5e4 = age + 50,000, age_1e6 = age + 1,000,000,
                   age_e-6_1e6 = age * 1e-6 + 1e6; a case/control phenotype
                   cc (B); a continuous phenotype qt (P) and the same values
                   in other units (P): qt_e-130, qt_e-160, qt_e-170
  genotypes.gen    3 variants, hard calls
  expected_covariates.csv
                   for rs1 and cc, the additive Logit fit with age, its
                   estimates rewritten for each other scale and offset of
                   age (x = s * age + o: the coefficient of x is that of age
                   over s, the baseline less that coefficient times o / s,
                   and their covariance transformed alike; the baseline
                   that of the genotype centred on its mean): baseline and
                   covariate estimates and standard errors
  expected.csv     per phenotype (cc, qt) and variant, the additive fit with
                   age as covariate: statsmodels Logit (likelihood-ratio
                   p-value, scipy chi2) or OLS (F-test p-value); the
                   estimate and standard error of the genotype's effect.
                   The fits on every other scale and offset of age give the
                   same values, which the script checks with statsmodels
                   itself where its solver can reach them.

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
N = 300
rng = numpy.random.default_rng(20261216)

age = numpy.round(rng.normal(50, 10, N), 1)
SCALED = [
    ("age_e-12", lambda a: a * 1e-12),
    ("age_e-10", lambda a: a * 1e-10),
    ("age_e12", lambda a: a * 1e12),
    ("age_5e4", lambda a: a + 5e4),
    ("age_1e6", lambda a: a + 1e6),
    ("age_e-6_1e6", lambda a: a * 1e-6 + 1e6),
]
freqs = [0.3, 0.15, 0.45]
genotypes = numpy.array([rng.binomial(2, f, N) for f in freqs])
z = (age - 50) / 10
eta = -0.4 + 0.5 * genotypes[0] + 0.6 * z
cc = (rng.uniform(size=N) < 1 / (1 + numpy.exp(-eta))).astype(int)
qt = numpy.round(1.0 + 0.3 * genotypes[0] + 0.4 * z + rng.normal(0, 1, N), 4)
QT_SCALES = [("qt_e-130", 1e-130), ("qt_e-160", 1e-160), ("qt_e-170", 1e-170)]


def text(x):
    return repr(float(x))


# The values as the program reads them: each written with repr, so that
# parsing gives the same double.
columns = {"age": age}
for name, f in SCALED:
    columns[name] = numpy.array([float(text(v)) for v in f(age)])
with open(os.path.join(HERE, "samples.sample"), "w") as out:
    names = ["age"] + [n for n, _ in SCALED]
    out.write("ID_1 ID_2 missing " + " ".join(names) + " cc qt " + " ".join(n for n, _ in QT_SCALES) + "\n")
    out.write("0 0 0 " + " ".join("C" for _ in names) + " B P " + " ".join("P" for _ in QT_SCALES) + "\n")
    for i in range(N):
        row = ["s%d" % i, "s%d" % i, "0"] + [text(columns[n][i]) for n in names]
        row += [str(cc[i]), text(qt[i])] + [text(qt[i] * s) for _, s in QT_SCALES]
        out.write(" ".join(row) + "\n")

with open(os.path.join(HERE, "genotypes.gen"), "w") as out:
    for v in range(len(freqs)):
        probabilities = []
        for g in genotypes[v]:
            probabilities += ["1" if g == c else "0" for c in range(3)]
        out.write("01 SNP%d rs%d %d A G %s\n" % (v + 1, v + 1, 1000 * (v + 1), " ".join(probabilities)))


def fit(phenotype, g, covariate):
    X = sm.add_constant(numpy.column_stack([covariate, g]))
    X0 = sm.add_constant(covariate)
    if phenotype == "cc":
        alternative = sm.Logit(cc, X).fit(disp=0, method="newton", tol=1e-10, maxiter=200)
        null = sm.Logit(cc, X0).fit(disp=0, method="newton", tol=1e-10, maxiter=200)
        p = scipy.stats.chi2.sf(2 * (alternative.llf - null.llf), 1)
    else:
        alternative = sm.OLS(qt, X).fit()
        p = alternative.f_test(numpy.array([[0, 0, 1]])).pvalue
    return alternative.params[2], alternative.bse[2], float(p)


def full_fit(g):
    X = sm.add_constant(numpy.column_stack([g, age]))
    return sm.Logit(cc, X).fit(disp=0, method="newton", tol=1e-10, maxiter=200)


rows = []
for phenotype in ("cc", "qt"):
    for v in range(len(freqs)):
        beta, se, p = fit(phenotype, genotypes[v], age)
        # The same fit on the other scales: the genotype's effect does not
        # depend on the covariate's unit or origin. statsmodels' own fits
        # on the raw columns are checked where they are well conditioned.
        for name in ("age_5e4",):
            b, s, q = fit(phenotype, genotypes[v], columns[name])
            assert abs(b - beta) < 1e-6 * abs(beta) and abs(s - se) < 1e-6 * se and abs(q - p) < 1e-6 * p, (phenotype, v, name)
        rows.append({"phenotype": phenotype, "rsid": "rs%d" % (v + 1), "beta": repr(beta), "se": repr(se), "pvalue": repr(p)})

with open(os.path.join(HERE, "expected.csv"), "w", newline="") as out:
    out.write("# numpy %s, scipy %s, statsmodels %s\n" % (numpy.__version__, scipy.__version__, statsmodels.__version__))
    writer = csv.DictWriter(out, fieldnames=["phenotype", "rsid", "beta", "se", "pvalue"])
    writer.writeheader()
    writer.writerows(rows)

SCALE_AND_OFFSET = {
    "age": (1.0, 0.0), "age_e-12": (1e-12, 0.0), "age_e-10": (1e-10, 0.0), "age_e12": (1e12, 0.0),
    "age_5e4": (1.0, 5e4), "age_1e6": (1.0, 1e6), "age_e-6_1e6": (1e-6, 1e6),
}
fitted = full_fit(genotypes[0])
covariance = numpy.asarray(fitted.cov_params())
with open(os.path.join(HERE, "expected_covariates.csv"), "w", newline="") as out:
    out.write("# numpy %s, scipy %s, statsmodels %s\n" % (numpy.__version__, scipy.__version__, statsmodels.__version__))
    writer = csv.DictWriter(out, fieldnames=["covariate", "baseline", "baseline_se", "beta", "se"])
    writer.writeheader()
    for name, (scale, offset) in SCALE_AND_OFFSET.items():
        # Parameters (baseline, genotype, covariate) of the fit on x, with
        # the genotype centred on its mean as the likelihood-based test
        # centres it (which moves the baseline only).
        T = numpy.array([[1, genotypes[0].mean(), -offset / scale], [0, 1, 0], [0, 0, 1 / scale]])
        params = T @ numpy.asarray(fitted.params)
        cov = T @ covariance @ T.T
        writer.writerow({
            "covariate": name, "baseline": repr(params[0]), "baseline_se": repr(numpy.sqrt(cov[0, 0])),
            "beta": repr(params[2]), "se": repr(numpy.sqrt(cov[2, 2])),
        })

#!/usr/bin/python3
"""Data and reference values for the end-to-end tests of -method newml.

Run once with Debian's python3 (numpy, scipy, statsmodels) and plink2 on the
PATH, from any directory; it writes beside itself:

  samples.sample             400 samples: age (C), site (D, 3 levels), sex (D,
                             3 values missing), pheno (B)
  cohort_1.sample, cohort_2.sample
                             the same samples split 250 / 150
  hardcalls.gen              10 variants, hard calls, some missing (0 0 0)
  hardcalls_c1.gen, hardcalls_c2.gen
                             the same split like the samples
  uncertain.gen              5 variants with uncertain probabilities, some
                             rows with missing mass
  expected_tests.csv         statsmodels Logit fits of every model and of the
                             stratified (a baseline per stratum) and
                             interaction designs: estimates,
                             standard errors, Wald p-values, likelihood-ratio
                             p-values (scipy chi2)
  expected_counts.csv        plink2 --geno-counts / --freq of the hard calls,
                             for all samples, each cohort and each sex
  expected_mixture.csv       the mixture log-likelihood of the uncertain
                             variants maximised with scipy (null and additive
                             models): likelihood-ratio statistic, its p-value,
                             the additive estimate; expected genotype counts
                             and information measures worked out with numpy

The unit and end-to-end tests read these files and never need the tools.
"""
import csv
import os
import sys
import tempfile

import numpy as np
import scipy
import scipy.optimize
import scipy.special as sp
import statsmodels
import statsmodels.api as sm
from scipy.stats import chi2

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import plink2_counts  # noqa: E402  (beside this script's folder)
rng = np.random.default_rng(20240701)
N = 400
FIRST_COHORT = 250

# ---------------------------------------------------------------- samples
age = np.round(rng.normal(50.0, 10.0, N), 1)
site = rng.choice(["north", "south", "west"], size=N, p=[0.4, 0.35, 0.25])
sex = rng.choice(["1", "2"], size=N).astype(object)
sex[[5, 77, 201]] = "NA"

# ---------------------------------------------------------------- hard calls
frequencies = [0.30, 0.45, 0.10, 0.20, 0.05, 0.35, None, None, 0.25, 0.40]
calls = []
for v, f in enumerate(frequencies):
    if v == 6:          # rare: three heterozygotes
        g = np.zeros(N, dtype=int)
        g[[10, 200, 390]] = 1
    elif v == 7:        # monomorphic
        g = np.zeros(N, dtype=int)
    else:
        g = rng.binomial(2, f, N)
    if v == 8:          # 40 missing calls
        g = g.copy()
        g[rng.choice(N, 40, replace=False)] = -1
    calls.append(g)
calls = np.array(calls)

age_std = (age - age.mean()) / age.std(ddof=1)
site_south = (site == "south").astype(float)
site_west = (site == "west").astype(float)
eta = -0.4 + 0.3 * age_std + 0.4 * site_south - 0.3 * site_west \
    + 0.7 * calls[9] + 0.3 * np.where(calls[0] < 0, 0, calls[0]) \
    + 0.5 * (calls[3] == 2) - 0.2 * np.where(sex == "1", calls[5], 0)
pheno = (rng.uniform(size=N) < sp.expit(eta)).astype(int)

variant_names = ["rs%d" % (v + 1) for v in range(len(frequencies))]


def write_samples(path, rows):
    with open(path, "w") as f:
        f.write("ID_1 ID_2 missing age site sex pheno\n0 0 0 C D D B\n")
        for i in rows:
            f.write("s%d s%d 0 %s %s %s %d\n" % (i + 1, i + 1, repr(float(age[i])), site[i], sex[i], pheno[i]))


def gen_line(v, g, rows):
    fields = ["SNP%d" % (v + 1), variant_names[v], str(1000 + 100 * v), "A", "G"]
    for i in rows:
        fields.append({0: "1 0 0", 1: "0 1 0", 2: "0 0 1", -1: "0 0 0"}[int(g[i])])
    return " ".join(fields) + "\n"


all_rows = list(range(N))
cohorts = [list(range(FIRST_COHORT)), list(range(FIRST_COHORT, N))]
write_samples(os.path.join(HERE, "samples.sample"), all_rows)
for c, rows in enumerate(cohorts):
    write_samples(os.path.join(HERE, "cohort_%d.sample" % (c + 1)), rows)
with open(os.path.join(HERE, "hardcalls.gen"), "w") as f:
    for v in range(len(frequencies)):
        f.write(gen_line(v, calls[v], all_rows))
for c, rows in enumerate(cohorts):
    with open(os.path.join(HERE, "hardcalls_c%d.gen" % (c + 1)), "w") as f:
        for v in range(len(frequencies)):
            f.write(gen_line(v, calls[v], rows))

# ---------------------------------------------------------------- logistic fits
covariates = np.column_stack([age_std, site_south, site_west])
y = pheno.astype(float)


def fit(X, rows):
    model = sm.Logit(y[rows], X[rows])
    return model.fit(method="newton", tol=1e-14, maxiter=200, disp=0)


def predictors(model, g):
    g = g.astype(float)
    if model == "add":
        return [g], ["add"]
    if model == "dom":
        return [(g >= 1).astype(float)], ["dom"]
    if model == "rec":
        return [(g == 2).astype(float)], ["rec"]
    if model == "het":
        return [(g == 1).astype(float)], ["het"]
    if model == "gen":
        return [g, (g == 1).astype(float)], ["add", "het"]
    if model == "het+hom":
        return [(g == 1).astype(float), (g == 2).astype(float)], ["AB", "BB"]
    raise ValueError(model)


tests = []
testable = [0, 1, 2, 3, 4, 5, 8, 9]


def record(run, v, names, result, null_result, comment="NA"):
    statistic = 2 * (result.llf - null_result.llf)
    df = len(names)
    row = {
        "run": run, "rsid": variant_names[v], "singular": 0, "df": df, "comment": comment,
        "lrt_pvalue": repr(float(chi2.sf(statistic, df))),
        "null_ll": repr(float(null_result.llf)), "ll": repr(float(result.llf)),
    }
    for k, name in enumerate(names):
        row["name_%d" % (k + 1)] = name
        row["beta_%d" % (k + 1)] = repr(float(result.params[1 + k]))
        row["se_%d" % (k + 1)] = repr(float(result.bse[1 + k]))
        row["wald_pvalue_%d" % (k + 1)] = repr(float(result.pvalues[1 + k]))
    tests.append(row)


def minor_counts(model, g):
    """The program's minor predictor counts: each predictor's expected count,
    folded at half its largest possible value (an allele count at n, an
    indicator at n / 2)."""
    n = len(g)
    columns, _ = predictors(model, g)
    result = []
    for k, c in enumerate(columns):
        total = 2 * n if (k == 0 and model in ("add", "gen")) else n
        result.append(min(c.sum(), total - c.sum()))
    return result


for model in ["add", "dom", "rec", "gen", "het", "het+hom"]:
    for v in testable:
        g = calls[v]
        rows = np.where(g >= 0)[0]
        columns, names = predictors(model, g)
        # Not tested when a predictor is too rare (the default limit, 5).
        if min(minor_counts(model, g[rows])) < 5:
            continue
        X = np.column_stack([np.ones(N)] + columns + [covariates])
        X0 = np.column_stack([np.ones(N), covariates])
        if np.linalg.matrix_rank(X[rows]) < X.shape[1]:
            absent = [name for k, name in enumerate(["AA", "AB", "BB"]) if not np.any(g[rows] == k)]
            if model == "gen" and absent:
                # A genotype no sample has (BB): the heterozygote column is
                # the additive one over every sample, and the test is that
                # of the additive column alone, on 1 degree of freedom.
                X = np.column_stack([np.ones(N), columns[0], covariates])
                record(model, v, ["add/pheno=1"], fit(X, rows), fit(X0, rows),
                       ";".join("no_sample_has_genotype_" + name for name in absent))
                continue
            # The predictors are collinear: there is no estimate to compare,
            # and the program says so.
            tests.append({"run": model, "rsid": variant_names[v], "singular": 1})
            continue
        record(model, v, ["%s/pheno=1" % n for n in names], fit(X, rows), fit(X0, rows))

# Stratified by sex: one additive effect per stratum, and a baseline per
# stratum (the indicator of sex 2, in the null model too); samples of missing
# sex are left out.
for v in testable:
    g = calls[v].astype(float)
    rows = np.where((calls[v] >= 0) & (sex != "NA"))[0]
    sex_2 = (sex == "2").astype(float)
    X = np.column_stack([np.ones(N), g * (sex == "1"), g * (sex == "2"), covariates, sex_2])
    X0 = np.column_stack([np.ones(N), covariates, sex_2])
    record("strata", v, ["add/sex=1/pheno=1", "add/sex=2/pheno=1"], fit(X, rows), fit(X0, rows))

# Interaction of the additive effect with age (as normalised by the program).
for v in testable:
    g = calls[v].astype(float)
    rows = np.where(calls[v] >= 0)[0]
    X = np.column_stack([np.ones(N), g, g * age_std, covariates])
    X0 = np.column_stack([np.ones(N), covariates])
    record("interaction", v, ["add/pheno=1", "addxage/pheno=1"], fit(X, rows), fit(X0, rows))

fields = ["run", "rsid", "singular", "df", "comment", "lrt_pvalue", "null_ll", "ll"]
for k in (1, 2):
    fields += ["name_%d" % k, "beta_%d" % k, "se_%d" % k, "wald_pvalue_%d" % k]
with open(os.path.join(HERE, "expected_tests.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=fields, restval="", lineterminator="\n")
    writer.writeheader()
    writer.writerows(tests)

# ---------------------------------------------------------------- plink2 counts
counts = []
with tempfile.TemporaryDirectory() as tmp:
    vcf = os.path.join(tmp, "hardcalls.vcf")
    records = []
    for v in range(len(frequencies)):
        gts = [{0: "0/0", 1: "0/1", 2: "1/1", -1: "./."}[int(c)] for c in calls[v]]
        records.append(("1", 1000 + 100 * v, variant_names[v], gts))
    plink2_counts.write_vcf(vcf, ["1"], all_rows, records)
    subsets = {
        "all": all_rows,
        "cohort_1": cohorts[0],
        "cohort_2": cohorts[1],
        "sex=1": [i for i in all_rows if sex[i] == "1"],
        "sex=2": [i for i in all_rows if sex[i] == "2"],
    }
    for name, rows, gc, fr in plink2_counts.genotype_counts(tmp, vcf, subsets):
        alt = float(fr["ALT_FREQS"])
        counts.append({
            "set": name, "rsid": gc["ID"],
            "AA": gc["HOM_REF_CT"], "AB": gc["HET_REF_ALT_CTS"], "BB": gc["TWO_ALT_GENO_CTS"],
            "missing": gc["MISSING_CT"], "total": len(rows),
            "maf": repr(min(alt, 1 - alt)) if fr["ALT_FREQS"] != "nan" else "nan",
        })
version = plink2_counts.version()
with open(os.path.join(HERE, "expected_counts.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=["set", "rsid", "AA", "AB", "BB", "missing", "total", "maf"], lineterminator="\n")
    writer.writeheader()
    writer.writerows(counts)

# ---------------------------------------------------------------- uncertain genotypes
M = 5
uncertain = []
for v in range(M):
    # The first two blur variants that the phenotype depends on.
    f = [0.3, 0.15, 0.4, 0.25, 0.35][v]
    g = calls[9] if v == 0 else calls[0] if v == 1 else rng.binomial(2, f, N)
    p = np.zeros((N, 3))
    p[np.arange(N), g] = 1.0
    # A third of the samples uncertain: mass spread over the genotypes.
    fuzzy = rng.uniform(size=N) < 0.33
    noise = rng.dirichlet([1.0, 1.0, 1.0], N)
    p[fuzzy] = np.round(0.5 * p[fuzzy] + 0.5 * noise[fuzzy], 3)
    p[fuzzy, 2] = np.maximum(np.round(1.0 - p[fuzzy, 0] - p[fuzzy, 1], 3), 0.0)
    # A few rows with missing mass (sum 0.9), and one sample too empty to call.
    p[[3, 50, 120], :] *= 0.9
    p[[3, 50, 120], :] = np.round(p[[3, 50, 120], :], 3)
    p[7, :] = [0.03, 0.03, 0.03]
    uncertain.append(p)

with open(os.path.join(HERE, "uncertain.gen"), "w") as f:
    for v, p in enumerate(uncertain):
        fields = ["USNP%d" % (v + 1), "urs%d" % (v + 1), str(5000 + 100 * v), "A", "G"]
        for i in all_rows:
            fields += ["%g" % x for x in p[i]]
        f.write(" ".join(fields) + "\n")
# What the program reads: the text written above.
uncertain = []
with open(os.path.join(HERE, "uncertain.gen")) as f:
    for line in f:
        values = np.array([float(x) for x in line.split()[5:]]).reshape(N, 3)
        uncertain.append(values)

Z = np.column_stack([np.ones(N), age_std])
s = 2 * y - 1


def mixture_ll(theta, p, rows, with_genotype):
    if with_genotype:
        beta = theta[1]
        gamma = np.array([theta[0], theta[2]])
    else:
        beta = 0.0
        gamma = theta
    base = Z[rows] @ gamma
    terms = np.zeros((len(rows), 3))
    for level in range(3):
        terms[:, level] = np.log(np.maximum(p[rows, level], 1e-300)) + sp.log_expit(s[rows] * (base + beta * level))
    terms[p[rows] <= 0] = -np.inf
    return float(np.sum(sp.logsumexp(terms, axis=1)))


def maximise(p, rows, with_genotype):
    start = np.zeros(3 if with_genotype else 2)
    result = scipy.optimize.minimize(
        lambda t: -mixture_ll(t, p, rows, with_genotype), start, method="BFGS",
        options={"gtol": 1e-11, "maxiter": 10000},
    )
    # Polish with Nelder-Mead from the BFGS point.
    polished = scipy.optimize.minimize(
        lambda t: -mixture_ll(t, p, rows, with_genotype), result.x, method="Nelder-Mead",
        options={"xatol": 1e-12, "fatol": 1e-14, "maxiter": 20000},
    )
    best = polished if polished.fun <= result.fun else result
    return best.x, -best.fun


mixture = []
for v, p in enumerate(uncertain):
    rows = np.where(p.sum(axis=1) >= 0.1)[0]
    theta0, ll0 = maximise(p, rows, False)
    theta1, ll1 = maximise(p, rows, True)
    statistic = 2 * (ll1 - ll0)
    # Expected counts and information measures (every sample diploid).
    q = p[rows]
    f_b = (q[:, 1] + 2 * q[:, 2]).sum() / (2 * q.sum())
    filled = q + (1 - q.sum(axis=1))[:, None] * np.array([(1 - f_b) ** 2, 2 * f_b * (1 - f_b), f_b ** 2])
    levels = np.array([0.0, 1.0, 2.0])

    def variances(w):
        mean = w @ levels
        return w @ (levels ** 2) - mean ** 2

    info = 1 - variances(filled).sum() / (2 * f_b * (1 - f_b)) / len(rows)
    impute_info = 1 - variances(q).sum() / (2 * f_b * (1 - f_b)) / len(rows)
    mixture.append({
        "rsid": "urs%d" % (v + 1), "statistic": repr(float(statistic)),
        "lrt_pvalue": repr(float(chi2.sf(statistic, 1))), "beta": repr(float(theta1[1])),
        "null_ll": repr(ll0), "ll": repr(ll1),
        "AA": repr(float(q[:, 0].sum())), "AB": repr(float(q[:, 1].sum())), "BB": repr(float(q[:, 2].sum())),
        "NULL": repr(float(N - len(rows) + (1 - q.sum(axis=1)).sum())),
        "info": repr(float(info)), "impute_info": repr(float(impute_info)),
    })
with open(os.path.join(HERE, "expected_mixture.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=list(mixture[0].keys()), lineterminator="\n")
    writer.writeheader()
    writer.writerows(mixture)

with open(os.path.join(HERE, "VERSIONS"), "w") as f:
    f.write("numpy %s, scipy %s, statsmodels %s\n%s\n" % (np.__version__, scipy.__version__, statsmodels.__version__, version))
print("wrote the data and references in", HERE)

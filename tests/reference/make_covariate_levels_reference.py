#!/usr/bin/python3
"""Fixtures and reference values of the end-to-end tests of covariate levels
that the samples of a -method newml test do not carry.

Run once with Debian's python3 (numpy, scipy, statsmodels); it writes, under
tests/e2e/data/covariate_levels/, two sets of files and expected.csv, which
the tests read. The tests never need Python.

levels.gen / levels.sample (500 samples): age (C), site (D: A 220, B 180,
C 100), grp (D: a 4 samples, b and c the rest, d 3, e 5, f 3; a is the first
level, newml's reference), status (B) and grade (D: x, y, z). Each small
level has both statuses and every grade. Five variants of hard calls:
rs1 has every call; rs2 none for grp d; rs3 none for grp a (the
reference); rs4 none for grp e and f and 10 others; rs5 none for grp d
nor for site C's cases (so that, stratified on site, site C keeps controls
only and is left out of rs5's test).

left_out.gen / left_out.sample (620 samples): age (C), site (D: A 250,
B 200, C 120, D 30 all cases, E 20 without status), grp (D: a only in site
D, g 4 samples only in site D, h 3 samples only in site E, b and c the
rest) and batch (D: q for 12 of site D's samples, p for all others),
status (B). Stratified on site, site D (one status) and E (no status) are
left out at set-up; grp a and g and batch q are then carried by no sample
analysed. Three variants of hard calls.

Each reference fit uses the samples with a status and a call (and, under
strata, of the sites kept: those whose samples with a call have both
statuses), with an indicator for each level of grp (and batch) those
samples carry but the first:

  null:        y ~ 1 + [site s] per site kept but the first + age + levels
  alternative: null + add:  g                (per site s kept: g * [site s])
                      gen:  g, [g = 1]       (per site: both times [site s])

(g the B allele count); status by statsmodels Logit, grade by MNLogit
(its effects per grade y and z against x). scipy gives the
likelihood-ratio p-value on the genetic parameters' count of degrees of
freedom. The table gives, per fixture, phenotype, stratification, model
and variant, the levels carried by no sample of the fit, the degrees of
freedom, that p-value, both log-likelihoods, the number of samples fitted,
and each genetic effect's name, estimate, standard error and Wald p-value
in the program's order; and the strata and the levels that the run keeps
but the variant's calls leave out (a stratum whose samples with a call
have one status; a level none of them carries).
"""
import csv
import os
import warnings

import numpy as np
import scipy.special as sp
import statsmodels.api as sm
from scipy.stats import chi2

here = os.path.dirname(os.path.abspath(__file__))
out_dir = os.path.join(here, "..", "e2e", "data", "covariate_levels")
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(20270109)
CALL_TEXT = {0: "1 0 0", 1: "0 1 0", 2: "0 0 1", -1: "0 0 0"}


def write_gen(path, names, calls):
    with open(path, "w") as f:
        for v, name in enumerate(names):
            fields = ["SNP%d" % (v + 1), name, str(1000 + 100 * v), "A", "G"]
            fields += [CALL_TEXT[int(c)] for c in calls[v]]
            f.write(" ".join(fields) + "\n")


def place(levels, where, level, count, rng):
    """Gives `level` to `count` samples among `where` that hold a big level."""
    free = np.flatnonzero(where & np.isin(levels, ["b", "c"]))
    chosen = rng.choice(free, count, replace=False)
    levels[chosen] = level
    return np.sort(chosen)


# ---------------------------------------------------------------------------
# levels: small levels, and variants missing in whole levels.
sizes = {"A": 220, "B": 180, "C": 100}
site = np.concatenate([[s] * n for s, n in sizes.items()])
N = len(site)
age = np.round(rng.normal(50.0, 10.0, N), 1)
grp = np.where(rng.uniform(size=N) < 0.5, "b", "c").astype(object)
small = {
    "a": np.concatenate([place(grp, site == "A", "a", 2, rng), place(grp, site == "B", "a", 2, rng)]),
    "d": place(grp, site == "C", "d", 3, rng),
    "e": np.concatenate([place(grp, site == "A", "e", 3, rng), place(grp, site == "C", "e", 2, rng)]),
    "f": place(grp, site == "B", "f", 3, rng),
}
frequencies = [0.30, 0.35, 0.30, 0.40, 0.30]
calls = np.array([rng.binomial(2, f, N) for f in frequencies])
in_site = {s: (site == s).astype(float) for s in sizes}
eta = -0.3 + 0.3 * in_site["B"] - 0.2 * in_site["C"] + 0.02 * (age - 50.0) + 0.3 * (grp == "c") + 0.5 * calls[0] * in_site["A"]
status = (rng.uniform(size=N) < sp.expit(eta)).astype(int)
u = 0.4 * calls[1] + 0.2 * (grp == "c")
grade_eta = np.column_stack([np.zeros(N), -0.2 + u, -0.5 + 0.5 * u])
grade_p = sp.softmax(grade_eta, axis=1)
grade = np.array([rng.choice(3, p=p) for p in grade_p])
# Both statuses and every grade in each small level.
fixed_status = {"a": [0, 1, 0, 1], "d": [0, 1, 1], "e": [1, 0, 0, 1, 0], "f": [1, 0, 1]}
fixed_grade = {"a": [0, 1, 2, 0], "d": [0, 1, 2], "e": [0, 1, 2, 1, 0], "f": [2, 0, 1]}
for level, members in small.items():
    status[members] = fixed_status[level]
    grade[members] = fixed_grade[level]
calls[1][grp == "d"] = -1
calls[2][grp == "a"] = -1
calls[3][np.isin(grp, ["e", "f"])] = -1
calls[3][rng.choice(np.flatnonzero(np.isin(grp, ["b", "c"])), 10, replace=False)] = -1
calls[4][grp == "d"] = -1
calls[4][(site == "C") & (status == 1)] = -1
grade_names = np.array(["x", "y", "z"])
level_names = ["rs%d" % (v + 1) for v in range(len(frequencies))]

with open(os.path.join(out_dir, "levels.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age site grp status grade\n0 0 0 C D D B D\n")
    for i in range(N):
        f.write("s%d s%d 0 %s %s %s %d %s\n" % (i + 1, i + 1, repr(float(age[i])), site[i], grp[i], status[i], grade_names[grade[i]]))
write_gen(os.path.join(out_dir, "levels.gen"), level_names, calls)

# ---------------------------------------------------------------------------
# left_out: levels carried only by strata left out at set-up.
sizes2 = {"A": 250, "B": 200, "C": 120, "D": 30, "E": 20}
site2 = np.concatenate([[s] * n for s, n in sizes2.items()])
N2 = len(site2)
age2 = np.round(rng.normal(50.0, 10.0, N2), 1)
grp2 = np.where(rng.uniform(size=N2) < 0.5, "b", "c").astype(object)
in_d = np.flatnonzero(site2 == "D")
grp2[in_d[:10]] = "a"
grp2[in_d[10:14]] = "g"
grp2[np.flatnonzero(site2 == "E")[:3]] = "h"
batch2 = np.full(N2, "p", dtype=object)
batch2[in_d[8:20]] = "q"
calls2 = np.array([rng.binomial(2, f, N2) for f in [0.30, 0.35, 0.40]])
in_site2 = {s: (site2 == s).astype(float) for s in sizes2}
eta2 = -0.4 + 0.3 * in_site2["B"] - 0.3 * in_site2["C"] + 0.02 * (age2 - 50.0) + 0.3 * (grp2 == "c") + 0.6 * calls2[0] * in_site2["B"]
status2 = (rng.uniform(size=N2) < sp.expit(eta2)).astype(int).astype(object)
status2[site2 == "D"] = 1
status2[site2 == "E"] = "NA"
left_out_names = ["rs%d" % (v + 1) for v in range(3)]

with open(os.path.join(out_dir, "left_out.sample"), "w") as f:
    f.write("ID_1 ID_2 missing age site grp batch status\n0 0 0 C D D D B\n")
    for i in range(N2):
        f.write("s%d s%d 0 %s %s %s %s %s\n" % (i + 1, i + 1, repr(float(age2[i])), site2[i], grp2[i], batch2[i], status2[i]))
write_gen(os.path.join(out_dir, "left_out.gen"), left_out_names, calls2)


# ---------------------------------------------------------------------------
def quiet(model):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return model.fit(method="newton", tol=1e-14, maxiter=300, disp=0)


def indicators(values, rows, name):
    """Indicators of the levels the rows carry, but the first; their names."""
    carried = sorted(set(values[rows]))
    return [(values == level).astype(float) for level in carried[1:]], [name + "=" + level for level in carried[1:]], carried


rows_out = []


def reference(fixture, phenotype, stratified, model, rsid, y, genotype, analysed, sites, site_of, covariates, multinomial):
    """One row of the table: the fits on the samples analysed (those with the
    phenotype) with a call."""
    rows = analysed & (genotype >= 0)
    # The strata the run keeps, and those this variant's calls leave with
    # one value of the phenotype.
    run_kept = [s for s in sites if len(set(y[analysed & (site_of == s)])) > 1] if stratified else []
    kept = [s for s in run_kept if len(set(y[rows & (site_of == s)])) > 1]
    if stratified:
        analysed = analysed & np.isin(site_of, run_kept)
        rows = rows & np.isin(site_of, kept)
    columns = [np.ones(len(y))]
    if stratified:
        columns += [(site_of == s).astype(float) for s in kept[1:]]
    columns += [covariates["age"]]
    # The levels the run's samples carry that this variant's do not.
    uncarried = []
    for name in covariates["discrete"]:
        values = covariates[name]
        ind, _, carried = indicators(values, rows, name)
        columns += ind
        uncarried += [name + "=" + level for level in sorted(set(values[analysed])) if level not in carried]
    base = np.column_stack(columns)
    g = genotype.astype(float)
    genetic, names = [], []
    groups = [(s, (site_of == s).astype(float)) for s in kept] if stratified else [(None, np.ones(len(y)))]
    for s, indicator in groups:
        for predictor in (["add", "het"] if model == "gen" else ["add"]):
            genetic.append((g if predictor == "add" else (g == 1).astype(float)) * indicator)
            names.append(predictor + ("/site=%s" % s if s else ""))
    full = np.column_stack([base] + genetic)
    first = base.shape[1]
    if multinomial:
        null = quiet(sm.MNLogit(y[rows], base[rows]))
        alternative = quiet(sm.MNLogit(y[rows], full[rows]))
        outcomes = ["y", "z"]
        # params: columns x outcomes; the program orders the effects by
        # outcome, then column.
        effects = []
        for k, outcome in enumerate(outcomes):
            for j, name in enumerate(names):
                effects.append((name + "/" + phenotype + "=" + outcome,
                                alternative.params[first + j, k], alternative.bse[first + j, k], alternative.pvalues[first + j, k]))
        df = len(names) * len(outcomes)
    else:
        null = quiet(sm.Logit(y[rows], base[rows]))
        alternative = quiet(sm.Logit(y[rows], full[rows]))
        effects = [(name + "/" + phenotype + "=1", alternative.params[first + j], alternative.bse[first + j], alternative.pvalues[first + j])
                   for j, name in enumerate(names)]
        df = len(names)
    assert alternative.mle_retvals["converged"] and null.mle_retvals["converged"], (fixture, model, rsid)
    statistic = 2.0 * (alternative.llf - null.llf)
    row = {"fixture": fixture, "phenotype": phenotype, "stratified": int(stratified), "model": model, "rsid": rsid,
           "left_out": ",".join(s for s in run_kept if s not in kept), "uncarried": ",".join(uncarried), "df": df, "lrt_pvalue": repr(float(chi2.sf(statistic, df))),
           "null_ll": repr(float(null.llf)), "ll": repr(float(alternative.llf)), "analysed": int(rows.sum())}
    for k in range(MAX_EFFECTS):
        key = str(k + 1)
        if k < len(effects):
            row["name_" + key] = effects[k][0]
            row["beta_" + key] = repr(float(effects[k][1]))
            row["se_" + key] = repr(float(effects[k][2]))
            row["wald_pvalue_" + key] = repr(float(effects[k][3]))
        else:
            for name in ("name_", "beta_", "se_", "wald_pvalue_"):
                row[name + key] = ""
    rows_out.append(row)


MAX_EFFECTS = 6
levels_covariates = {"age": age, "grp": grp, "discrete": ["grp"], "levels": {"grp": ["a", "b", "c", "d", "e", "f"]}}
for stratified in (False, True):
    for model in ("add", "gen"):
        for v, rsid in enumerate(level_names):
            reference("levels", "status", stratified, model, rsid, status.astype(float), calls[v], np.full(N, True),
                      list(sizes), site, levels_covariates, False)
for v, rsid in enumerate(level_names):
    reference("levels", "grade", False, "add", rsid, grade.astype(float), calls[v], np.full(N, True),
              list(sizes), site, levels_covariates, True)

left_out_covariates = {"age": age2, "grp": grp2, "batch": batch2, "discrete": ["grp", "batch"],
                       "levels": {"grp": ["a", "b", "c", "g", "h"], "batch": ["p", "q"]}}
has_status = status2 != "NA"
y2 = np.where(has_status, status2, 0).astype(float)
for model in ("add", "gen"):
    for v, rsid in enumerate(left_out_names):
        reference("left_out", "status", True, model, rsid, y2, calls2[v], has_status,
                  list(sizes2), site2, left_out_covariates, False)

columns = ["fixture", "phenotype", "stratified", "model", "rsid", "left_out", "uncarried", "df", "lrt_pvalue", "null_ll", "ll", "analysed"]
for k in range(1, MAX_EFFECTS + 1):
    columns += ["name_%d" % k, "beta_%d" % k, "se_%d" % k, "wald_pvalue_%d" % k]
with open(os.path.join(out_dir, "expected.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=columns, lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows_out)

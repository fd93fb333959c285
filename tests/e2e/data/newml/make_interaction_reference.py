#!/usr/bin/python3
"""Reference values for the full parameter estimates of -method newml with
-interaction: statsmodels Logit fits of the hard calls of this folder (made
by make_newml_reference.py) on 1, g, g * age, age, site=south, site=west,
age standardised over all samples as the program does.

The program centres its genetic column g at its mean over the analysed
samples and its interaction column g * age at that column's own mean, so its
estimates are those of the fit here, except its baseline: the intercept plus
add times the mean of g plus addxage times the mean of g * age (its
standard error from the fit's covariance). age is the covariate's effect at
g = 0, genotype AA.

Run once with Debian's python3 (numpy, statsmodels), in any directory:

    /usr/bin/python3 make_interaction_reference.py

It writes expected_interaction.csv beside itself: per variant the
intercept, the two means, and each estimate and standard error under the
program's parameter names.
"""
import csv
import os

import numpy as np
import statsmodels.api as sm

HERE = os.path.dirname(os.path.abspath(__file__))

with open(os.path.join(HERE, "samples.sample")) as f:
    rows = [line.split() for line in f.read().split("\n")[2:] if line.strip()]
age = np.array([float(r[3]) for r in rows])
site = np.array([r[4] for r in rows])
y = np.array([int(r[6]) for r in rows], float)
age_std = (age - age.mean()) / age.std(ddof=1)

names = ["baseline", "add", "addxage", "age", "site=south", "site=west"]
out = []
with open(os.path.join(HERE, "hardcalls.gen")) as f:
    for line in f:
        fields = line.split()
        rsid = fields[1]
        if rsid in ("rs7", "rs8"):
            # Too rare a predictor to be tested, and monomorphic.
            continue
        p = np.array(fields[5:], float).reshape(-1, 3)
        called = p.sum(1) > 0
        g = p[:, 1] + 2 * p[:, 2]
        X = np.column_stack([np.ones(len(y)), g, g * age_std, age_std, site == "south", site == "west"]).astype(float)
        fit = sm.Logit(y[called], X[called]).fit(method="newton", tol=1e-14, maxiter=200, disp=0)
        mean_g = g[called].mean()
        mean_product = (g * age_std)[called].mean()
        weights = np.array([1.0, mean_g, mean_product, 0, 0, 0])
        estimates = fit.params.copy()
        estimates[0] = weights @ fit.params
        ses = fit.bse.copy()
        ses[0] = np.sqrt(weights @ fit.cov_params() @ weights)
        row = {"rsid": rsid, "intercept": repr(float(fit.params[0])), "mean_genotype": repr(float(mean_g)),
               "mean_product": repr(float(mean_product))}
        for k, name in enumerate(names):
            row["beta_%d" % k] = repr(float(estimates[k]))
            row["se_%d" % k] = repr(float(ses[k]))
            row["name_%d" % k] = name
        out.append(row)

fields = ["rsid", "intercept", "mean_genotype", "mean_product"]
for k in range(len(names)):
    fields += ["name_%d" % k, "beta_%d" % k, "se_%d" % k]
with open(os.path.join(HERE, "expected_interaction.csv"), "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=fields, lineterminator="\n")
    writer.writeheader()
    writer.writerows(out)

#!/usr/bin/python3
"""The reference the README's note on newml's baseline is checked against:
the intercept of a plain logistic regression of the example's `status` on
rs1001's expected B allele count (no covariates), by statsmodels.

    /usr/bin/python3 tests/reference/readme_newml_baseline.py

Printed when this was written: intercept -0.923619, slope 0.915276 (mean
expected count 0.9482). scripts/test-readme-facts checks that newml's
baseline minus its beta times that mean gives -0.93 (its fit averages over
the genotype probabilities and stops at -tolerance, hence the second
decimal).
"""
import os
import numpy as np
import statsmodels.api as sm

here = os.path.dirname(os.path.abspath(__file__))
example = os.path.join(here, "..", "..", "example")
with open(os.path.join(example, "example_01.gen")) as f:
    fields = f.readline().split()
assert fields[2] == "rs1001"
p = np.array(fields[6:], float).reshape(-1, 3)
dosage = (p[:, 1] + 2 * p[:, 2]) / p.sum(1)
with open(os.path.join(example, "example.sample")) as f:
    status = np.array([int(line.split()[5]) for line in f.readlines()[2:]])
fit = sm.Logit(status, sm.add_constant(dosage)).fit(disp=0)
print("intercept %.6f, slope %.6f (mean expected count %.4f)" % (fit.params[0], fit.params[1], dosage.mean()))

#!/usr/bin/python3
"""The samples the covariates alone separate in
core/tests/data/covariate_separation_rounding.txt, by scipy's linear program.

Run once with Debian's python3 (python3-scipy) from the repository's root:

    /usr/bin/python3 tests/reference/make_covariate_separation_rounding_reference.py

The file has one sample a line: outcome (1 case, 0 control), a standardised
age (two decimals), sex (0/1), a level of `grp` (0 of 294 samples; 1 of two
controls; 2 of one case) and a level of `site` (0 .. 3). The design's rows
are those the program builds for them: the intercept, age, sex, indicators
of grp levels 0 and 1 and of site levels 0, 1 and 2. On these rows, in the
file's order, the first phase of the separation programs once came to a
reduced cost below 0 that rounding alone made, failed, and was taken as no
separation.

Row i (times its outcome's sign, a_i) is separated where some direction b
has a_i'b > 0 and a_j'b >= 0 for every j. One program finds them all:
maximise sum t_i over a_i'b >= t_i, 0 <= t_i <= 1 (the directions form a
cone, so one b puts every separable row above 0 and can be scaled to 1 on
each). It prints the separated rows (0-based), which the unit test lists.

It also writes the end-to-end fixture tests/e2e/data/separation_rounding/:
rounding.sample (the samples as a sample file: age, sex, grp, site, status)
and rounding.gen (three variants of hard calls: common, low-frequency and
rare, made with a fixed seed), and rounding_b.* without the separated
samples, whose run the tests compare with the run of all.
"""
import os
import numpy as np
from scipy.optimize import linprog

here = os.path.dirname(os.path.abspath(__file__))
path = os.path.join(here, "..", "..", "core", "tests", "data", "covariate_separation_rounding.txt")
data = np.loadtxt(path)
y, age, sex, grp, site = data.T
x = np.column_stack([np.ones(len(y)), age, sex, grp == 0, grp == 1, site == 0, site == 1, site == 2]).astype(float)
a = x * np.where(y == 1, 1.0, -1.0)[:, None]
n, p = a.shape
# Variables: b (p, free), t (n, in [0, 1]); minimise -sum t; t_i - a_i'b <= 0.
c = np.concatenate([np.zeros(p), -np.ones(n)])
A_ub = np.hstack([-a, np.eye(n)])
bounds = [(None, None)] * p + [(0.0, 1.0)] * n
result = linprog(c, A_ub=A_ub, b_ub=np.zeros(n), bounds=bounds, method="highs")
assert result.status == 0, result.message
t = result.x[p:]
separated = [i for i in range(n) if t[i] > 0.5]
assert all(t[i] < 1e-7 for i in range(n) if i not in separated)
print("separated rows:", separated)
print("their grp levels:", [int(grp[i]) for i in separated], "outcomes:", [int(y[i]) for i in separated])

out_dir = os.path.join(here, "..", "e2e", "data", "separation_rounding")
os.makedirs(out_dir, exist_ok=True)
rng = np.random.RandomState(3)
genotypes = [rng.binomial(2, frequency, n) for frequency in (0.3, 0.1, 0.02)]
codes = ["1 0 0", "0 1 0", "0 0 1"]
for name, kept in (("rounding", range(n)), ("rounding_b", [i for i in range(n) if i not in separated])):
    with open(os.path.join(out_dir, name + ".sample"), "w") as f:
        f.write("ID_1 ID_2 missing age sex grp site status\n0 0 0 C D D D B\n")
        for i in kept:
            f.write("s%d s%d 0 %.2f %s %s s%d %d\n" % (i, i, age[i], "FM"[int(sex[i])], ["g0", "r1", "r2"][int(grp[i])], int(site[i]), int(y[i])))
    with open(os.path.join(out_dir, name + ".gen"), "w") as f:
        for v, g in enumerate(genotypes):
            f.write("01 rs%d %d A G %s\n" % (v, 1000 + 100 * v, " ".join(codes[g[i]] for i in kept)))

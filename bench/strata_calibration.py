#!/usr/bin/python3
"""How often the null p-values of stratified likelihood-based tests fall below
0.05, per model and per kind of row (-method newml -stratify_on site).

Makes 2,000 samples of three sites that differ in allele frequencies and
prevalence (sizes 1,000, 700 and 300; prevalence 0.30, 0.50 and 0.15) and
2,000 variants unrelated to the phenotype, half of them hard calls and half
imputed (each sample's probabilities a mixture of its call and the site's
Hardy-Weinberg frequencies, by a weight up to 0.6). Runs the given build under
-frequentist add, rec and gen, and prints, per model, for every row with a
likelihood-ratio p-value, for the imputed rows and for the rows marked
no_finite_maximum or perfect_separation, the number of rows and the share
below 0.05 (about 0.05 expected, with a standard error of about 0.005 over
2,000 rows); then the count of rows without a p-value, by comment.

Run with Debian's python3 (numpy):

    /usr/bin/python3 bench/strata_calibration.py build/core/taliven [work-dir]
"""
import collections
import csv
import os
import subprocess
import sys

import numpy as np


def make_data(directory, seed=20261217, samples=(1000, 700, 300), variants=2000):
    rng = np.random.default_rng(seed)
    sites = ["A", "B", "C"]
    prevalence = [0.30, 0.50, 0.15]
    site = np.concatenate([[s] * n for s, n in zip(sites, samples)])
    status = np.concatenate([(rng.uniform(size=n) < p).astype(int) for n, p in zip(samples, prevalence)])
    N = len(site)
    with open(os.path.join(directory, "null.sample"), "w") as f:
        f.write("ID_1 ID_2 missing site status\n0 0 0 D B\n")
        for i in range(N):
            f.write("s%d s%d 0 %s %d\n" % (i + 1, i + 1, site[i], status[i]))
    with open(os.path.join(directory, "null.gen"), "w") as f:
        for v in range(variants):
            base = rng.uniform(0.02, 0.5)
            # Each site's frequency differs from the others'.
            frequencies = np.clip(base * rng.choice([0.5, 1.0, 1.5], size=3), 0.005, 0.6)
            imputed = v % 2 == 1
            rows = []
            for k, n in enumerate(samples):
                q = frequencies[k]
                hwe = np.array([(1 - q) ** 2, 2 * q * (1 - q), q * q])
                calls = rng.binomial(2, q, n)
                p = np.eye(3)[calls]
                if imputed:
                    w = rng.uniform(0.0, 0.6, n)[:, None]
                    p = (1 - w) * p + w * hwe[None, :]
                rows.append(p)
            p = np.round(np.vstack(rows), 3)
            fields = ["SNP%d" % (v + 1), "rs%d" % (v + 1), str(1000 + v), "A", "G"]
            fields.extend("%g" % x for x in p.ravel())
            f.write(" ".join(fields) + "\n")


def run(binary, directory, model):
    out = os.path.join(directory, "out_%s.csv" % model)
    subprocess.run([binary, "-data", "null.gen", "null.sample", "-pheno", "status", "-method", "newml",
                    "-frequentist", model, "-stratify_on", "site", "-o", out, "-log", "log_%s.txt" % model],
                   cwd=directory, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        lines = [line for line in f if not line.startswith("#")]
    return list(csv.DictReader(lines, delimiter=" " if "," not in lines[0] else ","))


def share(values):
    values = [v for v in values]
    if not values:
        return "0 rows"
    below = sum(1 for v in values if v < 0.05)
    return "%d rows, %.3f below 0.05" % (len(values), below / len(values))


def main():
    binary = os.path.abspath(sys.argv[1])
    directory = sys.argv[2] if len(sys.argv) > 2 else "/tmp/strata_calibration"
    os.makedirs(directory, exist_ok=True)
    if not os.path.exists(os.path.join(directory, "null.gen")):
        make_data(directory)
    for model in ["add", "rec", "gen"]:
        rows = run(binary, directory, model)
        column = [c for c in rows[0] if c.endswith("_lrt_pvalue")][0]
        every, imputed, limit = [], [], []
        missing = collections.Counter()
        for r in rows:
            comment = r.get("comment", "NA")
            value = r[column]
            if value == "NA":
                reasons = [c for c in comment.split(";") if "model_not_fit" in c or "error" in c] or [comment]
                missing[";".join(sorted(set(x.split(":", 1)[-1] for x in reasons)))] += 1
                continue
            p = float(value)
            every.append(p)
            if int(r["rsid"][2:]) % 2 == 0:
                imputed.append(p)
            if "no_finite_maximum" in comment or "perfect_separation" in comment:
                limit.append(p)
        print("%s: every row: %s; imputed: %s; at a limit: %s" % (model, share(every), share(imputed), share(limit)))
        for reason, count in sorted(missing.items()):
            print("    NA: %d rows: %s" % (count, reason))


if __name__ == "__main__":
    main()

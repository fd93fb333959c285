#!/usr/bin/python3
"""How often -method score gives a p-value below 1e-4 on null data.

Makes its own data: 3000 samples with a sex and one of three sites, a
case/control phenotype (cc) with a prevalence of 3%, 5% or 8% by site, times
1.3 or 0.7 by sex, and imputed variants independent of it (minor allele
frequency 0.0005 to 0.2, log-uniform; probabilities a mixture of the true
genotype, weight 0.2 to 0.98, and the population's proportions, to three
decimals). Runs the program given with -method score on the additive and
dominant models, with sex and site as covariates, and prints per model the
p-values below 1e-4 and how many were expected.

    bench/score_null_rate.py PROGRAM [VARIANTS [SEED]]

Needs numpy (Debian's /usr/bin/python3).
"""
import os
import subprocess
import sys
import tempfile
import numpy as np

program = sys.argv[1]
variants = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
n = 3000
rng = np.random.default_rng(seed)
sex = rng.integers(1, 3, n)
site = rng.integers(0, 3, n)
cc = (rng.random(n) < np.array([0.03, 0.05, 0.08])[site] * np.where(sex == 1, 1.3, 0.7)).astype(int)
with tempfile.TemporaryDirectory() as directory:
    gen = os.path.join(directory, "null.gen")
    sample = os.path.join(directory, "null.sample")
    out = os.path.join(directory, "out.txt")
    with open(sample, "w") as f:
        f.write("ID_1 ID_2 missing sex site cc\n0 0 0 D D B\n")
        for i in range(n):
            f.write(f"s{i} s{i} 0 {sex[i]} site{site[i]} {cc[i]}\n")
    with open(gen, "w") as f:
        for v in range(variants):
            maf = np.exp(rng.uniform(np.log(0.0005), np.log(0.2)))
            a = rng.uniform(0.2, 0.98)
            hwe = np.array([(1 - maf) ** 2, 2 * maf * (1 - maf), maf ** 2])
            g = rng.choice(3, n, p=hwe)
            P = np.round((1 - a) * hwe[None, :] + a * np.eye(3)[g], 3)
            P[:, 0] = np.clip(1 - P[:, 1] - P[:, 2], 0, 1)
            f.write(f"1 rs{v} {1000 + v} A G " + " ".join("%g" % x for x in P.ravel()) + "\n")
    subprocess.run(
        [program, "-data", gen, sample, "-pheno", "cc", "-cov_names", "sex", "site", "-frequentist", "1", "2", "-method", "score", "-o", out],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    lines = [l.split() for l in open(out) if not l.startswith("#")]
header = {name: i for i, name in enumerate(lines[0])}
for model in ("add", "dom"):
    column = header[f"frequentist_{model}_pvalue"]
    tested = [(row[header["rsid"]], float(row[column]), row[-1]) for row in lines[1:] if row[column] != "NA"]
    small = [t for t in tested if t[1] < 1e-4]
    print(f"{model}: {len(small)} p-values below 1e-4 of {len(tested)} tested, {len(tested) * 1e-4:.2f} expected")
    for rsid, pvalue, comment in small:
        print(f"  {rsid} {pvalue:g} {comment}")

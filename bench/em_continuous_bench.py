#!/usr/bin/python3
"""What the EM fit of a continuous phenotype (-method em) costs, and how
often it ends without converging, on imputed data: one build against
another (say the build before a change and after it).

    /usr/bin/python3 bench/em_continuous_bench.py [-n REPEATS] [-d DIR] BUILD [BUILD ...]

Writes (once, into DIR, default /tmp/taliven-em-bench) two data sets of
10,000 samples x 200 variants (GEN files): allele frequencies 0.05 to 0.5;
"imputed": 80% of the samples imputed with certainty 0.2 to 0.9 (their
genotype's indicator blended with the population's frequencies);
"low-information": 90% of them with certainty 0.1 to 0.5, where EM creeps;
in both 1% of the genotypes missing (probabilities 0 0 0), a continuous
phenotype with 40 variants of effect 0.05 to 0.3 and three covariates, one of
them correlated with the first variant. Then runs each BUILD (the taliven
executable) REPEATS times (default 3) on `-method em -frequentist 1 -pheno
qt`, with and without `-cov_names c1 c2 c3`, in alternation, and prints per
build, data set and case the
median wall and CPU seconds and, from the last run, the rows whose fit
failed to converge, the rows reported without a comment and the rows whose
p-value is more than 1% away from the first build's.
"""
import argparse
import os
import resource
import statistics
import subprocess
import time

import numpy

SAMPLES = 10000
VARIANTS = 200


DATA_SETS = {"imputed": (0.8, 0.2, 0.9), "low-information": (0.9, 0.1, 0.5)}


def make_data(folder, name):
    uncertain_share, lowest, highest = DATA_SETS[name]
    gen = os.path.join(folder, name + ".gen")
    if os.path.exists(gen):
        return
    os.makedirs(folder, exist_ok=True)
    rng = numpy.random.default_rng(20261216)
    phenotype = rng.normal(size=SAMPLES)
    covariates = rng.normal(size=(SAMPLES, 3))
    causal = set(rng.choice(VARIANTS, 40, replace=False)) | {0}
    with open(gen, "w") as out:
        for v in range(VARIANTS):
            f = rng.uniform(0.05, 0.5)
            dosage = rng.binomial(2, f, SAMPLES)
            if v == 0:
                covariates[:, 0] += 0.8 * (dosage - dosage.mean())
            if v in causal:
                phenotype += rng.uniform(0.05, 0.3) * dosage
            P = numpy.zeros((SAMPLES, 3))
            P[numpy.arange(SAMPLES), dosage] = 1
            uncertain = rng.uniform(size=SAMPLES) < uncertain_share
            certainty = rng.uniform(lowest, highest, SAMPLES)[:, None]
            prior = numpy.array([(1 - f) ** 2, 2 * f * (1 - f), f * f])
            P[uncertain] = certainty[uncertain] * P[uncertain] + (1 - certainty[uncertain]) * prior
            P[rng.uniform(size=SAMPLES) < 0.01] = 0
            out.write("SNP%d rs%d %d A G " % (v + 1, v + 1, 1000 + 100 * v))
            out.write(" ".join("%.4g" % x for x in P.flatten()) + "\n")
    phenotype += 0.5 * covariates[:, 0]
    with open(os.path.join(folder, name + ".sample"), "w") as out:
        out.write("ID_1 ID_2 missing qt c1 c2 c3\n0 0 0 P C C C\n")
        for i in range(SAMPLES):
            out.write("s%d s%d 0 %.5f %.5f %.5f %.5f\n" % ((i + 1, i + 1, phenotype[i]) + tuple(covariates[i])))


def run(build, folder, name, covariates, output):
    arguments = [build, "-data", os.path.join(folder, name + ".gen"), os.path.join(folder, name + ".sample"),
                 "-pheno", "qt", "-method", "em", "-frequentist", "1", "-o", output]
    if covariates:
        arguments += ["-cov_names", "c1", "c2", "c3"]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def column(output, name):
    lines = [line for line in open(output) if not line.startswith("#")]
    index = lines[0].rstrip("\n").split(",").index(name)
    return [line.rstrip("\n").split(",")[index] for line in lines[1:]]


def tally(output, first):
    """Rows that failed to converge, rows without a comment, and rows whose
    p-value differs from the first build's by more than 1% of it."""
    comments = column(output, "comment")
    pvalues, first_pvalues = column(output, "frequentist_add_pvalue"), column(first, "frequentist_add_pvalue")
    moved = sum(a != b and (a == "NA" or b == "NA" or abs(float(a) - float(b)) > 0.01 * float(b)) for a, b in zip(pvalues, first_pvalues))
    return sum("failed_to_converge" in c for c in comments), sum(c in ("NA", "") for c in comments), moved


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-n", type=int, default=3)
    parser.add_argument("-d", default="/tmp/taliven-em-bench")
    parser.add_argument("builds", nargs="+")
    arguments = parser.parse_args()
    times = {}
    cases = [(name, covariates) for name in DATA_SETS for covariates in (False, True)]
    output = lambda number, name, covariates: os.path.join(arguments.d, "%s-%d%s.csv" % (name, number, "-covariates" if covariates else ""))
    for name in DATA_SETS:
        make_data(arguments.d, name)
    for _ in range(arguments.n):
        for name, covariates in cases:
            for number, build in enumerate(arguments.builds):
                times.setdefault((build, name, covariates), []).append(run(build, arguments.d, name, covariates, output(number, name, covariates)))
    print("%-40s %-16s %-14s %8s %8s %8s %8s %8s" % ("build", "data", "case", "wall s", "CPU s", "failed", "clean", "moved"))
    for name, covariates in cases:
        for number, build in enumerate(arguments.builds):
            runs = times[(build, name, covariates)]
            failed, clean, moved = tally(output(number, name, covariates), output(0, name, covariates))
            print("%-40s %-16s %-14s %8.2f %8.2f %8d %8d %8d" % (
                build, name, "3 covariates" if covariates else "no covariates",
                statistics.median(w for w, _ in runs), statistics.median(c for _, c in runs), failed, clean, moved))

main()

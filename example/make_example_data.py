#!/usr/bin/env python3
"""Writes the small example data set shipped in this folder.

Two chromosomes (example_01.gen, example_02.gen, read together through the
"#" wildcard as example_#.gen) of 300 samples, and example.sample with a
binary phenotype (case/control status), a continuous covariate (age) and a
discrete covariate (sex). A second cohort of 200 samples has the same
variants (second_01.gen, second_02.gen, second.sample). Genotypes are
drawn under Hardy-Weinberg equilibrium; the first variant of chromosome 1 raises the odds of being a
case, so an association test has something to find. The seed is fixed, so
running this again gives the same files byte for byte.
"""
import math
import random

random.seed(20261214)
N = 300
VARIANTS_PER_CHROMOSOME = 25

ages = [round(random.uniform(30, 70), 1) for _ in range(N)]
sexes = [random.choice(["M", "F"]) for _ in range(N)]


def genotype_probabilities(dosage, certainty):
    # Imputation-like uncertainty: most mass on the true genotype.
    p = [(1.0 - certainty) / 2.0] * 3
    p[dosage] = certainty
    return p


causal_dosage = None
lines_by_chromosome = {}
# Per chromosome, each variant's identifying fields and allele frequency,
# for the second cohort.
variants_by_chromosome = {}
for chromosome in ("01", "02"):
    lines = []
    variants_by_chromosome[chromosome] = []
    for v in range(VARIANTS_PER_CHROMOSOME):
        frequency = random.uniform(0.05, 0.5)
        dosages = []
        for _ in range(N):
            dosages.append((random.random() < frequency) + (random.random() < frequency))
        if chromosome == "01" and v == 0:
            causal_dosage = dosages
        fields = [
            chromosome,
            "SNP%s_%d" % (chromosome, v + 1),
            "rs%d%03d" % (int(chromosome), v + 1),
            str(100000 + 2500 * v),
            random.choice("AC"),
            random.choice("GT"),
        ]
        variants_by_chromosome[chromosome].append((list(fields), frequency))
        for d in dosages:
            certainty = random.choice([1.0, 1.0, 0.98, 0.9, 0.8])
            fields.extend("%g" % x for x in genotype_probabilities(d, certainty))
        lines.append(" ".join(fields))
    lines_by_chromosome[chromosome] = lines

def write_sample_file(name, prefix, ages, sexes, causal):
    """The sample file of a cohort; its status depends on the causal dosage and age."""
    with open(name, "w") as out:
        out.write("ID_1 ID_2 missing age sex status\n")
        out.write("0 0 0 C D B\n")
        for i in range(len(ages)):
            logit = -1.0 + 0.8 * causal[i] + 0.01 * (ages[i] - 50)
            status = int(random.random() < 1.0 / (1.0 + math.exp(-logit)))
            out.write("%s%03d %s%03d 0 %s %s %d\n" % (prefix, i + 1, prefix, i + 1, ages[i], sexes[i], status))


write_sample_file("example.sample", "sample", ages, sexes, causal_dosage)

for chromosome, lines in lines_by_chromosome.items():
    with open("example_%s.gen" % chromosome, "w") as out:
        out.write("\n".join(lines) + "\n")

# The second cohort, drawn after everything above so that the first cohort's
# files stay as they were.
N_B = 200
ages_b = [round(random.uniform(30, 70), 1) for _ in range(N_B)]
sexes_b = [random.choice(["M", "F"]) for _ in range(N_B)]
causal_b = None
for chromosome, variants in variants_by_chromosome.items():
    lines = []
    for v, (fields, frequency) in enumerate(variants):
        dosages = [(random.random() < frequency) + (random.random() < frequency) for _ in range(N_B)]
        if chromosome == "01" and v == 0:
            causal_b = dosages
        for d in dosages:
            certainty = random.choice([1.0, 1.0, 0.98, 0.9, 0.8])
            fields.extend("%g" % x for x in genotype_probabilities(d, certainty))
        lines.append(" ".join(fields))
    with open("second_%s.gen" % chromosome, "w") as out:
        out.write("\n".join(lines) + "\n")
write_sample_file("second.sample", "b", ages_b, sexes_b, causal_b)

#ifndef TALIVEN_TESTS_SUPPORT_READER_TEXTS_HPP
#define TALIVEN_TESTS_SUPPORT_READER_TEXTS_HPP

// Small files that the readers' tests read and that also seed the fuzz
// targets: each holds most of what its format allows in a few lines.

#include <string>

namespace testing_support {
	// A sample file with comment lines, tabs and runs of blanks between
	// fields, a discrete, a binary and a continuous column, and missing values.
	std::string const sample_file_with_comments =
		"# made for the reader's tests\n"
		"# a second comment\n"
		"ID_1 ID_2\tmissing  sex\t pheno score\n"
		"0 0 0 D B C\n"
		"S1 F1 0 M case 1.5\n"
		"S2\tF2\t0.25\tF\tcontrol\t-2e-1\n"
		"  S3 F3 NA 1 0 NA  \n"
		"S4 F4 1 01 1 3\n" ;

	std::string const dosage_header = "chromosome SNPID rsid position alleleA alleleB s1 s2\n" ;

	// A dosage file of two variants and two samples with comment lines, blank
	// lines, a tab and a missing dosage.
	std::string const dosage_with_comments_and_blanks =
		"# made by hand\n"
		"#\n"
		+ dosage_header +
		"1 snp1 rs1 1000 A G 0 NA\n"
		"\n"
		"X\tsnp2  rs2 2000 C T 2 1\n"
		"  \n" ;

	std::string const long_format_header = "SNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy genotype\n" ;

	// Variant A (rs1) for s1 and s2, variant B (rs2) for s2 and s3, then A
	// for s3; a comment between rows, fields cut at tabs and commas too, a
	// second row for (A, s1) that does not count, and no line end at the end.
	std::string const long_format_grouped =
		"# written by hand\n"
		+ long_format_header +
		"snp1 rs1 1 100 2 A G s1 2 0/0\n"
		"snp1 rs1 1 100 2 A G s2 2 0/1\n"
		"# between rows\n"
		"snp2\trs2\t1\t200\t3\tC\tT/G\ts2\t2\t1|1\n"
		"snp2,rs2,1,200,3,C,T/G,s3,2,./.\n"
		"snp1 rs1 1 100 2 A G s1 2 1/1\n"
		"snp1 rs1 1 100 2 A G s3 2 1/0 extra fields are ignored" ;
}

#endif

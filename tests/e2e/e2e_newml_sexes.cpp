// Sexes, ploidy and sample sets of the likelihood-based test (-method newml),
// run end to end on the data of tests/e2e/data/newml_sexes, made with the
// script beside the data: variants on 0X and 0Y with males coded as
// homozygotes, some rows that cannot be read (males coded in both columns,
// females on 0Y with probabilities, samples of unknown sex), the same calls
// on "X" and on an autosome; two cohorts and a binary phenotype. Counts and
// frequencies are checked against plink2 given the samples' sexes, the tests
// on X against statsmodels logistic regression; X and Y give the same rows
// however the files spell them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::Result ;
	using testing_support::read_file ;
	using testing_support::run_taliven ;
	using testing_support::split ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/newml_sexes/" ;

	typedef testing_support::CsvTable::Row Row ;

	// A comma-separated table: the header's names, then the rows as maps;
	// lines beginning "#" are left out.
	struct Table: testing_support::CsvTable {
		// The row the keys name; throws when there is none.
		Row const& find( std::string const& key, std::string const& value, std::string const& key2 = "", std::string const& value2 = "" ) const {
			Row const* row = CsvTable::find( key, value, key2, value2 ) ;
			if( !row ) {
				throw std::runtime_error( "no row " + key + "=" + value + " " + key2 + "=" + value2 ) ;
			}
			return *row ;
		}
	} ;

	Table read_table( std::string const& text ) {
		Table table ;
		static_cast< testing_support::CsvTable& >( table ) = testing_support::read_csv_table( text ) ;
		return table ;
	}

	Table const& reference( std::string const& name ) {
		static std::map< std::string, Table > tables ;
		auto where = tables.find( name ) ;
		if( where == tables.end() ) {
			where = tables.emplace( name, read_table( read_file( data + name ) ) ).first ;
		}
		return where->second ;
	}

	double number( std::string const& text ) {
		if( text == "NA" ) {
			return std::nan( "" ) ;
		}
		return std::stod( text ) ;
	}

	std::vector< std::string > const cohorts = { "cohort_1.gen", "cohort_1.sample", "cohort_2.gen", "cohort_2.sample" } ;
	std::vector< std::string > const sets = { "all", "cases", "cohort_1", "cohort_2", "controls" } ;
	// In the order of the files; xa holds x1's rows on "X".
	std::vector< std::string > const sex_variants = { "x1", "x2", "x3", "y1", "y2", "xa" } ;
	std::vector< std::string > const all_variants = { "x1", "x2", "x3", "y1", "y2", "xa", "a1" } ;

	// Runs the analysis of the two cohorts (or the given sample files) with
	// the options; the results table and the run's output.
	struct Analysis {
		Result result ;
		Table table ;
		// The results file as written.
		std::string file ;
		Row const& row( std::string const& rsid ) const { return table.find( "rsid", rsid ) ; }
	} ;

	Analysis analyse(
		std::vector< std::string > const& options,
		std::vector< std::string > const& sample_files = {},
		std::vector< std::string > const& genotype_files = {}
	) {
		TempDir directory ;
		std::vector< std::string > arguments ;
		for( std::size_t i = 0; i < cohorts.size(); i += 2 ) {
			std::string const samples = sample_files.empty() ? data + cohorts[i + 1] : sample_files[i / 2] ;
			std::string const genotypes = genotype_files.empty() ? data + cohorts[i] : genotype_files[i / 2] ;
			arguments.insert( arguments.end(), { "-data", genotypes, samples } ) ;
		}
		arguments.insert( arguments.end(), { "-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-cov_names", "age", "-o", "out.csv" } ) ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Analysis run ;
		run.result = run_taliven( directory, arguments ) ;
		run.file = read_file( directory.path( "out.csv" ) ) ;
		run.table = read_table( run.file ) ;
		return run ;
	}

	// The lines on standard error of x2, whose males' calls fit neither
	// coding: the variant, the coding check and what to give instead, once.
	std::string coding_check_lines( std::string const& variant, std::string const& found, std::string const& note = "" ) {
		return "!! At SNP " + variant + ": -haploid_genotype_coding guess cannot tell from the males' genotypes whether"
			" their one copy of the chromosome is written as a heterozygote or as a homozygote: " + found + ", which neither coding"
			" explains. guess reads the coding from hard calls; for genotype probabilities give -haploid_genotype_coding hom or het,"
			" as the file codes them" + ( note.empty() ? std::string() : ". " + note ) + ". The variant's genotypes are treated as missing (comment"
			" model_not_fit:haploid_genotype_coding_not_determined).\n"
			"!! Every other variant so left has the same comment, and is named in the -log file where one is given.\n" ;
	}

	// The lines the repair writes for a variant: "At SNP <variant>: ..."
	std::string male_line( std::string const& rsid, std::string const& position, std::string const& count, std::string const& males, std::string const& first ) {
		std::string const chromosome = rsid == "xa" ? "X" : ( rsid[0] == 'x' ? "0X" : "0Y" ) ;
		return "At SNP " + rsid + " [SNP_" + rsid + "] " + chromosome + " " + position + " A G: genotypes for " + count + " of " + males
			+ " male samples, starting with sample #" + first + ", appear incorrectly coded and will be treated as missing.\n" ;
	}

	std::string female_line( std::string const& rsid, std::string const& position, std::string const& count, std::string const& females, std::string const& first ) {
		return "At SNP " + rsid + " [SNP_" + rsid + "] 0Y " + position + " A G: genotypes for " + count + " of " + females
			+ " female samples, starting with sample #" + first + ", have nonzero genotype probabilities.  They will be treated as missing.\n" ;
	}

	std::map< std::string, std::string > const positions = {
		{ "x1", "1000" }, { "x2", "2000" }, { "x3", "3000" }, { "y1", "1000" }, { "y2", "2000" }, { "xa", "1000" }
	} ;

	// The "At SNP" lines of a run's screen output, in order (the first may
	// follow the progress text on its line).
	std::string repair_lines( std::string const& out ) {
		std::string result ;
		std::istringstream stream( out ) ;
		for( std::string line; std::getline( stream, line ); ) {
			std::size_t const at = line.find( "At SNP " ) ;
			if( at != std::string::npos ) {
				result += line.substr( at ) + "\n" ;
			}
		}
		return result ;
	}

	Analysis const& default_run() {
		static Analysis const run = analyse( { "-tolerance", "1e-12" } ) ;
		return run ;
	}

	// ---------------------------------------------------------------------

	TEST( NewMLSexes, CountsOnSexChromosomesMatchPlink2 ) {
		Analysis const& run = default_run() ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		ASSERT_EQ( run.table.rows.size(), all_variants.size() ) ;
		for( std::string const& set: sets ) {
			for( std::string const& rsid: all_variants ) {
				SCOPED_TRACE( set + " " + rsid ) ;
				Row const& row = run.row( rsid ) ;
				Row const& expected = reference( "expected_counts.csv" ).find( "set", set, "rsid", rsid ) ;
				// Hard calls: whole numbers.
				for( char const* count: { "A", "B", "AA", "AB", "BB" } ) {
					EXPECT_EQ( number( row.at( set + "_" + count ) ), number( expected.at( count ) ) ) << count ;
				}
				EXPECT_EQ( number( row.at( set + "_NULL" ) ), number( expected.at( "missing" ) ) ) ;
				EXPECT_EQ( number( row.at( set + "_total" ) ), number( expected.at( "total" ) ) ) ;
				double const maf = number( expected.at( "maf" ) ) ;
				EXPECT_NEAR( number( row.at( set + "_maf" ) ), maf, 5e-6 * maf ) ;
				// What the repair blanked is missing, not wrongly coded or of
				// unknown ploidy.
				EXPECT_EQ( row.at( set + "_incorrectly_coded" ), "NA" ) ;
				EXPECT_EQ( row.at( set + "_missing_ploidy" ), "NA" ) ;
				EXPECT_EQ( row.at( set + "_info" ), "1" ) ;
			}
		}
	}

	TEST( NewMLSexes, WronglyCodedRowsAreCountedAndReported ) {
		Analysis const& run = default_run() ;
		// On 0Y the males' and the females' rows are counted together.
		std::map< std::string, std::string > const incorrectly_coded = {
			{ "x1", "NA" }, { "x2", "3" }, { "x3", "NA" }, { "y1", "NA" }, { "y2", "3" }, { "xa", "NA" }, { "a1", "NA" }
		} ;
		for( auto const& expected: incorrectly_coded ) {
			EXPECT_EQ( run.row( expected.first ).at( "incorrectly_coded" ), expected.second ) << expected.first ;
		}
		std::string expected_lines ;
		for( std::string const& rsid: sex_variants ) {
			Row const& coding = reference( "expected_coding.csv" ).find( "rsid", rsid ) ;
			if( coding.at( "hom_wrong" ) != "0" ) {
				expected_lines += male_line( rsid, positions.at( rsid ), coding.at( "hom_wrong" ), coding.at( "males" ), coding.at( "hom_first" ) ) ;
			}
			if( coding.at( "female_wrong" ) != "0" ) {
				expected_lines += female_line( rsid, positions.at( rsid ), coding.at( "female_wrong" ), coding.at( "females" ), coding.at( "female_first" ) ) ;
			}
		}
		EXPECT_EQ( repair_lines( run.result.out ), expected_lines ) ;
		EXPECT_EQ( run.result.err, "" ) ;
	}

	TEST( NewMLSexes, TestsOnChromosome0XMatchLogisticRegression ) {
		// A male's B allele counts as two of a female's, on "0X" and "X".
		Analysis const& run = default_run() ;
		for( std::string const rsid: { "x1", "x2", "x3", "xa" } ) {
			SCOPED_TRACE( rsid ) ;
			Row const& row = run.row( rsid ) ;
			Row const& expected = reference( "expected_tests.csv" ).find( "rsid", rsid ) ;
			double const p = number( expected.at( "lrt_pvalue" ) ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), p, 1e-5 * p ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_beta_1:add/pheno=1" ) ), number( expected.at( "beta" ) ), 1e-5 ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_se_1" ) ), number( expected.at( "se" ) ), 1e-5 ) ;
			// Written with six significant digits.
			EXPECT_NEAR( number( row.at( "null_ll" ) ), number( expected.at( "null_ll" ) ), 5e-6 * std::abs( number( expected.at( "null_ll" ) ) ) ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_ll" ) ), number( expected.at( "ll" ) ), 5e-6 * std::abs( number( expected.at( "ll" ) ) ) ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
		}
	}

	bool same_results( Row const& a, Row const& b, std::string* difference, std::vector< std::string > const& except = {} ) {
		for( auto const& cell: a ) {
			std::string const& name = cell.first ;
			if( name.size() >= 9 && name.compare( name.size() - 9, 9, "_fit_time" ) == 0 ) {
				continue ;
			}
			if( std::find( except.begin(), except.end(), name ) != except.end() ) {
				continue ;
			}
			if( b.at( name ) != cell.second ) {
				*difference = name + ": " + cell.second + " vs " + b.at( name ) ;
				return false ;
			}
		}
		return true ;
	}

	TEST( NewMLSexes, HaploidCodings ) {
		Analysis const& hom = default_run() ;
		{
			// Guessed from x1, whose males are coded as homozygotes: the same
			// results as with "hom".
			Analysis const guess = analyse( { "-tolerance", "1e-12", "-haploid_genotype_coding", "guess" } ) ;
			ASSERT_EQ( guess.result.status, 0 ) << guess.result.out << guess.result.err ;
			for( std::string const& rsid: all_variants ) {
				std::string difference ;
				EXPECT_TRUE( same_results( guess.row( rsid ), hom.row( rsid ), &difference ) ) << rsid << ": " << difference ;
			}
			EXPECT_EQ( repair_lines( guess.result.out ), repair_lines( hom.result.out ) ) ;
			EXPECT_EQ( guess.result.err, "" ) ;
		}
		{
			// Males coded as heterozygotes: every male B call is wrong.
			Analysis const het = analyse( { "-haploid_genotype_coding", "het" } ) ;
			ASSERT_EQ( het.result.status, 0 ) << het.result.out << het.result.err ;
			std::string expected_lines ;
			for( std::string const& rsid: sex_variants ) {
				SCOPED_TRACE( rsid ) ;
				Row const& coding = reference( "expected_coding.csv" ).find( "rsid", rsid ) ;
				Row const& row = het.row( rsid ) ;
				int const wrong = std::stoi( coding.at( "het_wrong" ) ) + std::stoi( coding.at( "female_wrong" ) ) ;
				EXPECT_EQ( row.at( "incorrectly_coded" ), std::to_string( wrong ) ) ;
				expected_lines += male_line( rsid, positions.at( rsid ), coding.at( "het_wrong" ), coding.at( "males" ), coding.at( "het_first" ) ) ;
				if( coding.at( "female_wrong" ) != "0" ) {
					expected_lines += female_line( rsid, positions.at( rsid ), coding.at( "female_wrong" ), coding.at( "females" ), coding.at( "female_first" ) ) ;
				}
				for( std::string const& set: sets ) {
					EXPECT_EQ( row.at( set + "_B" ), "0" ) << set ;
					EXPECT_EQ( row.at( set + "_A" ), hom.row( rsid ).at( set + "_A" ) ) << set ;
					EXPECT_EQ( row.at( set + "_AB" ), hom.row( rsid ).at( set + "_AB" ) ) << set ;
				}
			}
			EXPECT_EQ( repair_lines( het.result.out ), expected_lines ) ;
		}
		{
			// Guessing from x2 first, whose wrongly coded males point to both
			// columns: the coding check fails on x2 (its line on standard
			// error; every ploidy unknown), then x3 settles the coding.
			Analysis const guess = analyse( { "-tolerance", "1e-12", "-haploid_genotype_coding", "guess", "-snpid", "x2", "x3" } ) ;
			ASSERT_EQ( guess.result.status, 0 ) << guess.result.out << guess.result.err ;
			ASSERT_EQ( guess.table.rows.size(), 2u ) ;
			// x2's males are given probabilities.
			EXPECT_EQ( guess.result.err, coding_check_lines( "x2 [SNP_x2] 0X " + positions.at( "x2" ) + " A G", "male sample #115 has probability"
				" on both the heterozygote and the homozygote of the second allele (as imputed genotypes do)" ) ) ;
			Row const& x2 = guess.row( "x2" ) ;
			EXPECT_EQ( x2.at( "incorrectly_coded" ), "NA" ) ;
			EXPECT_EQ( x2.at( "comment" ), "model_not_fit:haploid_genotype_coding_not_determined" ) ;
			for( std::string const& set: sets ) {
				for( char const* count: { "_A", "_B", "_AA", "_AB", "_BB" } ) {
					EXPECT_EQ( x2.at( set + count ), "0" ) << set + count ;
				}
				// The samples of unknown sex are blank; every other row is
				// counted as of unknown ploidy.
				EXPECT_EQ( number( x2.at( set + "_missing_ploidy" ) ), number( x2.at( set + "_total" ) ) - number( x2.at( set + "_NULL" ) ) ) << set ;
				EXPECT_GT( number( x2.at( set + "_missing_ploidy" ) ), 0 ) << set ;
			}
			std::string difference ;
			EXPECT_TRUE( same_results( guess.row( "x3" ), hom.row( "x3" ), &difference ) ) << difference ;
			EXPECT_EQ( repair_lines( guess.result.out ), "" ) ;
		}
	}

	std::size_t count_of( std::string const& text, std::string const& piece ) {
		std::size_t result = 0 ;
		for( std::size_t at = text.find( piece ); at != std::string::npos; at = text.find( piece, at + piece.size() ) ) {
			++result ;
		}
		return result ;
	}

	// Imputed genotypes on X, every male with probability on both the
	// heterozygote and the homozygote: guess settles no coding, and every
	// variant is untested with the comment that names the coding check; the
	// standard error says so once, naming the first variant; the log names
	// each. Under "hom" nothing of it is said.
	TEST( NewMLSexes, GuessOnImputedXNamesTheCodingCheck ) {
		TempDir directory ;
		std::string samples = "ID_1 ID_2 missing sex pheno\n0 0 0 D B\n" ;
		for( int i = 0; i < 60; ++i ) {
			samples += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + ( i % 2 ? "f" : "m" ) + " " + std::to_string( i % 3 % 2 ) + "\n" ;
		}
		std::string genotypes ;
		for( int v = 0; v < 4; ++v ) {
			genotypes += "X v" + std::to_string( v ) + " v" + std::to_string( v ) + " " + std::to_string( 3000000 + v ) + " A G" ;
			for( int i = 0; i < 60; ++i ) {
				int const k = ( i * 7 + v * 3 ) % 10 ;
				genotypes += " 0." + std::to_string( k ) + " 0.1 0." + std::to_string( 9 - k ) ;
			}
			genotypes += "\n" ;
		}
		directory.write( "s.sample", samples ) ;
		directory.write( "g.gen", genotypes ) ;
		std::string const comment = "model_not_fit:haploid_genotype_coding_not_determined" ;
		for( std::string const coding: { "guess", "hom" } ) {
			SCOPED_TRACE( coding ) ;
			Result const result = run_taliven( directory, { "-data", "g.gen", "s.sample", "-pheno", "pheno", "-method", "newml", "-frequentist", "1",
				"-haploid_genotype_coding", coding, "-o", "out.csv", "-log", "run.log" } ) ;
			ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
			Table const table = read_table( read_file( directory.path( "out.csv" ) ) ) ;
			ASSERT_EQ( table.rows.size(), 4u ) ;
			for( Row const& row: table.rows ) {
				EXPECT_EQ( row.at( "comment" ) == comment, coding == "guess" ) << row.at( "comment" ) ;
				if( coding == "guess" ) {
					EXPECT_EQ( row.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
				}
			}
			std::string const log = read_file( directory.path( "run.log" ) ) ;
			if( coding == "guess" ) {
				EXPECT_EQ( result.err.compare( 0, 43, "!! At SNP v0 [v0] X 3000000 A G: -haploid_g" ), 0 ) << result.err ;
				EXPECT_EQ( count_of( result.err, "!! At SNP" ), 1u ) << result.err ;
				EXPECT_EQ( count_of( log, "-haploid_genotype_coding guess cannot tell" ), 4u ) << log ;
			} else {
				EXPECT_EQ( result.err, "" ) ;
			}
		}
	}

	TEST( NewMLSexes, HaploidCallsOfAVCFAreReadAsHomozygotes ) {
		// The readers store a male's haploid call "1" as (0, 0, 1) and say
		// that the file wrote it haploid: it is read as haploid whatever the
		// coding, which is for calls written diploid.
		TempDir directory ;
		std::string const vcf = directory.write( "calls.vcf",
			"##fileformat=VCFv4.2\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tm1\tm2\tm3\tf1\tf2\tf3\n"
			"0X\t100\tv1\tA\tG\t.\tPASS\t.\tGT\t0\t1\t1\t0/1\t1/1\t0/0\n"
		) ;
		std::string const samples = directory.write( "calls.sample",
			"ID_1 ID_2 missing sex pheno\n0 0 0 D B\n"
			"m1 m1 0 m 0\nm2 m2 0 m 1\nm3 m3 0 m 1\nf1 f1 0 f 0\nf2 f2 0 f 1\nf3 f3 0 f 0\n"
		) ;
		struct Case { char const* coding ; char const* A ; char const* B ; char const* wrong ; } const cases[] = {
			{ "hom", "1", "2", "NA" },
			{ "het", "1", "2", "NA" },
			{ "guess", "1", "2", "NA" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.coding ) ;
			Result const result = run_taliven( directory, {
				"-data", vcf, samples, "-pheno", "pheno", "-method", "newml", "-frequentist", "1",
				"-haploid_genotype_coding", c.coding, "-o", "out.csv"
			} ) ;
			ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
			Row const row = read_table( read_file( directory.path( "out.csv" ) ) ).find( "rsid", "v1" ) ;
			EXPECT_EQ( row.at( "all_A" ), c.A ) ;
			EXPECT_EQ( row.at( "all_B" ), c.B ) ;
			EXPECT_EQ( row.at( "incorrectly_coded" ), c.wrong ) ;
			EXPECT_EQ( row.at( "all_AA" ), "1" ) ;
			EXPECT_EQ( row.at( "all_AB" ), "1" ) ;
			EXPECT_EQ( row.at( "all_BB" ), "1" ) ;
		}
	}

	// A female has two copies of X: a call the file writes haploid ("1" or
	// "0" in a VCF, ploidy 1 in a BGEN) is ruled out by her sex, as a male's
	// heterozygote is by his. It is counted in incorrectly_coded and left
	// out, under every haploid coding and in every test: every other value
	// is that of the same file with her call missing. On an autosome such a
	// call is read as written.
	TEST( NewMLSexes, AFemalesHaploidCallOnXIsRuledOutByHerSex ) {
		int const n = 40 ;
		// Males are the even samples; females 1 and 3 are written "1",
		// female 5 "0"; the first column is a male's diploid-coded call
		// nowhere, so that the coding options change nothing else.
		auto const male = []( int i ) { return i % 2 == 0 ; } ;
		auto const b_alleles = [&male]( int i ) { return male( i ) ? ( i / 2 ) % 3 == 1 : ( 5 * i + i / 4 ) % 3 ; } ;
		auto const case_of = []( int i ) { return ( i % 3 == 0 ) != ( i % 7 == 2 ) ; } ;
		std::map< int, int > const haploid_females = { { 1, 1 }, { 3, 1 }, { 5, 0 } } ;
		TempDir directory ;
		std::string samples = "ID_1 ID_2 missing sex pheno\n0 0 0 D B\n" ;
		for( int i = 0; i < n; ++i ) {
			samples += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + ( male( i ) ? "m " : "f " ) + ( case_of( i ) ? "1" : "0" ) + "\n" ;
		}
		directory.write( "calls.sample", samples ) ;
		// The files: the females' haploid calls as written, or missing.
		for( std::string const chromosome: { "X", "01" } ) {
			for( bool const written: { true, false } ) {
				std::string const name = chromosome + ( written ? "_haploid" : "_missing" ) ;
				std::string vcf = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
					"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
				for( int i = 0; i < n; ++i ) {
					vcf += "\ts" + std::to_string( i ) ;
				}
				vcf += "\n" + chromosome + "\t3000000\tv1\tA\tG\t.\tPASS\t.\tGT" ;
				testing_support::BgenFile bgen ;
				bgen.number_of_samples = uint32_t( n ) ;
				std::vector< uint8_t > ploidy ;
				std::vector< uint64_t > values ;
				for( int i = 0; i < n; ++i ) {
					bgen.sample_ids.push_back( "s" + std::to_string( i ) ) ;
					auto const haploid = haploid_females.find( i ) ;
					int const b = ( haploid != haploid_females.end() ) ? haploid->second : b_alleles( i ) ;
					if( haploid != haploid_females.end() && !written ) {
						vcf += "\t./." ;
						ploidy.push_back( 0x82 ) ;
						values.insert( values.end(), { 0, 0 } ) ;
					} else if( male( i ) || haploid != haploid_females.end() ) {
						vcf += "\t" + std::to_string( b ) ;
						ploidy.push_back( 1 ) ;
						values.push_back( b == 0 ? 255 : 0 ) ;
					} else {
						vcf += std::string( "\t" ) + ( b == 0 ? "0/0" : ( b == 1 ? "0/1" : "1/1" ) ) ;
						ploidy.push_back( 2 ) ;
						values.insert( values.end(), { uint64_t( b == 0 ? 255 : 0 ), uint64_t( b == 1 ? 255 : 0 ) } ) ;
					}
				}
				directory.write( name + ".vcf", vcf + "\n" ) ;
				bgen.add_variant( testing_support::VariantId{ "SNP_v1", "v1", chromosome, 3000000 }, testing_support::bgen_v12_payload( ploidy, 2, false, 8, values ) ) ;
				directory.write( name + ".bgen", bgen.contents() ) ;
			}
		}
		struct Case { char const* format ; std::vector< std::string > options ; } const cases[] = {
			{ "vcf", { "-frequentist", "1" } },
			{ "vcf", { "-frequentist", "1", "-haploid_genotype_coding", "het" } },
			{ "vcf", { "-frequentist", "1", "-haploid_genotype_coding", "guess" } },
			{ "vcf", { "-bayesian", "1", "-prior_sd", "1", "1" } },
			{ "bgen", { "-frequentist", "1" } },
		} ;
		auto const run = [&directory]( std::string const& file, std::vector< std::string > const& options ) {
			std::vector< std::string > arguments = { "-data", directory.path( file ), directory.path( "calls.sample" ), "-pheno", "pheno", "-method", "newml", "-o", "out.csv" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			Analysis result ;
			result.result = run_taliven( directory, arguments ) ;
			result.table = read_table( read_file( directory.path( "out.csv" ) ) ) ;
			return result ;
		} ;
		for( Case const& c: cases ) {
			for( std::string const chromosome: { "X", "01" } ) {
				std::string options ;
				for( std::string const& option: c.options ) {
					options += " " + option ;
				}
				SCOPED_TRACE( std::string( c.format ) + options + " on " + chromosome ) ;
				Analysis const written = run( chromosome + "_haploid." + c.format, c.options ) ;
				Analysis const missing = run( chromosome + "_missing." + c.format, c.options ) ;
				ASSERT_EQ( written.result.status, 0 ) << written.result.out << written.result.err ;
				ASSERT_EQ( missing.result.status, 0 ) << missing.result.out << missing.result.err ;
				Row const& row = written.row( "v1" ) ;
				std::string difference ;
				if( chromosome == "X" ) {
					EXPECT_EQ( row.at( "incorrectly_coded" ), "3" ) ;
					EXPECT_EQ( missing.row( "v1" ).at( "incorrectly_coded" ), "NA" ) ;
					EXPECT_TRUE( same_results( row, missing.row( "v1" ), &difference, { "incorrectly_coded" } ) ) << difference ;
					EXPECT_EQ( repair_lines( written.result.out ),
						"At SNP " + std::string( c.format == std::string( "vcf" ) ? "v1" : "v1 [SNP_v1]" )
						+ " X 3000000 A G: genotypes for 3 of 20 female samples, starting with sample #2, are written haploid,"
						" which a female's two copies of X rule out.  They will be treated as missing.\n" ) ;
				} else {
					// Read as written: the two "1" as BB, the "0" as AA.
					EXPECT_EQ( row.at( "incorrectly_coded" ), "NA" ) ;
					EXPECT_EQ( number( row.at( "all_BB" ) ), number( missing.row( "v1" ).at( "all_BB" ) ) + 2 ) ;
					EXPECT_EQ( number( row.at( "all_AA" ) ), number( missing.row( "v1" ).at( "all_AA" ) ) + 1 ) ;
					EXPECT_EQ( repair_lines( written.result.out ), "" ) ;
				}
				EXPECT_EQ( repair_lines( missing.result.out ), "" ) ;
			}
		}
	}

	// The cohort's sample file with the sex column rewritten by `rewrite`
	// (given the column's type and then each value).
	template< typename Rewrite >
	std::string rewritten_samples( TempDir const& directory, std::string const& name, Rewrite rewrite ) {
		std::istringstream in( read_file( data + name ) ) ;
		std::string text ;
		int line_number = 0 ;
		for( std::string line; std::getline( in, line ); ++line_number ) {
			std::vector< std::string > fields = split( line, ' ' ) ;
			if( line_number > 0 ) {
				fields[3] = rewrite( line_number, fields[3] ) ;
			}
			for( std::size_t i = 0; i < fields.size(); ++i ) {
				text += ( i ? " " : "" ) + fields[i] ;
			}
			text += "\n" ;
		}
		return directory.write( name, text ) ;
	}

	// The cohort's sample file with its sex column named "gender".
	std::string renamed_sex_column( TempDir const& directory, std::string const& name ) {
		std::string text = read_file( data + name ) ;
		std::size_t const at = text.find( " sex " ) ;
		EXPECT_LT( at, text.find( '\n' ) ) ;
		text.replace( at, 5, " gender " ) ;
		return directory.write( "renamed_" + name, text ) ;
	}

	// A -sex_column given on the command line that names no column of type D
	// would leave every X and Y genotype missing: the run is refused
	// before any variant is read, naming the columns that could serve.
	TEST( NewMLSexes, ANamedSexColumnThatCannotServeIsRefused ) {
		struct Case { char const* column ; std::string message ; } const cases[] = {
			{ "gender", "ERROR : -sex_column \"gender\": the sample file \"" + data + "cohort_1.sample\" has no column of that name (names must"
				" match exactly). The sexes (m, male, 1, f, female or 2) are read from a column of type D; those of the file are: sex.\n" },
			{ "age", "ERROR : -sex_column \"age\": the sample file \"" + data + "cohort_1.sample\" has it as type C, but the sexes must be in"
				" a column of type D. The sexes (m, male, 1, f, female or 2) are read from a column of type D; those of the file are: sex.\n" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.column ) ;
			Analysis const run = analyse( { "-sex_column", c.column }, {} ) ;
			EXPECT_EQ( run.result.status, 255 ) ;
			EXPECT_NE( run.result.out.find( c.message ), std::string::npos ) << run.result.out ;
			EXPECT_EQ( run.file.find( "# Completed successfully" ), std::string::npos ) ;
		}
	}

	// A sample file without a usable sex column: the default column is
	// needed only by variants on X or Y, and the first of them ends the run;
	// a run without them goes on.
	TEST( NewMLSexes, WithoutTheDefaultSexColumnAVariantOnXOrYEndsTheRun ) {
		std::string const fallback = "PerVariantComputationManager::setup(): I will treat sex as missing.\n" ;
		TempDir directory ;
		std::vector< std::string > const without_sex_column = {
			renamed_sex_column( directory, "cohort_1.sample" ),
			renamed_sex_column( directory, "cohort_2.sample" )
		} ;
		std::string const not_found = "!! (PerVariantComputationManager::get_sexes): could not find sex-determining column \"sex\".\n" ;
		{
			Analysis const run = analyse( { "-tolerance", "1e-12" }, without_sex_column ) ;
			EXPECT_EQ( run.result.status, 255 ) ;
			EXPECT_NE( run.result.out.find( not_found + fallback ), std::string::npos ) << run.result.out ;
			EXPECT_NE( run.result.out.find(
				"!! (PerVariantComputationManager::get_genotype_calls): the samples' sexes, which the genotypes of x1 [SNP_x1] 0X 1000 A G need, could not be read (see above).\n"
			), std::string::npos ) << run.result.out ;
			// The message says what to give: -sex_column, and the columns
			// that could give the sexes.
			EXPECT_NE( run.result.out.find( "Source \"file://" + without_sex_column[0] + "\" is malformed on line 1: it has no column named \"sex\""
				" for the samples' sexes; name the column that gives them with -sex_column. The sexes (m, male, 1, f, female or 2) are read"
				" from a column of type D; those of the file are: gender." ), std::string::npos ) << run.result.out ;
			EXPECT_EQ( run.file.find( "# Completed successfully" ), std::string::npos ) ;
			EXPECT_TRUE( run.table.rows.empty() ) ;
		}
		{
			Analysis const run = analyse( { "-tolerance", "1e-12", "-snpid", "a1" }, without_sex_column ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			EXPECT_NE( run.result.out.find( not_found + fallback ), std::string::npos ) << run.result.out ;
			ASSERT_EQ( run.table.rows.size(), 1u ) ;
			std::string difference ;
			EXPECT_TRUE( same_results( run.row( "a1" ), default_run().row( "a1" ), &difference ) ) << difference ;
		}
	}

	// A sex written as any other text than m, male, 1, f, female or 2 (plink's
	// 0, U, 3) makes that sample's sex unknown, as NA does; the others keep
	// theirs.
	TEST( NewMLSexes, AnUnknownSexTextLeavesOnlyItsSampleOut ) {
		// Samples s2 and s20 of the first cohort (lines 3 and 21), s124 of the
		// second (line 5); the data have NA for s8, s65 and s151.
		auto const first_cohort = []( std::string const& first, std::string const& second ) {
			return [=]( int line, std::string const& value ) { return line == 3 ? first : ( line == 21 ? second : value ) ; } ;
		} ;
		auto const second_cohort = []( std::string const& third ) {
			return [=]( int line, std::string const& value ) { return line == 5 ? third : value ; } ;
		} ;
		struct Case { char const* name ; std::vector< std::string > texts ; std::string values_met ; } ;
		std::vector< Case > const cases = {
			{ "codes", { "0", "U", "3" }, "\"0\", \"NA\", \"U\", \"3\"" },
			{ "NA", { "NA", "NA", "NA" }, "\"NA\"" },
		} ;
		std::vector< Analysis > runs ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			TempDir own ;
			std::vector< std::string > const samples = {
				rewritten_samples( own, "cohort_1.sample", first_cohort( c.texts[0], c.texts[1] ) ),
				rewritten_samples( own, "cohort_2.sample", second_cohort( c.texts[2] ) )
			} ;
			runs.push_back( analyse( { "-tolerance", "1e-12" }, samples ) ) ;
			Analysis const& run = runs.back() ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			EXPECT_NE( run.result.out.find(
				"PerVariantComputationManager::get_sexes(): 6 of 200 samples have an unknown sex (values met: " + c.values_met
				+ " in column \"sex\"); their genotypes on X and Y are treated as missing.\n"
			), std::string::npos ) << run.result.out ;
			EXPECT_EQ( run.result.out.find( "I will treat sex as missing" ), std::string::npos ) ;
			EXPECT_EQ( run.result.err, "" ) ;
			// The three samples drop out of x1 (one more NULL each), and
			// only there: the autosome is unchanged.
			EXPECT_EQ( number( run.row( "x1" ).at( "all_NULL" ) ), number( default_run().row( "x1" ).at( "all_NULL" ) ) + 3 ) ;
			EXPECT_NE( run.row( "x1" ).at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
			std::string difference ;
			EXPECT_TRUE( same_results( run.row( "a1" ), default_run().row( "a1" ), &difference ) ) << difference ;
		}
		ASSERT_EQ( runs.size(), 2u ) ;
		for( std::string const& rsid: all_variants ) {
			std::string difference ;
			EXPECT_TRUE( same_results( runs[0].row( rsid ), runs[1].row( rsid ), &difference ) ) << rsid << ": " << difference ;
		}
	}

	// A sex column where no sample has a sex would leave every genotype on X
	// and Y missing: refused at set-up when named on the command line, and
	// ending the run at the first variant on X or Y otherwise.
	TEST( NewMLSexes, ASexColumnWithoutAnySexIsRefused ) {
		TempDir directory ;
		auto const unknown = []( int line, std::string const& value ) { return line == 1 || value == "NA" ? value : std::string( "U" ) ; } ;
		std::vector< std::string > const samples = {
			rewritten_samples( directory, "cohort_1.sample", unknown ),
			rewritten_samples( directory, "cohort_2.sample", unknown )
		} ;
		std::string const message = "!! (PerVariantComputationManager::get_sexes): no sample has a sex in column \"sex\" (values met: \"U\", \"NA\").\n" ;
		std::string const error = "Source \"file://" + samples[0] + "\" is malformed on line 3: no sample has a sex (m, male, 1, f, female or 2) in column \"sex\"." ;
		struct Case { char const* name ; std::vector< std::string > options ; int status ; bool refused ; } ;
		std::vector< Case > const cases = {
			{ "named column", { "-sex_column", "sex" }, 255, true },
			{ "default column", {}, 255, true },
			{ "default column, no variant on X or Y", { "-snpid", "a1" }, 0, false },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			Analysis const run = analyse( c.options, samples ) ;
			EXPECT_EQ( run.result.status, c.status ) << run.result.out << run.result.err ;
			EXPECT_NE( run.result.out.find( message ), std::string::npos ) << run.result.out ;
			EXPECT_EQ( run.result.out.find( error ) != std::string::npos, c.refused ) << run.result.out ;
			EXPECT_EQ( run.file.find( "# Completed successfully" ) == std::string::npos, c.refused ) ;
			EXPECT_EQ( run.table.rows.size(), c.refused ? 0u : 1u ) ;
		}
	}

	// The cohorts' GEN files with X and Y spelled as given (for cohort 1,
	// then 2): every record on "0X" or "X" on the X name, on "0Y" on the Y name.
	std::vector< std::string > respelled_genotypes( TempDir const& directory, std::vector< std::pair< std::string, std::string > > const& names ) {
		std::vector< std::string > result ;
		for( std::size_t k = 0; k < 2; ++k ) {
			std::istringstream in( read_file( data + cohorts[ 2 * k ] ) ) ;
			std::string text ;
			for( std::string line; std::getline( in, line ); ) {
				std::size_t const space = line.find( ' ' ) ;
				std::string const chromosome = line.substr( 0, space ) ;
				std::string name = chromosome ;
				if( chromosome == "0X" || chromosome == "X" ) {
					name = names[k].first ;
				} else if( chromosome == "0Y" ) {
					name = names[k].second ;
				}
				text += name + line.substr( space ) + "\n" ;
			}
			result.push_back( directory.write( "cohort_" + std::to_string( k + 1 ) + ".gen", text ) ) ;
		}
		return result ;
	}

	// Lines "At SNP <rsid> [<id>] <chromosome> ..." with each chromosome
	// written "?".
	std::string without_chromosomes( std::string lines ) {
		for( std::size_t at = lines.find( "] " ); at != std::string::npos; at = lines.find( "] ", at + 1 ) ) {
			std::size_t const end = lines.find( ' ', at + 2 ) ;
			lines.replace( at + 2, end - at - 2, "?" ) ;
		}
		return lines ;
	}

	// Every spelling of X and Y the cohort join takes gives the rows "0X" and
	// "0Y" give (the chromosome column aside), also when the cohorts spell
	// them differently, in either order.
	TEST( NewMLSexes, EverySpellingOfXAndYGivesTheSameRows ) {
		struct Case { std::pair< std::string, std::string > first, second ; } ;
		std::vector< Case > const cases = {
			{ { "X", "Y" }, { "X", "Y" } },
			{ { "chrX", "chrY" }, { "chrX", "chrY" } },
			{ { "23", "24" }, { "23", "24" } },
			{ { "x", "y" }, { "chrx", "CHRY" } },
			{ { "0X", "0Y" }, { "X", "Y" } },
			{ { "X", "Y" }, { "0X", "0Y" } },
			{ { "23", "0Y" }, { "chrX", "24" } },
		} ;
		Analysis const& reference_run = default_run() ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.first.first + "/" + c.first.second + " and " + c.second.first + "/" + c.second.second ) ;
			TempDir directory ;
			Analysis const run = analyse( { "-tolerance", "1e-12" }, {}, respelled_genotypes( directory, { c.first, c.second } ) ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			ASSERT_EQ( run.table.rows.size(), all_variants.size() ) ;
			for( std::string const& rsid: all_variants ) {
				std::string difference ;
				EXPECT_TRUE( same_results( run.row( rsid ), reference_run.row( rsid ), &difference, { "chromosome" } ) ) << rsid << ": " << difference ;
			}
			// The chromosome as the first cohort spells it.
			EXPECT_EQ( run.row( "x1" ).at( "chromosome" ), c.first.first ) ;
			EXPECT_EQ( run.row( "y1" ).at( "chromosome" ), c.first.second ) ;
			// The same lines of the repair, but for the chromosome's name.
			EXPECT_EQ( without_chromosomes( repair_lines( run.result.out ) ), without_chromosomes( repair_lines( reference_run.result.out ) ) ) ;
		}
	}

	// The pseudo-autosomal region and the mitochondrion are read like
	// autosomes: x1's calls there give the rows of a1 (the same calls on 01),
	// but for the null fit's iterations, which depend on the variant before.
	TEST( NewMLSexes, PseudoAutosomalRegionAndMitochondrionAreAutosomal ) {
		for( std::string const name: { "XY", "25", "chrXY", "MT" } ) {
			SCOPED_TRACE( name ) ;
			TempDir directory ;
			Analysis const run = analyse( { "-tolerance", "1e-12" }, {}, respelled_genotypes( directory, { { name, "MT" }, { name, "MT" } } ) ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			std::string difference ;
			EXPECT_TRUE( same_results( run.row( "x1" ), default_run().row( "a1" ), &difference, { "alternate_ids", "rsid", "chromosome", "index", "null_iterations" } ) ) << difference ;
			for( std::string const rsid: { "x1", "x2", "y1", "y2" } ) {
				EXPECT_EQ( run.row( rsid ).at( "incorrectly_coded" ), "NA" ) << rsid ;
				EXPECT_EQ( run.row( rsid ).at( "all_A" ), "0" ) << rsid ;
			}
			EXPECT_EQ( repair_lines( run.result.out ), "" ) ;
		}
	}

	// Where either build puts X's pseudo-autosomal regions (GRCh37 PAR1
	// 60001-2699520 and PAR2 154931044-155260560, GRCh38 10001-2781479 and
	// 155701383-156030895), a file that gives that region as X with diploid
	// males has its male heterozygotes ruled out as on the rest of X: the
	// results are those of X (no relabelling), and the message about them, or
	// about a coding no guess explains, says how the region must be given.
	// At the regions' edges and just outside them.
	TEST( NewMLSexes, MaleHeterozygotesWhereThePseudoAutosomalRegionIsAreExplained ) {
		struct Case { unsigned position ; bool region ; } const cases[] = {
			{ 10000, false }, { 10001, true }, { 60001, true }, { 2699520, true }, { 2781479, true }, { 2781480, false },
			{ 154931043, false }, { 154931044, true }, { 155260560, true }, { 155260561, false }, { 155701382, false },
			{ 155701383, true }, { 156030895, true }, { 156030896, false },
		} ;
		int const n = 40 ;
		TempDir directory ;
		std::string samples = "ID_1 ID_2 missing sex pheno\n0 0 0 D B\n" ;
		std::string header = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
		// Every sample diploid, as imputation delivers the region; the males
		// (even samples) 0/0, 0/1 (5 of 20, the first sample 5) and 1/1.
		std::string calls ;
		for( int i = 0; i < n; ++i ) {
			samples += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + ( i % 2 == 0 ? "m " : "f " ) + std::to_string( ( i / 3 ) % 2 ) + "\n" ;
			header += "\ts" + std::to_string( i ) ;
			char const* const genotypes[] = { "0/0", "1/1", "0/1", "0/0" } ;
			calls += std::string( "\t" ) + genotypes[ ( i / 2 + ( i % 2 ) ) % 4 ] ;
		}
		std::string vcf = header + "\n" ;
		for( Case const& c: cases ) {
			vcf += "X\t" + std::to_string( c.position ) + "\tp" + std::to_string( c.position ) + "\tA\tG\t.\tPASS\t.\tGT" + calls + "\n" ;
		}
		std::string const note = "The variant lies where the pseudo-autosomal region of X is (X:60001-2699520 or X:154931044-155260560 on GRCh37,"
			" X:10001-2781479 or X:155701383-156030895 on GRCh38), in which males carry two copies: if that is what the file holds,"
			" relabel those records XY (or split them off with plink2 --split-par) so that they are read like an autosome" ;
		auto const run = [&]( std::vector< std::string > const& options ) {
			std::vector< std::string > arguments = {
				"-data", directory.write( "par.vcf", vcf ), directory.write( "par.sample", samples ),
				"-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-o", "out.csv"
			} ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			Analysis result ;
			result.result = run_taliven( directory, arguments ) ;
			result.table = read_table( read_file( directory.path( "out.csv" ) ) ) ;
			return result ;
		} ;
		// The males coded as homozygotes: the heterozygotes are ruled out.
		Analysis const hom = run( {} ) ;
		ASSERT_EQ( hom.result.status, 0 ) << hom.result.out << hom.result.err ;
		std::string expected ;
		for( Case const& c: cases ) {
			std::string const rsid = "p" + std::to_string( c.position ) ;
			SCOPED_TRACE( rsid ) ;
			expected += "At SNP " + rsid + " X " + std::to_string( c.position ) + " A G: genotypes for 5 of 20 male samples, starting with sample #5,"
				" appear incorrectly coded and will be treated as missing." + ( c.region ? " " + note + "." : std::string() ) + "\n" ;
			// The same results at every position: read as X.
			std::string difference ;
			EXPECT_TRUE( same_results( hom.row( rsid ), hom.row( "p10000" ), &difference, { "rsid", "position", "index", "null_iterations" } ) ) << difference ;
			EXPECT_EQ( hom.row( rsid ).at( "incorrectly_coded" ), "5" ) ;
		}
		EXPECT_EQ( repair_lines( hom.result.out ), expected ) ;
		// Guessed: homozygous and heterozygous males leave no coding, the
		// variant's ploidy unknown; the message names the region there.
		for( Case const& c: { cases[0], cases[1] } ) {
			std::string const rsid = "p" + std::to_string( c.position ) ;
			SCOPED_TRACE( rsid ) ;
			Analysis const guess = run( { "-haploid_genotype_coding", "guess", "-snpid", rsid } ) ;
			ASSERT_EQ( guess.result.status, 0 ) << guess.result.out << guess.result.err ;
			EXPECT_EQ( guess.result.err, coding_check_lines( rsid + " X " + std::to_string( c.position ) + " A G",
				"male sample #5 is called heterozygous where an earlier male is called homozygous", c.region ? note : "" ) ) ;
			EXPECT_EQ( guess.row( rsid ).at( "comment" ), "model_not_fit:haploid_genotype_coding_not_determined" ) ;
		}
	}

	// -minimum_predictor_count decides on X as on an autosome with males
	// written as homozygotes: the count of the allele fractions is compared
	// doubled.
	TEST( NewMLSexes, MinimumPredictorCountOnXIsComparedAsOnAnAutosome ) {
		// 60 females then 50 males; all AA (A for males) but for the first
		// heterozygous females and the first males with B.
		int const females = 60, males = 50 ;
		struct Case { int heterozygous_females ; int b_males ; double x_count ; bool tested ; } ;
		std::vector< Case > const cases = {
			{ 8, 0, 4, true },
			{ 4, 0, 2, false },
			{ 2, 2, 3, true },
			{ 0, 2, 2, false },
			{ 0, 3, 3, true },
		} ;
		TempDir directory ;
		std::string samples = "ID_1 ID_2 missing sex pheno\n0 0 0 D B\n" ;
		for( int i = 0; i < females + males; ++i ) {
			samples += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + ( i < females ? "f" : "m" ) + " " + std::to_string( i % 2 ) + "\n" ;
		}
		std::string genotypes ;
		for( std::string const chromosome: { "X", "01" } ) {
			for( std::size_t k = 0; k < cases.size(); ++k ) {
				std::string const id = ( chromosome == "X" ? "x" : "a" ) + std::to_string( k ) ;
				genotypes += chromosome + " " + id + " " + id + " " + std::to_string( 1000 * ( k + 1 ) ) + " A G" ;
				for( int i = 0; i < females + males; ++i ) {
					bool const b = i < females ? i < cases[k].heterozygous_females : ( i - females ) < cases[k].b_males ;
					genotypes += i < females ? ( b ? " 0 1 0" : " 1 0 0" ) : ( b ? " 0 0 1" : " 1 0 0" ) ;
				}
				genotypes += "\n" ;
			}
		}
		Result const result = run_taliven( directory, {
			"-data", directory.write( "calls.gen", genotypes ), directory.write( "calls.sample", samples ),
			"-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-o", "out.csv"
		} ) ;
		ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
		Table const table = read_table( read_file( directory.path( "out.csv" ) ) ) ;
		std::string const below = "model_not_fit:minor_predictor_count_below_limit" ;
		for( std::size_t k = 0; k < cases.size(); ++k ) {
			Case const& c = cases[k] ;
			SCOPED_TRACE( std::to_string( c.heterozygous_females ) + " heterozygous females, " + std::to_string( c.b_males ) + " males with B" ) ;
			Row const& x = table.find( "rsid", "x" + std::to_string( k ) ) ;
			Row const& autosome = table.find( "rsid", "a" + std::to_string( k ) ) ;
			EXPECT_EQ( number( x.at( "minor_predictor_count" ) ), c.x_count ) ;
			EXPECT_EQ( number( autosome.at( "minor_predictor_count" ) ), 2 * c.x_count ) ;
			EXPECT_EQ( x.at( "comment" ).find( below ) == std::string::npos, c.tested ) << x.at( "comment" ) ;
			EXPECT_EQ( autosome.at( "comment" ).find( below ) == std::string::npos, c.tested ) << autosome.at( "comment" ) ;
		}
	}

	// A comment names the true cause of what it reports, by the samples'
	// ploidy: stratified by sex, the females on Y are left out because none
	// has a genotype (their phenotype varies), and on X a stratum of males
	// without a B allele holds its genetic effect because no male has B (a
	// male cannot be AB); the females, diploid, name their genotypes.
	TEST( NewMLSexes, CommentsNameTheCauseByTheSamplesPloidy ) {
		int const females = 40, males = 40 ;
		TempDir directory ;
		std::string samples = "ID_1 ID_2 missing sex pheno\n0 0 0 D B\n" ;
		for( int i = 0; i < females + males; ++i ) {
			samples += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + ( i < females ? "f" : "m" ) + " " + std::to_string( ( i / 3 ) % 2 ) + "\n" ;
		}
		// y1: every fifth male carries B, the females have no genotype. x1:
		// no male carries B; the females AA, AB and BB. x2: the males carry
		// B, no female is BB.
		std::string genotypes ;
		for( std::string const id: { "y1", "x1", "x2" } ) {
			genotypes += std::string( id[0] == 'y' ? "Y" : "X" ) + " " + id + " " + id + " " + ( id == "x2" ? "2000" : "1000" ) + " A G" ;
			for( int i = 0; i < females + males; ++i ) {
				if( id == "y1" ) {
					genotypes += i < females ? " 0 0 0" : ( i % 5 == 0 ? " 0 0 1" : " 1 0 0" ) ;
				} else if( id == "x1" ) {
					genotypes += i >= females ? " 1 0 0" : ( i % 3 == 0 ? " 0 1 0" : ( i % 7 == 0 ? " 0 0 1" : " 1 0 0" ) ) ;
				} else {
					genotypes += i >= females ? ( i % 4 == 0 ? " 0 0 1" : " 1 0 0" ) : ( i % 3 == 0 ? " 0 1 0" : " 1 0 0" ) ;
				}
			}
			genotypes += "\n" ;
		}
		std::string const gen = directory.write( "calls.gen", genotypes ), sample = directory.write( "calls.sample", samples ) ;
		struct Case { char const* model ; char const* rsid ; std::string comment ; } ;
		std::vector< Case > const cases = {
			{ "add", "y1", "stratum_left_out:no_sample_has_a_genotype_in_stratum_sex=f" },
			{ "add", "x1", "no_sample_has_genotype_B_in_stratum_sex=m" },
			{ "add", "x2", "" },
			{ "gen", "x1", "no_sample_has_genotype_B_in_stratum_sex=m" },
			{ "gen", "x2", "no_sample_has_genotype_BB_in_stratum_sex=f" },
			{ "dom", "x1", "no_sample_has_genotype_B_in_stratum_sex=m" },
		} ;
		for( std::string const model: { "add", "gen", "dom" } ) {
			SCOPED_TRACE( model ) ;
			Result const result = run_taliven( directory, {
				"-data", gen, sample, "-pheno", "pheno", "-method", "newml", "-frequentist", model, "-stratify_on", "sex", "-lower_sample_limit", "10", "-o", model + ".csv"
			} ) ;
			ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
			Table const table = read_table( read_file( directory.path( model + ".csv" ) ) ) ;
			for( Case const& c: cases ) {
				if( c.model != model ) {
					continue ;
				}
				SCOPED_TRACE( c.rsid ) ;
				Row const& row = table.find( "rsid", c.rsid ) ;
				EXPECT_EQ( row.at( "comment" ), c.comment.empty() ? "NA" : c.comment ) ;
				EXPECT_NE( row.at( "frequentist_" + model + "_lrt_pvalue" ), "NA" ) ;
			}
		}
	}

	TEST( NewMLSexes, SexesWrittenAsNumbersEndTheRun ) {
		// A binary column holds numbers, not the texts of sexes.
		TempDir directory ;
		auto const as_binary = []( int line, std::string const& value ) -> std::string {
			if( line == 1 ) {
				return "B" ;
			}
			if( value == "NA" ) {
				return value ;
			}
			return ( value == "M" || value == "male" || value == "1" ) ? "1" : "0" ;
		} ;
		std::vector< std::string > const samples = {
			rewritten_samples( directory, "cohort_1.sample", as_binary ),
			rewritten_samples( directory, "cohort_2.sample", as_binary )
		} ;
		Analysis const run = analyse( {}, samples ) ;
		EXPECT_EQ( run.result.status, 255 ) ;
		EXPECT_NE( run.result.out.find(
			"!! Error (StringConversionError): In source \"file://" + samples[0] + "\", sample \"s1\" (sample 1), column \"sex\": found the number 0 where a sex was expected as text"
		), std::string::npos ) << run.result.out ;
		EXPECT_TRUE( run.table.rows.empty() ) ;
	}

	TEST( NewMLSexes, SampleSetsHaveTheirColumnsAndAreListed ) {
		Analysis const& run = default_run() ;
		// Every set's columns together, the sets in byte order.
		std::vector< std::string > expected ;
		for( std::string const& set: sets ) {
			for( char const* suffix: { "_A", "_B", "_AA", "_AB", "_BB", "_incorrectly_coded", "_missing_ploidy", "_NULL", "_total", "_maf", "_info", "_impute_info" } ) {
				expected.push_back( set + suffix ) ;
			}
		}
		auto const first = std::find( run.table.columns.begin(), run.table.columns.end(), "all_A" ) ;
		ASSERT_NE( first, run.table.columns.end() ) ;
		EXPECT_EQ( *( first - 1 ), "incorrectly_coded" ) ;
		ASSERT_GE( std::size_t( run.table.columns.end() - first ), expected.size() ) ;
		EXPECT_EQ( std::vector< std::string >( first, first + std::ptrdiff_t( expected.size() ) ), expected ) ;
		EXPECT_EQ( *( first + std::ptrdiff_t( expected.size() ) ), "minor_predictor_count" ) ;
		// The sets as made from the sample files, each counted over the
		// samples analysed (the 2 without a phenotype are in none).
		EXPECT_NE( run.result.out.find(
			"Using the following sample sets:\n"
			" - all: (198 samples).\n"
			" - cases: (102 samples).\n"
			" - cohort_1: (119 samples).\n"
			" - cohort_2: (79 samples).\n"
			" - controls: (96 samples).\n\n"
		), std::string::npos ) << run.result.out ;
	}
}

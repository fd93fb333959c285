// Sexes, ploidy and sample sets of the likelihood-based test (-method newml),
// run end to end on the data of tests/e2e/data/newml_sexes, made with the
// script beside the data: variants on 0X and 0Y with males coded as
// homozygotes, some rows that cannot be read (males coded in both columns,
// females on 0Y with probabilities, samples of unknown sex), the same calls
// on "X" and on an autosome; two cohorts and a binary phenotype. Counts and
// frequencies are checked against plink2 given the samples' sexes, the tests
// on 0X against statsmodels logistic regression.

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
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
	std::vector< std::string > const sex_variants = { "x1", "x2", "x3", "y1", "y2" } ;
	std::vector< std::string > const all_variants = { "x1", "x2", "x3", "y1", "y2", "xa", "a1" } ;

	// Runs the analysis of the two cohorts (or the given sample files) with
	// the options; the results table and the run's output.
	struct Analysis {
		Result result ;
		Table table ;
		Row const& row( std::string const& rsid ) const { return table.find( "rsid", rsid ) ; }
	} ;

	Analysis analyse( std::vector< std::string > const& options, std::vector< std::string > const& sample_files = {} ) {
		TempDir directory ;
		std::vector< std::string > arguments ;
		for( std::size_t i = 0; i < cohorts.size(); i += 2 ) {
			std::string const samples = sample_files.empty() ? data + cohorts[i + 1] : sample_files[i / 2] ;
			arguments.insert( arguments.end(), { "-data", data + cohorts[i], samples } ) ;
		}
		arguments.insert( arguments.end(), { "-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-cov_names", "age", "-o", "out.csv" } ) ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Analysis run ;
		run.result = run_taliven( directory, arguments ) ;
		run.table = read_table( read_file( directory.path( "out.csv" ) ) ) ;
		return run ;
	}

	std::string const coding_check_line =
		"!! (ruzerev::BadArgumentError):In argument(s) genotypes to function PerVariantComputationManager::determine_male_coding_column().\n" ;

	// The lines the repair writes for a variant: "At SNP <variant>: ..."
	std::string male_line( std::string const& rsid, std::string const& position, std::string const& count, std::string const& males, std::string const& first ) {
		std::string const chromosome = rsid[0] == 'x' ? "0X" : "0Y" ;
		return "At SNP " + rsid + " [SNP_" + rsid + "] " + chromosome + " " + position + " A G: genotypes for " + count + " of " + males
			+ " male samples, starting with sample #" + first + ", appear incorrectly coded and will be treated as missing.\n" ;
	}

	std::string female_line( std::string const& rsid, std::string const& position, std::string const& count, std::string const& females, std::string const& first ) {
		return "At SNP " + rsid + " [SNP_" + rsid + "] 0Y " + position + " A G: genotypes for " + count + " of " + females
			+ " female samples, starting with sample #" + first + ", have nonzero genotype probabilities.  They will be treated as missing.\n" ;
	}

	std::map< std::string, std::string > const positions = {
		{ "x1", "1000" }, { "x2", "2000" }, { "x3", "3000" }, { "y1", "1000" }, { "y2", "2000" }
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
		// A male's B allele counts as two of a female's.
		Analysis const& run = default_run() ;
		for( std::string const rsid: { "x1", "x2", "x3" } ) {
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

	TEST( NewMLSexes, ChromosomeXIsReadLikeAnAutosome ) {
		// The rows of x1 on "X" and on "01": no repair, everyone diploid. The
		// test codes "X" as a sex chromosome (levels 0, 1/2, 1), so its
		// estimate is twice the autosome's; the p-value is the same.
		Analysis const& run = default_run() ;
		Row const& x = run.row( "xa" ) ;
		Row const& autosome = run.row( "a1" ) ;
		for( std::string const& set: sets ) {
			for( char const* suffix: { "_A", "_B", "_AA", "_AB", "_BB", "_NULL", "_total", "_maf", "_info", "_impute_info" } ) {
				EXPECT_EQ( x.at( set + suffix ), autosome.at( set + suffix ) ) << set + suffix ;
			}
		}
		double const p = number( autosome.at( "frequentist_add_lrt_pvalue" ) ) ;
		EXPECT_NEAR( number( x.at( "frequentist_add_lrt_pvalue" ) ), p, 1e-6 * p ) ;
		EXPECT_NEAR( number( x.at( "frequentist_add_beta_1:add/pheno=1" ) ), 2 * number( autosome.at( "frequentist_add_beta_1:add/pheno=1" ) ), 1e-4 ) ;
		// Males read as diploid on X: the plink2 counts of the calls as they
		// are, on chromosome 1.
		EXPECT_NE( x.at( "all_BB" ), run.row( "x1" ).at( "all_BB" ) ) ;
	}

	bool same_results( Row const& a, Row const& b, std::string* difference ) {
		for( auto const& cell: a ) {
			std::string const& name = cell.first ;
			if( name.size() >= 9 && name.compare( name.size() - 9, 9, "_fit_time" ) == 0 ) {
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
			EXPECT_EQ( guess.result.err, coding_check_line ) ;
			Row const& x2 = guess.row( "x2" ) ;
			EXPECT_EQ( x2.at( "incorrectly_coded" ), "NA" ) ;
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

	TEST( NewMLSexes, HaploidCallsOfAVCFAreReadAsHomozygotes ) {
		// The readers store a male's haploid call "1" as (0, 0, 1): what the
		// default coding expects.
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
			{ "het", "1", "0", "2" },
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
	// would leave every 0X and 0Y genotype missing: the run is refused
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
			EXPECT_EQ( run.result.out.find( "Completed successfully" ), std::string::npos ) ;
		}
	}

	TEST( NewMLSexes, UnreadableSexesAreTreatedAsMissing ) {
		std::string const fallback = "PerVariantComputationManager::setup(): I will treat sex as missing.\n" ;
		TempDir directory ;
		// A sex written "unknown" in the second cohort.
		std::vector< std::string > const unknown_text = {
			data + "cohort_1.sample",
			rewritten_samples( directory, "cohort_2.sample", []( int line, std::string const& value ) { return line == 5 ? std::string( "unknown" ) : value ; } )
		} ;
		struct Case {
			char const* name ;
			std::vector< std::string > options ;
			std::vector< std::string > samples ;
			std::string message ;
		} ;
		// The sample files without a column of the default name "sex" (a
		// -sex_column given on the command line that names no usable column
		// is refused instead: see below).
		std::vector< std::string > const without_sex_column = {
			renamed_sex_column( directory, "cohort_1.sample" ),
			renamed_sex_column( directory, "cohort_2.sample" )
		} ;
		std::vector< Case > const cases = {
			{ "no column of the default name", {}, without_sex_column,
				"!! (PerVariantComputationManager::get_sexes): could not find sex-determining column \"sex\".\n" },
			{ "a text that is no sex", {}, unknown_text, "" },
		} ;
		Analysis const& with_sexes = default_run() ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			std::vector< std::string > options = { "-tolerance", "1e-12" } ;
			options.insert( options.end(), c.options.begin(), c.options.end() ) ;
			Analysis const run = analyse( options, c.samples ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			EXPECT_NE( run.result.out.find( c.message + fallback ), std::string::npos ) << run.result.out ;
			EXPECT_EQ( run.result.err, "" ) ;
			// On 0X and 0Y every row is blank; elsewhere nothing changes.
			for( std::string const& rsid: sex_variants ) {
				Row const& row = run.row( rsid ) ;
				EXPECT_EQ( row.at( "incorrectly_coded" ), "NA" ) << rsid ;
				for( std::string const& set: sets ) {
					for( char const* count: { "_A", "_B", "_AA", "_AB", "_BB" } ) {
						EXPECT_EQ( row.at( set + count ), "0" ) << rsid << " " << set + count ;
					}
					EXPECT_EQ( row.at( set + "_NULL" ), row.at( set + "_total" ) ) << rsid << " " << set ;
				}
			}
			for( std::string const rsid: { "xa", "a1" } ) {
				std::string difference ;
				EXPECT_TRUE( same_results( run.row( rsid ), with_sexes.row( rsid ), &difference ) ) << rsid << ": " << difference ;
			}
			EXPECT_EQ( repair_lines( run.result.out ), "" ) ;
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
		// The sets as made from the sample files: every sample of a cohort,
		// the cases and controls among the samples with a phenotype.
		EXPECT_NE( run.result.out.find(
			"Using the following sample sets:\n"
			" - all: (200 samples).\n"
			" - cases: (102 samples).\n"
			" - cohort_1: (120 samples).\n"
			" - cohort_2: (80 samples).\n"
			" - controls: (96 samples).\n\n"
		), std::string::npos ) << run.result.out ;
	}
}

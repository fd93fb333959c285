// A cohort that gives a variant no chromosome (a GEN file in IMPUTE2's
// layout, "---" first and no chromosome column, read without a "#" name or
// -assume_chromosome) is not joined to one that gives it one, row by row or
// by -overlap, in either order: the variant would be analysed as an
// autosome while a cohort says it is on X. The run stops before any result
// is written, naming the cohort without one and how to give it; given one,
// the run is that of files that name it. The variants are the X variants
// of tests/e2e/data/newml_sexes, whose newml results e2e_newml_sexes checks
// against plink2 and statsmodels.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "RunProgram.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "VariantId.hpp"

using namespace testing_support ;

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/newml_sexes/" ;

	// One cohort's variants on X as the GEN file holds them: the six
	// identifying fields' values and each sample's three probabilities.
	struct Cohort {
		std::vector< std::string > sample_names ;
		std::vector< VariantId > variants ;
		std::vector< std::vector< std::array< double, 3 > > > probabilities ;
		// The GEN file's lines of those variants, as written (chromosome 0X).
		std::vector< std::string > lines ;
	} ;

	Cohort read_cohort( std::size_t number ) {
		Cohort result ;
		std::string const stem = data + "cohort_" + std::to_string( number ) ;
		std::vector< std::string > const sample_lines = split( read_file( stem + ".sample" ), '\n' ) ;
		for( std::size_t i = 2; i < sample_lines.size(); ++i ) {
			result.sample_names.push_back( split( sample_lines[i], ' ' ).at( 0 ) ) ;
		}
		for( std::string const& line: split( read_file( stem + ".gen" ), '\n' ) ) {
			std::vector< std::string > const fields = split( line, ' ' ) ;
			if( fields.at( 0 ) != "0X" ) {
				continue ;
			}
			result.lines.push_back( line ) ;
			result.variants.push_back( VariantId{ fields[1], fields[2], fields[0], uint32_t( std::stoul( fields[3] ) ), { fields[4], fields[5] } } ) ;
			result.probabilities.emplace_back() ;
			for( std::size_t j = 6; j + 2 < fields.size(); j += 3 ) {
				result.probabilities.back().push_back( { std::stod( fields[j] ), std::stod( fields[j + 1] ), std::stod( fields[j + 2] ) } ) ;
			}
		}
		return result ;
	}

	// The file in IMPUTE2's layout: "---", rsid, position, alleles.
	std::string impute2_gen( Cohort const& cohort ) {
		std::string result ;
		for( std::string const& line: cohort.lines ) {
			std::size_t const second = line.find( ' ', line.find( ' ' ) + 1 ) ;
			result += "---" + line.substr( second ) + "\n" ;
		}
		return result ;
	}

	std::string gen_with_chromosome( Cohort const& cohort ) {
		return join( cohort.lines, "\n" ) + "\n" ;
	}

	// Each sample's most likely genotype, -1 where it has none.
	std::vector< std::vector< int > > calls( Cohort const& cohort ) {
		std::vector< std::vector< int > > result ;
		for( auto const& variant: cohort.probabilities ) {
			result.emplace_back() ;
			for( std::array< double, 3 > const& p: variant ) {
				int call = -1 ;
				for( int g = 0; g < 3; ++g ) {
					call = ( p[g] > 0.5 ) ? g : call ;
				}
				result.back().push_back( call ) ;
			}
		}
		return result ;
	}

	// The variants on `chromosome`, in the file's order.
	std::vector< VariantId > on( Cohort const& cohort, std::string const& chromosome ) {
		std::vector< VariantId > result = cohort.variants ;
		for( VariantId& variant: result ) {
			variant.chromosome = chromosome ;
		}
		return result ;
	}

	std::string vcf_on_x( Cohort const& cohort ) {
		return vcf_of_calls( cohort.sample_names, on( cohort, "X" ), calls( cohort ) ) ;
	}

	std::string bgen_on_x( Cohort const& cohort ) {
		BgenFile file ;
		file.number_of_samples = uint32_t( cohort.sample_names.size() ) ;
		file.sample_ids = cohort.sample_names ;
		std::vector< VariantId > const variants = on( cohort, "X" ) ;
		std::vector< std::vector< int > > const called = calls( cohort ) ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			std::vector< std::array< uint32_t, 2 > > values ;
			std::vector< bool > missing ;
			for( int const call: called[v] ) {
				values.push_back( { call == 0 ? 255u : 0u, call == 1 ? 255u : 0u } ) ;
				missing.push_back( call < 0 ) ;
			}
			file.add_variant( variants[v], bgen_v12_diploid_payload( values, missing ) ) ;
		}
		return file.contents() ;
	}

	Cohort const& cohort( std::size_t number ) {
		static Cohort const cohorts[2] = { read_cohort( 1 ), read_cohort( 2 ) } ;
		return cohorts[ number - 1 ] ;
	}

	std::vector< std::string > const newml = { "-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-cov_names", "age" } ;
	std::vector< std::string > const expected = { "-pheno", "pheno", "-method", "expected", "-frequentist", "1" } ;

	// Runs the program in `dir` on the cohorts (genotype file, sample file
	// of newml_sexes) with the options, results in out.csv.
	Result run_cohorts( TempDir const& dir, std::vector< std::pair< std::string, std::string > > const& cohorts, std::vector< std::string > const& options ) {
		std::vector< std::string > arguments ;
		for( auto const& pair: cohorts ) {
			arguments.insert( arguments.end(), { "-data", pair.first, data + pair.second } ) ;
		}
		arguments.insert( arguments.end(), { "-o", "out.csv" } ) ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return run_taliven( dir, arguments ) ;
	}

	// A results file's rows by column, all but the columns named.
	std::vector< std::vector< std::string > > rows_without( std::string const& path, std::vector< std::string > const& left_out ) {
		CsvTable const table = read_csv_table( read_file( path ) ) ;
		std::vector< std::vector< std::string > > result ;
		for( CsvTable::Row const& row: table.rows ) {
			result.emplace_back() ;
			for( std::string const& column: table.columns ) {
				if( std::find( left_out.begin(), left_out.end(), column ) == left_out.end() ) {
					result.back().push_back( column + "=" + row.at( column ) ) ;
				}
			}
		}
		return result ;
	}

	std::vector< std::string > column( std::string const& path, std::string const& name ) {
		return read_csv_table( read_file( path ) ).column( name ) ;
	}
}

// Every pairing of the IMPUTE2-layout file with a file that places the same
// variants on X (GEN of six columns, VCF, BGEN), in both orders, joined row
// by row and by -overlap, under newml and a classic method: refused before
// any result, naming the cohort without a chromosome and how to give it.
TEST( CohortChromosomes, ACohortWithoutChromosomeIsNotJoinedToOneWithIt ) {
	struct With {
		std::string file ;
		std::string contents ;
		// As the file spells it, and the variant as the messages name it.
		std::string chromosome ;
		std::string variant ;
	} ;
	std::vector< With > const withs = {
		{ "with.gen", gen_with_chromosome( cohort( 2 ) ), "0X", "x1 [SNP_x1] at 0X:1000, alleles A/G" },
		{ "with.vcf", vcf_on_x( cohort( 2 ) ), "X", "x1 at X:1000, alleles A/G" },
		{ "with.bgen", bgen_on_x( cohort( 2 ) ), "X", "x1 [SNP_x1] at X:1000, alleles A/G" },
	} ;
	for( With const& with: withs ) {
		for( bool const without_first: { true, false } ) {
			for( bool const overlap: { false, true } ) {
				for( auto const* method: { &newml, &expected } ) {
					SCOPED_TRACE( with.file + ( without_first ? ", without first" : ", without second" ) + ( overlap ? ", -overlap" : ", rows" )
						+ ( method == &newml ? ", newml" : ", expected" ) ) ;
					TempDir dir ;
					dir.write( "impute2.gen", impute2_gen( cohort( 1 ) ) ) ;
					dir.write( with.file, with.contents ) ;
					std::vector< std::pair< std::string, std::string > > cohorts = { { "impute2.gen", "cohort_1.sample" }, { with.file, "cohort_2.sample" } } ;
					if( !without_first ) {
						std::swap( cohorts[0], cohorts[1] ) ;
					}
					std::vector< std::string > options = *method ;
					if( overlap ) {
						options.push_back( "-overlap" ) ;
					}
					Result const run = run_cohorts( dir, cohorts, options ) ;
					std::string const printed = run.out + run.err ;
					std::string const without = without_first ? "1" : "2" ;
					std::string const other = without_first ? "2" : "1" ;
					EXPECT_EQ( run.status, 255 ) ;
					for( std::string const& line: {
						"!! Error: cohort " + without + " (\"impute2.gen\") gives no chromosome to "
							+ ( overlap ? "the variant at position 1000 that -overlap joins" : "variant 1 of the analysis" )
							+ ", which cohort " + other + " (\"" + with.file + "\") places on chromosome " + with.chromosome + ":\n",
						"!!   cohort " + without + ": x1 [---] at 1000, alleles A/G\n",
						"!!   cohort " + other + ": " + with.variant + "\n",
						"!! Give cohort " + without + "'s variants their chromosome by a \"#\" in its file name, for cohort " + without
							+ " alone: rename the file (mv 'impute2.gen' 'impute2_" + with.chromosome + ".gen') and give -data 'impute2_#.gen'"
							" in place of 'impute2.gen'.\n",
						"!! Or, where every file that names its variants' chromosome names " + with.chromosome + " alone, give -assume_chromosome '"
							+ with.chromosome + "': the variants of every cohort whose -data names one file",
					} ) {
						EXPECT_NE( printed.find( line ), std::string::npos ) << line << "\nin:\n" << printed ;
					}
					ResultsTable const results = read_results_table( dir.path( "out.csv" ) ) ;
					EXPECT_TRUE( results.rows.empty() ) ;
					EXPECT_FALSE( results.complete ) ;
				}
			}
		}
	}
}

// The advice of the refusal runs as printed, through a shell, on names with
// a blank and a quote: for IMPUTE haplotypes it renames the legend with the
// .hap, which is found by the .hap's name. The cohorts are then joined on
// the other cohort's chromosome.
TEST( CohortChromosomes, TheAdviceToNameTheChromosomeRunsAsPrinted ) {
	std::string const samples = "ID_1 ID_2 missing\n0 0 0\na a 0\nb b 0\n" ;
	// The cohort without a chromosome (its file named first), and one that
	// gives chromosome 1: a GEN file's column, or the name of a .hap file
	// (-filetype is every cohort's).
	struct Case {
		std::string name ;
		std::string file ;
		std::string other ;
		std::vector< std::pair< std::string, std::string > > files ;
		std::vector< std::string > options ;
	} const cases[] = {
		{ "GEN", "my i'mpute2.gen", "named.gen", {
			{ "my i'mpute2.gen", "--- rs1 1000 A G 1 0 0 0 1 0\n--- rs2 2000 C T 0 0 1 0 1 0\n" },
			{ "named.gen", "1 SNP1 rs1 1000 A G 1 0 0 0 1 0\n1 SNP2 rs2 2000 C T 0 0 1 0 1 0\n" }
		}, {} },
		{ "IMPUTE haplotypes", "my h'ap.hap", "named_#.hap", {
			{ "my h'ap.hap", "0 0 0 1\n1 1 0 1\n" }, { "my h'ap.legend", "id position a0 a1\nrs1 1000 A G\nrs2 2000 C T\n" },
			{ "named_1.hap", "0 0 0 1\n1 1 0 1\n" }, { "named_1.legend", "id position a0 a1\nrs1 1000 A G\nrs2 2000 C T\n" }
		}, { "-filetype", "impute_haplotypes" } },
	} ;
	auto const shell_quoted = []( std::string const& text ) {
		std::string result = "'" ;
		for( char const c: text ) {
			result += ( c == '\'' ) ? std::string( "'\\''" ) : std::string( 1, c ) ;
		}
		return result + "'" ;
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		for( auto const& file: c.files ) {
			dir.write( file.first, file.second ) ;
		}
		dir.write( "s 1.sample", samples ) ;
		std::vector< std::string > arguments = { "-data", c.file, "s 1.sample", "-data", c.other, "s 1.sample", "-summary_stats_only", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const refused = run_taliven( dir, arguments ) ;
		ASSERT_EQ( refused.status, 255 ) << refused.out ;
		std::size_t const start = refused.out.find( "(mv " ) ;
		std::size_t const end = refused.out.find( ") and give -data ", start ) ;
		ASSERT_NE( end, std::string::npos ) << refused.out ;
		std::string const rename = refused.out.substr( start + 1, end - start - 1 ) ;
		std::string const printed = refused.out.substr( end + 17, refused.out.find( " in place of ", end ) - end - 17 ) ;
		std::string const stem = c.file.substr( 0, c.file.rfind( '.' ) ) ;
		std::string const ending = c.file.substr( c.file.rfind( '.' ) ) ;
		EXPECT_EQ( printed, shell_quoted( stem + "_#" + ending ) ) ;
		RunOptions shell ;
		shell.working_directory = dir.path( "" ) ;
		shell.search_path = true ;
		ProgramRun const renamed = run_program( "sh", { "-c", rename }, shell ) ;
		ASSERT_EQ( renamed.status, 0 ) << rename << renamed.out << renamed.err ;
		std::string command = shell_quoted( TALIVEN_EXECUTABLE ) + " -data " + printed + " 's 1.sample' -data " + shell_quoted( c.other )
			+ " 's 1.sample' -summary_stats_only -o out.csv" ;
		for( std::string const& option: c.options ) {
			command += " " + option ;
		}
		ProgramRun const run = run_program( "sh", { "-c", command }, shell ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), std::vector< std::string >( 2, "1" ) ) ;
	}
}

// Given its chromosome, by -assume_chromosome or by a "#" name, the cohort
// is joined, and the run is that of the files that name it (newml's counts
// of the males and its tests on X included); cohorts that all give none are
// joined as before.
TEST( CohortChromosomes, ACohortGivenItsChromosomeRunsAsFilesThatNameIt ) {
	for( bool const overlap: { false, true } ) {
		for( auto const* method: { &newml, &expected } ) {
			SCOPED_TRACE( std::string( overlap ? "-overlap" : "rows" ) + ( method == &newml ? ", newml" : ", expected" ) ) ;
			std::vector< std::string > options = *method ;
			if( overlap ) {
				options.push_back( "-overlap" ) ;
			}
			TempDir dir ;
			dir.write( "named_1.gen", gen_with_chromosome( cohort( 1 ) ) ) ;
			dir.write( "named_2.gen", gen_with_chromosome( cohort( 2 ) ) ) ;
			dir.write( "impute2.gen", impute2_gen( cohort( 1 ) ) ) ;
			dir.write( "impute2_2.gen", impute2_gen( cohort( 2 ) ) ) ;
			std::filesystem::create_directory( dir.path( "by_name" ) ) ;
			dir.write( "by_name/impute2_X.gen", impute2_gen( cohort( 1 ) ) ) ;

			Result const named = run_cohorts( dir, { { "named_1.gen", "cohort_1.sample" }, { "named_2.gen", "cohort_2.sample" } }, options ) ;
			ASSERT_EQ( named.status, 0 ) << named.out << named.err ;
			std::filesystem::rename( dir.path( "out.csv" ), dir.path( "named.csv" ) ) ;
			// The file named for X keeps its rsid's row; its SNPID is "---"
			// and its chromosome is spelt X, not 0X. The time a fit took
			// differs from run to run.
			std::vector< std::string > const left_out = { "alternate_ids", "chromosome", "frequentist_add_fit_time" } ;
			std::vector< std::vector< std::string > > const reference = rows_without( dir.path( "named.csv" ), left_out ) ;
			ASSERT_EQ( reference.size(), cohort( 1 ).variants.size() ) ;

			struct Given {
				std::string name ;
				std::string file ;
				std::vector< std::string > more ;
			} ;
			for( Given const& given: {
				Given{ "-assume_chromosome X", "impute2.gen", { "-assume_chromosome", "X" } },
				Given{ "a \"#\" name", "by_name/impute2_#.gen", {} },
			} ) {
				SCOPED_TRACE( given.name ) ;
				std::vector< std::string > more = options ;
				more.insert( more.end(), given.more.begin(), given.more.end() ) ;
				Result const run = run_cohorts( dir, { { given.file, "cohort_1.sample" }, { "named_2.gen", "cohort_2.sample" } }, more ) ;
				ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
				EXPECT_EQ( rows_without( dir.path( "out.csv" ), left_out ), reference ) ;
				EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), std::vector< std::string >( reference.size(), "X" ) ) ;
			}

			// Neither cohort gives a chromosome: joined, as before, on an
			// autosome, where newml counts the males as diploid.
			Result const neither = run_cohorts( dir, { { "impute2.gen", "cohort_1.sample" }, { "impute2_2.gen", "cohort_2.sample" } }, options ) ;
			EXPECT_EQ( neither.status, 0 ) << neither.out << neither.err ;
			EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), std::vector< std::string >( reference.size(), "NA" ) ) ;
			if( method == &newml ) {
				EXPECT_NE( rows_without( dir.path( "out.csv" ), left_out ), reference ) ;
			}
		}
	}
}

// Variants without a chromosome among others that have one (a VCF's "."
// CHROM), and -overlap over cohorts whose variants have none: each refusal
// names the cohort and says that its variants have no chromosome, never
// that their positions are out of order.
TEST( CohortChromosomes, VariantsWithoutChromosomeAmongOthersAndUnderOverlap ) {
	std::vector< VariantId > const middle_unknown = { { "", "x1", "X", 1000 }, { "", "x2", ".", 2000 }, { "", "x3", "X", 3000 } } ;
	std::vector< VariantId > const returning = { { "", "x1", ".", 1000 }, { "", "x2", "X", 2000 }, { "", "x3", ".", 3000 } } ;
	std::string const unordered = "not in strictly increasing order of position" ;
	struct Case {
		std::string name ;
		// Each cohort's genotype file: its name and contents.
		std::vector< std::pair< std::string, std::string > > files ;
		std::vector< std::string > options ;
		std::vector< std::string > printed ;
	} ;
	std::string const two_chromosomes = impute2_gen( cohort( 2 ) ) + "--- y1 500 A G" + [] {
		std::string probabilities ;
		for( std::size_t i = 0; i < cohort( 2 ).sample_names.size(); ++i ) {
			probabilities += " 1 0 0" ;
		}
		return probabilities + "\n" ;
	}() ;
	std::vector< Case > const cases = {
		{ "rows, a record of cohort 1 without",
			{ { "some.vcf", vcf_of_calls( cohort( 1 ).sample_names, middle_unknown, calls( cohort( 1 ) ) ) }, { "x.vcf", vcf_on_x( cohort( 2 ) ) } },
			expected,
			{ "!! Error: cohort 1 (\"some.vcf\") gives no chromosome to variant 2 of the analysis, which cohort 2 (\"x.vcf\") places on chromosome X:\n",
			  "!! cohort 1's VCF \"some.vcf\" gives the variant no chromosome (\".\" in its CHROM column): write the chromosome there." } },
		{ "rows, a record of cohort 2 without",
			{ { "x.vcf", vcf_on_x( cohort( 1 ) ) }, { "some.vcf", vcf_of_calls( cohort( 2 ).sample_names, middle_unknown, calls( cohort( 2 ) ) ) } },
			expected,
			{ "!! Error: cohort 2 (\"some.vcf\") gives no chromosome to variant 2 of the analysis, which cohort 1 (\"x.vcf\") places on chromosome X:\n",
			  "!! cohort 2's VCF \"some.vcf\" gives the variant no chromosome" } },
		{ "overlap, a cohort whose variants without chromosome go back in position",
			{ { "x.gen", gen_with_chromosome( cohort( 1 ) ) }, { "two.gen", two_chromosomes } },
			{ "-summary_stats_only", "-overlap" },
			{ "!! Error - you are using the overlap feature, but cohort 2 (\"two.gen\") gives its variants no chromosome, so -overlap cannot"
			  " place these two of them:\n   - x3 [---] at 3000, alleles A/G\n   - y1 [---] at 500, alleles A/G\n",
			  "a file of several chromosomes must be split into one file per chromosome, or hold the chromosome in a column of its own",
			  "!! Error detected in source \"two.gen\": it gives its variants no chromosome, and -overlap, which walks the cohorts by chromosome"
			  " and position, cannot place those without one: give the variants their chromosome.\n!! Quitting.\n" } },
		{ "overlap, a cohort that comes back to variants without chromosome",
			{ { "back.vcf", vcf_of_calls( cohort( 1 ).sample_names, returning, calls( cohort( 1 ) ) ) }, { "x.vcf", vcf_on_x( cohort( 2 ) ) } },
			{ "-summary_stats_only", "-overlap" },
			{ "!! Error - you are using the overlap feature, but cohort 1 (\"back.vcf\") gives some of its variants no chromosome and others"
			  " one, so -overlap cannot place these two of them:\n   - x2 at X:2000, alleles A/G\n   - x3 at 3000, alleles A/G\n" } },
		{ "overlap over three cohorts, two of them without",
			{ { "a.gen", impute2_gen( cohort( 1 ) ) }, { "x.gen", gen_with_chromosome( cohort( 2 ) ) }, { "c.gen", impute2_gen( cohort( 1 ) ) } },
			{ "-summary_stats_only", "-overlap" },
			{ "!! Error: cohorts 1 (\"a.gen\") and 3 (\"c.gen\") give no chromosome to the variant at position 1000 that -overlap joins,"
			  " which cohort 2 (\"x.gen\") places on chromosome 0X:\n",
			  "!! Give cohort 1's variants their chromosome by a \"#\" in its file name",
			  "!! Give cohort 3's variants their chromosome by a \"#\" in its file name" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		std::vector< std::pair< std::string, std::string > > cohorts ;
		for( std::size_t i = 0; i < c.files.size(); ++i ) {
			dir.write( c.files[i].first, c.files[i].second ) ;
			cohorts.push_back( { c.files[i].first, i % 2 == 0 ? "cohort_1.sample" : "cohort_2.sample" } ) ;
		}
		Result const run = run_cohorts( dir, cohorts, c.options ) ;
		std::string const printed = run.out + run.err ;
		EXPECT_EQ( run.status, 255 ) ;
		for( std::string const& line: c.printed ) {
			EXPECT_NE( printed.find( line ), std::string::npos ) << line << "\nin:\n" << printed ;
		}
		EXPECT_EQ( printed.find( unordered ), std::string::npos ) << printed ;
		EXPECT_TRUE( read_results_table( dir.path( "out.csv" ) ).rows.empty() ) ;
	}
}

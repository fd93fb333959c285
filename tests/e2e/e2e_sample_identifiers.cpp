// Genotype files that name their samples (VCF, dosage and HLA files) are
// paired with the sample file by position, so their names are checked
// against it as BGEN and .fam identifiers are: the same samples in another
// order, or one of them replaced, end the run naming the first position and
// both identifiers; names that share none with the sample file are noted,
// and the samples taken by position. Beside them, BGEN samples of ploidy 0,
// which the format allows, are missing samples.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFormats.hpp"
#include "TextFiles.hpp"

using namespace testing_support ;

namespace {
	std::size_t const number_of_samples = 12 ;
	std::size_t const number_of_variants = 3 ;

	// Copies of the B allele of sample i at variant v, and sample i's
	// phenotype; the phenotype follows variant 0 loosely, so that its test
	// gives a p-value that a shift of samples would change.
	int dosage( std::size_t i, std::size_t v ) {
		return int( ( i * ( v + 2 ) + v + i / 3 ) % 3 ) ;
	}
	int status( std::size_t i ) {
		return ( dosage( i, 0 ) + int( i % 4 == 0 ) ) >= 2 ? 1 : 0 ;
	}

	// Sample i's name in the genotype file.
	typedef std::string ( *Naming )( std::size_t ) ;
	std::string usual_name( std::size_t i ) { return "s" + std::to_string( i + 1 ) ; }
	std::string other_name( std::size_t i ) { return "x" + std::to_string( i + 1 ) ; }
	std::string one_replaced( std::size_t i ) { return i == 4 ? std::string( "t5" ) : usual_name( i ) ; }

	std::vector< VariantId > variants() {
		std::vector< VariantId > result ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			result.push_back( VariantId{ "SNP" + std::to_string( v + 1 ), "rs" + std::to_string( v + 1 ), "1", uint32_t( 1000 * ( v + 1 ) ), { "A", "G" } } ) ;
		}
		return result ;
	}

	// The samples in the order given, each with its name and genotypes.
	std::string vcf_file( std::vector< std::size_t > const& order, Naming name ) {
		std::vector< std::string > names ;
		std::vector< std::vector< int > > calls( number_of_variants ) ;
		for( std::size_t i: order ) {
			names.push_back( name( i ) ) ;
			for( std::size_t v = 0; v < number_of_variants; ++v ) {
				calls[v].push_back( dosage( i, v ) ) ;
			}
		}
		return vcf_of_calls( names, variants(), calls ) ;
	}

	std::string dosage_file( std::vector< std::size_t > const& order, Naming name ) {
		std::string result = "chromosome SNPID rsid position alleleA alleleB" ;
		for( std::size_t i: order ) {
			result += " " + name( i ) ;
		}
		result += "\n" ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			result += "01 SNP" + std::to_string( v + 1 ) + " rs" + std::to_string( v + 1 ) + " " + std::to_string( 1000 * ( v + 1 ) ) + " A G" ;
			for( std::size_t i: order ) {
				result += " " + std::to_string( dosage( i, v ) ) ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// Two HLA alleles, A and B: each sample carries the genotype of variant 0.
	std::string hla_file( std::vector< std::size_t > const& order, Naming name ) {
		std::string result = "IndividualID A_A A_B B_B\n" ;
		char const* const rows[3] = { " 1 0 0\n", " 0 1 0\n", " 0 0 1\n" } ;
		for( std::size_t i: order ) {
			result += name( i ) + rows[ dosage( i, 0 ) ] ;
		}
		return result ;
	}

	std::string sample_file( std::vector< std::size_t > const& order ) {
		std::string result = "ID_1 ID_2 missing status\n0 0 0 B\n" ;
		for( std::size_t i: order ) {
			result += usual_name( i ) + " " + usual_name( i ) + " 0 " + std::to_string( status( i ) ) + "\n" ;
		}
		return result ;
	}

	std::vector< std::size_t > in_order() {
		std::vector< std::size_t > result( number_of_samples ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			result[i] = i ;
		}
		return result ;
	}

	// Samples 2 and 3 swapped (positions 2 and 3, counted from 1), the rest
	// in order: the smallest reordering, which a check of the first or last
	// sample alone would miss.
	std::vector< std::size_t > two_swapped() {
		std::vector< std::size_t > result = in_order() ;
		std::swap( result[1], result[2] ) ;
		return result ;
	}

	std::vector< std::size_t > reversed() {
		std::vector< std::size_t > result = in_order() ;
		std::reverse( result.begin(), result.end() ) ;
		return result ;
	}

	struct Format {
		char const* name ;
		char const* file ;
		std::string ( *write )( std::vector< std::size_t > const&, Naming ) ;
		std::vector< std::string > options ;
	} ;

	std::vector< Format > const formats = {
		{ "VCF", "g.vcf", vcf_file, {} },
		{ "dosage", "g.dosage", dosage_file, {} },
		{ "HLA", "g.txt", hla_file, { "-filetype", "hlaimp" } },
	} ;

	struct Outcome {
		Result result ;
		CsvTable table ;
		bool complete ;
	} ;

	Outcome run( Format const& format, std::string const& genotypes, std::string const& samples ) {
		TempDir dir ;
		dir.write( format.file, genotypes ) ;
		dir.write( "s.sample", samples ) ;
		std::vector< std::string > arguments = {
			"-data", format.file, "s.sample", "-pheno", "status", "-frequentist", "1", "-method", "expected", "-o", "out.csv"
		} ;
		arguments.insert( arguments.end(), format.options.begin(), format.options.end() ) ;
		Outcome result ;
		result.result = run_taliven( dir, arguments ) ;
		std::string const out = read_file( dir.path( "out.csv" ) ) ;
		result.table = read_csv_table( out ) ;
		result.complete = out.find( "# Completed successfully" ) != std::string::npos ;
		return result ;
	}

	std::string const refusal_end =
		" in the sample file.\n"
		"!! Samples are joined by position: the sample file must list the genotype file's samples in the same order.\n" ;
}

// In every format the file's names are compared with the sample file's: a
// reordering of the file alone is refused where it used to run with other
// p-values; the same reordering made in both files gives the results of the
// files in order (the test's p-value within rounding); names that share
// none with the sample file are noted and paired by position, as before.
TEST( SampleIdentifiers, NamedSamplesAreCheckedAgainstTheSampleFile ) {
	for( Format const& format: formats ) {
		SCOPED_TRACE( format.name ) ;
		Outcome const plain = run( format, format.write( in_order(), usual_name ), sample_file( in_order() ) ) ;
		ASSERT_EQ( plain.result.status, 0 ) << plain.result.out ;
		ASSERT_TRUE( plain.complete ) ;
		ASSERT_EQ( plain.table.rows.size(), format.file == std::string( "g.txt" ) ? 2u : number_of_variants ) ;
		EXPECT_EQ( plain.result.out.find( "share none" ), std::string::npos ) << plain.result.out ;

		struct Refused {
			char const* name ;
			std::vector< std::size_t > order ;
			Naming naming ;
			std::string line ;
		} const refused[] = {
			{ "two samples swapped", two_swapped(), usual_name, "!!   sample 2 is \"s3\" in the genotype file but \"s2\" (ID_1)" },
			{ "reversed", reversed(), usual_name, "!!   sample 1 is \"s12\" in the genotype file but \"s1\" (ID_1)" },
			{ "one sample replaced", in_order(), one_replaced, "!!   sample 5 is \"t5\" in the genotype file but \"s5\" (ID_1)" },
		} ;
		for( Refused const& c: refused ) {
			SCOPED_TRACE( c.name ) ;
			Outcome const r = run( format, format.write( c.order, c.naming ), sample_file( in_order() ) ) ;
			EXPECT_EQ( r.result.status, 255 ) << r.result.out ;
			EXPECT_FALSE( r.complete ) ;
			EXPECT_NE( r.result.out.find(
				std::string( "!! Error: the samples of the genotype file \"" ) + format.file + "\" (cohort 1) are not those of its"
				" sample file \"s.sample\" in the same order:\n" + c.line + refusal_end
			), std::string::npos ) << r.result.out ;
		}

		// Both files in one other order: the same samples, the same results.
		for( std::vector< std::size_t > const& order: { two_swapped(), reversed() } ) {
			Outcome const r = run( format, format.write( order, usual_name ), sample_file( order ) ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out ;
			ASSERT_EQ( r.table.rows.size(), plain.table.rows.size() ) ;
			for( std::size_t k = 0; k < r.table.rows.size(); ++k ) {
				for( char const* column: { "all_AA", "all_AB", "all_BB", "frequentist_add_beta_1", "frequentist_add_pvalue" } ) {
					std::string const& expected = plain.table.rows[k].at( column ) ;
					std::string const& got = r.table.rows[k].at( column ) ;
					if( expected == "NA" || got == "NA" ) {
						EXPECT_EQ( got, expected ) << column ;
						continue ;
					}
					EXPECT_NEAR( std::stod( got ), std::stod( expected ), 1e-6 * std::fabs( std::stod( expected ) ) + 1e-12 ) << column ;
				}
			}
		}

		// Names of another kind are noted, and the samples taken by position.
		Outcome const other = run( format, format.write( in_order(), other_name ), sample_file( in_order() ) ) ;
		ASSERT_EQ( other.result.status, 0 ) << other.result.out ;
		EXPECT_NE( other.result.out.find(
			std::string( "Cohort 1: the sample identifiers stored in \"" ) + format.file + "\" share none with the ID_1 or ID_2 column of"
			" \"s.sample\"; its samples are taken in the order of the sample file.\n"
		), std::string::npos ) << other.result.out ;
		ASSERT_EQ( other.table.rows.size(), plain.table.rows.size() ) ;
		for( std::size_t k = 0; k < other.table.rows.size(); ++k ) {
			EXPECT_EQ( other.table.rows[k].at( "frequentist_add_pvalue" ), plain.table.rows[k].at( "frequentist_add_pvalue" ) ) ;
		}
	}
}

// A cohort of several files (one per chromosome) is checked file by file:
// the second file's reordering is found and named by its own file name.
TEST( SampleIdentifiers, EachFileOfACohortIsChecked ) {
	TempDir dir ;
	std::string const good = vcf_file( in_order(), usual_name ) ;
	std::string swapped = vcf_file( two_swapped(), usual_name ) ;
	// On chromosome 2, so that the two files hold other variants.
	for( std::size_t at = swapped.find( "\n1\t" ); at != std::string::npos; at = swapped.find( "\n1\t", at + 1 ) ) {
		swapped[ at + 1 ] = '2' ;
	}
	dir.write( "g_1.vcf", good ) ;
	dir.write( "g_2.vcf", swapped ) ;
	dir.write( "s.sample", sample_file( in_order() ) ) ;
	Result const result = run_taliven( dir, { "-data", "g_#.vcf", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_EQ( result.status, 255 ) << result.out ;
	EXPECT_NE( result.out.find( "g_2.vcf\" (cohort 1) are not those of its sample file"
		" \"s.sample\" in the same order:\n!!   sample 2 is \"s3\" in the genotype file but \"s2\" (ID_1)" + refusal_end ), std::string::npos )
		<< result.out ;
}

// A BGEN sample of ploidy 0 has no allele and is read as missing whether or
// not its missing bit is set (plink2 reads it so): the results equal those
// of the file that marks those samples missing, and count them as NULL.
TEST( SampleIdentifiers, BgenSamplesOfPloidyZeroAreMissing ) {
	auto const bgen = []( uint8_t zero_ploidy_byte, bool phased ) {
		BgenFile file ;
		file.layout = 2 ;
		file.number_of_samples = uint32_t( number_of_samples ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			file.sample_ids.push_back( usual_name( i ) ) ;
		}
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			std::vector< uint8_t > ploidy ;
			std::vector< uint64_t > values ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				int const d = dosage( i, v ) ;
				// Samples 3 and 8 of every variant have no genotype.
				if( i == 2 || i == 7 ) {
					ploidy.push_back( zero_ploidy_byte ) ;
					// A diploid sample marked missing still stores its values.
					if( zero_ploidy_byte == 0x82 ) {
						values.insert( values.end(), 2, 0 ) ;
					}
					continue ;
				}
				ploidy.push_back( 2 ) ;
				if( phased ) {
					// The probability of allele A on each haplotype.
					values.push_back( d >= 1 ? 0 : 255 ) ;
					values.push_back( d >= 2 ? 0 : 255 ) ;
				} else {
					values.push_back( d == 0 ? 255 : 0 ) ;
					values.push_back( d == 1 ? 255 : 0 ) ;
				}
			}
			VariantId const id{ "SNP" + std::to_string( v + 1 ), "rs" + std::to_string( v + 1 ), "01", uint32_t( 1000 * ( v + 1 ) ) } ;
			file.add_variant( id, bgen_v12_payload( ploidy, 2, phased, 8, values ) ) ;
		}
		return file.contents() ;
	} ;
	auto const rows = []( std::string const& contents ) {
		TempDir dir ;
		dir.write( "g.bgen", contents ) ;
		dir.write( "s.sample", sample_file( in_order() ) ) ;
		Result const result = run_taliven( dir, {
			"-data", "g.bgen", "s.sample", "-pheno", "status", "-frequentist", "1", "-method", "expected", "-o", "out.csv"
		} ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
		return read_csv_table( read_file( dir.path( "out.csv" ) ) ).rows ;
	} ;
	for( bool const phased: { false, true } ) {
		SCOPED_TRACE( phased ? "phased" : "unphased" ) ;
		std::vector< CsvTable::Row > const marked = rows( bgen( 0x82, phased ) ) ;
		ASSERT_EQ( marked.size(), number_of_variants ) ;
		for( uint8_t const byte: { uint8_t( 0 ), uint8_t( 0x80 ) } ) {
			SCOPED_TRACE( int( byte ) ) ;
			std::vector< CsvTable::Row > const zero = rows( bgen( byte, phased ) ) ;
			ASSERT_EQ( zero.size(), number_of_variants ) ;
			for( std::size_t k = 0; k < zero.size(); ++k ) {
				EXPECT_EQ( zero[k].at( "cohort_1_NULL" ), "2" ) ;
				for( char const* column: { "all_AA", "all_AB", "all_BB", "all_NULL", "frequentist_add_pvalue", "frequentist_add_beta_1" } ) {
					EXPECT_EQ( zero[k].at( column ), marked[k].at( column ) ) << column ;
				}
			}
		}
	}
}

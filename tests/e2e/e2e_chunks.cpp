// The chunk size decides how many variants are held at once, never what the
// results are: the same analyses with chunks of every size, from one variant
// to many more than the files hold, give the same results files. And a chunk
// far larger than the data costs memory only for the variants read.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include "GenotypeTable.hpp"
#include "ParamNames.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"

using namespace testing_support ;

namespace {
	std::size_t const number_of_variants = 23 ;

	// A cohort's genotypes, different for every cohort, sample and variant,
	// with some samples missing at some variants.
	GenotypeTable genotypes( std::size_t cohort, std::size_t samples ) {
		GenotypeTable table ;
		for( std::size_t i = 0; i < samples; ++i ) {
			table.sample_ids.push_back( "c" + std::to_string( cohort ) + "_" + std::to_string( i ) ) ;
		}
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			table.variants.push_back( { "SNP" + std::to_string( v ), "rs" + std::to_string( v ), v < 15 ? "01" : "02", uint32_t( 1000 + 10 * v ) } ) ;
			table.values.emplace_back() ;
			for( std::size_t i = 0; i < samples; ++i ) {
				uint32_t const aa = uint32_t( ( 7 * i + 13 * v + 29 * cohort ) % 200 ) ;
				uint32_t const ab = uint32_t( ( 11 * i + 3 * v + cohort ) % ( 256 - aa ) ) ;
				bool const missing = ( i + v ) % 17 == 0 ;
				table.values.back().push_back( { missing ? 0 : aa, missing ? 0 : ab } ) ;
			}
		}
		return table ;
	}

	std::string samples( std::size_t cohort, std::size_t count ) {
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < count; ++i ) {
			rows.push_back( {
				"c" + std::to_string( cohort ) + "_" + std::to_string( i ),
				std::to_string( 20 + ( 7 * i + cohort ) % 45 ) + " " + std::to_string( ( i * i + cohort ) % 3 == 0 ? 1 : 0 )
			} ) ;
		}
		return sample_file( "age status", "C B", rows ) ;
	}

	// The results file of a run, its times masked and the line of the chunk
	// option taken out.
	std::string results_of( TempDir const& dir, std::string const& name ) {
		std::string text = mask_times( read_file( dir.path( name ) ) ) ;
		std::string const option = "#   -chunk " ;
		std::size_t const at = text.find( option ) ;
		if( at != std::string::npos ) {
			text.erase( at, text.find( '\n', at ) + 1 - at ) ;
		}
		return text ;
	}
}

namespace {
	struct Analysis {
		std::string name ;
		std::vector< std::string > options ;
	} ;

	std::vector< Analysis > const analyses = {
		{ "summaries", { "-summary_stats_only", "-hwe" } },
		{ "classic tests", { "-pheno", "status", "-cov_names", "age", "-frequentist", "1", "2", "-bayesian", "1", "-method", "ml" } },
		{ "likelihood-based test", { "-pheno", "status", "-cov_names", "age", "-method", "newml", "-frequentist", "1" } },
	} ;

	void PrintTo( Analysis const& analysis, std::ostream* out ) {
		*out << analysis.name ;
	}

	class ChunkSizes: public ::testing::TestWithParam< Analysis > {} ;
}

TEST_P( ChunkSizes, GiveTheSameResultsWhateverTheSize ) {
	Analysis const& analysis = GetParam() ;
	TempDir dir ;
	dir.write( "g1.gen", genotypes( 1, 30 ).gen_file( true ) ) ;
	dir.write( "g2.bgen", genotypes( 2, 25 ).bgen_file() ) ;
	dir.write( "s1.sample", samples( 1, 30 ) ) ;
	dir.write( "s2.sample", samples( 2, 25 ) ) ;
	std::vector< std::string > arguments = { "-data", "g1.gen", "s1.sample", "g2.bgen", "s2.sample" } ;
	arguments.insert( arguments.end(), analysis.options.begin(), analysis.options.end() ) ;
	arguments.insert( arguments.end(), { "-o", "out.csv" } ) ;

	// The default chunk (100) holds every variant at once.
	Result const reference = run_taliven( dir, arguments ) ;
	ASSERT_EQ( reference.status, 0 ) << reference.out << reference.err ;
	std::string const expected = results_of( dir, "out.csv" ) ;
	// What the comparison rests on: every variant, in a completed file.
	ASSERT_NE( expected.find( "\nSNP22,rs22,02,1220,A,G," ), std::string::npos ) << expected ;
	ASSERT_NE( expected.find( "# Completed successfully at " ), std::string::npos ) << expected ;

	// Around every way a chunk can meet the end of the data: one variant,
	// sizes that divide the count or not, exactly all of it, one more, and
	// far more.
	for( char const* const chunk: { "1", "2", "7", "23", "24", "100000" } ) {
		SCOPED_TRACE( "-chunk " + std::string( chunk ) ) ;
		std::vector< std::string > chunked = arguments ;
		chunked.insert( chunked.end(), { "-chunk", chunk } ) ;
		Result const result = run_taliven( dir, chunked ) ;
		ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
		EXPECT_EQ( results_of( dir, "out.csv" ), expected ) ;
	}
}

INSTANTIATE_TEST_SUITE_P( Analyses, ChunkSizes, ::testing::ValuesIn( analyses ), NameOfCase() ) ;

TEST( ChunkBuffer, AChunkLargerThanTheDataHoldsOnlyWhatIsRead ) {
	// 100000 records of 200 samples each would take some 500 MB; the 23
	// variants read take about 100 kB.
	TempDir dir ;
	dir.write( "g.gen", genotypes( 1, 200 ).gen_file( true ) ) ;
	dir.write( "s.sample", samples( 1, 200 ) ) ;
	auto const peak_of_children = []() {
		rusage usage = rusage() ;
		getrusage( RUSAGE_CHILDREN, &usage ) ;
		return long( usage.ru_maxrss ) ;    // kilobytes
	} ;
	std::vector< std::string > const arguments = { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "out.csv", "-chunk" } ;
	std::vector< std::string > small = arguments, large = arguments ;
	small.push_back( "1" ) ;
	large.push_back( "100000" ) ;
	ASSERT_EQ( run_taliven( dir, small ).status, 0 ) ;
	long const peak_with_small_chunks = peak_of_children() ;
	ASSERT_EQ( run_taliven( dir, large ).status, 0 ) ;
	// The largest of the program's runs so far; not more than a little
	// above the run with chunks of one variant.
	EXPECT_LT( peak_of_children(), peak_with_small_chunks + 50 * 1024 ) ;
	EXPECT_NE( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully at " ), std::string::npos ) ;
}

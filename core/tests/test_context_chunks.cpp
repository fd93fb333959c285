// The chunk loop of the analysis context: the chunk buffer, reading every
// cohort in step, and handing each variant to the test component and the
// results sink. Sources are held in memory (see test_context_support.hpp).

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/bgen/bgen.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "core/context.hpp"
#include "BgenWriter.hpp"
#include "test_context_support.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;

namespace {
	struct Cohort {
		std::size_t variants ;
		std::size_t samples ;
		MemorySource::Options options ;
	} ;

	struct ChunkLoop: public Settings {
		std::vector< std::string > sink_log ;
		std::vector< MemorySource* > sources ;

		// A context over the cohorts, with its sink and chunk buffer in place.
		std::unique_ptr< core::context > make( std::vector< Cohort > const& cohorts ) {
			std::vector< std::unique_ptr< MemorySource > > made ;
			for( auto const& cohort: cohorts ) {
				made.emplace_back( new MemorySource( cohort.variants, cohort.samples, cohort.options ) ) ;
				sources.push_back( made.back().get() ) ;
			}
			std::unique_ptr< core::context > result = context_over( params(), std::move( made ), "cohort", sink_log ) ;
			result->set_storage() ;
			return result ;
		}
	} ;

	bool all_nan( Eigen::MatrixXd const& m ) {
		return m.size() > 0 && m.array().isNaN().all() ;
	}
}


namespace {
	struct ContextChunks: public ::testing::Test, public ChunkLoop {} ;
}

TEST_F( ContextChunks, ChunksOfTheChunkSizeThenTheRestThenNothing ) {
	params().chunk = 100 ;
	auto context = make( { { 250, 3, {} } } ) ;
	auto& records = ContextTestAccess::records( *context ) ;
	// The buffer is filled as the first chunk is read, then reused.
	EXPECT_EQ( records.size(), 0u ) ;

	RecordingComponent component ;
	std::vector< int > sizes ;
	for( int n = context->read_chunk(); ; n = context->read_chunk() ) {
		sizes.push_back( n ) ;
		if( n == 0 ) {
			break ;
		}
		EXPECT_EQ( records.size(), 100u ) ;
		if( sizes.size() == 3 ) {
			// The records after the last variant stay cleared.
			for( std::size_t k = 50; k < records.size(); ++k ) {
				EXPECT_EQ( records[k].index, -1 ) ;
				EXPECT_EQ( std::string( records[k].snp.get_primary_id() ), "(unknown variant)" ) ;
				EXPECT_TRUE( all_nan( records[k].genotype_probabilities[0] ) ) ;
			}
		}
		context->run_tests_singlethreaded( component ) ;
	}
	EXPECT_EQ( sizes, ( std::vector< int >{ 100, 100, 50, 0 } ) ) ;

	// Every variant once, in file order, with its index and genotypes.
	ASSERT_EQ( component.seen.size(), 250u ) ;
	for( std::size_t v = 0; v < 250; ++v ) {
		core::PerSnpData const& record = component.seen[v] ;
		EXPECT_EQ( record.index, int( v + 1 ) ) ;
		EXPECT_EQ( std::string( record.snp.get_primary_id() ), "rs" + std::to_string( v + 1 ) ) ;
		ASSERT_EQ( record.genotype_probabilities.size(), 1u ) ;
		Eigen::MatrixXd const& genotypes = record.genotype_probabilities[0] ;
		ASSERT_EQ( genotypes.rows(), 3 ) ;
		ASSERT_EQ( genotypes.cols(), 3 ) ;
		for( std::size_t i = 0; i < 3; ++i ) {
			std::vector< double > const expected = probabilities( v, i ) ;
			for( std::size_t j = 0; j < 3; ++j ) {
				EXPECT_EQ( genotypes( i, j ), expected[j] ) << v << " " << i << " " << j ;
			}
		}
	}
	// The sink opened each variant before receiving its values.
	ASSERT_EQ( sink_log.size(), 500u ) ;
	EXPECT_EQ( sink_log[0], "variant rs1" ) ;
	EXPECT_EQ( sink_log[1], "value rs1 index=1" ) ;
	EXPECT_EQ( sink_log[498], "variant rs250" ) ;
	EXPECT_EQ( sink_log[499], "value rs250 index=250" ) ;
}

TEST_F( ContextChunks, OneChunkStopsWithoutReadingMore ) {
	// The settings' flag, set by hand or by the option, stops the loop.
	for( bool by_option: { false, true } ) {
		SCOPED_TRACE( by_option ) ;
		ChunkLoop fixture ;
		fixture.params().chunk = 10 ;
		if( by_option ) {
			fixture.process_options( { "-data", "a", "b", "-summary_stats_only", "-onechunk" } ) ;
			// The cohorts are the test's own.
			fixture.params().data.clear() ;
			fixture.params().sample_data.clear() ;
		} else {
			fixture.params().onechunk = true ;
		}
		auto context = fixture.make( { { 250, 2, {} } } ) ;
		RecordingComponent component ;
		EXPECT_EQ( context->read_chunk(), 10 ) ;
		context->run_tests_singlethreaded( component ) ;
		EXPECT_EQ( context->read_chunk(), 0 ) ;
		EXPECT_EQ( fixture.sources[0]->number_of_snps_read(), 10u ) ;
		EXPECT_EQ( component.seen.size(), 10u ) ;
	}
}

TEST_F( ContextChunks, RenormalisesRowsWithPositiveSumsWhenAsked ) {
	// Samples: (0.2, 0.2, 0.1); all zero; already summing to 1; and one the
	// reader sends nothing for.
	MemorySource::Options options ;
	options.fixed_probabilities = { { 0.2, 0.2, 0.1 }, { 0, 0, 0 }, { 0.5, 0.25, 0.25 }, { 9, 9, 9 } } ;
	options.silent_samples = { 3 } ;
	std::vector< std::vector< double > > const as_read = { { 0.2, 0.2, 0.1 }, { 0, 0, 0 }, { 0.5, 0.25, 0.25 }, { 0, 0, 0 } } ;
	std::vector< std::vector< double > > const renormalised = { { 0.4, 0.4, 0.2 }, { 0, 0, 0 }, { 0.5, 0.25, 0.25 }, { 0, 0, 0 } } ;

	struct Case { bool renorm ; core::method_code method ; bool renormalises ; } const cases[] = {
		{ false, core::no_method, false },
		{ true, core::no_method, true },
		{ false, core::expected_method, true },
		{ false, core::threshold_method, false },
		{ true, core::score_method, true },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::to_string( c.renorm ) + " " + std::to_string( c.method ) ) ;
		ChunkLoop fixture ;
		fixture.params().renorm = c.renorm ;
		fixture.params().method = c.method ;
		auto context = fixture.make( { { 2, 4, options } } ) ;
		ASSERT_EQ( context->read_chunk(), 2 ) ;
		auto const& expected = c.renormalises ? renormalised : as_read ;
		for( std::size_t k = 0; k < 2; ++k ) {
			Eigen::MatrixXd const& genotypes = ContextTestAccess::records( *context )[k].genotype_probabilities[0] ;
			for( std::size_t i = 0; i < 4; ++i ) {
				for( std::size_t j = 0; j < 3; ++j ) {
					EXPECT_NEAR( genotypes( i, j ), expected[i][j], 1e-15 ) << k << " " << i << " " << j ;
				}
			}
		}
	}
}

TEST_F( ContextChunks, RenormalisedRowsAreExactlyEachValueDividedByItsRowsSum ) {
	// Rows that sum to neither 1 nor 0, exactly 1, 0, below the limit, a
	// NaN and a sum just off 1; an odd number of them, so that rows are
	// renormalised both in pairs and alone. Each value must be the one a
	// plain division by its row's sum gives, bit for bit.
	double const nan = std::numeric_limits< double >::quiet_NaN() ;
	double const third = 1.0 / 3.0 ;
	std::vector< std::vector< double > > const rows = {
		{ 0.3, 0.3, 0.3 }, { 0.5, 0.25, 0.25 }, { 0, 0, 0 }, { 0.01, 0.02, 0.03 },
		{ nan, 0.5, 0.5 }, { third, third, 0.3 }, { 0.2, 0.2, 0.1 }
	} ;
	double const limit = 0.1 ;
	MemorySource::Options options ;
	options.fixed_probabilities = rows ;
	ChunkLoop fixture ;
	fixture.params().method = core::expected_method ;
	fixture.params().total_prob_limit = limit ;
	auto context = fixture.make( { { 1, rows.size(), options } } ) ;
	ASSERT_EQ( context->read_chunk(), 1 ) ;
	Eigen::MatrixXd const& genotypes = ContextTestAccess::records( *context )[0].genotype_probabilities[0] ;
	ASSERT_EQ( std::size_t( genotypes.rows() ), rows.size() ) ;
	for( std::size_t i = 0; i < rows.size(); ++i ) {
		double const sum = ( rows[i][0] + rows[i][1] ) + rows[i][2] ;
		for( std::size_t j = 0; j < 3; ++j ) {
			double const expected = ( sum < limit ) ? 0.0 : ( sum > 0.0 ) ? rows[i][j] / sum : rows[i][j] ;
			if( std::isnan( expected ) ) {
				EXPECT_TRUE( std::isnan( genotypes( i, j ) ) ) << i << " " << j ;
			} else {
				EXPECT_EQ( genotypes( i, j ), expected ) << i << " " << j ;
				EXPECT_EQ( std::signbit( genotypes( i, j ) ), std::signbit( expected ) ) << i << " " << j ;
			}
		}
	}
}

TEST_F( ContextChunks, SamplesTheReaderSendsNothingForAreZeroWhateverTheRecordHeld ) {
	MemorySource::Options options ;
	options.fixed_probabilities = { { 0.2, 0.2, 0.6 }, { 0.1, 0.8, 0.1 }, { 0.5, 0.25, 0.25 } } ;
	options.silent_samples = { 0, 2 } ;
	params().chunk = 4 ;
	auto context = make( { { 8, 3, options } } ) ;
	auto& records = ContextTestAccess::records( *context ) ;
	// Read fresh, and read over what an earlier chunk (or anything else)
	// left in the records.
	ASSERT_EQ( context->read_chunk(), 4 ) ;
	ASSERT_EQ( records.size(), 4u ) ;
	for( int pass = 0; pass < 2; ++pass ) {
		SCOPED_TRACE( pass ) ;
		if( pass == 1 ) {
			for( auto& record: records ) {
				record.genotype_probabilities[0].setConstant( 7.0 ) ;
			}
			ASSERT_EQ( context->read_chunk(), 4 ) ;
		}
		for( std::size_t k = 0; k < 4; ++k ) {
			Eigen::MatrixXd const& genotypes = records[k].genotype_probabilities[0] ;
			ASSERT_EQ( genotypes.rows(), 3 ) ;
			for( std::size_t j = 0; j < 3; ++j ) {
				EXPECT_EQ( genotypes( 0, j ), 0.0 ) << k ;
				EXPECT_EQ( genotypes( 1, j ), options.fixed_probabilities[1][j] ) << k ;
				EXPECT_EQ( genotypes( 2, j ), 0.0 ) << k ;
			}
		}
	}
}

TEST_F( ContextChunks, RowsTheReaderWritesItselfCountAsSent ) {
	// Six samples; runs of rows the reader writes into the record itself,
	// before it sends the others one by one. Rows neither written nor sent
	// must come out zero, the others as given, whatever the order.
	std::vector< std::vector< double > > const probabilities = {
		{ 0.1, 0.2, 0.7 }, { 0.3, 0.3, 0.4 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0.25, 0.5, 0.25 }
	} ;
	typedef std::vector< std::pair< std::size_t, std::size_t > > Runs ;
	struct Case { char const* what ; Runs runs ; std::vector< std::size_t > silent ; } const cases[] = {
		{ "one run of all", { { 0, 6 } }, {} },
		{ "a run from the start, then the rest in order", { { 0, 2 } }, {} },
		{ "a run from the start, then the rest with a gap", { { 0, 2 } }, { 4 } },
		{ "runs out of order", { { 3, 5 }, { 0, 1 } }, { 2 } },
		{ "a run after an unsent first sample", { { 1, 3 } }, { 0 } },
		{ "empty runs", { { 0, 0 }, { 2, 2 } }, { 5 } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		MemorySource::Options options ;
		options.fixed_probabilities = probabilities ;
		options.direct_runs = c.runs ;
		options.silent_samples = c.silent ;
		ChunkLoop fixture ;
		fixture.params().chunk = 2 ;
		auto context = fixture.make( { { 4, 6, options } } ) ;
		// The second chunk is read over what the records held.
		ASSERT_EQ( context->read_chunk(), 2 ) ;
		for( auto& record: ContextTestAccess::records( *context ) ) {
			record.genotype_probabilities[0].setConstant( 7.0 ) ;
		}
		ASSERT_EQ( context->read_chunk(), 2 ) ;
		for( std::size_t k = 0; k < 2; ++k ) {
			Eigen::MatrixXd const& genotypes = ContextTestAccess::records( *context )[k].genotype_probabilities[0] ;
			ASSERT_EQ( genotypes.rows(), 6 ) ;
			for( std::size_t i = 0; i < 6; ++i ) {
				bool const silent = std::find( c.silent.begin(), c.silent.end(), i ) != c.silent.end() ;
				for( std::size_t j = 0; j < 3; ++j ) {
					EXPECT_EQ( genotypes( i, j ), silent ? 0.0 : probabilities[i][j] ) << k << " " << i << " " << j ;
				}
			}
		}
	}
}

TEST_F( ContextChunks, BgenVariantsReadAsTheGeneralStepsReadThem ) {
	// The BGEN reader writes runs of diploid samples into the record itself
	// (at 8 and 16 bits); what it leaves to the general steps, and the rows
	// in between, must come out as the general steps alone give them.
	std::size_t const N = 37 ;
	struct Variant { int bits ; std::vector< uint8_t > ploidy_bytes ; } variants[] = {
		{ 8, std::vector< uint8_t >( N, 2 ) },
		{ 16, std::vector< uint8_t >( N, 2 ) },
		{ 8, std::vector< uint8_t >( N, 1 ) },
		{ 8, {} },
		{ 16, {} },
		{ 12, {} },
	} ;
	// Mixed ploidies: missing diploid, haploid and ploidy 0 breaking the runs.
	for( Variant& v: variants ) {
		if( v.ploidy_bytes.empty() ) {
			for( std::size_t i = 0; i < N; ++i ) {
				v.ploidy_bytes.push_back( i % 7 == 3 ? 0x82 : i % 11 == 0 ? 1 : i % 13 == 5 ? 0x80 : i % 17 == 2 ? 0x42 : 2 ) ;
			}
		}
	}
	testing_support::BgenFile file ;
	file.number_of_samples = uint32_t( N ) ;
	std::vector< std::string > payloads ;
	for( std::size_t v = 0; v < std::size( variants ); ++v ) {
		uint64_t const max = ( uint64_t( 1 ) << variants[v].bits ) - 1 ;
		std::vector< uint64_t > values ;
		for( std::size_t i = 0; i < N; ++i ) {
			uint8_t const ploidy = variants[v].ploidy_bytes[i] & 0x3F ;
			uint64_t const first = ( i * 7919 + v * 104729 ) % ( max + 1 ) ;
			if( ploidy >= 1 ) {
				values.push_back( first ) ;
			}
			if( ploidy == 2 ) {
				values.push_back( ( i * 31 ) % ( max - first + 1 ) ) ;
			}
		}
		payloads.push_back( testing_support::bgen_v12_payload( variants[v].ploidy_bytes, 2, false, variants[v].bits, values ) ) ;
	}
	// Twice over: the second chunk is read over the records the first filled.
	for( int copy = 0; copy < 2; ++copy ) {
		for( std::size_t v = 0; v < std::size( variants ); ++v ) {
			testing_support::VariantId id ;
			id.rsid = "rs" + std::to_string( v + 1 ) ;
			id.chromosome = "01" ;
			id.position = uint32_t( 1000 + v ) ;
			file.add_variant( id, payloads[v] ) ;
		}
	}
	TempDir dir ;
	std::string const path = dir.write( "cohort1.bgen", file.contents() ) ;

	params().data = { path } ;
	params().sample_data = { "cohort1.sample" } ;
	params().chunk = int( std::size( variants ) ) ;
	std::unique_ptr< core::context > context( new core::context( params() ) ) ;
	ContextTestAccess::add_cohort( *context, samples( N ), ruzerev::SNPDataSource::create( path, ruzerev::Chromosome() ) ) ;
	context->send_results_to( tabulo::Storage::UniquePtr( new RecordingStorage( sink_log ) ) ) ;
	context->set_storage() ;
	ASSERT_EQ( context->read_chunk(), int( std::size( variants ) ) ) ;
	for( auto& record: ContextTestAccess::records( *context ) ) {
		record.genotype_probabilities[0].setConstant( 7.0 ) ;
	}
	ASSERT_EQ( context->read_chunk(), int( std::size( variants ) ) ) ;

	ruzerev::bgen::Context bgen_context ;
	bgen_context.number_of_samples = uint32_t( N ) ;
	bgen_context.flags = 2 << 2 ;
	for( std::size_t v = 0; v < std::size( variants ); ++v ) {
		SCOPED_TRACE( v ) ;
		// The general steps: a setter that takes no rows directly.
		Eigen::MatrixXd expected = Eigen::MatrixXd::Constant( N, 3, 7.0 ) ;
		auto const store = [&expected]( std::size_t i, double AA, double AB, double BB ) {
			expected( Eigen::Index( i ), 0 ) = AA ;
			expected( Eigen::Index( i ), 1 ) = AB ;
			expected( Eigen::Index( i ), 2 ) = BB ;
		} ;
		ruzerev::vcf::GenotypeSetter< decltype( store ) > general( store, "identity" ) ;
		std::vector< unsigned char > const bytes( payloads[v].begin(), payloads[v].end() ) ;
		ruzerev::bgen::v12::parse_probability_data( bytes.data(), bytes.data() + bytes.size(), bgen_context, general ) ;
		ASSERT_FALSE( ( expected.array() == 7.0 ).any() ) ;
		// Bit for bit.
		EXPECT_TRUE( ContextTestAccess::records( *context )[v].genotype_probabilities[0] == expected ) ;
	}
}

TEST_F( ContextChunks, ReadsOnTheConfiguredScale ) {
	MemorySource::Options options ;
	options.fixed_probabilities = { { 0, 10, 20 } } ;
	params().genotype_probability_scale = "phred" ;
	auto context = make( { { 1, 1, options } } ) ;
	ASSERT_EQ( context->read_chunk(), 1 ) ;
	Eigen::MatrixXd const& genotypes = ContextTestAccess::records( *context )[0].genotype_probabilities[0] ;
	EXPECT_NEAR( genotypes( 0, 0 ), 1.0, 1e-12 ) ;
	EXPECT_NEAR( genotypes( 0, 1 ), 0.1, 1e-12 ) ;
	EXPECT_NEAR( genotypes( 0, 2 ), 0.01, 1e-12 ) ;
}

TEST_F( ContextChunks, EveryCohortFillsItsOwnMatrix ) {
	params().chunk = 4 ;
	MemorySource::Options second ;
	second.fixed_probabilities = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } ;
	auto context = make( { { 6, 2, {} }, { 6, 3, second } } ) ;
	RecordingComponent component ;
	while( context->read_chunk() > 0 ) {
		context->run_tests_singlethreaded( component ) ;
	}
	ASSERT_EQ( component.seen.size(), 6u ) ;
	for( std::size_t v = 0; v < 6; ++v ) {
		auto const& matrices = component.seen[v].genotype_probabilities ;
		ASSERT_EQ( matrices.size(), 2u ) ;
		ASSERT_EQ( matrices[0].rows(), 2 ) ;
		ASSERT_EQ( matrices[1].rows(), 3 ) ;
		EXPECT_EQ( matrices[0]( 1, 1 ), probabilities( v, 1 )[1] ) ;
		EXPECT_EQ( matrices[1], Eigen::MatrixXd::Identity( 3, 3 ) ) ;
		EXPECT_EQ( component.seen[v].index, int( v + 1 ) ) ;
	}
}

TEST_F( ContextChunks, CohortsOfDifferentLengthsEndTheRun ) {
	// A later cohort that runs out is found where it does; one with more is
	// found by its next variant once cohort 1 has ended, so "found" counts
	// that one. Either is the join's mismatch, at the row where it happens.
	struct Case { std::size_t first ; std::size_t second ; int expected ; int found ; std::string at ; } const cases[] = {
		{ 150, 120, 50, 20, "has no more variants at variant 121 of the analysis" },
		{ 120, 150, 20, 21, "has a variant at variant 121 of the analysis" },
		{ 100, 120, 0, 1, "has a variant at variant 101 of the analysis" },    // the first cohort ends exactly at the chunk's end
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::to_string( c.first ) + " " + std::to_string( c.second ) ) ;
		ChunkLoop fixture ;
		fixture.params().chunk = 100 ;
		MemorySource::Options first, second ;
		first.knows_total = second.knows_total = false ;
		second.spec = "second.gen" ;
		auto context = fixture.make( { { c.first, 2, first }, { c.second, 2, second } } ) ;
		RecordingComponent component ;
		ASSERT_EQ( context->read_chunk(), 100 ) ;
		context->run_tests_singlethreaded( component ) ;
		EXPECT_THROW( context->read_chunk(), ruzerev::MismatchError ) ;
		std::string const expected_head =
			"!! Expected " + std::to_string( c.expected ) + " SNPs in chunk for source \"second.gen\" but found "
			+ std::to_string( c.found ) + ".\n!! Are the two files the same size?\n" ;
		EXPECT_EQ( fixture.screen().compare( 0, expected_head.size(), expected_head ), 0 ) << fixture.screen() ;
		EXPECT_NE( fixture.screen().find( c.at ), std::string::npos ) << fixture.screen() ;
		EXPECT_NE( fixture.screen().find( "!! Use -overlap to analyse only the variants that every cohort has.\n" ), std::string::npos ) ;
		EXPECT_EQ( fixture.log(), fixture.screen() ) ;
		EXPECT_EQ( component.seen.size(), 100u ) ;
	}
}

TEST_F( ContextChunks, AFieldTheReaderCannotDeliverEndsTheRun ) {
	MemorySource::Options second ;
	second.unsupported_at = 4 ;
	params().genotype_field = "GT" ;
	params().chunk = 10 ;
	auto context = make( { { 20, 2, {} }, { 20, 2, second } } ) ;
	try {
		context->read_chunk() ;
		FAIL() << "no error" ;
	}
	catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
		EXPECT_EQ( e.return_code(), -1 ) ;
	}
	EXPECT_EQ(
		screen(),
		"\n!! Error reading genotype calls for SNP 5 (rs5 [SNP5] at 1:1004, alleles A/G) in cohort 2.\n"
		"!! Note: if you are using VCF files, use the -genotype_field option to specify the field to read genotypes on (e.g -genotype_field GT).\n"
	) ;
	EXPECT_EQ( log(), screen() ) ;
}

TEST_F( ContextChunks, ASourceThatFailsWhileReadingEndsTheRun ) {
	MemorySource::Options options ;
	options.fail_at = 2 ;
	auto context = make( { { 20, 2, options } } ) ;
	try {
		context->read_chunk() ;
		FAIL() << "no error" ;
	}
	catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
		EXPECT_EQ( e.return_code(), -1 ) ;
	}
	// Two variants were read before the third failed.
	EXPECT_EQ( screen(), "Error reading SNP 2 from cohort 1.\n\n" ) ;
}

TEST_F( ContextChunks, ResultsGoToTheVariantAsReadWhateverTheComponentDoes ) {
	// A component that renames the record before reporting.
	struct Renaming: public core::PerVariantTestComponent {
		void operator()( core::PerSnpData* snp, ResultCallback callback ) override {
			snp->snp = ruzerev::VariantIdentifyingData( "renamed" ) ;
			callback( "x", ruzerev::VariantEntry( 1.5 ) ) ;
			callback( "y", ruzerev::VariantEntry( std::string( "text" ) ) ) ;
		}
		std::string get_summary( std::string const& ) const override { return "" ; }
	} ;
	params().printids = true ;
	auto context = make( { { 2, 1, {} } } ) ;
	Renaming component ;
	ASSERT_EQ( context->read_chunk(), 2 ) ;
	context->run_tests_singlethreaded( component ) ;
	EXPECT_EQ( sink_log, ( std::vector< std::string >{
		"variant rs1", "value rs1 x=1.5", "value rs1 y=text",
		"variant rs2", "value rs2 x=1.5", "value rs2 y=text"
	} ) ) ;
	// Each identity is printed before its variant is tested.
	EXPECT_EQ( screen(), "SNP: rs1 [SNP1] 1 1000 A G\nSNP: rs2 [SNP2] 1 1001 A G\n" ) ;
}

TEST_F( ContextChunks, DebugTracesFrameReadingAndTesting ) {
	params().debugxq = true ;
	auto context = make( { { 1, 1, {} } } ) ;
	RecordingComponent component ;
	ASSERT_EQ( context->read_chunk(), 1 ) ;
	context->run_tests_singlethreaded( component ) ;
	EXPECT_EQ( screen(), "\n  reading data...done.\n\n  run tests...SNP: rs1 [SNP1] 1 1000 A G\ndone.\n" ) ;
}

TEST_F( ContextChunks, TheRecordsAreSizedForTheRun ) {
	params().chunk = 7 ;
	params().frequentist = { 1, 4 } ;
	params().bayesian = { 1, 2, 3 } ;
	auto context = make( { { 3, 4, {} }, { 3, 6, {} } } ) ;
	auto const& records = ContextTestAccess::records( *context ) ;
	ASSERT_EQ( context->read_chunk(), 3 ) ;
	ASSERT_EQ( records.size(), 3u ) ;
	for( core::PerSnpData const& record: records ) {
		ASSERT_EQ( record.genotype_probabilities.size(), 2u ) ;
		EXPECT_EQ( record.genotype_probabilities[0].rows(), 4 ) ;
		EXPECT_EQ( record.genotype_probabilities[0].cols(), 3 ) ;
		EXPECT_EQ( record.genotype_probabilities[1].rows(), 6 ) ;
		EXPECT_EQ( record.genotype_probabilities[1].cols(), 3 ) ;
	}
}

TEST_F( ContextChunks, TheBufferHoldsWhatIsReadAndKeepsItsStorageForLaterChunks ) {
	struct Case { int chunk ; std::size_t variants ; std::size_t records ; } const cases[] = {
		{ 100000, 50, 50 },    // far more than the data: only what is read
		{ 50, 50, 50 },
		{ 16, 50, 16 },        // three full chunks and one of 2
		{ 1, 3, 1 },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.chunk ) ;
		ChunkLoop fixture ;
		fixture.params().chunk = c.chunk ;
		auto context = fixture.make( { { c.variants, 5, {} }, { c.variants, 2, {} } } ) ;
		auto const& records = ContextTestAccess::records( *context ) ;
		RecordingComponent component ;
		ASSERT_EQ( context->read_chunk(), int( c.records ) ) ;
		ASSERT_EQ( records.size(), c.records ) ;
		EXPECT_LE( records.capacity(), std::size_t( c.chunk ) ) ;
		// Where every record and matrix keeps its values.
		std::vector< double const* > storage ;
		for( auto const& record: records ) {
			for( auto const& genotypes: record.genotype_probabilities ) {
				storage.push_back( genotypes.data() ) ;
			}
		}
		core::PerSnpData const* const first = records.data() ;
		context->run_tests_singlethreaded( component ) ;
		while( context->read_chunk() > 0 ) {
			context->run_tests_singlethreaded( component ) ;
		}
		EXPECT_EQ( component.seen.size(), c.variants ) ;
		EXPECT_EQ( records.size(), c.records ) ;
		EXPECT_EQ( records.data(), first ) ;
		std::size_t m = 0 ;
		for( auto const& record: records ) {
			for( auto const& genotypes: record.genotype_probabilities ) {
				EXPECT_EQ( genotypes.data(), storage[ m++ ] ) ;
			}
		}
		// Every variant reached the component whole, whichever chunk it came in.
		for( std::size_t v = 0; v < c.variants; ++v ) {
			EXPECT_EQ( component.seen[v].index, int( v + 1 ) ) ;
			ASSERT_EQ( component.seen[v].genotype_probabilities[0].rows(), 5 ) ;
			ASSERT_EQ( component.seen[v].genotype_probabilities[1].rows(), 2 ) ;
			EXPECT_EQ( component.seen[v].genotype_probabilities[1]( 1, 2 ), probabilities( v, 1 )[2] ) ;
		}
	}
}

TEST_F( ContextChunks, WithoutAChunkSizeTheGenotypesOfAChunkStayWithinTheBudget ) {
	// 150,000 samples: 3.6 MB of genotypes per variant, so that four fit in
	// the budget of the default chunk. A chunk size given on the command
	// line, or -onechunk, is taken as it is.
	std::size_t const samples = 150000 ;
	std::size_t const per_variant = samples * 3 * sizeof( double ) ;
	std::size_t const fitting = core::context::default_chunk_memory_budget / per_variant ;
	ASSERT_EQ( fitting, 4u ) ;
	struct Case { char const* name ; std::vector< std::string > options ; bool onechunk ; std::vector< int > chunks ; } const cases[] = {
		{ "default", {}, false, { 4, 4, 1 } },
		{ "-chunk given", { "-chunk", "6" }, false, { 6, 3 } },
		{ "-onechunk", { "-onechunk" }, true, { 9 } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		ChunkLoop fixture ;
		std::vector< std::string > arguments = { "-data", "g", "s" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		fixture.process( arguments ) ;
		// Without -chunk the run chooses the chunk size.
		fixture.params().chunk = c.options.size() == 2 ? std::optional< int >( 6 ) : std::nullopt ;
		fixture.params().onechunk = c.onechunk ;
		auto context = fixture.make( { { 9, samples, {} } } ) ;
		std::vector< int > chunks ;
		for( int n; ( n = context->read_chunk() ) > 0; ) {
			chunks.push_back( n ) ;
		}
		EXPECT_EQ( chunks, c.chunks ) ;
		EXPECT_LE( ContextTestAccess::records( *context ).size(), std::size_t( c.chunks[0] ) ) ;
	}
}

/*
 * Tests two wrappers around a SNP data source: one passes on just the variants that a test object
 * accepts, the other removes samples by index and renumbers the rest. Most tests write a small
 * text file, wrap a source reading it, and step through variants by asking for identifying data
 * and then reading or ignoring that variant's data, which moves the source on. The generated
 * numbers encode their own variant and sample, so a recording setter's call list can be compared
 * word for word with a computed one. Other tests cover nested filters, a chain of files, refused
 * fields and bad indices.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/SampleFilteringSNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingDataFilteringSNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "TempDir.hpp"
#include "WorkingDirectory.hpp"

using namespace ruzerev ;
using testing_support::WorkingDirectory ;

namespace {
	// A GEN file of `samples` samples and variants r1 .. r<variants>; sample k
	// of variant v has the probabilities (v, k, 0), so every value says where
	// it came from.
	std::string gen_content( std::size_t variants, std::size_t samples ) {
		// With variants = 2 and samples = 2, the second line is "S2 r2 200 A G 2 0 0 2 1 0": five
		// leading fields, then three numbers per sample. The position is a hundred times the
		// variant number.
		std::ostringstream out ;
		for( std::size_t v = 1; v <= variants; ++v ) {
			out << "S" << v << " r" << v << " " << v * 100 << " A G" ;
			for( std::size_t k = 0; k < samples; ++k ) {
				out << " " << v << " " << k << " 0" ;
			}
			out << "\n" ;
		}
		return out.str() ;
	}

	// The primary id of a GEN variant is its second field, so the expected lists in the tests hold
	// "r2" and not "S2".
	std::vector< std::string > ids_of( std::vector< VariantIdentifyingData > const& variants ) {
		std::vector< std::string > result ;
		for( VariantIdentifyingData const& v: variants ) {
			result.push_back( v.get_primary_id() ) ;
		}
		return result ;
	}

	VariantIdentifyingDataTest::UniquePtr ids_in( std::set< std::string > const& ids ) {
		return VariantIdentifyingDataTest::UniquePtr( new SNPIDFieldsInListTest( ids ) ) ;
	}

	// Passes the variants in its set and remembers every variant it was asked about.
	struct RecordingTest: public VariantIdentifyingDataTest {
		// The asked vector is borrowed, not owned. It must outlive the filter that holds this
		// test, which is why the tests declare their vectors before the filters.
		RecordingTest( std::set< std::string > const& ids, std::vector< std::string >* asked ): m_ids( ids ), m_asked( asked ) {}
		std::string display() const override { return "recording" ; }
		bool operator()( VariantIdentifyingData const& data ) const override {
			// Recording comes before the lookup, so rejected variants are listed too. The operator
			// is const, but the vector is reached through a pointer and can still grow.
			m_asked->push_back( data.get_primary_id() ) ;
			return m_ids.count( data.get_primary_id() ) > 0 ;
		}
	private:
		std::set< std::string > const m_ids ;
		std::vector< std::string >* m_asked ;
	} ;

	// Writes down every call of the per-sample protocol, one word per call.
	struct RecordingSetter: public vcf::PerSampleEntriesSetter {
		std::vector< std::string > calls ;
		void initialise( std::size_t N, std::size_t K ) override { calls.push_back( "init " + std::to_string( N ) + " " + std::to_string( K ) ) ; }
		// Returning true asks for this sample's values. The recorder wants every sample, so a
		// missing one in the list was dropped by the filter and not by the setter.
		bool set_sample( std::size_t i ) override { calls.push_back( "sample " + std::to_string( i ) ) ; return true ; }
		void set_number_of_entries( uint32_t, std::size_t n, OrderType, ValueType ) override { calls.push_back( "n " + std::to_string( n ) ) ; }
		void set_value( std::size_t j, MissingValue const ) override { calls.push_back( std::to_string( j ) + "=NA" ) ; }
		void set_value( std::size_t j, Integer const value ) override { calls.push_back( std::to_string( j ) + "=" + std::to_string( value ) ) ; }
		// The cast cuts off fractions, so 0.5 would be recorded as 0. That suits the whole numbers
		// from gen_content and gives the same text as the Integer overload; data with fractions
		// needs another way of checking.
		void set_value( std::size_t j, double const value ) override { calls.push_back( std::to_string( j ) + "=" + std::to_string( int( value ) ) ) ; }
		void finalise() override { calls.push_back( "finalise" ) ; }
	} ;

	// The calls a GEN variant v makes for the given original sample indices,
	// numbered 0 onwards.
	std::vector< std::string > expected_calls( std::size_t v, std::vector< std::size_t > const& kept ) {
		std::vector< std::string > result = { "init " + std::to_string( kept.size() ) + " 2" } ;
		for( std::size_t i = 0; i < kept.size(); ++i ) {
			result.push_back( "sample " + std::to_string( i ) ) ;
			result.push_back( "n 3" ) ;
			result.push_back( "0=" + std::to_string( v ) ) ;
			result.push_back( "1=" + std::to_string( kept[i] ) ) ;
			result.push_back( "2=0" ) ;
		}
		result.push_back( "finalise" ) ;
		return result ;
	}
}

TEST( VariantFilter, ListsOnlyAcceptedVariantsAndSkipsTheRest ) {
	TempDir dir ;
	std::string const file = dir.write( "a.gen", gen_content( 5, 2 ) ) ;
	SNPDataSource::UniquePtr gen = SNPDataSource::create( file, Chromosome() ) ;
	// Taken before the move, since gen is null afterwards. The filter then owns the source, so
	// this pointer is good for as long as the filter lives.
	SNPDataSource const* wrapped = gen.get() ;
	VariantIdentifyingDataTest::UniquePtr test = ids_in( { "r2", "r4", "r5" } ) ;
	VariantIdentifyingDataFilteringSNPDataSource::UniquePtr filter
		= VariantIdentifyingDataFilteringSNPDataSource::create( std::move( gen ), std::move( test ) ) ;
	EXPECT_FALSE( gen ) ;
	EXPECT_FALSE( test ) ;

	EXPECT_EQ( filter->get_source_spec(), "snp-id-data-filtered:" + file ) ;
	EXPECT_EQ( filter->number_of_samples(), 2u ) ;
	// The filter cannot know how many variants pass without testing them, so the count is left
	// unset and the summary prints "not computed".
	EXPECT_FALSE( filter->total_number_of_snps() ) ;
	EXPECT_EQ( &filter->get_parent_source(), wrapped ) ;
	EXPECT_EQ( &filter->get_base_source(), wrapped ) ;
	EXPECT_EQ( filter->get_summary( "", 0 ), "Spec: snp-id-data-filtered:" + file + "\nNumber of samples: 2\nNumber of SNPs: not computed\n" ) ;

	EXPECT_EQ( ids_of( get_list_of_snps_in_source( *filter ) ), ( std::vector< std::string >{ "r2", "r4", "r5" } ) ) ;
	// The two counters differ on purpose: the filter counts the three variants it handed out, the
	// wrapped source all five it moved past, including the rejected r1 and r3.
	EXPECT_EQ( filter->number_of_snps_read(), 3u ) ;
	EXPECT_EQ( wrapped->number_of_snps_read(), 5u ) ;

	// Reading data: the accepted variant's own values come through.
	filter->reset_to_start() ;
	EXPECT_EQ( wrapped->number_of_snps_read(), 0u ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( filter->get_snp_identifying_data( &v ) ) ;
	// Asking twice without reading data must return the same variant. If the second call moved on,
	// v would be r4.
	ASSERT_TRUE( filter->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "r2" ) ;
	// Just the skipped r1 has been consumed so far; r2 is identified but its data is still
	// pending. Reading that data below takes the wrapped count to 2 and the filter's own count to
	// 1.
	EXPECT_EQ( wrapped->number_of_snps_read(), 1u ) ;
	RecordingSetter setter ;
	filter->read_variant_data()->get( ":genotypes:", setter ) ;
	EXPECT_EQ( setter.calls, expected_calls( 2, { 0, 1 } ) ) ;
	EXPECT_EQ( filter->number_of_snps_read(), 1u ) ;
	EXPECT_EQ( wrapped->number_of_snps_read(), 2u ) ;
}

TEST( VariantFilter, AcceptAllRejectAllAndCreateRewinds ) {
	TempDir dir ;
	std::string const file = dir.write( "a.gen", gen_content( 3, 1 ) ) ;
	// The raw test pointer is handed to a UniquePtr inside the loop, so each case can be used
	// once.
	struct Case { VariantIdentifyingDataTest* test ; std::vector< std::string > expected ; } ;
	// An empty conjunction accepts everything, an empty disjunction nothing.
	Case cases[] = {
		{ new VariantIdentifyingDataTestConjunction(), { "r1", "r2", "r3" } },
		{ new VariantIdentifyingDataTestDisjunction(), {} }
	} ;
	for( Case& c: cases ) {
		SNPDataSource::UniquePtr gen = SNPDataSource::create( file, Chromosome() ) ;
		// Half read before it is wrapped: the filter still starts at the first variant.
		VariantIdentifyingData v ;
		ASSERT_TRUE( gen->get_snp_identifying_data( &v ) ) ;
		// Identifying a variant does not consume it, so its data must be ignored as well to move
		// the source past r1. Without a rewind on creation the accept-all case would then start at
		// r2.
		gen->ignore_snp_probability_data() ;
		SNPDataSource const* wrapped = gen.get() ;
		auto filter = VariantIdentifyingDataFilteringSNPDataSource::create(
			std::move( gen ), VariantIdentifyingDataTest::UniquePtr( c.test )
		) ;
		std::vector< std::string > seen ;
		while( filter->get_snp_identifying_data( &v ) ) {
			seen.push_back( v.get_primary_id() ) ;
			filter->ignore_snp_probability_data() ;
		}
		EXPECT_EQ( seen, c.expected ) ;
		// Holds for both cases. With the empty disjunction the first call already runs through all
		// three variants and returns false, so the loop body is not entered.
		EXPECT_EQ( wrapped->number_of_snps_read(), 3u ) ;
	}
}

TEST( VariantFilter, OuterTestNeverSeesWhatTheInnerFilterRejects ) {
	TempDir dir ;
	std::string const file = dir.write( "a.gen", gen_content( 4, 1 ) ) ;
	std::vector< std::string > inner_asked ;
	std::vector< std::string > outer_asked ;
	auto inner = VariantIdentifyingDataFilteringSNPDataSource::create(
		SNPDataSource::create( file, Chromosome() ),
		VariantIdentifyingDataTest::UniquePtr( new RecordingTest( { "r1", "r3", "r4" }, &inner_asked ) )
	) ;
	auto outer = VariantIdentifyingDataFilteringSNPDataSource::create(
		std::move( inner ),
		VariantIdentifyingDataTest::UniquePtr( new RecordingTest( { "r1", "r2", "r4" }, &outer_asked ) )
	) ;
	// r3 passes the inner set but not the outer one, and r2 the reverse, so just r1 and r4 survive
	// both.
	EXPECT_EQ( ids_of( outer->list_snps() ), ( std::vector< std::string >{ "r1", "r4" } ) ) ;
	// The exact lists also show that each test is asked once per variant, in file order. r2 is
	// missing from the outer list although the outer set contains it, because the inner filter had
	// already skipped it.
	EXPECT_EQ( inner_asked, ( std::vector< std::string >{ "r1", "r2", "r3", "r4" } ) ) ;
	EXPECT_EQ( outer_asked, ( std::vector< std::string >{ "r1", "r3", "r4" } ) ) ;
	EXPECT_EQ( outer->get_source_spec(), "snp-id-data-filtered:snp-id-data-filtered:" + file ) ;
	// The base source is found through both layers: it is the GEN source itself, so its spec is
	// the plain file name without any prefix.
	EXPECT_EQ( outer->get_base_source().get_source_spec(), file ) ;
}

TEST( SampleFilter, RemovesAndRenumbersSamplesOnTheFly ) {
	TempDir dir ;
	std::string const file = dir.write( "a.gen", gen_content( 2, 5 ) ) ;
	struct Case { std::set< uint64_t > removed ; std::vector< std::size_t > kept ; } ;
	// Covers removing nothing, inner samples, the first, the last, and all of them. Each kept list
	// is what remains of 0 to 4, in the original order.
	std::vector< Case > const cases = {
		{ {}, { 0, 1, 2, 3, 4 } },
		{ { 1, 3 }, { 0, 2, 4 } },
		{ { 0 }, { 1, 2, 3, 4 } },
		{ { 4 }, { 0, 1, 2, 3 } },
		{ { 0, 1, 2, 3, 4 }, {} }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( testing::PrintToString( c.removed ) ) ;
		auto filter = SampleFilteringSNPDataSource::create( SNPDataSource::create( file, Chromosome() ), c.removed ) ;
		EXPECT_EQ( filter->number_of_samples(), c.kept.size() ) ;
		for( std::size_t v = 1; v <= 2; ++v ) {
			VariantIdentifyingData variant ;
			ASSERT_TRUE( filter->get_snp_identifying_data( &variant ) ) ;
			VariantDataReader::UniquePtr reader = filter->read_variant_data() ;
			EXPECT_EQ( reader->get_number_of_samples(), c.kept.size() ) ;
			EXPECT_TRUE( reader->supports( "GP" ) ) ;
			EXPECT_FALSE( reader->supports( "GT" ) ) ;
			// The GEN reader sends removed samples' values anyway; they are dropped.
			RecordingSetter setter ;
			reader->get( ":genotypes:", setter ) ;
			EXPECT_EQ( setter.calls, expected_calls( v, c.kept ) ) ;
			// A second get delivers the same again.
			setter.calls.clear() ;
			reader->get( "GP", setter ) ;
			EXPECT_EQ( setter.calls, expected_calls( v, c.kept ) ) ;
		}
		EXPECT_EQ( filter->number_of_snps_read(), 2u ) ;
	}
}

TEST( SampleFilter, ProbabilityCallbackAndNestedFilters ) {
	TempDir dir ;
	// Sample k has the probabilities 0.125, k / 8, 0: each sample can be told apart.
	std::string const file = dir.write( "a.gen", "S1 r1 100 A G 0.125 0 0 0.125 0.125 0 0.125 0.25 0 0.125 0.375 0 0.125 0.5 0\n" ) ;
	// The outer indices count the inner filter's samples: {1} of (0, 2, 3, 4) is 2.
	auto filter = SampleFilteringSNPDataSource::create(
		SampleFilteringSNPDataSource::create( SNPDataSource::create( file, Chromosome() ), { 1 } ),
		{ 1 }
	) ;
	// Of the five samples the inner filter drops original 1 and the outer one original 2, leaving
	// 0, 3 and 4.
	EXPECT_EQ( filter->number_of_samples(), 3u ) ;
	EXPECT_EQ( filter->get_source_spec(), "sample-filtered:sample-filtered:" + file ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( filter->get_snp_identifying_data( &v ) ) ;
	std::vector< std::vector< double > > triples ;
	filter->read_snp_probability_data( [&triples]( uint64_t i, double AA, double AB, double BB ) {
		// Each entry holds four numbers: the renumbered sample index and its three probabilities.
		// Original sample 3 arrives as index 1 with AB = 3 / 8 = 0.375. All the values are exact
		// in binary, so comparing doubles with == is fine here.
		triples.push_back( { double( i ), AA, AB, BB } ) ;
	} ) ;
	EXPECT_EQ( triples, ( std::vector< std::vector< double > >{ { 0, 0.125, 0, 0 }, { 1, 0.125, 0.375, 0 }, { 2, 0.125, 0.5, 0 } } ) ) ;
}

// A reader may ask the receiver what it takes before sending anything: the
// filter answers as the receiver behind it, so a field or a record the
// genotype setter cannot take is refused up front with the samples filtered
// too.
TEST( SampleFilter, ReceiverBehindAnswersWhatItTakes ) {
	TempDir dir ;
	std::string const file = dir.write( "v.vcf",
		"##fileformat=VCFv4.2\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"##FORMAT=<ID=GL,Number=G,Type=Float,Description=\"Genotype likelihoods\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n"
		"1\t100\trs1\tA\tG\t.\t.\t.\tGT:GL\t0/0:0,-1,-2\t0/1:-1,0,-1\t1/1:-2,-1,0\n"
		"1\t200\trs2\tA\tG,T\t.\t.\t.\tGT\t0/0\t0/1\t1/2\n"
	) ;
	auto filter = SampleFilteringSNPDataSource::create( SNPDataSource::create( file, Chromosome() ), { 1 } ) ;
	// Each call reads the data of the current variant and so uses it up, even when the setter
	// refuses it. The next variant must be identified before the lambda is called again.
	auto const error_of = [&]( std::string const& spec ) {
		Eigen::MatrixXd genotypes ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
		try {
			filter->read_variant_data()->get( spec, setter ) ;
		} catch( MalformedInputError const& e ) {
			return e.format_message() ;
		} catch( InputError const& e ) {
			return e.get_message() ;
		}
		return std::string( "no error" ) ;
	} ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( filter->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( error_of( "GL" ), "field GL holds genotype likelihoods, not probabilities: use -genotype_field GT" ) ;
	ASSERT_TRUE( filter->get_snp_identifying_data( &v ) ) ;
	// Comparing find with 0 checks that the message starts with this text and leaves its ending
	// open. A missing text gives npos and fails as well.
	EXPECT_EQ( error_of( "GT" ).find( "Source \"" + file + "\" is malformed on line 6, column 5: The record 1:200" ), 0u ) ;
}

TEST( SampleFilter, IndexOutOfRange ) {
	TempDir dir ;
	std::string const file = dir.write( "a.gen", gen_content( 1, 5 ) ) ;
	try {
		// Five samples have the indices 0 to 4, so 2 is fine and 5 is one too far. The error must
		// come from create, before any variant is read, and must name the offending index.
		SampleFilteringSNPDataSource::create( SNPDataSource::create( file, Chromosome() ), { 2, 5 } ) ;
		FAIL() << "expected SampleIndexOutOfRangeError" ;
	} catch( SNPDataError const& e ) {
		EXPECT_STREQ( e.what(), "SampleIndexOutOfRangeError" ) ;
		// The handler catches the base type, so the cast confirms the concrete type and gives
		// access to the index and sample count.
		auto const* error = dynamic_cast< SampleFilteringSNPDataSource::SampleIndexOutOfRangeError const* >( &e ) ;
		ASSERT_TRUE( error ) ;
		EXPECT_EQ( error->get_index(), 5u ) ;
		EXPECT_EQ( error->get_number_of_samples(), 5u ) ;
	}
	// The highest valid index, 4, must still be accepted.
	EXPECT_NO_THROW( SampleFilteringSNPDataSource::create( SNPDataSource::create( file, Chromosome() ), { 4 } ) ) ;
}

namespace {
	// A source that announces more samples than its reader delivers.
	struct ShortReaderSource: public IdentifyingDataCachingSNPDataSource {
		// Delivers two samples and no values. The override of get hides the base class's other
		// overloads of that name, and the using declaration makes them visible again.
		struct Reader: public VariantDataReader {
			Reader& get( std::string const&, PerSampleSetter& setter ) override {
				setter.initialise( 2, 2 ) ;
				setter.finalise() ;
				return *this ;
			}
			using VariantDataReader::get ;
			bool supports( std::string const& ) const override { return true ; }
			void get_supported_specs( SpecSetter ) const override {}
			std::size_t get_number_of_samples() const override { return 2 ; }
		} ;
		Metadata get_metadata() const override { return Metadata() ; }
		operator bool() const override { return true ; }
		// Five announced samples let index 3 pass the check at creation, so the mismatch can show
		// up only when a reader is used.
		unsigned int number_of_samples() const override { return 5 ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount() ; }
		std::string get_source_spec() const override { return "short" ; }
	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override { *out = VariantIdentifyingData( "v" ) ; }
		VariantDataReader::UniquePtr read_variant_data_impl() override { return VariantDataReader::UniquePtr( new Reader() ) ; }
		void ignore_snp_probability_data_impl() override {}
		void reset_to_start_impl() override {}
	} ;
}

// Removing sample 3 of a variant that has only two samples cannot be done;
// renumbering would wrap the sample count around.
TEST( SampleFilter, ReaderWithFewerSamplesThanTheRemovedIndicesReach ) {
	auto filter = SampleFilteringSNPDataSource::create( SNPDataSource::UniquePtr( new ShortReaderSource() ), { 3 } ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( filter->get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = filter->read_variant_data() ;
	RecordingSetter setter ;
	EXPECT_THROW( reader->get( "GP", setter ), SampleFilteringSNPDataSource::SampleIndexOutOfRangeError ) ;
	EXPECT_THROW( reader->get_number_of_samples(), SampleFilteringSNPDataSource::SampleIndexOutOfRangeError ) ;
	// The error has to be raised before initialise is forwarded, so the receiver is not left with
	// a half-finished sequence of calls.
	EXPECT_TRUE( setter.calls.empty() ) ;
}

TEST( FilterStack, ChainWrappedInBothFilters ) {
	TempDir dir ;
	dir.write( "a.gen", gen_content( 2, 4 ) ) ;
	// Written by hand in the gen_content pattern, with 9 as the variant number and 0 to 3 as the
	// samples, so expected_calls( 9, ... ) applies. It has four samples, like a.gen.
	dir.write( "b.gen", "S9 r9 900 A G 9 0 0 9 1 0 9 2 0 9 3 0\n" ) ;
	SNPDataSourceChain::UniquePtr chain ;
	{
		// Working inside the temporary directory allows bare file names, which then appear
		// unchanged in the spec checked below. The chain is declared outside the block because it
		// is used after it.
		WorkingDirectory here( dir.path( "" ) ) ;
		chain = SNPDataSourceChain::create( { wildcard::FilenameMatch( "a.gen", "" ), wildcard::FilenameMatch( "b.gen", "" ) } ) ;
	}
	SNPDataSource const* base = chain.get() ;

	SNPDataSource::UniquePtr stack = VariantIdentifyingDataFilteringSNPDataSource::create(
		SampleFilteringSNPDataSource::create( std::move( chain ), { 0, 2 } ),
		ids_in( { "r2", "r9" } )
	) ;
	EXPECT_EQ( stack->get_source_spec(), "snp-id-data-filtered:sample-filtered:chain:a.gen,b.gen" ) ;
	EXPECT_EQ( stack->number_of_samples(), 2u ) ;
	// The base is the chain as a whole, not one of the files it joins.
	EXPECT_EQ( &stack->get_base_source(), base ) ;

	std::vector< std::vector< std::string > > calls ;
	VariantIdentifyingData v ;
	while( stack->get_snp_identifying_data( &v ) ) {
		RecordingSetter setter ;
		stack->read_variant_data()->get( ":genotypes:", setter ) ;
		calls.push_back( setter.calls ) ;
	}
	// Of r1, r2 and r9 the variant filter keeps the last two, one from each file. Removing samples
	// 0 and 2 leaves the originals 1 and 3 in both, so the sample filter works across the change
	// of file.
	EXPECT_EQ( calls, ( std::vector< std::vector< std::string > >{ expected_calls( 2, { 1, 3 } ), expected_calls( 9, { 1, 3 } ) } ) ) ;
	EXPECT_EQ( stack->number_of_snps_read(), 2u ) ;

	// The sample filter's summary is the wrapped one and the post-filter count.
	auto sample_filter = SampleFilteringSNPDataSource::create(
		SNPDataSource::create( dir.path( "b.gen" ), Chromosome() ), { 1 }
	) ;
	// The wrapped source's labels are right-aligned: label, colon and space fill 34 characters
	// after the prefix, as in 28 + 6 for "Spec: " and 15 + 19 for "Number of samples: ". The
	// wrapped count stays 4, and the line added at the end reports the 3 that remain.
	EXPECT_EQ( sample_filter->get_summary( "  ", 34 ),
		"  " + std::string( 28, ' ' ) + "Spec: " + dir.path( "b.gen" ) + "\n"
		"  " + std::string( 15, ' ' ) + "Number of samples: 4\n"
		"  " + std::string( 18, ' ' ) + "Number of SNPs: not computed\n"
		"    Number of samples (post-filter): 3\n"
	) ;
}

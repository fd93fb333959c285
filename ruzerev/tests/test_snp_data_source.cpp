/*
 * Exercises the base-class protocol of SNP data sources through an in-memory source, then the
 * factory's handling of files it takes for GEN by default. The protocol alternates two steps: ask
 * for the identifying data of a variant, then read or skip its data, which moves the source on and
 * raises the count of variants read. CountingSource advances its position in the identifying step,
 * so a base class that did not cache would show up as extra reads and lost variants. The factory
 * test writes small files to the temporary directory and compares the refusals they meet.
 */
#include <cstdio>
#include <fstream>
#include <typeinfo>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/Error.hpp"

using namespace ruzerev ;

namespace {
	// A source that announces `announced` variants and yields `actual` of them.
	struct CountingSource: public IdentifyingDataCachingSNPDataSource {
		CountingSource( OptionalSnpCount announced, std::size_t actual ): m_announced( announced ), m_actual( actual ) {}
		Metadata get_metadata() const override { return Metadata() ; }
		// Stays true after the last variant and turns false on the request past it: with two
		// variants, m_next is 2 after v2 and 3 after the request that finds nothing.
		operator bool() const override { return m_next <= m_actual ; }
		unsigned int number_of_samples() const override { return 0 ; }
		OptionalSnpCount total_number_of_snps() const override { return m_announced ; }
		std::string get_source_spec() const override { return "counting" ; }
		std::size_t reads_of_identifying_data = 0 ;
	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override {
			++reads_of_identifying_data ;
			// The position moves before the name is built, so the first variant is v1. Past the
			// end *out is left alone, and operator bool is what reports the end.
			if( m_next++ < m_actual ) {
				*out = VariantIdentifyingData( "v" + std::to_string( m_next ) ) ;
			}
		}
		VariantDataReader::UniquePtr read_variant_data_impl() override { return VariantDataReader::UniquePtr() ; }
		void ignore_snp_probability_data_impl() override {}
		void reset_to_start_impl() override { m_next = 0 ; }
	private:
		OptionalSnpCount m_announced ;
		std::size_t m_actual ;
		std::size_t m_next = 0 ;
	} ;
}

TEST( SNPDataSourceListing, KnownTotalMustMatchWhatIsListed ) {
	CountingSource good( 3, 3 ) ;
	std::vector< std::pair< uint64_t, uint64_t > > progress ;
	auto list = get_list_of_snps_in_source( good, [&]( uint64_t done, SNPDataSource::OptionalSnpCount total ) {
		// Dereferencing the total needs a source that announces one, as this one does.
		progress.emplace_back( done, *total ) ;
	} ) ;
	ASSERT_EQ( list.size(), 3u ) ;
	EXPECT_EQ( list[2].get_primary_id(), "v3" ) ;
	EXPECT_EQ( progress, ( std::vector< std::pair< uint64_t, uint64_t > >{ { 1, 3 }, { 2, 3 }, { 3, 3 } } ) ) ;
	EXPECT_EQ( good.get_summary( "", 0 ), "Spec: counting\nNumber of samples: 0\nNumber of SNPs: 3\n" ) ;

	CountingSource short_source( 10, 9 ) ;
	try {
		get_list_of_snps_in_source( short_source ) ;
		FAIL() << "expected an error" ;
	} catch( MalformedInputError const& e ) {
		// The error's line is the number of variants listed before the source ran out, 9 of the 10
		// announced.
		EXPECT_EQ( e.get_line(), 9 ) ;
		EXPECT_EQ( e.get_source(), "counting" ) ;
	}
}

TEST( SNPDataSourceProtocol, CachingAndCounting ) {
	CountingSource source( std::nullopt, 2 ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	// The second request was answered from the cache; a second read would have moved on to v2.
	EXPECT_EQ( source.reads_of_identifying_data, 1u ) ;
	EXPECT_EQ( v.get_primary_id(), "v1" ) ;
	EXPECT_EQ( source.number_of_snps_read(), 0u ) ;
	// A source without a reader for the data sends nothing and still moves on.
	int calls = 0 ;
	source.read_snp_probability_data( [&]( uint64_t, double, double, double ) { ++calls ; } ) ;
	EXPECT_EQ( calls, 0 ) ;
	EXPECT_EQ( source.number_of_snps_read(), 1u ) ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "v2" ) ;
	// Skipping v2 counts it just as reading v1's data did, which gives the 2 expected below
	// although the next request finds no variant.
	source.ignore_snp_probability_data() ;
	VariantIdentifyingData untouched( "keep" ) ;
	EXPECT_FALSE( source.get_snp_identifying_data( &untouched ) ) ;
	EXPECT_EQ( untouched.get_primary_id(), "keep" ) ;
	EXPECT_EQ( source.number_of_snps_read(), 2u ) ;
	source.reset_to_start() ;
	EXPECT_EQ( source.number_of_snps_read(), 0u ) ;
	EXPECT_EQ( source.list_snps().size(), 2u ) ;
}

TEST( SNPDataSourceProtocolDeathTest, ReadingDataBeforeIdentifyingDataStops ) {
	CountingSource source( std::nullopt, 2 ) ;
	EXPECT_DEATH( source.ignore_snp_probability_data(), "check failed" ) ;
}

// A file whose name tells no format is read as GEN when no type is given; a
// refusal of its first line then says so, and which type to give, since a
// haplotype file so read is otherwise refused in the GEN reader's words.
TEST( SNPDataSourceFactory, FilesReadAsGenOnlyByDefaultSaySo ) {
	struct Case { char const* name ; char const* filetype ; bool said ; } const cases[] = {
		{ "h.haps", "guess", true },
		{ "h.txt.gz", "guess", true },
		{ "h.gen", "guess", false },
		{ "h.gen.bgz", "guess", false },
		{ "h.haps", "gen", false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( std::string( c.name ) + " " + c.filetype ) ;
		std::string const said = describe_read_as_gen( c.name, c.filetype ) ;
		EXPECT_EQ( !said.empty(), c.said ) ;
		if( c.said ) {
			// Position 0 means that the message opens with the quoted file name, not merely that
			// it contains it.
			EXPECT_EQ( said.find( "\"" + std::string( c.name ) + "\" was read as GEN" ), 0u ) << said ;
			EXPECT_NE( said.find( "-filetype with the file's format (shapeit_haplotypes, impute_haplotypes, impute_allele_probs or"
				" hapmap_haplotypes for haplotypes; hlaimp or long)" ), std::string::npos ) << said ;
		}
	}
	// The same haplotype lines (eight values: not three per sample), as
	// h.haps and as h.gen: the GEN reader's refusal alone for the GEN name.
	std::string const directory = ::testing::TempDir() ;
	for( std::string const name: { "h.haps", "h.gen" } ) {
		std::string const path = directory + name ;
		{
			// The 13 fields leave eight values after five identifying fields, or seven after six,
			// and neither divides by three. The temporary stream closes at the end of the
			// statement, so the text is on disk before the file is opened for reading.
			std::ofstream( path ) << "rs1 rs1 1000 A G 0 1 1 0 0 0 1 1\n" ;
		}
		try {
			SNPDataSource::create( path, Chromosome() ) ;
			ADD_FAILURE() << name << " was read" ;
		} catch( MalformedInputError const& e ) {
			// The handler would also accept a derived class, so the exact type is checked
			// separately.
			EXPECT_EQ( typeid( e ), typeid( MalformedInputError ) ) ;
			std::string const refusal = "The first line must hold 5 or 6 identifying fields followed by three probabilities per sample" ;
			EXPECT_EQ( e.get_message(), name == std::string( "h.gen" ) ? refusal : refusal + "; " + describe_read_as_gen( path, "guess" ) ) ;
			EXPECT_EQ( e.get_source(), path ) ;
		}
		std::remove( path.c_str() ) ;
	}
}

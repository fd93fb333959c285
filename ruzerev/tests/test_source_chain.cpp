/*
 * Checks that a chain of SNP data sources behaves as one source: members are read in the order
 * they were added, a used-up member gives way to the next, and a failing member stops the chain
 * instead. In-memory ListSource members supply ends and failures on demand, while small files
 * written to a temporary directory show what real readers pass through the chain. The tests
 * alternate a request for identifying data with a read or skip of the data until the request
 * returns false or raises. Rewinding goes back to the first member and clears a reported error,
 * which several tests confirm by a second pass.
 */
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/BedFileSNPDataSource.hpp"
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/wildcard.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "GenotypeTable.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"
#include "WorkingDirectory.hpp"

using namespace ruzerev ;
using testing_support::WorkingDirectory ;
using ruzerev::wildcard::FilenameMatch ;

namespace {
	// An in-memory source of named variants without genotype data, which can
	// be told to fail at one variant.
	struct ListSource: public IdentifyingDataCachingSNPDataSource {
		enum Failure {
			eNone,
			eRaiseAndFail,      // reading the data raises and leaves the source unreadable
			eRaiseButStayGood,  // reading the data raises; the variant may still be skipped
			eSilentlyFail       // skipping the data makes the source unreadable without a word
		} ;

		ListSource(
			std::string const& name, std::vector< std::string > const& ids, unsigned int samples = 2,
			OptionalSnpCount total = OptionalSnpCount(), Metadata const& metadata = Metadata()
		):
			m_name( name ), m_ids( ids ), m_samples( samples ), m_total( total ), m_metadata( metadata )
		{}

		// Index counts variants from 0, so 1 means the second. Set it before the source is moved
		// into a chain, while the caller still holds the ListSource.
		void fail_at( std::size_t index, Failure failure ) { m_fail_index = index ; m_failure = failure ; }

		Metadata get_metadata() const override { return m_metadata ; }
		// False both at the end and after a failure, so a chain cannot tell the two apart from
		// this value alone. The failure tests below depend on that ambiguity.
		operator bool() const override { return !m_exhausted && !m_failed ; }
		unsigned int number_of_samples() const override { return m_samples ; }
		OptionalSnpCount total_number_of_snps() const override { return m_total ; }
		std::string get_source_spec() const override { return m_name ; }
		// The function itself is dropped; the counter is enough to show that a chain passed the
		// call on.
		void set_expected_ploidy( GetPloidy ) override { ++ploidy_calls ; }
		void get_sample_ids( SampleIdGetter getter ) const override {
			for( unsigned int i = 0; i < m_samples; ++i ) {
				// Builds ids from the source's name, such as a0 and a1 for source "a", so a test
				// can see which member answered.
				getter( i, m_name + std::to_string( i ) ) ;
			}
		}

		int ploidy_calls = 0 ;

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override {
			// The end is noticed by the request past the last variant, not by reading the last
			// one. An empty list is therefore good until it is first asked. The position does not
			// move here; the read or skip of the data moves it.
			if( m_next == m_ids.size() ) {
				m_exhausted = true ;
			} else {
				*out = VariantIdentifyingData( m_ids[ m_next ] ) ;
			}
		}
		VariantDataReader::UniquePtr read_variant_data_impl() override {
			// Raises before the position moves, so m_next still names the failing variant and
			// serves as the line in the error.
			if( m_next == m_fail_index && m_failure == eRaiseAndFail ) {
				m_failed = true ;
				throw MalformedInputError( m_name, "broken", int( m_next ), -1 ) ;
			}
			// The position stays put and operator bool stays true, so a following skip takes the
			// source past this variant.
			if( m_next == m_fail_index && m_failure == eRaiseButStayGood ) {
				throw OperationUnsupportedError( "read", "call", m_name ) ;
			}
			++m_next ;
			return VariantDataReader::UniquePtr() ;
		}
		void ignore_snp_probability_data_impl() override {
			// Returns normally without moving on. The one sign of trouble is that operator bool is
			// now false, which is just what the end of the list looks like.
			if( m_next == m_fail_index && m_failure == eSilentlyFail ) {
				m_failed = true ;
				return ;
			}
			++m_next ;
		}
		// Clears the state of the read but keeps the failure that was set up, so a second pass
		// would fail at the same variant.
		void reset_to_start_impl() override { m_next = 0 ; m_exhausted = false ; m_failed = false ; }

	private:
		std::string const m_name ;
		std::vector< std::string > const m_ids ;
		unsigned int const m_samples ;
		OptionalSnpCount const m_total ;
		Metadata const m_metadata ;
		std::size_t m_next = 0 ;
		bool m_exhausted = false ;
		bool m_failed = false ;
		// The largest std::size_t is beyond the index of any list used here, so no variant fails
		// until fail_at() is called.
		std::size_t m_fail_index = std::size_t( -1 ) ;
		Failure m_failure = eNone ;
	} ;

	// Returns the concrete type so that a test can call fail_at() or keep a reference to the
	// counters before giving the source to a chain.
	std::unique_ptr< ListSource > list_source(
		std::string const& name, std::vector< std::string > const& ids, unsigned int samples = 2,
		SNPDataSource::OptionalSnpCount total = SNPDataSource::OptionalSnpCount()
	) {
		return std::unique_ptr< ListSource >( new ListSource( name, ids, samples, total ) ) ;
	}

	// Primary identifiers of the rest of the source, skipping the data.
	std::vector< std::string > skip_all( SNPDataSource& source ) {
		std::vector< std::string > result ;
		VariantIdentifyingData v ;
		// The data must be skipped before the next request. Without the skip the cached variant
		// would be returned again and the loop would not end.
		while( source.get_snp_identifying_data( &v ) ) {
			result.push_back( v.get_primary_id() ) ;
			source.ignore_snp_probability_data() ;
		}
		return result ;
	}

	// Pairs of members opened so far and members in total, in the order they were reported.
	typedef std::vector< std::pair< uint64_t, uint64_t > > ProgressCalls ;
}

TEST( SourceChain, ThreeGenFilesReadAsOne ) {
	TempDir dir ;
	// Two samples each; a.gen and b.gen name no chromosome, c.gen does.
	dir.write( "a.gen", "SA1 ra1 10 A G 1 0 0 0 1 0\nSA2 ra2 20 A G 0 0 1 0.5 0.5 0\n" ) ;
	dir.write( "b.gen", "SB1 rb1 30 C T 0 1 0 0 0 1\n" ) ;
	dir.write( "c.gen", "7 SC1 rc1 40 G T 0.25 0.25 0.5 1 0 0\n" ) ;
	// Lets the files be named without their directory, so that the source specification below does
	// not depend on where the temporary directory lies.
	WorkingDirectory here( dir.path( "" ) ) ;

	ProgressCalls progress ;
	SNPDataSourceChain::UniquePtr chain = SNPDataSourceChain::create(
		{ FilenameMatch( "a.gen", "2" ), FilenameMatch( "b.gen", "" ), FilenameMatch( "c.gen", "X" ) },
		std::nullopt, "guess",
		[&progress]( uint64_t done, uint64_t total ) { progress.emplace_back( done, total ) ; }
	) ;
	// Progress is reported twice per member, before and after it is opened. The count at the end
	// of one file therefore appears again at the start of the next: 0, 1, 1, 2, 2, 3.
	EXPECT_EQ( progress, ( ProgressCalls{ { 0, 3 }, { 1, 3 }, { 1, 3 }, { 2, 3 }, { 2, 3 }, { 3, 3 } } ) ) ;
	EXPECT_EQ( chain->get_source_spec(), "chain:a.gen,b.gen,c.gen" ) ;
	EXPECT_EQ( chain->number_of_samples(), 2u ) ;
	// A total needs one from each member, and these GEN files announce none.
	EXPECT_FALSE( chain->total_number_of_snps() ) ;
	// A chain is its own base and parent; it does not hand out a member in its place.
	EXPECT_EQ( &chain->get_base_source(), chain.get() ) ;
	EXPECT_EQ( &chain->get_parent_source(), chain.get() ) ;

	// The match text is the chromosome of files without a chromosome column;
	// an empty one gives a missing chromosome.
	std::vector< std::string > variants ;
	std::vector< std::vector< double > > genotypes ;
	VariantIdentifyingData v ;
	while( chain->get_snp_identifying_data( &v ) ) {
		variants.push_back( string_utils::to_string( v ) ) ;
		chain->read_snp_probability_data( [&genotypes]( uint64_t i, double AA, double AB, double BB ) {
			// Each row is the sample index and its three probabilities, so the order of the
			// samples is checked with the values. Sample indices start again at 0 for each
			// variant.
			genotypes.push_back( { double( i ), AA, AB, BB } ) ;
		} ) ;
	}
	EXPECT_EQ( variants, ( std::vector< std::string >{
		"ra1 [SA1] 2 10 A G", "ra2 [SA2] 2 20 A G", "rb1 [SB1] NA 30 C T", "rc1 [SC1] 7 40 G T"
	} ) ) ;
	EXPECT_EQ( genotypes, ( std::vector< std::vector< double > >{
		{ 0, 1, 0, 0 }, { 1, 0, 1, 0 }, { 0, 0, 0, 1 }, { 1, 0.5, 0.5, 0 },
		{ 0, 0, 1, 0 }, { 1, 0, 0, 1 }, { 0, 0.25, 0.25, 0.5 }, { 1, 1, 0, 0 }
	} ) ) ;
	EXPECT_EQ( chain->number_of_snps_read(), 4u ) ;
	EXPECT_FALSE( *chain ) ;
	EXPECT_FALSE( chain->get_snp_identifying_data( &v ) ) ;

	// Listing rewinds every member first.
	EXPECT_EQ( get_list_of_snps_in_source( *chain ).size(), 4u ) ;
	chain->reset_to_start() ;
	EXPECT_EQ( skip_all( *chain ), ( std::vector< std::string >{ "ra1", "ra2", "rb1", "rc1" } ) ) ;
}

// An assumed chromosome goes to the variants that have none; one a file
// names stands when it is the same chromosome in any spelling, and another is
// refused, naming the file, the variant and both chromosomes, on every later
// request until the chain is rewound.
TEST( SourceChain, AnAssumedChromosomeNeverOverridesOneTheFileNames ) {
	TempDir dir ;
	dir.write( "a.gen", "SA1 ra1 10 A G 1 0 0 0 1 0\n" ) ;
	dir.write( "b.gen", "01 SB1 rb1 30 C T 0 1 0 0 0 1\n" ) ;
	dir.write( "c.gen", "1 SC1 rc1 40 G T 0 1 0 0 0 1\nX SC2 rc2 50 G T 0.25 0.25 0.5 1 0 0\n" ) ;
	WorkingDirectory here( dir.path( "" ) ) ;
	SNPDataSourceChain::UniquePtr chain = SNPDataSourceChain::create( { FilenameMatch( "a.gen", "" ), FilenameMatch( "b.gen", "" ), FilenameMatch( "c.gen", "" ) } ) ;
	// The second argument is the wording under which the error names the origin of the chromosome,
	// here the option's name.
	chain->set_assumed_chromosome( Chromosome( "chr1" ), "-assume_chromosome" ) ;
	std::vector< std::string > variants ;
	VariantIdentifyingData v ;
	std::string const error = "ruzerev:InputError: An input error occured in source \"c.gen\": the file names the chromosome of its variants,"
		" and its variant rc2 lies on chromosome X, but -assume_chromosome says chr1: -assume_chromosome gives a chromosome only to the variants"
		" of a file that names none, and does not override one a file names (a variant is analysed on its chromosome: on X, males carry one copy)." ;
	// The second pass shows that rewinding clears the error and that the same variants are read
	// again up to the same refusal.
	for( int pass = 0; pass < 2; ++pass ) {
		variants.clear() ;
		try {
			while( chain->get_snp_identifying_data( &v ) ) {
				variants.push_back( string_utils::to_string( v ) ) ;
				chain->ignore_snp_probability_data() ;
			}
			ADD_FAILURE() << "no error" ;
		} catch( InputError const& e ) {
			EXPECT_EQ( std::string( e.what() ).empty(), false ) ;
		}
		// Each spelling comes through unchanged: the assumed "chr1" where the file had none, and
		// "01" and "1" as their files wrote them. The variant rc2 is absent because its request
		// raised before v was added to the list.
		EXPECT_EQ( variants, ( std::vector< std::string >{ "ra1 [SA1] chr1 10 A G", "rb1 [SB1] 01 30 C T", "rc1 [SC1] 1 40 G T" } ) ) ;
		// This is a further request after the refusal. Returning false here would look like a
		// normal end of the data.
		EXPECT_EQ( testing_support::message_of( [&]() { chain->get_snp_identifying_data( &v ) ; } ), error ) ;
		chain->reset_to_start() ;
	}
}

TEST( SourceChain, EmptyMemberIsPassedOverAndRewindGoesBackToTheFirst ) {
	// Empty members stand at the front, in the middle and at the end, so that each place where the
	// chain looks for its next member is covered.
	SNPDataSourceChain chain ;
	chain.add_source( list_source( "empty0", {} ) ) ;
	chain.add_source( list_source( "a", { "a1", "a2" } ) ) ;
	chain.add_source( list_source( "empty1", {} ) ) ;
	chain.add_source( list_source( "c", { "c1" } ) ) ;
	chain.add_source( list_source( "empty2", {} ) ) ;

	VariantIdentifyingData v ;
	ASSERT_TRUE( chain.get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "a1" ) ;
	// Asked again before a read or skip: the same variant, nothing counted.
	ASSERT_TRUE( chain.get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "a1" ) ;
	EXPECT_EQ( chain.number_of_snps_read(), 0u ) ;
	chain.ignore_snp_probability_data() ;
	EXPECT_EQ( skip_all( chain ), ( std::vector< std::string >{ "a2", "c1" } ) ) ;
	// Counts the variants of a and c across the whole chain; the empty members add nothing.
	EXPECT_EQ( chain.number_of_snps_read(), 3u ) ;
	VariantIdentifyingData untouched( "keep" ) ;
	EXPECT_FALSE( chain.get_snp_identifying_data( &untouched ) ) ;
	EXPECT_EQ( untouched.get_primary_id(), "keep" ) ;

	// The chain is rewound after it has run past its last member, so it must go back over the
	// leading empty member to find a1 again.
	chain.reset_to_start() ;
	EXPECT_TRUE( chain.get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "a1" ) ;
	EXPECT_EQ( chain.number_of_snps_read(), 0u ) ;
}

TEST( SourceChain, MembersMustHaveTheSameNumberOfSamples ) {
	TempDir dir ;
	std::string const a = dir.write( "a.gen", "S1 r1 10 A G 1 0 0 0 1 0\n" ) ;
	// Nine probabilities make three samples here, against two in a.gen.
	std::string const b = dir.write( "b.gen", "S2 r2 20 A G 1 0 0 0 1 0 0 0 1\n" ) ;
	EXPECT_THROW(
		SNPDataSourceChain::create( { FilenameMatch( a, "" ), FilenameMatch( b, "" ) } ),
		FileContainsSNPsOfDifferentSizes
	) ;

	// A rejected source stays with the caller and leaves the chain unchanged.
	SNPDataSourceChain chain ;
	chain.add_source( list_source( "first", { "f1" }, 3 ) ) ;
	SNPDataSource::UniquePtr other = list_source( "other", { "o1" }, 4 ) ;
	try {
		chain.add_source( std::move( other ) ) ;
		FAIL() << "expected FileContainsSNPsOfDifferentSizes" ;
	} catch( FileContainsSNPsOfDifferentSizes const& e ) {
		EXPECT_STREQ( e.what(), "FileContainsSNPsOfDifferentSizes" ) ;
	}
	// std::move is just a cast, so the pointer is still set unless add_source() took the object. A
	// non-null pointer shows that the refusal came before ownership passed, and the next checks
	// show that neither side was changed.
	ASSERT_TRUE( other ) ;
	EXPECT_EQ( other->get_source_spec(), "other" ) ;
	EXPECT_EQ( chain.get_source_spec(), "chain:first" ) ;
	EXPECT_EQ( chain.number_of_samples(), 3u ) ;
}

TEST( SourceChain, SummaryLines ) {
	SNPDataSourceChain empty ;
	EXPECT_FALSE( empty ) ;
	EXPECT_EQ( empty.number_of_samples(), 0u ) ;
	// The sum over no members is a known total of 0, which differs from the absent total of a
	// chain with an uncounted member.
	EXPECT_EQ( empty.total_number_of_snps(), SNPDataSource::OptionalSnpCount( 0 ) ) ;
	EXPECT_EQ( empty.get_source_spec(), "chain:" ) ;
	// At width 20 the empty label becomes 20 spaces, and "Number of samples:", which has 18
	// characters, gets two in front.
	EXPECT_EQ( empty.get_summary( "> ", 20 ),
		"> " + std::string( 20, ' ' ) + " (total 0 snps in 0 sources).\n"
		"> " + "  Number of samples: 0\n"
	) ;
	VariantIdentifyingData v ;
	EXPECT_FALSE( empty.get_snp_identifying_data( &v ) ) ;

	SNPDataSourceChain chain ;
	chain.add_source( list_source( "twelve.gen", std::vector< std::string >( 12, "x" ), 5, 12 ) ) ;
	// Announces 1234567 variants but holds one. The chain adds the announced totals, 12 + 1234567
	// = 1234579, and does not count what its members contain.
	chain.add_source( list_source( "many.bgen", { "y" }, 5, 1234567 ) ) ;
	EXPECT_EQ( chain.total_number_of_snps(), SNPDataSource::OptionalSnpCount( 1234579 ) ) ;
	// Width 4: the label is longer and is not cut.
	EXPECT_EQ( chain.get_summary( "", 4 ),
		"     (     12 snps)  \"twelve.gen\"\n"
		"     (1234567 snps)  \"many.bgen\"\n"
		"     (total 1234579 snps in 2 sources).\n"
		"Number of samples: 5\n"
	) ;
	// A member without a total: no total for the chain either.
	chain.add_source( list_source( "unknown.gen", { "z" }, 5 ) ) ;
	EXPECT_FALSE( chain.total_number_of_snps() ) ;
	// An uncounted member leaves the other lines as they were. Its "(not computed)" is as wide as
	// "(     12 snps)", so the names still line up, and the last line gives the number of sources
	// without a sum.
	EXPECT_EQ( chain.get_summary( "# ", 0 ),
		"#  (     12 snps)  \"twelve.gen\"\n"
		"#  (1234567 snps)  \"many.bgen\"\n"
		"#  (not computed)  \"unknown.gen\"\n"
		"#  (total 3 sources, number of snps not computed).\n"
		"# Number of samples: 5\n"
	) ;
}

TEST( SourceChain, MergesMetadata ) {
	typedef SNPDataSource::Metadata Metadata ;
	typedef std::map< std::string, std::string > Map ;
	Map const gp = { { "ID", "GP" }, { "Number", "G" }, { "Type", "Float" } } ;
	Map const gt = { { "ID", "GT" }, { "Number", "1" }, { "Type", "String" } } ;
	Map const info = { { "ID", "AF" } } ;
	Metadata const first = { { "FORMAT", gp }, { "INFO", info } } ;
	Metadata const third = { { "FORMAT", gt } } ;

	SNPDataSourceChain chain ;
	chain.add_source( SNPDataSource::UniquePtr( new ListSource( "1", {}, 2, std::nullopt, first ) ) ) ;
	chain.add_source( SNPDataSource::UniquePtr( new ListSource( "2", {}, 2, std::nullopt, first ) ) ) ;
	// The second member repeats both definitions of the first. Equality with the first member's
	// metadata shows that an entry with the same key and the same content is not added twice.
	EXPECT_EQ( chain.get_metadata(), first ) ;
	chain.add_source( SNPDataSource::UniquePtr( new ListSource( "3", {}, 2, std::nullopt, third ) ) ) ;
	// Both FORMAT definitions, ordered by their maps ("GP" < "GT").
	EXPECT_EQ( chain.get_metadata(), ( Metadata{ { "FORMAT", gp }, { "FORMAT", gt }, { "INFO", info } } ) ) ;
	chain.add_source( SNPDataSource::UniquePtr( new ListSource( "4", {}, 2, std::nullopt, third ) ) ) ;
	// A further copy of the GT definition changes nothing: the two FORMAT entries and the INFO
	// entry remain.
	EXPECT_EQ( chain.get_metadata().size(), 3u ) ;

	// GEN members all declare the same GP field: it appears once.
	TempDir dir ;
	std::string const a = dir.write( "a.gen", "S1 r1 10 A G 1 0 0\n" ) ;
	std::string const b = dir.write( "b.gen", "S2 r2 20 A G 0 1 0\n" ) ;
	SNPDataSourceChain::UniquePtr gen = SNPDataSourceChain::create( { FilenameMatch( a, "" ), FilenameMatch( b, "" ) } ) ;
	// The expected value comes from opening one of the files alone, so this check does not depend
	// on how the GEN reader words its field.
	EXPECT_EQ( gen->get_metadata(), SNPDataSource::create( a, Chromosome() )->get_metadata() ) ;
}

TEST( SourceChain, PassesPloidyToEveryMemberAndAsksTheFirstForSampleIds ) {
	SNPDataSourceChain chain ;
	std::unique_ptr< ListSource > a = list_source( "a", { "a1" } ) ;
	std::unique_ptr< ListSource > b = list_source( "b", { "b1" } ) ;
	// The references are taken before the pointers are moved. Moving a unique_ptr does not move
	// the object, so they stay valid for as long as the chain owns the members.
	ListSource const& a_ref = *a ;
	ListSource const& b_ref = *b ;
	chain.add_source( std::move( a ) ) ;
	chain.add_source( std::move( b ) ) ;
	chain.set_expected_ploidy( []( Chromosome const&, uint64_t ) { return 2 ; } ) ;
	EXPECT_EQ( a_ref.ploidy_calls, 1 ) ;
	EXPECT_EQ( b_ref.ploidy_calls, 1 ) ;
	std::vector< std::string > ids ;
	chain.get_sample_ids( [&ids]( uint64_t, std::string const& id ) { ids.push_back( id ) ; } ) ;
	// Asking both members would have added b0 and b1. Here a1 is the id of the second sample of
	// member a, not its variant of that name.
	EXPECT_EQ( ids, ( std::vector< std::string >{ "a0", "a1" } ) ) ;
}

// A member that fails must not pass for a member that has reached its end:
// the chain would go on with the next file and the run would look complete.
TEST( SourceChain, FailingMemberDoesNotMakeTheChainMoveOn ) {
	TempDir dir ;
	// The last line of a.gen stops without its newline: the file may be cut short.
	std::string const a = dir.write( "a.gen", "S1 r1 10 A G 1 0 0\nS2 r2 20 A G 0 1 0" ) ;
	std::string const c = dir.write( "c.gen", "S3 r3 30 A G 1 0 0\n" ) ;
	SNPDataSourceChain::UniquePtr chain = SNPDataSourceChain::create( { FilenameMatch( a, "" ), FilenameMatch( c, "" ) } ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( chain->get_snp_identifying_data( &v ) ) ;
	chain->ignore_snp_probability_data() ;
	ASSERT_TRUE( chain->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "r2" ) ;
	// The variant's identifying data could be read; it is reading the rest of the cut line that
	// raises. From here on the member is no longer good, just as if it had ended.
	EXPECT_THROW( chain->read_variant_data(), MalformedInputError ) ;
	EXPECT_FALSE( *chain ) ;
	// A caller that goes on gets the same error again, not the next file's variants.
	for( int attempt = 0; attempt < 2; ++attempt ) {
		try {
			chain->get_snp_identifying_data( &v ) ;
			ADD_FAILURE() << "expected the member's error" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_EQ( e.get_source(), a ) ;
			// Lines count from 0, so 1 is the second line, where r2 stands.
			EXPECT_EQ( e.get_line(), 1 ) ;
		}
	}
	// Only r1 was completed. Neither the failed read of r2 nor the repeated requests count.
	EXPECT_EQ( chain->number_of_snps_read(), 1u ) ;
	// Rewinding starts afresh.
	chain->reset_to_start() ;
	// Rewinding has cleared the stored error: the first line is intact and can be read again
	// although the file still ends badly.
	ASSERT_TRUE( chain->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "r1" ) ;
}

TEST( SourceChain, MemberThatStopsWhileSkippingIsReportedAsMalformed ) {
	SNPDataSourceChain chain ;
	std::unique_ptr< ListSource > a = list_source( "a", { "a1", "a2", "a3" } ) ;
	// Index 1 is a2, so a1 is skipped normally and the skip of a2 leaves the member unreadable
	// without raising.
	a->fail_at( 1, ListSource::eSilentlyFail ) ;
	chain.add_source( std::move( a ) ) ;
	chain.add_source( list_source( "b", { "b1" } ) ) ;
	try {
		// The member raised nothing itself, so the error must come from the chain. If it took the
		// unreadable member for a finished one, skip_all() would return a1, a2 and b1 and reach
		// FAIL().
		skip_all( chain ) ;
		FAIL() << "expected MalformedInputError" ;
	} catch( MalformedInputError const& e ) {
		EXPECT_EQ( e.get_source(), "a" ) ;
		// This is the place of a2, counted from 0.
		EXPECT_EQ( e.get_line(), 1 ) ;
	}
}

TEST( SourceChain, ErrorAfterWhichTheMemberIsStillGoodLetsTheCallerSkip ) {
	SNPDataSourceChain chain ;
	std::unique_ptr< ListSource > a = list_source( "a", { "a1", "a2" } ) ;
	a->fail_at( 1, ListSource::eRaiseButStayGood ) ;
	chain.add_source( std::move( a ) ) ;
	chain.add_source( list_source( "b", { "b1" } ) ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( chain.get_snp_identifying_data( &v ) ) ;
	chain.read_variant_data() ;
	ASSERT_TRUE( chain.get_snp_identifying_data( &v ) ) ;
	EXPECT_THROW( chain.read_variant_data(), OperationUnsupportedError ) ;
	// A member that is still good leaves the chain good as well, so the error is not kept and the
	// caller may choose to skip.
	EXPECT_TRUE( chain ) ;
	chain.ignore_snp_probability_data() ;
	EXPECT_EQ( skip_all( chain ), std::vector< std::string >{ "b1" } ) ;
	// One variant read and two skipped: a1, a2 and b1. The failed read of a2 added nothing; its
	// skip counted it once.
	EXPECT_EQ( chain.number_of_snps_read(), 3u ) ;
}

// Once asked to, a chain refuses a variant that its file places on another
// chromosome than the member's match text names (a merged file that a "#"
// path matched beside the files it merges), in the words the caller gives,
// on every later request until rewound. A chromosome the file gives in
// another spelling stands, as do variants without one, files that name
// none (the match text is theirs) and members of an empty match.
TEST( SourceChain, AVariantOffTheChromosomeItsMatchNamesIsRefused ) {
	TempDir dir ;
	dir.write( "none.gen", "SA1 ra1 10 A G 1 0 0 0 1 0\nSA2 ra2 20 A G 0 0 1 0.5 0.5 0\n" ) ;
	// Two spellings of chromosome 1 and one variant without a chromosome. With the match text "1"
	// the first two keep their spelling, and the third, written NA, is given 1.
	dir.write( "one.gen", "01 S1 r1 10 A G 1 0 0 0 1 0\nchr1 S2 r2 20 A G 0 0 1 0.5 0.5 0\nNA S3 r3 30 A G 0 1 0 1 0 0\n" ) ;
	// XY and 25 are accepted beside X when the match text is X, and both are passed on as written.
	dir.write( "x.gen", "X S5 r5 10 A G 1 0 0 0 1 0\nXY S6 r6 20 A G 0 0 1 0.5 0.5 0\n25 S7 r7 30 A G 0 1 0 1 0 0\n" ) ;
	// Two variants on chromosome 1, then one on chromosome 2. With the match text "chr1" the first
	// two are read and r4 is refused; with "ALL" the very first is refused, since no chromosome 1
	// is ALL.
	dir.write( "merged.gen", "1 S1 r1 10 A G 1 0 0 0 1 0\n1 S2 r2 20 A G 0 0 1 0.5 0.5 0\n2 S4 r4 10 C T 0 1 0 0 0 1\n" ) ;
	WorkingDirectory here( dir.path( "" ) ) ;
	struct Case {
		std::string name ;
		std::vector< FilenameMatch > matches ;
		// The variants read, and the refusal (empty for none).
		std::vector< std::string > variants ;
		// The words made by the function given below: file, member index from 0, chromosome of the
		// match, variant, and the variant's own chromosome. "merged.gen 1 ALL r1 1" is thus the
		// second member refusing r1.
		std::string refusal ;
	} const cases[] = {
		{ "a file that names no chromosome takes its match's", { FilenameMatch( "none.gen", "ALL" ) }, { "ra1 [SA1] ALL 10 A G", "ra2 [SA2] ALL 20 A G" }, "" },
		{ "other spellings, and none", { FilenameMatch( "one.gen", "1" ) }, { "r1 [S1] 01 10 A G", "r2 [S2] chr1 20 A G", "r3 [S3] 1 30 A G" }, "" },
		{ "X's file with its pseudo-autosomal region", { FilenameMatch( "x.gen", "X" ) }, { "r5 [S5] X 10 A G", "r6 [S6] XY 20 A G", "r7 [S7] 25 30 A G" }, "" },
		{ "a merged file without a match", { FilenameMatch( "one.gen", "1" ), FilenameMatch( "merged.gen", "" ) },
		  { "r1 [S1] 01 10 A G", "r2 [S2] chr1 20 A G", "r3 [S3] 1 30 A G", "r1 [S1] 1 10 A G", "r2 [S2] 1 20 A G", "r4 [S4] 2 10 C T" }, "" },
		{ "a merged file named as a chromosome", { FilenameMatch( "one.gen", "1" ), FilenameMatch( "merged.gen", "ALL" ) },
		  { "r1 [S1] 01 10 A G", "r2 [S2] chr1 20 A G", "r3 [S3] 1 30 A G" }, "merged.gen 1 ALL r1 1" },
		{ "a file of chromosome 1 holding chromosome 2 too", { FilenameMatch( "merged.gen", "chr1" ) },
		  { "r1 [S1] 1 10 A G", "r2 [S2] 1 20 A G" }, "merged.gen 0 chr1 r4 2" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		SNPDataSourceChain::UniquePtr chain = SNPDataSourceChain::create( c.matches ) ;
		// The function captures the chain's pointer by reference, so that variable must outlive
		// the requests that may call it. The member index lets it ask the chain for the file at
		// fault.
		chain->refuse_variants_off_named_chromosomes( [&chain]( std::size_t member, Chromosome const& named, VariantIdentifyingData const& variant ) {
			return chain->get_member( member ).get_source_spec() + " " + std::to_string( member ) + " " + std::string( named ) + " "
				+ std::string( variant.get_primary_id() ) + " " + std::string( variant.get_position().chromosome() ) ;
		} ) ;
		// The chain puts the given words into an InputError that names the file and ends with a
		// full stop; a case without a refusal expects the helper's text for no error.
		std::string const error = c.refusal.empty() ? std::string( "no error" )
			: "ruzerev:InputError: An input error occured in source \"merged.gen\": " + c.refusal + "." ;
		for( int pass = 0; pass < 2; ++pass ) {
			std::vector< std::string > variants ;
			VariantIdentifyingData v ;
			// Requests run inside the helper, which turns an error into text. The variants
			// gathered before it stay in the list and are compared below.
			std::string const said = testing_support::message_of( [&]() {
				while( chain->get_snp_identifying_data( &v ) ) {
					variants.push_back( string_utils::to_string( v ) ) ;
					chain->ignore_snp_probability_data() ;
				}
			} ) ;
			EXPECT_EQ( said, error ) ;
			EXPECT_EQ( variants, c.variants ) ;
			if( !c.refusal.empty() ) {
				// Asked again, the chain repeats the refusal and does not step over the variant.
				// This is checked just for refused cases, since the others have come to a normal
				// end.
				EXPECT_EQ( testing_support::message_of( [&]() { chain->get_snp_identifying_data( &v ) ; } ), error ) ;
			}
			chain->reset_to_start() ;
		}
	}
}

TEST( SourceChain, WildcardExpansionFeedsTheChain ) {
	TempDir dir ;
	// The file for chromosome 2 is written first, so the order 1, 2 expected below does not follow
	// the order in which the files were made.
	dir.write( "d_2.gen", "S2 r2 20 A G 1 0 0\n" ) ;
	dir.write( "d_1.gen", "S1 r1 10 A G 1 0 0\n" ) ;
	SNPDataSourceChain::UniquePtr chain = SNPDataSourceChain::create(
		wildcard::find_files_by_chromosome( dir.path( "d_#.gen" ), wildcard::eAllChromosomes, '#', "" )
	) ;
	std::vector< std::string > chromosomes ;
	for( VariantIdentifyingData const& v: get_list_of_snps_in_source( *chain ) ) {
		// The files name no chromosome, so what is collected here is the text that "#" matched in
		// each file name.
		chromosomes.push_back( v.get_position().chromosome() ) ;
	}
	EXPECT_EQ( chromosomes, ( std::vector< std::string >{ "1", "2" } ) ) ;

	// A single existing file with an assumed chromosome.
	chain = SNPDataSourceChain::create(
		wildcard::find_files_by_chromosome( dir.path( "d_1.gen" ), wildcard::eAllChromosomes, '#', "3" )
	) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( chain->get_snp_identifying_data( &v ) ) ;
	// The path holds no "#", so nothing in the name gives a chromosome and the assumed one takes
	// its place.
	EXPECT_EQ( std::string( v.get_position().chromosome() ), "3" ) ;
}

namespace {
	// How a source says its files name their samples, one line per file.
	struct NamingRecorder: public SampleNamingVisitor {
		std::vector< std::string > lines ;
		void samples_not_compared( SNPDataSource const& file ) override { lines.push_back( "not compared: " + file.get_source_spec() ) ; }
		void stores_sample_ids( SNPDataSource const& file ) override {
			std::string ids ;
			// Each id is preceded by a space, which gives lines such as "stores: s1 s2". The ids
			// are kept in the order the source sends them, so a reader that sorted them would be
			// noticed.
			file.get_sample_ids( [&ids]( uint64_t, std::string const& id ) { ids += " " + id ; } ) ;
			lines.push_back( "stores:" + ids ) ;
		}
		void lists_families( BedFileSNPDataSource const& file ) override { lines.push_back( "lists families: " + file.fam_filename() ) ; }
	} ;

	// Takes the base class, so a single reader and a whole chain are asked in the same way.
	std::vector< std::string > naming_of( SNPDataSource const& source ) {
		NamingRecorder recorder ;
		source.visit_sample_naming( recorder ) ;
		return recorder.lines ;
	}
}

// Each reader says how its file names its samples, and a chain answers for
// each member in order, so that every file of a cohort is compared with the
// sample file in its own way.
TEST( SourceChain, EachMemberSaysHowItsFileNamesItsSamples ) {
	TempDir dir ;
	std::string const gen = dir.write( "a.gen", "S1 r1 10 A G 1 0 0 0 1 0\n" ) ;
	testing_support::GenotypeTable table ;
	table.sample_ids = { "s1", "s2" } ;
	table.variants = { testing_support::VariantId{ "S2", "r2", "01", 20 } } ;
	table.values = { { { 255, 0 }, { 0, 255 } } } ;
	std::string const bgen = dir.write( "b.bgen", table.bgen_file() ) ;
	// Two samples, one variant: the first homozygous, the second missing.
	std::string const bed = dir.write( "c.bed", std::string( "\x6C\x1B\x01\x07", 4 ) ) ;
	// The .bim and .fam files share the name of the .bed file and lie beside it; opening c.bed is
	// enough for the reader to find them.
	dir.write( "c.bim", "1 r3 0 30 A G\n" ) ;
	std::string const fam = dir.write( "c.fam", "F1 I1 0 0 1 -9\nF2 I2 0 0 2 -9\n" ) ;

	// The text formats that name their samples in a header: each name as
	// the file spells it, in the file's order.
	std::string const vcf = dir.write( "d.vcf",
		"##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tv2\tv1\n1\t40\tr4\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n"
	) ;
	std::string const dosage = dir.write( "e.dosage", "chromosome SNPID rsid position alleleA alleleB d1 d3 d2\n01 S5 r5 50 A G 0 1 2\n" ) ;
	std::string const hla = dir.write( "f.txt", "IndividualID A_A A_B B_B\nh2 1 0 0\nh1 0 1 0\n" ) ;

	// The type is guessed from the file unless a row gives one. The HLA table is called f.txt,
	// which tells no format, so its row names the type.
	struct Case { std::string file ; std::string line ; std::string filetype = "guess" ; } const cases[] = {
		{ gen, "not compared: " + gen },
		{ bgen, "stores: s1 s2" },
		{ bed, "lists families: " + fam },
		{ vcf, "stores: v2 v1" },
		{ dosage, "stores: d1 d3 d2" },
		{ hla, "stores: h2 h1", "hlaimp" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.file ) ;
		EXPECT_EQ( naming_of( *SNPDataSource::create( c.file, Chromosome(), std::nullopt, c.filetype ) ), std::vector< std::string >{ c.line } ) ;
	}

	// The GEN file is listed twice, so the expected lines show that the chain answers once per
	// member and does not merge equal files. The order also differs from that of the cases, so it
	// must come from the chain.
	SNPDataSourceChain::UniquePtr const chain = SNPDataSourceChain::create( {
		FilenameMatch( bed, "" ), FilenameMatch( gen, "" ), FilenameMatch( bgen, "" ), FilenameMatch( gen, "" )
	} ) ;
	std::vector< std::string > const expected = { cases[2].line, cases[0].line, cases[1].line, cases[0].line } ;
	EXPECT_EQ( naming_of( *chain ), expected ) ;
	// A chain without members calls no method of the visitor, so the list stays empty.
	EXPECT_EQ( naming_of( SNPDataSourceChain() ), std::vector< std::string >{} ) ;
}

// The sample source that adds dosage columns of conditioning variants.

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"
#include "ProbabilityRowsReader.hpp"

using namespace ruzerev ;
typedef CohortIndividualSource CIS ;
typedef WithSNPDosagesCohortIndividualSource Dosages ;

namespace {
	double const not_a_number = std::numeric_limits< double >::quiet_NaN() ;

	// One variant of an in-memory genotype source: its identity and each
	// sample's (AA, AB, BB); an empty row is a sample the reader sends
	// nothing for.
	struct Variant {
		std::string snpid ;
		std::string rsid ;
		std::string position ;
		std::vector< std::vector< double > > probabilities ;
	} ;

	// Counts the variants whose data it reads and those it skips, and can be
	// made unreadable by reading one variant's data.
	class VariantListSource: public SNPDataSource {
	public:
		explicit VariantListSource( std::vector< Variant > variants, std::size_t samples = 3 ):
			m_variants( std::move( variants ) ), m_samples( samples )
		{}

		std::size_t reads = 0 ;
		std::size_t skips = 0 ;
		std::size_t fail_at = std::size_t( -1 ) ;

		Metadata get_metadata() const override { return Metadata() ; }
		operator bool() const override { return m_good ; }
		unsigned int number_of_samples() const override { return unsigned( m_samples ) ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount( m_variants.size() ) ; }
		std::string get_source_spec() const override { return "genotypes.gen" ; }

	private:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override {
			if( m_next == m_variants.size() ) {
				m_good = false ;
				return ;
			}
			Variant const& v = m_variants[ m_next ] ;
			*out = VariantIdentifyingData( v.snpid, v.rsid, GenomePosition( v.position ), "A", "G" ) ;
		}
		VariantDataReader::UniquePtr read_variant_data_impl() override {
			++reads ;
			if( m_next == fail_at ) {
				m_good = false ;
			}
			return VariantDataReader::UniquePtr( new testing_support::ProbabilityRowsReader( m_variants[ m_next++ ].probabilities, m_samples ) ) ;
		}
		void ignore_snp_probability_data_impl() override { ++skips ; ++m_next ; }
		void reset_to_start_impl() override { m_next = 0 ; m_good = true ; }

		std::vector< Variant > const m_variants ;
		std::size_t const m_samples ;
		std::size_t m_next = 0 ;
		bool m_good = true ;
	} ;

	std::vector< std::vector< double > > const certain = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } ;

	// Four variants; rs2 is also SNP_B at 1:1001.
	std::vector< Variant > four_variants() {
		return {
			{ "SNP_A", "rs1", "1:1000", certain },
			{ "SNP_B", "rs2", "1:1001", { { 0.1, 0.2, 0.3 }, { 0, 0, 0 }, {} } },
			{ "SNP_C", "rs3", "1:1002", certain },
			{ "SNP_D", "rs4", "2:1000", { { 0.2, 0.8, 0 }, { 0.5, 0.5, not_a_number }, { 0, 0.5, 0.5 } } }
		} ;
	}

	std::string const three_samples =
		"ID_1 ID_2 missing age\n"
		"0 0 0 C\n"
		"s1 s1 0 30\n"
		"s2 s2 0 40\n"
		"s3 s3 0 NA\n" ;

	CIS::ConstUniquePtr sample_source( std::string const& text = three_samples ) {
		return CIS::create( "data://" + text, "NA", "categorical" ) ;
	}

	// A request from (spec, kinds) pairs, in order.
	Dosages::Request request( std::vector< std::pair< std::string, std::set< std::string > > > const& entries ) {
		Dosages::Request result ;
		for( auto const& entry: entries ) {
			result.emplace_back( Dosages::create_snp_matcher( entry.first, "=" ), entry.second ) ;
		}
		return result ;
	}

	// The values of one column as text, "NA" for missing, read by name and
	// checked against the values read by index.
	std::string column_text( CIS const& source, std::string const& name ) {
		std::size_t const column = source.get_column_spec().find_column( name ) ;
		std::ostringstream out ;
		for( std::size_t i = 0; i < source.get_number_of_individuals(); ++i ) {
			CIS::Entry const by_name = source.get_entry( i, name ) ;
			EXPECT_EQ( by_name, source.get_entry( i, column ) ) << name << " sample " << i ;
			out << ( i > 0 ? " " : "" ) << by_name ;
		}
		return out.str() ;
	}

	std::vector< std::string > added_columns( CIS const& source, std::size_t wrapped_columns ) {
		std::vector< std::string > names = source.get_column_spec().get_names() ;
		return std::vector< std::string >( names.begin() + std::ptrdiff_t( wrapped_columns ), names.end() ) ;
	}
}

TEST( WithSNPDosagesSource, EachKindGivesItsDosageFromTheProbabilitiesAsRead ) {
	struct Case {
		char const* kind ;
		// rs2: (0.1, 0.2, 0.3), all zeros, nothing sent; rs4: (0.2, 0.8, 0),
		// (0.5, 0.5, NaN), (0, 0.5, 0.5): a NaN reaches the dosages that use it.
		char const* rs2 ;
		char const* rs4 ;
	} const cases[] = {
		{ "add", "0.8 NA NA", "0.8 NA 1.5" },
		{ "dom", "0.5 NA NA", "0.8 NA 1" },
		{ "het", "0.2 NA NA", "0.8 0.5 0.5" },
		{ "rec", "0.3 NA NA", "0 NA 0.5" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.kind ) ;
		VariantListSource genotypes( four_variants() ) ;
		Dosages::UniquePtr const source = Dosages::create( sample_source(), genotypes, request( { { "rs2", { c.kind } }, { "snpid=SNP_D", { c.kind } } } ) ) ;
		std::string const suffix = std::string( ":" ) + c.kind ;
		EXPECT_EQ( added_columns( *source, 4 ), ( std::vector< std::string >{ "rsid~rs2" + suffix, "snpid~SNP_D" + suffix } ) ) ;
		EXPECT_EQ( column_text( *source, "rsid~rs2" + suffix ), c.rs2 ) ;
		EXPECT_EQ( column_text( *source, "snpid~SNP_D" + suffix ), c.rs4 ) ;
		CIS::ColumnSpec const spec = source->get_column_spec() ;
		EXPECT_EQ( spec[ "rsid~rs2" + suffix ].type(), CIS::eContinuousCovariate ) ;
		// A dosage is a double, or the missing value.
		EXPECT_TRUE( source->get_entry( 0, "rsid~rs2" + suffix ).is_double() ) ;
		EXPECT_TRUE( source->get_entry( 1, "rsid~rs2" + suffix ).is_missing() ) ;
		// The sample file's own columns are unchanged.
		EXPECT_EQ( column_text( *source, "age" ), "30 40 NA" ) ;
	}
}

TEST( WithSNPDosagesSource, ReadsTheSourceOnceSkippingOtherVariantsAndAddsColumnsInFileOrder ) {
	VariantListSource genotypes( four_variants() ) ;
	// Asked for in the opposite order of the file; "gen" is no kind here and
	// adds nothing, yet rs3 must still be found once.
	Dosages::UniquePtr const source = Dosages::create(
		sample_source(), genotypes,
		request( { { "rs4", { "rec", "add" } }, { "rs3", { "gen" } }, { "pos=1:1000", { "het", "rec", "dom", "add" } } } )
	) ;
	EXPECT_EQ( added_columns( *source, 4 ), ( std::vector< std::string >{
		"position=1:1000:add", "position=1:1000:dom", "position=1:1000:het", "position=1:1000:rec",
		"rsid~rs4:add", "rsid~rs4:rec"
	} ) ) ;
	EXPECT_EQ( column_text( *source, "position=1:1000:add" ), "0 1 2" ) ;
	EXPECT_EQ( column_text( *source, "position=1:1000:dom" ), "0 1 1" ) ;
	EXPECT_EQ( genotypes.reads, 3u ) ;
	EXPECT_EQ( genotypes.skips, 1u ) ;
	// Left at its end: the caller rewinds it.
	EXPECT_FALSE( genotypes ) ;
	EXPECT_EQ( genotypes.number_of_snps_read(), 4u ) ;

	EXPECT_EQ( source->get_number_of_individuals(), 3u ) ;
	EXPECT_EQ( source->get_source_spec(), "with-snp-dosages:(unknown)" ) ;
	EXPECT_EQ( source->get_parent_source().get_source_spec(), "(unknown)" ) ;
	EXPECT_EQ( &source->get_base_source(), &source->get_parent_source() ) ;
	EXPECT_TRUE( source->check_for_column( "rsid~rs4:rec" ) ) ;
	EXPECT_FALSE( source->check_for_column( "rsid~rs4:dom" ) ) ;
	// Any spelling of id_1 names the sample identifier.
	EXPECT_EQ( source->get_entry( 2, "id_1" ).as< std::string >(), "s3" ) ;
	try {
		source->get_entry( 0, "rsid~rs4:dom" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_arguments(), "column_name=\"rsid~rs4:dom\".\n" ) ;
	}
}

TEST( WithSNPDosagesSource, RequestsOfOneVariantUnderOneNameShareIt ) {
	// The same test text twice is the same variant: its kinds are pooled and
	// the variant is found once.
	VariantListSource genotypes( four_variants() ) ;
	Dosages::UniquePtr const source = Dosages::create(
		sample_source(), genotypes, request( { { "rs1", { "dom" } }, { "rsid=rs1", { "add", "dom" } } } )
	) ;
	EXPECT_EQ( added_columns( *source, 4 ), ( std::vector< std::string >{ "rsid~rs1:add", "rsid~rs1:dom" } ) ) ;
}

TEST( WithSNPDosagesSource, ConditioningErrorsNameTheSourceAndTheVariant ) {
	typedef std::vector< std::pair< std::string, std::set< std::string > > > Entries ;
	std::vector< Variant > with_twin = four_variants() ;
	with_twin.push_back( { "SNP_E", "rs1", "3:5", certain } ) ;
	struct Case {
		char const* name ;
		std::vector< Variant > variants ;
		Entries entries ;
		std::string sample_text ;
		// The error's class, source and key.
		std::string error ;
	} const cases[] = {
		{ "not found", four_variants(), { { "rs1", { "add" } }, { "rs9", { "add" } } }, three_samples,
			"ruzerev::KeyNotFoundError genotypes.gen rsid~rs9" },
		// Each request is checked in order: the first one missing is named.
		{ "first missing named", four_variants(), { { "rs8", { "add" } }, { "rs9", { "add" } } }, three_samples,
			"ruzerev::KeyNotFoundError genotypes.gen rsid~rs8" },
		{ "kinds that add nothing still need the variant", four_variants(), { { "rs9", { "gen" } } }, three_samples,
			"ruzerev::KeyNotFoundError genotypes.gen rsid~rs9" },
		// rs1 at 1:1000 goes to the rsid test, tried first.
		{ "one variant for two tests", four_variants(), { { "rs1", { "add" } }, { "pos=1:1000", { "add" } } }, three_samples,
			"ruzerev::KeyNotFoundError genotypes.gen position=1:1000" },
		{ "twice in the file", with_twin, { { "rs1", { "add" } } }, three_samples,
			"ruzerev::DuplicateSNPError genotypes.gen rsid~rs1" },
		{ "column exists", four_variants(), { { "rs2", { "dom", "add" } } },
			"ID_1 ID_2 missing rsid~rs2:dom\n0 0 0 C\ns1 s1 0 1\ns2 s2 0 1\ns3 s3 0 1\n",
			"ruzerev::ColumnAlreadyExistsError with-snp-dosages:(unknown) rsid~rs2:dom" },
		{ "a variant taken by an earlier test", four_variants(), { { "rs2", { "dom" } }, { "snpid=SNP_B", { "add" } }, { "SNP_B", { "het" } } },
			three_samples, "ruzerev::KeyNotFoundError genotypes.gen snpid~SNP_B" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		VariantListSource genotypes( c.variants ) ;
		std::string error = "no error" ;
		try {
			Dosages::create( sample_source( c.sample_text ), genotypes, request( c.entries ) ) ;
		} catch( KeyNotFoundError const& e ) {
			error = std::string( e.what() ) + " " + e.get_source() + " " + e.get_key() ;
		} catch( DuplicateKeyError const& e ) {
			error = std::string( e.what() ) + " " + e.get_source() + " " + e.get_key() ;
		}
		EXPECT_EQ( error, c.error ) ;
	}
}

TEST( WithSNPDosagesSource, UnreadableGenotypeDataIsAnError ) {
	VariantListSource genotypes( four_variants() ) ;
	genotypes.fail_at = 1 ;
	try {
		Dosages::create( sample_source(), genotypes, request( { { "rs2", { "add" } } } ) ) ;
		ADD_FAILURE() << "no error" ;
	} catch( MalformedInputError const& e ) {
		EXPECT_EQ( e.get_source(), "genotypes.gen" ) ;
		EXPECT_EQ( e.get_line(), 1 ) ;
	}
}

TEST( WithSNPDosagesSource, AddedColumnsMustBeNew ) {
	VariantListSource genotypes( four_variants() ) ;
	Dosages::UniquePtr source = Dosages::create( sample_source(), genotypes, request( { { "rs1", { "add" } } } ) ) ;
	source->add_column( "extra", { 1.5, not_a_number, -2 } ) ;
	EXPECT_EQ( column_text( *source, "extra" ), "1.5 NA -2" ) ;
	for( char const* name: { "age", "ID_2", "rsid~rs1:add", "extra" } ) {
		SCOPED_TRACE( name ) ;
		EXPECT_THROW( source->add_column( name, { 0, 0, 0 } ), ColumnAlreadyExistsError ) ;
	}
	EXPECT_EQ( source->get_column_spec().size(), 6u ) ;
}

TEST( WithSNPDosagesSource, AVariantReadTheOtherWayRoundCountsTheOtherAllele ) {
	// rs4's probabilities (0.2, 0.8, 0), (0.5, 0.5, NaN), (0, 0.5, 0.5) read
	// the other way round: (0, 0.8, 0.2), (NaN, 0.5, 0.5), (0.5, 0.5, 0);
	// the NaN moves to the dosages that use AA.
	struct Case {
		char const* kind ;
		char const* as_read ;
		char const* swapped ;
	} const cases[] = {
		{ "add", "0.8 NA 1.5", "1.2 1.5 0.5" },
		{ "dom", "0.8 NA 1", "1 1 0.5" },
		{ "het", "0.8 0.5 0.5", "0.8 0.5 0.5" },
		{ "rec", "0 NA 0.5", "0.2 0.5 0" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.kind ) ;
		for( bool const swap: { false, true } ) {
			VariantListSource genotypes( four_variants() ) ;
			std::vector< std::string > asked ;
			Dosages::UniquePtr const source = Dosages::create(
				sample_source(), genotypes, request( { { "rs4", { c.kind } }, { "pos=01:1000", { "add" } } } ),
				[&asked, swap]( std::string const& display, VariantIdentifyingData const& variant ) {
					asked.push_back( display + " " + variant.get_primary_id() ) ;
					return swap && display == "rsid~rs4" ;
				}
			) ;
			EXPECT_EQ( column_text( *source, "rsid~rs4:" + std::string( c.kind ) ), swap ? c.swapped : c.as_read ) ;
			// Only the variant the answer names is read the other way round;
			// a chromosome given as 01 finds the variant at 1:1000.
			EXPECT_EQ( column_text( *source, "position=01:1000:add" ), "0 1 2" ) ;
			EXPECT_EQ( asked, ( std::vector< std::string >{ "position=01:1000 rs1", "rsid~rs4 rs4" } ) ) ;
			ASSERT_EQ( source->found_variants().size(), 2u ) ;
			EXPECT_EQ( source->found_variants()[0].first, "position=01:1000" ) ;
			EXPECT_EQ( source->found_variants()[1].second.get_primary_id(), "rs4" ) ;
		}
	}
}

TEST( WithSNPDosagesSource, AnOrientationThatRefusesAVariantEndsTheCreation ) {
	struct Refused {} ;
	VariantListSource genotypes( four_variants() ) ;
	EXPECT_THROW(
		Dosages::create(
			sample_source(), genotypes, request( { { "rs2", { "add" } } } ),
			[]( std::string const&, VariantIdentifyingData const& ) -> bool { throw Refused() ; }
		),
		Refused
	) ;
}

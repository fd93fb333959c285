/*
 * Checks the calling protocol between a variant data reader and the setter that receives its
 * per-sample data. An in-memory reader replays a table of samples into whichever setter it is
 * given: initialise once, then for each sample its index, its entry layout and its values, and
 * finalise once at the end. A recording setter turns those calls into text, so that order and
 * arguments can be compared as lists of strings. Other tests pass in setters that lack some value
 * forms, or that receive per variant, and check the error or program stop that follows. The last
 * test pins the enum codes and type identities on which the rest relies.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

using namespace ruzerev ;

namespace {
	// Each alternative has a set_value overload of the same type. int64_t is the setters' Integer,
	// as asserted in the last test, so visiting a Value selects an overload without a numeric
	// conversion.
	typedef std::variant< MissingValue, std::string, int64_t, double > Value ;

	// The entry count is not stored: get() takes it from values.size(), so it cannot disagree with
	// the values sent. Ploidy, order and type are passed on unchecked.
	struct SampleData {
		uint32_t ploidy ;
		OrderType order ;
		ValueType type ;
		std::vector< Value > values ;
	} ;

	// A reader over an in-memory table of samples. It follows the protocol and,
	// like the GEN reader, sends a sample's values whatever set_sample returns.
	struct TableReader: public VariantDataReader {
		TableReader( std::size_t number_of_alleles, std::vector< SampleData > const& samples ):
			m_number_of_alleles( number_of_alleles ),
			m_samples( samples )
		{}

		using VariantDataReader::get ;
		// The spec is ignored, so "GP" delivers the same table as ":genotypes:" even though
		// supports() accepts only the latter.
		TableReader& get( std::string const&, PerSampleSetter& setter ) override {
			setter.initialise( m_samples.size(), m_number_of_alleles ) ;
			for( std::size_t i = 0; i < m_samples.size(); ++i ) {
				setter.set_sample( i ) ;
				SampleData const& sample = m_samples[i] ;
				setter.set_number_of_entries( sample.ploidy, sample.values.size(), sample.order, sample.type ) ;
				for( std::size_t j = 0; j < sample.values.size(); ++j ) {
					// Visit a copy: the string overload takes a non-const reference, so a setter
					// may alter what it gets. The table is const and must give the same values on
					// the next get().
					Value value = sample.values[j] ;
					std::visit( [&]( auto& v ) { setter.set_value( j, v ) ; }, value ) ;
				}
			}
			// Not reached if a setter throws from one of the calls above.
			setter.finalise() ;
			return *this ;
		}
		bool supports( std::string const& spec ) const override { return spec == ":genotypes:" ; }
		void get_supported_specs( SpecSetter setter ) const override { setter( ":genotypes:", "Float" ) ; }
		std::size_t get_number_of_samples() const override { return m_samples.size() ; }

	private:
		std::size_t const m_number_of_alleles ;
		std::vector< SampleData > const m_samples ;
	} ;

	// Records every call it receives as one line of text.
	struct RecordingSetter: public vcf::PerSampleEntriesSetter {
		// The default is the largest std::size_t, an index no sample has, so set_sample() then
		// returns true for every sample.
		explicit RecordingSetter( std::size_t declined_sample = ~std::size_t( 0 ) ): m_declined_sample( declined_sample ) {}
		std::vector< std::string > calls ;

		void initialise( std::size_t n, std::size_t k ) override {
			calls.push_back( "initialise(" + std::to_string( n ) + "," + std::to_string( k ) + ")" ) ;
		}
		bool set_sample( std::size_t i ) override {
			calls.push_back( "set_sample(" + std::to_string( i ) + ")" ) ;
			return i != m_declined_sample ;
		}
		void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType order, ValueType type ) override {
			// The enums are written as their integer codes: a diploid sample with three genotype
			// probabilities gives "set_number_of_entries(2,3,3,1)".
			calls.push_back(
				"set_number_of_entries(" + std::to_string( ploidy ) + "," + std::to_string( n ) + ","
				+ std::to_string( int( order ) ) + "," + std::to_string( int( type ) ) + ")"
			) ;
		}
		// The forms NA, quoted text, i and d show which overload was called: integer 1 is recorded
		// as "i1", double 1 as "d1.000000".
		void set_value( std::size_t j, MissingValue const ) override { calls.push_back( "value(" + std::to_string( j ) + ",NA)" ) ; }
		void set_value( std::size_t j, std::string& v ) override { calls.push_back( "value(" + std::to_string( j ) + ",\"" + v + "\")" ) ; }
		void set_value( std::size_t j, Integer const v ) override { calls.push_back( "value(" + std::to_string( j ) + ",i" + std::to_string( v ) + ")" ) ; }
		void set_value( std::size_t j, double const v ) override { calls.push_back( "value(" + std::to_string( j ) + ",d" + std::to_string( v ) + ")" ) ; }
		void finalise() override { calls.push_back( "finalise()" ) ; }
	private:
		std::size_t const m_declined_sample ;
	} ;

	// Takes missing values only; every other form keeps the protocol's default.
	struct MissingOnlySetter: public vcf::EntrySetter {
		using vcf::EntrySetter::set_value ;
		// An override hides the base's other overloads of the same name; the using-declaration
		// keeps them callable on this type.
		void set_value( std::size_t, MissingValue const ) override {}
	} ;
}

TEST( PerSampleProtocol, ReaderPushesInProtocolOrderAndRepeatsOnSecondGet ) {
	TableReader reader( 2, {
		{ 2, ePerUnorderedGenotype, eProbability, { 0.25, 0.5, 0.25 } },
		{ 2, ePerUnorderedHaplotype, eAlleleIndex, { MissingValue(), int64_t( 1 ) } },
		{ 1, eUnorderedList, eUnspecifiedValue, { std::string( "x" ) } }
	} ) ;
	std::vector< std::string > const one_pass = {
		"initialise(3,2)",
		"set_sample(0)", "set_number_of_entries(2,3,3,1)", "value(0,d0.250000)", "value(1,d0.500000)", "value(2,d0.250000)",
		"set_sample(1)", "set_number_of_entries(2,2,5,2)", "value(0,NA)", "value(1,i1)",
		"set_sample(2)", "set_number_of_entries(1,1,2,0)", "value(0,\"x\")",
		"finalise()"
	} ;
	RecordingSetter setter ;
	EXPECT_EQ( &reader.get( "GP", setter ), &reader ) ;
	EXPECT_EQ( setter.calls, one_pass ) ;

	reader.get( "GP", setter ) ;
	// The setter appends and is never cleared, so a second get() must leave the same sequence
	// twice.
	std::vector< std::string > two_passes = one_pass ;
	two_passes.insert( two_passes.end(), one_pass.begin(), one_pass.end() ) ;
	EXPECT_EQ( setter.calls, two_passes ) ;
}

TEST( PerSampleProtocol, VariantWithoutSamplesIsOnlyFramed ) {
	TableReader reader( 4, {} ) ;
	RecordingSetter setter ;
	reader.get( ":genotypes:", setter ) ;
	// The extra parentheses stop the macro from splitting its argument at the comma inside the
	// braces.
	EXPECT_EQ( setter.calls, ( std::vector< std::string >{ "initialise(0,4)", "finalise()" } ) ) ;
}

TEST( PerSampleProtocol, DefaultSetValueFormsRaiseOperationUnsupported ) {
	MissingOnlySetter setter ;
	vcf::EntrySetter& base = setter ;
	EXPECT_NO_THROW( base.set_value( 0, MissingValue() ) ) ;

	std::string text = "0/1" ;
	// The signatures are compared whole, parameter types included, so they prove which overload
	// raised the error.
	struct Case { std::function< void() > call ; char const* function ; } const cases[] = {
		{ [&]() { base.set_value( 1, text ) ; }, "virtual void ruzerev::vcf::EntrySetter::set_value(std::size_t, std::string&)" },
		{ [&]() { base.set_value( 2, vcf::EntrySetter::Integer( 7 ) ) ; }, "virtual void ruzerev::vcf::EntrySetter::set_value(std::size_t, ruzerev::vcf::EntrySetter::Integer)" },
		{ [&]() { base.set_value( 3, 0.5 ) ; }, "virtual void ruzerev::vcf::EntrySetter::set_value(std::size_t, double)" }
	} ;
	for( auto const& c: cases ) {
		try {
			c.call() ;
			// Unlike FAIL(), this does not return from the test, so the remaining overloads are
			// still tried.
			ADD_FAILURE() << "no error for " << c.function ;
		} catch( OperationUnsupportedError const& e ) {
			EXPECT_EQ( e.get_function(), c.function ) ;
			EXPECT_EQ( e.get_operation(), "call" ) ;
			EXPECT_EQ( e.get_object(), "ruzerev::vcf::EntrySetter" ) ;
			EXPECT_STREQ( e.what(), "ruzerev::OperationUnsupportedError" ) ;
		}
	}
}

// The genotype setter has no string form of its own, so the first value, "0", reaches the
// EntrySetter default, and its error passes out through the reader's get().
TEST( PerSampleProtocol, StringSentToGenotypeSetterIsUnsupported ) {
	TableReader reader( 2, { { 2, ePerUnorderedHaplotype, eAlleleIndex, { std::string( "0" ), std::string( "1" ) } } } ) ;
	Eigen::MatrixXd result ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( result, "identity" ) ;
	try {
		reader.get( ":genotypes:", setter ) ;
		FAIL() << "no error" ;
	} catch( OperationUnsupportedError const& e ) {
		EXPECT_EQ( e.get_function(), "virtual void ruzerev::vcf::EntrySetter::set_value(std::size_t, std::string&)" ) ;
	}
}

TEST( PerSampleProtocol, GenotypeSetterIsDeliveredPerSampleNotPerVariant ) {
	// A genotype setter is both kinds of receiver; overload resolution must
	// choose per-sample delivery, which readers implement.
	TableReader reader( 2, {
		{ 2, ePerUnorderedHaplotype, eAlleleIndex, { int64_t( 0 ), int64_t( 1 ) } },
		{ 2, ePerSample, eDosage, { int64_t( 2 ) } }
	} ) ;
	Eigen::MatrixXd result ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( result, "identity" ) ;
	VariantDataReader& as_base = reader ;
	as_base.get( ":genotypes:", setter ) ;
	// One row per sample, with the column given by the count of allele 1: alleles 0 and 1 give
	// column 1, and dosage 2 gives column 2.
	Eigen::MatrixXd expected( 2, 3 ) ;
	expected << 0, 1, 0,
	            0, 0, 1 ;
	EXPECT_EQ( result, expected ) ;
}

TEST( PerSampleProtocolDeathTest, PerVariantDeliveryStopsTheProgram ) {
	struct PerVariantOnly: public vcf::EntriesSetter {
		void set_value( std::size_t, MissingValue const ) override {}
		void set_number_of_entries( uint32_t, std::size_t, OrderType, ValueType ) override {}
	} per_variant ;
	TableReader reader( 2, {} ) ;
	VariantDataReader& as_base = reader ;
	// The statement runs in a child process, which must die with text matching the pattern on its
	// error output; a thrown exception would not pass.
	EXPECT_DEATH( as_base.get( "GT", per_variant ), "per_variant_delivery_is_supported" ) ;
}

TEST( PerSampleProtocol, CodesAndCopyability ) {
	// The unscoped enums convert to int, so both fit in one table. Orders start at 1 but value
	// types at 0; the recorded strings above depend on these codes.
	struct Code { int got ; int expected ; } const codes[] = {
		{ eUnspecifiedOrder, 1 }, { eUnorderedList, 2 }, { ePerUnorderedGenotype, 3 }, { ePerOrderedHaplotype, 4 },
		{ ePerUnorderedHaplotype, 5 }, { ePerPhasedHaplotypePerAllele, 6 }, { ePerAllele, 7 }, { ePerSample, 8 },
		{ eUnspecifiedValue, 0 }, { eProbability, 1 }, { eAlleleIndex, 2 }, { eDosage, 3 }, { eFlagValue, 4 }
	} ;
	for( auto const& c: codes ) {
		EXPECT_EQ( c.got, c.expected ) ;
	}
	static_assert( std::is_same< vcf::EntriesSetter::OrderType, OrderType >::value, "" ) ;
	static_assert( std::is_same< vcf::EntriesSetter::ValueType, ValueType >::value, "" ) ;
	static_assert( std::is_same< vcf::EntrySetter::Integer, int64_t >::value, "" ) ;
	static_assert( !std::is_copy_constructible< vcf::PerSampleEntriesSetter >::value, "" ) ;
	static_assert( !std::is_copy_assignable< vcf::PerSampleEntriesSetter >::value, "" ) ;
	static_assert( std::is_same< VariantDataReader::PerSampleSetter, vcf::PerSampleEntriesSetter >::value, "" ) ;
}

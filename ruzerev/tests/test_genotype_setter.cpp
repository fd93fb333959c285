/*
 * Checks how the values given for the samples of a variant become three numbers per sample, AA, AB
 * and BB, in a matrix, a callback or a vector. The calls follow a fixed order: initialise with the
 * numbers of samples and alleles, then for each sample set_sample, set_number_of_entries and one
 * set_value per entry, then finalise. The result for a sample goes out when its last value
 * arrives. The helpers send_sample and send_variant make these calls from a Sample, and tests that
 * care about timing make them by hand. Refusals are compared by exact function, argument and
 * condition texts, and some also by sample number and readable cause. Each test builds its own
 * setters and targets.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>
#include <string>
#include <variant>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

using namespace ruzerev ;

namespace {
	// The alternative held decides the type with which set_value is called, so integers, doubles
	// and missing values take separate routes through the setter.
	typedef std::variant< MissingValue, int64_t, double > Value ;
	typedef vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > MatrixSetter ;

	// Ploidy is kept apart from the number of values because neither gives the other: a diploid
	// sample may send three probabilities, two, a single dosage, or four probabilities per
	// haplotype.
	struct Sample {
		uint32_t ploidy ;
		OrderType order ;
		ValueType type ;
		std::vector< Value > values ;
	} ;

	void send_sample( vcf::PerSampleEntriesSetter& setter, std::size_t i, Sample const& sample ) {
		setter.set_sample( i ) ;
		// Has to come before the values: the count tells the setter which value is the last, and
		// the two types tell it how to read them.
		setter.set_number_of_entries( sample.ploidy, sample.values.size(), sample.order, sample.type ) ;
		for( std::size_t j = 0; j < sample.values.size(); ++j ) {
			// The generic lambda passes the value on in the type it is held in, so an int64_t is
			// not turned into a double on the way.
			std::visit( [&]( auto v ) { setter.set_value( j, v ) ; }, sample.values[j] ) ;
		}
	}

	void send_variant( vcf::PerSampleEntriesSetter& setter, std::vector< Sample > const& samples ) {
		// The allele count is fixed at 2, the one number the setter takes; tests of other counts
		// call initialise themselves.
		setter.initialise( samples.size(), 2 ) ;
		for( std::size_t i = 0; i < samples.size(); ++i ) {
			send_sample( setter, i, samples[i] ) ;
		}
		setter.finalise() ;
	}

	// Runs f, which must raise BadArgumentError, and returns the error.
	BadArgumentError expect_bad_argument( std::function< void() > f ) {
		// Another type of exception is not caught and ends the test as a failure. The error is
		// returned by value as a BadArgumentError, so the sample and cause of a GenotypeValueError
		// are lost here; tests that need them catch that type themselves.
		try {
			f() ;
		} catch( BadArgumentError const& e ) {
			return e ;
		}
		// FAIL() returns without a value and cannot be used in a function that returns one. The
		// failure is recorded instead, and an empty error lets the caller go on.
		ADD_FAILURE() << "no BadArgumentError" ;
		return BadArgumentError( "", "" ) ;
	}

	Value I( int64_t v ) { return v ; }
	Value D( double v ) { return v ; }
	Value const NA = MissingValue() ;

	// Whole signatures, compared as exact text: a renamed class or a changed parameter type
	// changes what is expected. The two store texts differ in T alone, which shows whether the
	// refused value arrived as an integer or as a double.
	char const* const set_number_of_entries_function =
		"virtual void ruzerev::vcf::GenotypeSetterBase::set_number_of_entries(uint32_t, std::size_t, "
		"ruzerev::vcf::EntriesSetter::OrderType, ruzerev::vcf::EntriesSetter::ValueType)" ;
	char const* const store_integer_function = "void ruzerev::vcf::GenotypeSetterBase::store(T) [with T = long int]" ;
	char const* const store_double_function = "void ruzerev::vcf::GenotypeSetterBase::store(T) [with T = double]" ;
}

TEST( GenotypeSetter, AcceptedShapesGiveTheirTriples ) {
	// AA, AB and BB are the expected result. A haploid sample fills AA and BB and leaves AB at 0.
	// One missing value makes the whole triple 0, even when the others are known. Two
	// probabilities for a diploid sample are AA and AB, with BB left at 0. The phred scale changes
	// probabilities only: allele calls and dosages come out the same under either scale.
	struct Case {
		char const* what ;
		char const* scale ;
		Sample sample ;
		double AA, AB, BB ;
	} const cases[] = {
		{ "probabilities", "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.1 ), D( 0.2 ), D( 0.7 ) } }, 0.1, 0.2, 0.7 },
		{ "integer probabilities", "identity", { 2, ePerUnorderedGenotype, eProbability, { I( 0 ), I( 1 ), I( 0 ) } }, 0, 1, 0 },
		// 10^(-10/10) = 0.1, 10^(-20/10) = 0.01, 10^0 = 1.
		{ "phred integers", "phred", { 2, ePerUnorderedGenotype, eProbability, { I( 10 ), I( 20 ), I( 0 ) } }, 0.1, 0.01, 1 },
		{ "phred doubles", "phred", { 2, ePerUnorderedGenotype, eProbability, { D( 10 ), D( 20 ), D( 0 ) } }, 0.1, 0.01, 1 },
		{ "missing probability", "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.1 ), NA, D( 0.7 ) } }, 0, 0, 0 },
		{ "two diploid probabilities", "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.3 ), D( 0.7 ) } }, 0.3, 0.7, 0 },
		{ "haploid probabilities", "identity", { 1, ePerUnorderedGenotype, eProbability, { D( 0.3 ), D( 0.7 ) } }, 0.3, 0, 0.7 },
		{ "haploid phred", "phred", { 1, ePerUnorderedGenotype, eProbability, { I( 0 ), I( 10 ) } }, 1, 0, 0.1 },
		{ "unphased 0/1", "identity", { 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 0 ), I( 1 ) } }, 0, 1, 0 },
		{ "unphased 1/0", "identity", { 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 1 ), I( 0 ) } }, 0, 1, 0 },
		{ "phased 1|0", "identity", { 2, ePerOrderedHaplotype, eAlleleIndex, { I( 1 ), I( 0 ) } }, 0, 1, 0 },
		{ "phased 0|0", "identity", { 2, ePerOrderedHaplotype, eAlleleIndex, { I( 0 ), I( 0 ) } }, 1, 0, 0 },
		{ "unphased 1/1", "identity", { 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 1 ), I( 1 ) } }, 0, 0, 1 },
		{ "calls as doubles", "identity", { 2, ePerUnorderedHaplotype, eAlleleIndex, { D( 1.0 ), D( 0.0 ) } }, 0, 1, 0 },
		{ "calls ignore phred", "phred", { 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 1 ), I( 1 ) } }, 0, 0, 1 },
		{ "one missing allele", "identity", { 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 1 ), NA } }, 0, 0, 0 },
		{ "missing first allele", "identity", { 2, ePerUnorderedHaplotype, eAlleleIndex, { NA, I( 0 ) } }, 0, 0, 0 },
		{ "haploid A", "identity", { 1, ePerOrderedHaplotype, eAlleleIndex, { I( 0 ) } }, 1, 0, 0 },
		{ "haploid B", "identity", { 1, ePerOrderedHaplotype, eAlleleIndex, { I( 1 ) } }, 0, 0, 1 },
		{ "haploid missing", "identity", { 1, ePerUnorderedHaplotype, eAlleleIndex, { NA } }, 0, 0, 0 },
		{ "dosage 0", "identity", { 2, ePerSample, eDosage, { I( 0 ) } }, 1, 0, 0 },
		{ "dosage 1", "identity", { 2, ePerSample, eDosage, { I( 1 ) } }, 0, 1, 0 },
		{ "dosage 2", "identity", { 2, ePerSample, eDosage, { I( 2 ) } }, 0, 0, 1 },
		{ "dosage 2.0", "phred", { 2, ePerSample, eDosage, { D( 2.0 ) } }, 0, 0, 1 },
		{ "dosage missing", "identity", { 2, ePerSample, eDosage, { NA } }, 0, 0, 0 },
		// Per-haplotype allele probabilities (a1, b1, a2, b2) of independent
		// haplotypes: (a1 a2, a1 b2 + b1 a2, b1 b2). 0.9, 0.1, 0.8, 0.2 give
		// 0.72, 0.18 + 0.08 = 0.26 and 0.02.
		{ "haplotype probabilities", "identity", { 2, ePerPhasedHaplotypePerAllele, eProbability, { D( 0.9 ), D( 0.1 ), D( 0.8 ), D( 0.2 ) } }, 0.72, 0.26, 0.02 },
		{ "certain haplotypes", "identity", { 2, ePerPhasedHaplotypePerAllele, eProbability, { I( 0 ), I( 1 ), I( 1 ), I( 0 ) } }, 0, 1, 0 },
		{ "missing haplotype probability", "identity", { 2, ePerPhasedHaplotypePerAllele, eProbability, { D( 0.9 ), NA, D( 0.8 ), D( 0.2 ) } }, 0, 0, 0 },
		// 10^0 = 1 and 10^-1 = 0.1 for each haplotype: 1, 0.1 + 0.1 = 0.2, 0.01.
		{ "haplotype phred", "phred", { 2, ePerPhasedHaplotypePerAllele, eProbability, { I( 0 ), I( 10 ), I( 0 ), I( 10 ) } }, 1, 0.2, 0.01 },
		{ "haploid haplotype probabilities", "identity", { 1, ePerPhasedHaplotypePerAllele, eProbability, { D( 0.3 ), D( 0.7 ) } }, 0.3, 0, 0.7 }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		// Starts without rows or columns; initialise gives it one row per sample and three
		// columns.
		Eigen::MatrixXd result ;
		MatrixSetter setter( result, c.scale ) ;
		send_variant( setter, { c.sample } ) ;
		// ASSERT rather than EXPECT, because reading an element of a matrix with the wrong shape
		// would go out of bounds.
		ASSERT_EQ( result.rows(), 1 ) ;
		ASSERT_EQ( result.cols(), 3 ) ;
		// Compared with a tolerance of a few units in the last place, since the powers of ten and
		// the products of haplotype probabilities are rounded.
		EXPECT_DOUBLE_EQ( result( 0, 0 ), c.AA ) ;
		EXPECT_DOUBLE_EQ( result( 0, 1 ), c.AB ) ;
		EXPECT_DOUBLE_EQ( result( 0, 2 ), c.BB ) ;
	}
}

TEST( GenotypeSetter, NoValueCarriesOverBetweenSamplesOrVariants ) {
	// One row per callback: the sample index as a double, then AA, AB and BB.
	std::vector< std::vector< double > > sent ;
	std::function< void( uint64_t, double, double, double ) > callback = [&]( uint64_t i, double AA, double AB, double BB ) {
		sent.push_back( { double( i ), AA, AB, BB } ) ;
	} ;
	vcf::GenotypeSetter< std::function< void( uint64_t, double, double, double ) > > setter( callback, "identity" ) ;
	// The samples send three values, then two, then one, so a value left over from the sample
	// before would show. If BB were not cleared, the second row would end in 0.7 instead of 0.
	send_variant( setter, {
		{ 2, ePerUnorderedGenotype, eProbability, { D( 0.1 ), D( 0.2 ), D( 0.7 ) } },
		{ 2, ePerUnorderedGenotype, eProbability, { D( 0.4 ), D( 0.6 ) } },
		{ 2, ePerUnorderedGenotype, eProbability, { D( 0.9 ) } },
		{ 2, ePerUnorderedHaplotype, eAlleleIndex, { NA, NA } },
		{ 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 1 ), I( 1 ) } }
	} ) ;
	// A second variant on the same setter starts afresh.
	send_variant( setter, { { 2, ePerUnorderedGenotype, eProbability, { D( 0.5 ) } } } ) ;
	std::vector< std::vector< double > > const expected = {
		{ 0, 0.1, 0.2, 0.7 },
		{ 1, 0.4, 0.6, 0 },
		{ 2, 0.9, 0, 0 },
		{ 3, 0, 0, 0 },
		{ 4, 0, 0, 1 },
		{ 0, 0.5, 0, 0 }
	} ;
	// Exact equality is right here, because probabilities on the identity scale are passed on
	// unchanged.
	EXPECT_EQ( sent, expected ) ;
}

TEST( GenotypeSetter, OneResultPerSampleAtItsLastValueAndNoneWithoutValues ) {
	std::vector< uint64_t > sent ;
	std::function< void( uint64_t, double, double, double ) > callback = [&]( uint64_t i, double, double, double ) {
		sent.push_back( i ) ;
	} ;
	// The calls below are made one at a time to see at which of them the callback runs.
	vcf::GenotypeSetter< std::function< void( uint64_t, double, double, double ) > > setter( callback, "identity" ) ;
	setter.initialise( 3, 2 ) ;
	EXPECT_TRUE( setter.set_sample( 0 ) ) ;
	setter.set_number_of_entries( 2, 3, ePerUnorderedGenotype, eProbability ) ;
	setter.set_value( 0, 0.2 ) ;
	// A missing value counts towards the three entries like a number. It neither ends the sample
	// early nor keeps the result from being sent.
	setter.set_value( 1, MissingValue() ) ;
	EXPECT_TRUE( sent.empty() ) ;
	setter.set_value( 2, 0.3 ) ;
	// The third of three values completes the sample, so its result is out before the next
	// set_sample and before finalise.
	EXPECT_EQ( sent, std::vector< uint64_t >{ 0 } ) ;
	EXPECT_TRUE( setter.set_sample( 1 ) ) ; // no values for sample 1
	send_sample( setter, 2, { 2, ePerSample, eDosage, { I( 1 ) } } ) ;
	setter.finalise() ;
	// Sample 1 was started but given no values, so the callback never hears of it. The extra
	// parentheses keep the comma inside the braces from splitting the macro's arguments.
	EXPECT_EQ( sent, ( std::vector< uint64_t >{ 0, 2 } ) ) ;
}

TEST( GenotypeSetter, MatrixTargetIsSizedAndUnsentRowsAreZero ) {
	// Wrong in both dimensions and filled with 5, so a matrix that is not resized, or a row that
	// is not cleared, shows in the comparison.
	Eigen::MatrixXd result = Eigen::MatrixXd::Constant( 7, 2, 5.0 ) ;
	MatrixSetter setter( result, "identity" ) ;
	setter.initialise( 3, 2 ) ;
	send_sample( setter, 0, { 2, ePerSample, eDosage, { I( 0 ) } } ) ;
	// Started but given no values: the matrix still has a row for this sample, and the row must be
	// zero.
	setter.set_sample( 1 ) ;
	send_sample( setter, 2, { 2, ePerSample, eDosage, { I( 2 ) } } ) ;
	setter.finalise() ;
	Eigen::MatrixXd expected( 3, 3 ) ;
	expected << 1, 0, 0,
	            0, 0, 0,
	            0, 0, 1 ;
	EXPECT_EQ( result, expected ) ;
}

TEST( GenotypeSetter, ScaleMustBeIdentityOrPhred ) {
	Eigen::MatrixXd result ;
	EXPECT_NO_THROW( MatrixSetter( result, "identity" ) ) ;
	EXPECT_NO_THROW( MatrixSetter( result, "phred" ) ) ;
	// The name has to match exactly. A capital letter or a trailing blank is refused, and an empty
	// name does not fall back to a default.
	for( std::string const scale: { "Phred", "", "identity " } ) {
		BadArgumentError const e = expect_bad_argument( [&]() { MatrixSetter setter( result, scale ) ; } ) ;
		EXPECT_EQ( e.get_function(), "ruzerev::vcf::GenotypeSetterBase()" ) ;
		EXPECT_EQ( e.get_arguments(), "scale=\"" + scale + "\"" ) ;
		EXPECT_EQ( e.get_message(), "scale must be \"identity\" or \"phred\"" ) ;
	}
}

TEST( GenotypeSetter, VariantWithOtherThanTwoAllelesIsRefusedBeforeAnySample ) {
	int calls = 0 ;
	std::function< void( uint64_t, double, double, double ) > callback = [&]( uint64_t, double, double, double ) { ++calls ; } ;
	vcf::GenotypeSetter< std::function< void( uint64_t, double, double, double ) > > callback_setter( callback, "identity" ) ;
	// Already has the 4 by 3 shape that initialise would give it, so clearing the matrix before
	// the check would show as lost fives.
	Eigen::MatrixXd result = Eigen::MatrixXd::Constant( 4, 3, 5.0 ) ;
	MatrixSetter matrix_setter( result, "identity" ) ;
	// The casts give both setters one pointer type, so the refusal is tested through the base
	// interface for either target.
	for( vcf::PerSampleEntriesSetter* setter: { static_cast< vcf::PerSampleEntriesSetter* >( &callback_setter ), static_cast< vcf::PerSampleEntriesSetter* >( &matrix_setter ) } ) {
		// The neighbours of 2 on both sides.
		for( std::size_t const alleles: { 1, 3 } ) {
			BadArgumentError const e = expect_bad_argument( [&]() { setter->initialise( 4, alleles ) ; } ) ;
			EXPECT_EQ( e.get_function(), "virtual void ruzerev::vcf::GenotypeSetterBase::initialise(std::size_t, std::size_t)" ) ;
			EXPECT_EQ( e.get_arguments(), "nAlleles=" + std::to_string( alleles ) ) ;
			EXPECT_EQ( e.get_message(), "nAlleles == 2" ) ;
		}
	}
	EXPECT_EQ( calls, 0 ) ;
	// A refused variant leaves the target as it was, so results from an earlier variant are not
	// wiped.
	EXPECT_EQ( result, Eigen::MatrixXd::Constant( 4, 3, 5.0 ) ) ;
	// What a reader may ask first.
	EXPECT_TRUE( matrix_setter.takes_number_of_alleles( 2 ) ) ;
	// The same answer as initialise gives, but as a bool and without an exception.
	for( std::size_t const alleles: { 0, 1, 3 } ) {
		EXPECT_FALSE( matrix_setter.takes_number_of_alleles( alleles ) ) ;
	}
}

TEST( GenotypeSetter, OnlyFourOrderAndValuePairsAreAccepted ) {
	Eigen::MatrixXd result ;
	// One setter and one set_sample serve the whole loop, so a refused shape must leave the setter
	// able to take the next one.
	MatrixSetter setter( result, "identity" ) ;
	setter.initialise( 1, 2 ) ;
	setter.set_sample( 0 ) ;
	// Runs over 8 * 5 = 40 combinations as plain numbers, converted to the two types at the call.
	// The condition below has four parts, but the one for allele indices takes two orders.
	for( int order = 1; order <= 8; ++order ) {
		for( int type = 0; type <= 4; ++type ) {
			bool const accepted =
				( type == eProbability && order == ePerUnorderedGenotype )
				|| ( type == eAlleleIndex && ( order == ePerOrderedHaplotype || order == ePerUnorderedHaplotype ) )
				|| ( type == eDosage && order == ePerSample )
				|| ( type == eProbability && order == ePerPhasedHaplotypePerAllele ) ;
			SCOPED_TRACE( "order " + std::to_string( order ) + ", type " + std::to_string( type ) ) ;
			// What a reader may ask before it sends anything.
			EXPECT_EQ( setter.takes_values( OrderType( order ), ValueType( type ) ), accepted ) ;
			// Two alleles for each of the two haplotypes, two entries otherwise.
			std::size_t const n = ( order == ePerPhasedHaplotypePerAllele ) ? 4 : 2 ;
			// The count has to be one that the accepted pairs allow, or they would be refused for
			// their count instead of showing that the pair is taken.
			auto call = [&]() { setter.set_number_of_entries( 2, n, OrderType( order ), ValueType( type ) ) ; } ;
			if( accepted ) {
				EXPECT_NO_THROW( call() ) ;
			} else {
				BadArgumentError const e = expect_bad_argument( call ) ;
				EXPECT_EQ( e.get_function(), set_number_of_entries_function ) ;
				// Both types appear in the arguments as plain numbers, not as names.
				EXPECT_EQ( e.get_arguments(), "order_type=" + std::to_string( order ) + ", value_type=" + std::to_string( type ) ) ;
				// The message is the tested condition as text, spacing included, so rewriting the
				// condition changes it.
				EXPECT_EQ(
					e.get_message(),
					"((value_type == eProbability ) && (order_type == ePerUnorderedGenotype)) || ((value_type == eAlleleIndex) "
					"&& (order_type == ePerOrderedHaplotype || order_type == ePerUnorderedHaplotype)) || ((value_type == eDosage) "
					"&& (order_type == ePerSample)) || ((value_type == eProbability) && (order_type == ePerPhasedHaplotypePerAllele))"
				) ;
			}
		}
	}
}

TEST( GenotypeSetter, NumberOfEntriesMustBeOneToThree ) {
	Eigen::MatrixXd result ;
	MatrixSetter setter( result, "identity" ) ;
	setter.initialise( 1, 2 ) ;
	setter.set_sample( 0 ) ;
	for( std::size_t const n: { 0, 4, 10 } ) {
		// Ploidy equals n here, so 4 and 10 are also too high as ploidies. The message is still
		// about n, which means the count is checked before the ploidy.
		BadArgumentError const e = expect_bad_argument( [&]() { setter.set_number_of_entries( uint32_t( n ), n, ePerUnorderedHaplotype, eAlleleIndex ) ; } ) ;
		EXPECT_EQ( e.get_function(), set_number_of_entries_function ) ;
		EXPECT_EQ( e.get_arguments(), "n=" + std::to_string( n ) ) ;
		EXPECT_EQ( e.get_message(), "n == 1 || n == 2 || n == 3" ) ;
	}
	// Per-haplotype probabilities: two for each haplotype of a haploid or
	// diploid sample, nothing else.
	struct Shape { uint32_t ploidy ; std::size_t n ; } const shapes[] = { { 2, 3 }, { 2, 2 }, { 1, 4 }, { 3, 6 }, { 0, 0 } } ;
	for( Shape const& shape: shapes ) {
		BadArgumentError const e = expect_bad_argument( [&]() { setter.set_number_of_entries( shape.ploidy, shape.n, ePerPhasedHaplotypePerAllele, eProbability ) ; } ) ;
		EXPECT_EQ( e.get_arguments(), "n=" + std::to_string( shape.n ) ) ;
	}
}

TEST( GenotypeSetter, DosagesAndAlleleIndicesOutOfRangeAreRefused ) {
	// The refusal comes from set_value, at the value that is wrong: in { 0, 2 } the 0 is taken and
	// the 2 refused, while in { 0.5, 0 } the first value already fails. Doubles must equal a whole
	// number exactly, so 1.5 is refused though it lies between two valid dosages.
	struct Case {
		Sample sample ;
		char const* function ;
		char const* arguments ;
		char const* message ;
	} const cases[] = {
		{ { 2, ePerSample, eDosage, { I( 3 ) } }, store_integer_function, "value=3", "value == 0 || value == 1 || value == 2" },
		{ { 2, ePerSample, eDosage, { I( -1 ) } }, store_integer_function, "value=-1", "value == 0 || value == 1 || value == 2" },
		{ { 2, ePerSample, eDosage, { D( 1.5 ) } }, store_double_function, "value=1.5", "value == 0 || value == 1 || value == 2" },
		{ { 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 0 ), I( 2 ) } }, store_integer_function, "value=2", "value == 0 || value == 1" },
		{ { 2, ePerOrderedHaplotype, eAlleleIndex, { D( 0.5 ), I( 0 ) } }, store_double_function, "value=0.5", "value == 0 || value == 1" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.arguments ) ;
		Eigen::MatrixXd result ;
		MatrixSetter setter( result, "identity" ) ;
		BadArgumentError const e = expect_bad_argument( [&]() { send_variant( setter, { c.sample } ) ; } ) ;
		EXPECT_EQ( e.get_function(), c.function ) ;
		EXPECT_EQ( e.get_arguments(), c.arguments ) ;
		EXPECT_EQ( e.get_message(), c.message ) ;
	}
}

// Probabilities are checked once a sample's last value has arrived: each in
// [0, 1], their sum at most 1 + 0.02 on the identity scale (rounding of the
// written digits) and 1 + 0.13 on the phred scale (whole-number phred values);
// per haplotype for per-allele probabilities. A refusal names the sample (from
// 0 in the error, from 1 in its text) and says what is wrong in words.
TEST( GenotypeSetter, ProbabilitiesOutOfRangeAreRefusedNamingSampleAndValues ) {
	// The two are treated differently: NaN counts as a missing value and the sample is accepted,
	// while infinity is refused as not finite.
	double const nan = std::numeric_limits< double >::quiet_NaN() ;
	double const inf = std::numeric_limits< double >::infinity() ;
	// The limits in numbers: three times 0.34 is 1.02 and just passes on the identity scale, three
	// times 0.35 is 1.05 and does not. On the phred scale 10, 20, 0 give 0.1 + 0.01 + 1 = 1.11,
	// which is below 1.13, while 2, 2, 10 give about 0.63 + 0.63 + 0.1 = 1.36. A phred value of -3
	// gives about 2, above 1 by itself. Per haplotype, 0.51 + 0.5 and 1 + 0 pass separately
	// although the four values sum to 2.01.
	struct Case {
		char const* scale ;
		Sample sample ;
		// Empty when the sample is accepted; otherwise a part of the cause.
		char const* cause ;
	} const cases[] = {
		// Accepted: rounded values whose sum is a little above 1, zero, one.
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.334 ), D( 0.334 ), D( 0.334 ) } }, "" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.34 ), D( 0.34 ), D( 0.34 ) } }, "" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.0 ), D( 0.0 ), D( 1.0 ) } }, "" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.0 ), D( 0.0 ), D( 0.0 ) } }, "" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( -0.0 ), D( 0.5 ), D( 0.5 ) } }, "" },
		{ "identity", { 1, ePerUnorderedGenotype, eProbability, { D( 0.505 ), D( 0.505 ) } }, "" },
		{ "identity", { 2, ePerPhasedHaplotypePerAllele, eProbability, { D( 0.51 ), D( 0.5 ), D( 1.0 ), D( 0.0 ) } }, "" },
		// Whole-number phred values of 0.09, 0.009, 0.901 (10.46, 20.46, 0.45).
		{ "phred", { 2, ePerUnorderedGenotype, eProbability, { I( 10 ), I( 20 ), I( 0 ) } }, "" },
		// Refused.
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 100 ), D( 0 ), D( 0 ) } }, "the probabilities 100, 0, 0 do not all lie between 0 and 1" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( -0.5 ), D( 1 ), D( 0.5 ) } }, "the probabilities -0.5, 1, 0.5 do not all lie between 0 and 1" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { I( 1 ), I( 1 ), I( 0 ) } }, "the probabilities 1, 1, 0 sum to 2, more than 1" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.35 ), D( 0.35 ), D( 0.35 ) } }, "sum to 1.05, more than 1" },
		// NaN marks a missing probability (an "NA"), as before.
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( nan ), D( 0 ), D( 1 ) } }, "" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0 ), D( inf ), D( 0 ) } }, "are not all finite numbers" },
		{ "identity", { 1, ePerUnorderedGenotype, eProbability, { D( 0.6 ), D( 0.6 ) } }, "sum to 1.2" },
		{ "identity", { 2, ePerPhasedHaplotypePerAllele, eProbability, { D( 0.9 ), D( 0.1 ), D( 0.8 ), D( 0.8 ) } }, "do not sum to at most 1 for each haplotype (sums 1 and 1.6" },
		{ "identity", { 2, ePerPhasedHaplotypePerAllele, eProbability, { D( 1.5 ), D( -0.5 ), D( 1 ), D( 0 ) } }, "do not all lie between 0 and 1" },
		// Values that fail by less than six significant digits show: every
		// digit it takes is written.
		{ "identity", { 2, ePerPhasedHaplotypePerAllele, eProbability, { D( 0.5 ), D( 0.5200004 ), D( 0.5 ), D( 0.5 ) } }, "(sums 1.0200004 and 1;" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 0.5 ), D( 0.5 ), D( 0.0200001 ) } }, "sum to 1.0200001, more than 1" },
		{ "identity", { 2, ePerUnorderedGenotype, eProbability, { D( 1.00000002 ), D( 0 ), D( 0 ) } }, "the probabilities 1.00000002, 0, 0 do not all lie" },
		{ "phred", { 2, ePerUnorderedGenotype, eProbability, { D( -1e-7 ), D( 40 ), D( 40 ) } }, "give the probabilities 1.00000002302585" },
		// Probabilities read as phred values; a negative phred value.
		{ "phred", { 2, ePerUnorderedGenotype, eProbability, { D( 0.9 ), D( 0.1 ), D( 0 ) } }, "the phred-scaled values 0.9, 0.1, 0 give the probabilities" },
		{ "phred", { 2, ePerUnorderedGenotype, eProbability, { I( -3 ), I( 20 ), I( 20 ) } }, "do not all lie between 0 and 1" },
		{ "phred", { 2, ePerUnorderedGenotype, eProbability, { I( 2 ), I( 2 ), I( 10 ) } }, "more than 1" },
	} ;
	for( auto const& c: cases ) {
		std::ostringstream trace ;
		trace << c.scale ;
		for( Value const& v: c.sample.values ) {
			// The branch is chosen by type when the lambda is instantiated, so a missing value is
			// never streamed. The parameter is taken by value, which keeps decltype( x ) free of
			// const and reference and lets the comparison match.
			std::visit( [&]( auto x ) { if constexpr( std::is_same< decltype( x ), MissingValue >::value ) { trace << " NA" ; } else { trace << " " << x ; } }, v ) ;
		}
		SCOPED_TRACE( trace.str() ) ;
		Eigen::MatrixXd result ;
		MatrixSetter setter( result, c.scale ) ;
		// The sample at fault is the second: the first is sent and kept.
		Sample const good = { 2, ePerUnorderedGenotype, eProbability, { I( 0 ), I( 1 ), I( 0 ) } } ;
		// The first sample must be valid on the scale in use. Read as phred values, 0, 1, 0 would
		// give 1, 0.79 and 1, a sum far above the limit, and the refusal would name the wrong
		// sample. 100, 0, 100 give 1e-10, 1 and 1e-10.
		Sample const first = ( std::string( c.scale ) == "phred" ) ? Sample{ 2, ePerUnorderedGenotype, eProbability, { I( 100 ), I( 0 ), I( 100 ) } } : good ;
		if( std::string( c.cause ).empty() ) {
			// The values stored are not compared here; this part of the test is about which
			// samples are let through.
			EXPECT_NO_THROW( send_variant( setter, { first, c.sample } ) ) ;
			continue ;
		}
		try {
			send_variant( setter, { first, c.sample } ) ;
			ADD_FAILURE() << "accepted" ;
		} catch( GenotypeValueError const& e ) {
			// Counted from 0, so 1 is the second sample; describe below counts from 1 and writes
			// "sample 2".
			EXPECT_EQ( e.get_sample(), 1u ) ;
			// The expected text may stand anywhere in the cause, so a case can quote just the part
			// that matters to it.
			EXPECT_NE( e.get_cause().find( c.cause ), std::string::npos ) << e.get_cause() ;
			EXPECT_EQ( e.describe( "variant \"v\"", "s2" ), "variant \"v\", sample 2 (\"s2\"): " + e.get_cause() ) ;
			// The cause is meant for users, so it must not contain pieces of signatures or
			// conditions such as those in get_function and get_message.
			for( char const* internal: { "::", "virtual ", "==", "const&" } ) {
				EXPECT_EQ( e.get_cause().find( internal ), std::string::npos ) << e.get_cause() ;
			}
		}
	}
}

// The refusals the specification fixes keep their function, arguments and
// condition, and also carry the sample and a cause a user can read.
TEST( GenotypeSetter, SpecifiedRefusalsAlsoNameTheSampleAndCause ) {
	// The count is judged before the ploidy. Ploidy 3 with four probabilities fails on n, while
	// three values pass that check and fail on "ploidy <= 2". Three missing calls are refused as
	// well, so the ploidy check does not depend on what the values are, and a single dosage does
	// not get round it.
	struct Case { Sample sample ; char const* message ; char const* cause ; } const cases[] = {
		{ { 2, ePerSample, eDosage, { I( 3 ) } }, "value == 0 || value == 1 || value == 2", "the dosage 3 is not 0, 1 or 2" },
		{ { 2, ePerSample, eDosage, { I( -1 ) } }, "value == 0 || value == 1 || value == 2", "the dosage -1 is not 0, 1 or 2" },
		{ { 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 0 ), I( 2 ) } }, "value == 0 || value == 1", "the allele 2 is not 0 or 1" },
		{ { 3, ePerUnorderedGenotype, eProbability, { D( 0 ), D( 0 ), D( 0 ), D( 1 ) } }, "n == 1 || n == 2 || n == 3", "it has ploidy 3 and 4 values" },
		// A sample of ploidy 3 whose values are three: three calls (a VCF's
		// "0/1/1"), missing or not, or three probabilities. Once read as
		// missing, three calls are refused as four are.
		{ { 3, ePerUnorderedHaplotype, eAlleleIndex, { I( 0 ), I( 1 ), I( 1 ) } }, "ploidy <= 2", "it has ploidy 3 and 3 values" },
		{ { 3, ePerOrderedHaplotype, eAlleleIndex, { NA, NA, NA } }, "ploidy <= 2", "it has ploidy 3 and 3 values" },
		{ { 3, ePerUnorderedGenotype, eProbability, { D( 0 ), D( 1 ), D( 0 ) } }, "ploidy <= 2", "it has ploidy 3 and 3 values" },
		{ { 3, ePerSample, eDosage, { I( 1 ) } }, "ploidy <= 2", "it has ploidy 3 and 1 values" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.cause ) ;
		Eigen::MatrixXd result ;
		MatrixSetter setter( result, "identity" ) ;
		Sample const good = { 2, ePerSample, eDosage, { I( 1 ) } } ;
		try {
			// Two valid samples go first, so the number reported must be 2, counted from 0, and
			// not a default of 0.
			send_variant( setter, { good, good, c.sample } ) ;
			ADD_FAILURE() << "accepted" ;
		} catch( GenotypeValueError const& e ) {
			EXPECT_EQ( e.get_message(), c.message ) ;
			EXPECT_EQ( e.get_sample(), 2u ) ;
			// Position 0 means that the cause has to begin with the expected text, which is
			// stricter than finding it somewhere.
			EXPECT_EQ( e.get_cause().find( c.cause ), 0u ) << e.get_cause() ;
		}
	}
	Eigen::MatrixXd result ;
	MatrixSetter setter( result, "identity" ) ;
	try {
		// Three alleles are a fault of the variant and are found before a sample is begun.
		setter.initialise( 2, 3 ) ;
		ADD_FAILURE() << "accepted" ;
	} catch( GenotypeValueError const& e ) {
		// With no sample to blame, the number is the no_sample marker, and describe goes from the
		// variant straight to the cause.
		EXPECT_EQ( e.get_sample(), GenotypeValueError::no_sample ) ;
		EXPECT_EQ( e.describe( "variant \"v\"" ), "variant \"v\": it has 3 alleles, but only variants of two alleles can be analysed" ) ;
	}
}

TEST( GenotypeSetter, EmptyCallbackRaisesBadFunctionCall ) {
	std::function< void( uint64_t, double, double, double ) > const empty ;
	vcf::GenotypeSetter< std::function< void( uint64_t, double, double, double ) > > setter( empty, "identity" ) ;
	// Neither building the setter nor starting a variant calls the function, so an empty one goes
	// unnoticed up to this point.
	setter.initialise( 1, 2 ) ;
	// The single dosage is also the last value, so this is where the function is first called. The
	// standard library's own exception comes through unchanged.
	EXPECT_THROW( send_sample( setter, 0, { 2, ePerSample, eDosage, { I( 1 ) } } ), std::bad_function_call ) ;
}

TEST( GenotypeSetter, DiploidProbabilitiesInOneCallEqualTheFourCalls ) {
	// Each triple goes in once as set_number_of_entries( 2, 3, ePerUnorderedGenotype,
	// eProbability ) and three set_value calls, once as set_diploid_probabilities,
	// after a sample of another shape (whose state must not leak into it) and
	// before one (which must not see the triple's state): the results must be
	// the same.
	std::vector< Sample > const before_and_after = {
		{ 1, ePerUnorderedGenotype, eProbability, { D( 0.3 ), D( 0.7 ) } },
		{ 2, ePerUnorderedGenotype, eProbability, { D( 0.9 ) } },
		{ 2, ePerUnorderedHaplotype, eAlleleIndex, { I( 1 ), I( 0 ) } },
		{ 2, ePerSample, eDosage, { I( 2 ) } },
		{ 2, ePerUnorderedGenotype, eProbability, { D( 0.1 ), NA, D( 0.2 ) } }
	} ;
	// The triples do not have to be valid on both scales. 10, 20, 0 are refused as probabilities
	// but give 0.1, 0.01, 1 as phred values, and 1, 0, 0 is the other way round. What counts is
	// that both routes decide alike.
	double const triples[][3] = {
		{ 0.2, 0.4, 1.0 - ( 0.2 + 0.4 ) }, { 1, 0, 0 }, { 0, 0, 1 }, { 0.5, 0.5000000001, -0.0000000001 }, { 0, 0, 0 }, { 10, 20, 0 },
		// Probabilities on the phred scale: 0.501, 0.1, 0.2.
		{ 3, 10, 7 }
	} ;
	for( char const* scale: { "identity", "phred" } ) {
		for( Sample const& other: before_and_after ) {
			for( auto const& t: triples ) {
				SCOPED_TRACE( std::string( scale ) + ", " + std::to_string( t[0] ) + " " + std::to_string( t[1] ) + " " + std::to_string( t[2] ) ) ;
				// Element 0 collects the results of the separate calls, element 1 those of the
				// single call.
				std::vector< std::vector< double > > sent[2] ;
				for( int combined = 0; combined < 2; ++combined ) {
					std::function< void( uint64_t, double, double, double ) > callback = [&]( uint64_t i, double AA, double AB, double BB ) {
						sent[ combined ].push_back( { double( i ), AA, AB, BB } ) ;
					} ;
					// A new setter for each route, so the second does not inherit state from the
					// first.
					vcf::GenotypeSetter< std::function< void( uint64_t, double, double, double ) > > setter( callback, scale ) ;
					// Values that are not probabilities (on the phred scale, most)
					// are refused: by both routes alike, at the same sample.
					try {
						setter.initialise( 3, 2 ) ;
						send_sample( setter, 0, other ) ;
						setter.set_sample( 1 ) ;
						if( combined ) {
							// Takes the place of set_number_of_entries and the three set_value
							// calls; set_sample is still needed before it.
							setter.set_diploid_probabilities( t[0], t[1], t[2] ) ;
						} else {
							send_sample( setter, 1, { 2, ePerUnorderedGenotype, eProbability, { D( t[0] ), D( t[1] ), D( t[2] ) } } ) ;
						}
						send_sample( setter, 2, other ) ;
						setter.finalise() ;
					} catch( GenotypeValueError const& e ) {
						// Sample indices are not negative, so a leading -1 marks a refusal. The
						// sample number beside it makes the comparison fail when the routes refuse
						// at different samples.
						sent[ combined ].push_back( { -1.0, double( e.get_sample() ), 0, 0 } ) ;
					}
				}
				EXPECT_EQ( sent[0], sent[1] ) ;
				// Equal lists could both be too short. Unless the last entry is a refusal, all
				// three samples must have given a result; an empty list also goes to the size
				// check and fails it.
				if( sent[0].empty() || sent[0].back()[0] >= 0 ) {
					ASSERT_EQ( sent[0].size(), 3u ) ;
				}
			}
		}
	}
}

TEST( GenotypeSetterCallables, VectorGrowsWithZerosAndMatrixWritesItsRow ) {
	std::vector< double > values ;
	// Not the vcf template used above but the one directly in ruzerev: a function object that
	// writes one finished triple to its target, with no calls before or after.
	GenotypeSetter< std::vector< double > > to_vector( values ) ;
	to_vector( 4, 0.1, 0.2, 0.7 ) ;
	// Sample i occupies elements 3 * i to 3 * i + 2. Sample 4 therefore writes elements 12 to 14,
	// the vector grows to 15, and the twelve elements of samples 0 to 3 are filled with zeros.
	std::vector< double > expected( 15, 0.0 ) ;
	expected[12] = 0.1 ;
	expected[13] = 0.2 ;
	expected[14] = 0.7 ;
	EXPECT_EQ( values, expected ) ;
	to_vector( 1, 1, 0, 0 ) ; // within the vector: no growth
	// Sample 1 begins at 3 * 1 = 3. Its other two values are 0 already, and the triple of sample 4
	// has to stay as it is.
	expected[3] = 1 ;
	EXPECT_EQ( values, expected ) ;

	// The matrix gets its size before the writer is used, unlike the empty matrices given to the
	// vcf setter, which sizes its target in initialise.
	Eigen::MatrixXd matrix = Eigen::MatrixXd::Zero( 3, 3 ) ;
	GenotypeSetter< Eigen::MatrixXd > to_matrix( matrix ) ;
	to_matrix( 2, 0.25, 0.5, 0.25 ) ;
	Eigen::MatrixXd expected_matrix = Eigen::MatrixXd::Zero( 3, 3 ) ;
	// One row per sample with AA, AB and BB as columns; rows 0 and 1 must stay zero.
	expected_matrix.row( 2 ) << 0.25, 0.5, 0.25 ;
	EXPECT_EQ( matrix, expected_matrix ) ;
}

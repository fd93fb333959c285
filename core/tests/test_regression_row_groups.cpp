// The grouping of identical design rows that the logistic fits sum over when
// there are no covariates: every group's values, samples, cases and outcome
// sum against a plain grouping by map, and the refusal past the limit.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "classic/regression_kernels.hpp"
#include "ParamNames.hpp"

namespace {
	struct Expected {
		double count = 0 ;
		double cases = 0 ;
		double response_sum = 0 ;
	} ;

	struct Case {
		std::string name ;
		int q ;
		// Per sample: the q values (padded to 2), then the outcome.
		std::vector< std::vector< double > > rows ;
		int limit ;
		bool grouped ;
	} ;

	void PrintTo( Case const& c, std::ostream* out ) {
		*out << c.name ;
	}

	// Values compared bit for bit, as the grouping does.
	typedef std::pair< std::uint64_t, std::uint64_t > Key ;
	Key key_of( double a, double b ) {
		Key key ;
		std::memcpy( &key.first, &a, sizeof a ) ;
		std::memcpy( &key.second, &b, sizeof b ) ;
		return key ;
	}

	class RowGroupsCases: public testing::TestWithParam< Case > {} ;
}

TEST_P( RowGroupsCases, MatchAPlainGrouping ) {
	Case const& c = GetParam() ;
	// Rows three values wide, as the design rows are (values, intercept),
	// and outcomes two apart, as in a phenotype matrix of two columns.
	int const n = int( c.rows.size() ) ;
	std::vector< double > values( 3 * c.rows.size() + 1 ), y( 2 * c.rows.size() + 1 ) ;
	std::map< Key, Expected > expected ;
	for( int i = 0; i < n; ++i ) {
		values[ 3 * i ] = c.rows[i][0] ;
		values[ 3 * i + 1 ] = c.rows[i][1] ;
		values[ 3 * i + 2 ] = 1.0 ;
		double const outcome = c.rows[i][2] ;
		y[ 2 * i ] = outcome ;
		y[ 2 * i + 1 ] = -7.0 ;
		Expected& e = expected[ key_of( c.rows[i][0], c.q == 2 ? c.rows[i][1] : 0.0 ) ] ;
		e.count += 1 ;
		e.cases += ( outcome == 1.0 ) ? 1 : 0 ;
		e.response_sum += outcome ;
	}

	core::regression::RowGroups groups( 8 ) ;
	// A grouping before, of other rows, leaves nothing behind.
	std::vector< double > const other = { 9.0, 9.0, 1.0, 8.0, 8.0, 1.0 } ;
	std::vector< double > const other_y = { 1.0, 0.0 } ;
	ASSERT_TRUE( groups.assign( other.data(), 3, 2, other_y.data(), 1, 2, 8 ) ) ;

	bool const grouped = groups.assign( values.data(), 3, c.q, y.data(), 2, n, c.limit ) ;
	ASSERT_EQ( grouped, c.grouped ) ;
	if( !grouped ) {
		EXPECT_EQ( groups.size(), 0 ) ;
		return ;
	}
	ASSERT_EQ( groups.size(), int( expected.size() ) ) ;
	core::regression::LogisticData const data = groups.data() ;
	ASSERT_EQ( data.p, 1 + c.q ) ;
	ASSERT_EQ( data.rows, groups.size() ) ;
	Expected all ;
	std::map< Key, bool > seen ;
	for( int group = 0; group < data.rows; ++group ) {
		EXPECT_EQ( data.x[ group ], 1.0 ) ;
		double const a = data.x[ data.stride + group ] ;
		double const b = ( c.q == 2 ) ? data.x[ 2 * data.stride + group ] : 0.0 ;
		SCOPED_TRACE( "group " + std::to_string( a ) + ", " + std::to_string( b ) ) ;
		Key const key = key_of( a, b ) ;
		ASSERT_EQ( expected.count( key ), 1u ) ;
		EXPECT_FALSE( seen[ key ] ) ;
		seen[ key ] = true ;
		Expected const& e = expected[ key ] ;
		EXPECT_EQ( data.count[ group ], e.count ) ;
		EXPECT_EQ( data.cases[ group ], e.cases ) ;
		EXPECT_DOUBLE_EQ( data.response_sum[ group ], e.response_sum ) ;
		all.count += e.count ;
		all.cases += e.cases ;
		all.response_sum += e.response_sum ;
	}
	core::regression::LogisticData const together = groups.all_samples() ;
	ASSERT_EQ( together.rows, 1 ) ;
	EXPECT_EQ( together.count[0], all.count ) ;
	EXPECT_EQ( together.cases[0], all.cases ) ;
	EXPECT_DOUBLE_EQ( together.response_sum[0], all.response_sum ) ;
}

INSTANTIATE_TEST_SUITE_P(
	Rows,
	RowGroupsCases,
	testing::Values(
		Case{ "OneValueCaseControl", 1, { { 0, 0, 1 }, { 1, 0, 0 }, { 2, 0, 1 }, { 1, 0, 1 }, { 0, 0, 0 }, { 1, 0, 1 }, { 2, 0, 0 } }, 8, true },
		// The second value is ignored for one value per row.
		Case{ "OneValueIgnoresTheSecond", 1, { { 0.5, 3, 1 }, { 0.5, 4, 0 }, { 1.5, 5, 1 } }, 8, true },
		Case{ "TwoValues", 2, { { 0, 0, 1 }, { 1, 1, 0 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 0, 0 }, { 2, 0, 1 }, { 1, 0, 0 } }, 8, true },
		// Outcomes other than 0 and 1 are summed as they are.
		Case{ "OneValueOtherOutcomes", 1, { { 0, 0, 0.25 }, { 1, 0, 1 }, { 0, 0, 2.5 }, { 1, 0, -1 }, { 0, 0, 1 } }, 8, true },
		Case{ "TwoValuesOtherOutcomes", 2, { { 0, 1, 0.5 }, { 0, 0, 1 }, { 0, 1, 3 }, { 0, 0, 0 }, { 1, 1, 1 } }, 8, true },
		// Bit for bit: 0 and -0 are two groups.
		Case{ "SignedZeros", 1, { { 0.0, 0, 1 }, { -0.0, 0, 0 }, { 0.0, 0, 0 } }, 8, true },
		Case{ "ExactlyAtTheLimit", 1, { { 0, 0, 1 }, { 1, 0, 0 }, { 2, 0, 1 }, { 0, 0, 1 } }, 3, true },
		Case{ "PastTheLimit", 1, { { 0, 0, 1 }, { 1, 0, 0 }, { 2, 0, 1 }, { 0, 0, 1 } }, 2, false },
		// The limit is at most the room for 8 groups.
		Case{ "PastTheRoom", 1, { { 0, 0, 1 }, { 1, 0, 0 }, { 2, 0, 1 }, { 3, 0, 1 }, { 4, 0, 1 }, { 5, 0, 1 }, { 6, 0, 1 }, { 7, 0, 1 }, { 8, 0, 1 } }, 100, false },
		Case{ "NoRows", 2, {}, 8, true }
	),
	testing_support::NameOfCase()
) ;

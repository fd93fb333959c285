#include <string>
#include <vector>
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	VariantIdentifyingDataTest::UniquePtr WithSNPDosagesCohortIndividualSource::create_snp_matcher(
		std::string const& spec,
		std::string const& separators
	) {
		std::vector< std::string > pieces = string_utils::split_and_strip( spec, separators, " " ) ;
		std::string const arguments = "test_spec = \"" + spec + "\"" ;
		if( pieces.empty() || pieces.size() > 2 ) {
			throw BadArgumentError( "SNPMatcher::create()", arguments ) ;
		}
		if( pieces.size() == 1 ) {
			pieces.insert( pieces.begin(), "rsid" ) ;
		}
		std::string const& key = pieces[0] ;
		std::string const& value = pieces[1] ;
		if( key == "rsid" || key == "snpid" ) {
			return VariantIdentifyingDataTest::UniquePtr( new SNPIDMatchesTest( key + "~" + value ) ) ;
		}
		if( key == "pos" || key == "position" ) {
			return VariantIdentifyingDataTest::UniquePtr( new PositionMatchesTest( GenomePosition( value ) ) ) ;
		}
		throw BadArgumentError( "ruzerev::create_matcher()", arguments ) ;
	}
}

#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include "ruvuzezezo/OptionProcessor.hpp"

namespace {
	// A small processor with one option of each kind, two groups in an order
	// that is not alphabetical, and a group holding only a hidden option.
	struct Formatting: public ::testing::Test {
		Formatting() {
			options.declare_group( "Zeta" ) ;
			options[ "-b" ]
				.set_description( "say \"hi\"\nthen C:\\dir" )
				.set_takes_values( 3 )
				.set_default_value( 1 ).set_default_value( 2.5 ).set_default_value( "x" ) ;
			options[ "-a" ]
				.set_description( "files." )
				.set_takes_values_until_next_option()
				.set_is_required() ;
			options[ "-Flag" ].set_description( "a flag" ) ;
			options.declare_group( "Alpha" ) ;
			options[ "-secret" ].set_description( "never listed" ).set_takes_single_value().set_hidden() ;
		}
		ruvuzezezo::OptionProcessor options ;
	} ;
}

TEST_F( Formatting, PlaceholdersAndColumnWidth ) {
	EXPECT_EQ( options.format_option_and_arguments( "-Flag" ), "-Flag" ) ;
	EXPECT_EQ( options.format_option_and_arguments( "-a" ), "-a <a> <b>..." ) ;
	EXPECT_EQ( options.format_option_and_arguments( "-b" ), "-b <a> <b> <c>" ) ;
	EXPECT_EQ( options.format_option_and_arguments( "-secret" ), "-secret <a>" ) ;
	// "-b <a> <b> <c>" is widest; the hidden option would not count anyway.
	EXPECT_EQ( options.get_maximum_option_length(), 14u ) ;

	ruvuzezezo::OptionProcessor only_hidden ;
	only_hidden.declare_group( "G" ) ;
	only_hidden[ "-long_hidden_option_name" ].set_hidden() ;
	EXPECT_EQ( only_hidden.get_maximum_option_length(), 0u ) ;
}

TEST_F( Formatting, HelpTextListsVisibleOptionsByNameWithinGroupsInDeclarationOrder ) {
	std::ostringstream help ;
	help << std::left ;
	help.fill( '*' ) ;
	help << options ;
	// Column width 14: each option line is a blank, a right-aligned field of
	// 15 and ": ". "-Flag" sorts before "-a" byte-wise. The description's own
	// line break is too short to need wrapping, so it is written unchanged.
	std::string const expected =
		"Zeta:\n"
		"           -Flag: a flag\n"
		"   -a <a> <b>...: files.\n"
		"  -b <a> <b> <c>: say \"hi\"\nthen C:\\dir  Defaults to \"1, 2.5, x\".\n"
		"\n"
		"\n" ;
	EXPECT_EQ( help.str(), expected ) ;
	// The stream's own alignment and fill are left as they were.
	EXPECT_TRUE( help.flags() & std::ios_base::left ) ;
	EXPECT_EQ( help.fill(), '*' ) ;
}

TEST_F( Formatting, LongDescriptionsWrapUnderTheDescriptionColumn ) {
	ruvuzezezo::OptionProcessor wide ;
	wide.declare_group( "G" ) ;
	std::string const words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau" ;
	wide[ "-w" ].set_description( words ).set_takes_single_value() ;
	std::ostringstream line ;
	wide.format_option_and_description( line, "-w", 34 ) ;
	std::string const text = line.str() ;
	// The placeholder right-aligned in 35 columns, ": ", then the description.
	std::string const first = std::string( 29, ' ' ) + "-w <a>: " ;
	ASSERT_EQ( text.substr( 0, first.size() ), first ) ;
	std::size_t const line_end = text.find( '\n' ) ;
	ASSERT_NE( line_end, std::string::npos ) ;
	EXPECT_LE( line_end, 120u ) ;
	ASSERT_LT( line_end + 1 + 38, text.size() ) ;
	EXPECT_EQ( text.substr( line_end + 1, 38 ), std::string( 38, ' ' ) ) ;
	EXPECT_NE( text[ line_end + 1 + 38 ], ' ' ) ;
	EXPECT_EQ( text.back(), '\n' ) ;
}

TEST_F( Formatting, SpecificationListsEveryOptionByNameWithEscapedDescriptions ) {
	std::string const expected =
		"{\n"
		"  \"-Flag\": {\n"
		"    \"group\": \"Zeta\",\n"
		"    \"description\": \"a flag\",\n"
		"    \"is_required\": 0,\n"
		"    \"multiplicity\": {\n"
		"      \"min\": 0,\n"
		"      \"max\": 1\n"
		"    },\n"
		"    \"values_per_use\": 0,\n"
		"    \"default\": []\n"
		"  },\n"
		"  \"-a\": {\n"
		"    \"group\": \"Zeta\",\n"
		"    \"description\": \"files.\",\n"
		"    \"is_required\": 1,\n"
		"    \"multiplicity\": {\n"
		"      \"min\": 1,\n"
		"      \"max\": 1\n"
		"    },\n"
		"    \"values_per_use\": \"untilNextOption\",\n"
		"    \"default\": []\n"
		"  },\n"
		"  \"-b\": {\n"
		"    \"group\": \"Zeta\",\n"
		"    \"description\": \"say \\\"hi\\\"\\nthen C:\\dir\",\n"
		"    \"is_required\": 0,\n"
		"    \"multiplicity\": {\n"
		"      \"min\": 0,\n"
		"      \"max\": 1\n"
		"    },\n"
		"    \"values_per_use\": 3,\n"
		"    \"default\": [ \"1\", \"2.5\", \"x\" ]\n"
		"  },\n"
		"  \"-secret\": {\n"
		"    \"group\": \"Alpha\",\n"
		"    \"description\": \"never listed\",\n"
		"    \"is_required\": 0,\n"
		"    \"multiplicity\": {\n"
		"      \"min\": 0,\n"
		"      \"max\": 1\n"
		"    },\n"
		"    \"values_per_use\": 1,\n"
		"    \"default\": []\n"
		"  }\n"
		"}\n" ;
	EXPECT_EQ( options.format_spec(), expected ) ;

	ruvuzezezo::OptionProcessor empty ;
	EXPECT_EQ( empty.format_spec(), "{\n}\n" ) ;
}

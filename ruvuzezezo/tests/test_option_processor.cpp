#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/OptionProcessor.hpp"

using namespace ruvuzezezo ;

namespace {
	typedef std::vector< std::string > Strings ;

	// A small processor shaped like the program's own table: a required
	// until-next-option input list, single values with and without defaults,
	// flags, a 4-values-per-use option, and exclusion and implication rules.
	struct DeclaredOptions {
		OptionProcessor options ;

		DeclaredOptions() {
			options.set_help_option_name( "-help" ) ;
			options.add_help_option_alias( "-h" ) ;
			options.add_help_option_alias( "--help" ) ;
			options.set_spec_option_name( "-print_parameter_spec" ) ;
			options.declare_group( "INPUT OPTIONS" ) ;
			options[ "-data" ].set_description( "data files" ).set_takes_values_until_next_option().set_is_required() ;
			options[ "-filetype" ].set_takes_single_value().set_default_value( "guess" ) ;
			options[ "-exclude_samples" ].set_takes_values_until_next_option() ;
			options[ "-range" ].set_takes_values_until_next_option().set_refused_without_values() ;
			options[ "-snpid" ].set_takes_values_until_next_option().set_refused_without_values() ;
			options.declare_group( "OUTPUT OPTIONS" ) ;
			options[ "-o" ].set_takes_single_value() ;
			options[ "-odb" ].set_takes_single_value() ;
			options[ "-log" ].set_takes_single_value() ;
			options.declare_group( "MODEL OPTIONS" ) ;
			options[ "-hwe" ] ;
			options[ "-p" ].set_takes_values( 4 ) ;
			options[ "-prior_add" ].set_takes_values( 4 )
				.set_default_value( 0 ).set_default_value( 1 ).set_default_value( 0 ).set_default_value( 0.2 ) ;
			options[ "-lower_sample_limit" ].set_takes_single_value().set_default_value( 100 ) ;
			options[ "-tolerance" ].set_takes_single_value().set_default_value( 0.001 ) ;
			options[ "-prior_mean" ].set_takes_values_until_next_option() ;
			options[ "-prior_sd" ].set_takes_values_until_next_option() ;
			options[ "-chunk" ].set_takes_values( 2 ).set_maximum_multiplicity( 2 ) ;
			options.option_excludes_option( "-o", "-odb" ) ;
			options.option_implies_option( "-prior_mean", "-prior_sd" ) ;
		}

		void process( Strings const& arguments ) {
			std::vector< char const* > argv( 1, "taliven" ) ;
			for( std::string const& argument: arguments ) {
				argv.push_back( argument.c_str() ) ;
			}
			options.process( int( argv.size() ), argv.data() ) ;
		}

		// What processing raised, as one comparable text: the kind of failure
		// (named after the most derived class) and its data.
		std::string outcome_of( Strings const& arguments ) {
			try {
				process( arguments ) ;
			} catch( OptionParseException const& e ) {
				return "parse|" + e.get_option() + "|" + e.get_message() ;
			} catch( OptionValueInvalidException const& e ) {
				return "invalid|" + e.get_option() + "|" + e.get_message() ;
			} catch( OptionProcessingException const& e ) {
				return "processing|" + e.get_option() + "|" + e.get_message() ;
			} catch( OptionProcessorHelpRequestedException const& ) {
				return "help" ;
			} catch( OptionProcessorSpecRequestedException const& ) {
				return "spec" ;
			} catch( OptionProcessorMutuallyExclusiveOptionsSuppliedException const& e ) {
				return "exclusive|" + e.get_excluding_option() + "|" + e.get_excluded_option() ;
			} catch( OptionProcessorImpliedOptionNotSuppliedException const& e ) {
				return "implied|" + e.get_implying_option() + "|" + e.get_implied_option() ;
			}
			return "ok" ;
		}
	} ;
}

TEST( OptionProcessor, FailuresRaiseTheirClassWithExactText ) {
	struct Case { Strings arguments ; std::string expected ; } const cases[] = {
		{ { "-data", "g", "s", "-hwe", "-x" }, "parse||The following options were not recognised: -x" },
		// An unrecognised option is named alone, without the words after it
		// (its values); a stray word after a recognised option is named.
		{ { "-x", "-data", "g", "-hwe", "-y", "z" }, "parse||The following options were not recognised: -x, -y" },
		{ { "-x", "1", "2", "-hwe", "3", "-y" }, "parse||The following options were not recognised: -x, 3, -y" },
		// A misspelt option ends the values of an until-next-option list, so
		// that it is reported before anything else is checked.
		{ { "-data", "g", "s", "-frequentst", "1" }, "parse||The following options were not recognised: -frequentst" },
		{ { "-data", "g", "-frequentst", "1", "-o", "a", "-odb", "b" }, "parse||The following options were not recognised: -frequentst" },
		// Words that only begin with a hyphen stay values: "-" (standard
		// input), numbers, and a word not starting with a letter.
		{ { "-data", "-", "s", "-1", "-0.5", "-inf", "--x", "-o", "a" }, "ok" },
		{ { "-data", "g", "-hwe", "yes" }, "parse||The following options were not recognised: yes" },
		{ { "-data", "g", "-o", "a", "-o", "b" }, "invalid|-o|Option \"-o\" takes at most 1 value" },
		{ { "-data", "g", "-p", "1", "2", "3", "4", "-p", "5", "6", "7", "8" }, "invalid|-p|Option \"-p\" takes at most 4 values" },
		{ { "-data", "g", "-chunk", "1", "2", "-chunk", "3", "4", "-chunk", "5", "6" }, "invalid|-chunk|Option \"-chunk\" takes at most 4 values" },
		// The command line running out says how many values came before its end.
		{ { "-data", "g", "-p", "1", "2", "3" }, "parse|-p|Option \"-p\" takes 4 values per use.\n-p takes 4 values; got 3 at the end of the command line" },
		{ { "-p" }, "parse|-p|Option \"-p\" takes 4 values per use.\n-p takes 4 values; got 0 at the end of the command line" },
		{ { "-data", "g", "-o" }, "parse|-o|Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 at the end of the command line" },
		// A declared option's name ends a fixed count short, even where the
		// command line also runs out; other words, hyphen or not, are values.
		{ { "-data", "g", "-p", "1", "2", "3", "-hwe" }, "parse|-p|Option \"-p\" takes 4 values per use.\n-p takes 4 values; got 3 before -hwe" },
		{ { "-data", "g", "-p", "1", "-data", "2", "3", "4" }, "parse|-p|Option \"-p\" takes 4 values per use.\n-p takes 4 values; got 1 before -data" },
		{ { "-data", "g", "-p", "-o", "a" }, "parse|-p|Option \"-p\" takes 4 values per use.\n-p takes 4 values; got 0 before -o" },
		{ { "-data", "g", "-o", "-hwe" }, "parse|-o|Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 before -hwe" },
		{ { "-data", "g", "-o", "-odb" }, "parse|-o|Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 before -odb" },
		{ { "-data", "g", "-chunk", "1", "2", "-chunk", "3", "-chunk" }, "parse|-chunk|Option \"-chunk\" takes 2 values per use.\n-chunk takes 2 values; got 1 before -chunk" },
		{ { "-data", "g", "-o", "-", "-p", "-1", "-0.5", "-inf", "-1e-3" }, "ok" },
		{ { "-data", "g", "-o", "-results.csv" }, "ok" },
		{ { "-o", "a" }, "processing|-data|Option \"-data\" must be supplied." },
		// An until-next-option list that is empty leaves the option unsupplied.
		{ { "-data", "-o", "a" }, "processing|-data|Option \"-data\" must be supplied." },
		{ { "-o", "a", "-data" }, "processing|-data|Option \"-data\" must be supplied." },
		{ { "-data", "g", "-o", "a", "-odb", "b" }, "exclusive|-o|-odb" },
		{ { "-odb", "b", "-data", "g", "-o", "a" }, "exclusive|-o|-odb" },
		{ { "-data", "g", "-prior_mean", "1" }, "implied|-prior_mean|-prior_sd" },
		// Requests win over unrecognised arguments anywhere, and help over spec.
		{ { "-x", "-help" }, "help" },
		{ { "-help", "-x" }, "help" },
		{ { "-help", "-data" }, "help" },
		{ { "-x", "-print_parameter_spec" }, "spec" },
		{ { "-help", "-print_parameter_spec" }, "help" },
		{ { "-print_parameter_spec", "-help" }, "spec" },
		// The aliases of the help request word act as it does, where it would.
		{ { "-h" }, "help" },
		{ { "--help" }, "help" },
		{ { "-x", "-h", "-y" }, "help" },
		{ { "-h", "-print_parameter_spec" }, "help" },
		{ { "-data", "g", "-o", "-h" }, "ok" },
		{ { "-data", "g", "--help" }, "ok" },
		{ { "-hel", "-data", "g" }, "parse||The following options were not recognised: -hel. The closest known option to -hel is -help" },
		{ { "-H", "-data", "g" }, "parse||The following options were not recognised: -H" }
	} ;
	for( auto const& c: cases ) {
		DeclaredOptions fresh ;
		std::string const outcome = fresh.outcome_of( c.arguments ) ;
		EXPECT_EQ( outcome, c.expected ) << ::testing::PrintToString( c.arguments ) ;
		// The entry point writes a full stop after the message: a message
		// ending in a line break would leave it on a line of its own.
		EXPECT_TRUE( outcome.empty() || ( outcome.back() != '\n' && outcome.back() != ' ' ) ) << ::testing::PrintToString( c.arguments ) ;
	}
}

// An option's name written with two dashes is never a value: it ends the
// values of a list as a misspelt option does, and is refused with its
// one-dash spelling; an unknown option is refused naming the known options
// nearest to it, where any is near. (The entry point ends the message with
// its full stop.)
TEST( OptionProcessor, OptionsWrittenWithTwoDashesOrMisspeltAreRefusedWithTheirSpelling ) {
	std::string const unknown = "parse||The following options were not recognised: " ;
	struct Case { Strings arguments ; std::string expected ; } const cases[] = {
		// Among the values of a list, with what follows taken as its values.
		{ { "-data", "g", "s", "--hwe" }, unknown + "--hwe. --hwe is written with two dashes: options take one, as in -hwe" },
		{ { "-data", "g", "-exclude_samples", "a", "b", "--odb", "x.db", "-o", "r" },
			unknown + "--odb. --odb is written with two dashes: options take one, as in -odb" },
		{ { "-exclude_samples", "a", "--data", "g", "s" }, unknown + "--data. --data is written with two dashes: options take one, as in -data" },
		{ { "--data", "g", "s", "-hwe" }, unknown + "--data. --data is written with two dashes: options take one, as in -data" },
		// As the value of a fixed count.
		{ { "-data", "g", "-o", "--hwe" },
			"parse|-o|Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 before --hwe, which is the option -hwe written with two dashes (options take one)" },
		{ { "-data", "g", "-p", "1", "2", "--prior_sd", "4" },
			"parse|-p|Option \"-p\" takes 4 values per use.\n-p takes 4 values; got 2 before --prior_sd, which is the option -prior_sd written with two dashes (options take one)" },
		// The nearest known names: one edit for a short name, more for a long
		// one, letter case aside; all of those equally near.
		{ { "-data", "g", "-hwee" }, unknown + "-hwee. The closest known option to -hwee is -hwe" },
		{ { "-data", "g", "-HWE" }, unknown + "-HWE. The closest known option to -HWE is -hwe" },
		{ { "-data", "g", "-lower_smaple_limt", "5" }, unknown + "-lower_smaple_limt. The closest known option to -lower_smaple_limt is -lower_sample_limit" },
		{ { "-data", "g", "-prior_ad", "1" }, unknown + "-prior_ad. The closest known options to -prior_ad are -prior_add and -prior_sd" },
		{ { "-data", "g", "-hwe", "--hwee", "1" }, unknown + "--hwee. The closest known option to --hwee is -hwe" },
		{ { "-data", "g", "-print_parameter_specs" }, unknown + "-print_parameter_specs. The closest known option to -print_parameter_specs is -print_parameter_spec" },
		{ { "-data", "g", "-hwe", "-x", "--o", "out", "-zzzz" }, unknown + "-x, --o, -zzzz. --o is written with two dashes: options take one, as in -o" },
		{ { "-data", "g", "-od" }, unknown + "-od" },
		{ { "-data", "g", "-tolerances", "-hwee" }, unknown + "-tolerances, -hwee. The closest known option to -tolerances is -tolerance. The closest known option to -hwee is -hwe" },
		// Words that are not an option's name keep their place as values.
		{ { "-data", "g", "--x", "---hwe", "--", "-o", "--results.csv" }, "ok" },
		{ { "-data", "g", "--help" }, "ok" },
	} ;
	for( auto const& c: cases ) {
		DeclaredOptions fresh ;
		EXPECT_EQ( fresh.outcome_of( c.arguments ), c.expected ) << ::testing::PrintToString( c.arguments ) ;
	}
	// Help still wins, also after a word with two dashes.
	DeclaredOptions fresh ;
	EXPECT_EQ( fresh.outcome_of( { "-data", "g", "--hwe", "-help" } ), "help" ) ;
}

// A list whose empty form cannot be meant (a selection) is refused when it
// gets no value, or only blank ones, wherever it stands; any other list given
// none still counts as absent. A misspelt option that ended the list is
// reported first: it is the likelier fault.
TEST( OptionProcessor, SelectionsGivenNoValueAreRefused ) {
	std::string const advice = ". An option given no value (an empty shell variable, as in -range $r) is refused, "
		"not taken as absent (for a selection, a run on everything): give it its values, or leave it out" ;
	struct Case { Strings arguments ; std::string expected ; } const cases[] = {
		{ { "-data", "g", "s", "-range", "-o", "a" }, "parse|-range|Option \"-range\" takes one or more values; got none before -o" + advice },
		{ { "-range", "-data", "g", "s" }, "parse|-range|Option \"-range\" takes one or more values; got none before -data" + advice },
		{ { "-data", "g", "s", "-snpid" }, "parse|-snpid|Option \"-snpid\" takes one or more values; got none at the end of the command line" + advice },
		// The first one given none is named.
		{ { "-data", "g", "-snpid", "-range", "-o", "a" }, "parse|-snpid|Option \"-snpid\" takes one or more values; got none before -range" + advice },
		// Blank values, as a quoted empty variable gives, select nothing either.
		{ { "-data", "g", "-range", "", "-o", "a" }, "parse|-range|Option \"-range\" takes one or more values; got only empty ones" + advice },
		{ { "-data", "g", "-snpid", " ", "\t", "-o", "a" }, "parse|-snpid|Option \"-snpid\" takes one or more values; got only empty ones" + advice },
		{ { "-data", "g", "-snpid", "", "rs1", "-o", "a" }, "ok" },
		// Before anything else is checked, -data's absence included...
		{ { "-range", "-o", "a", "-odb", "b" }, "parse|-range|Option \"-range\" takes one or more values; got none before -o" + advice },
		// ...but after the words not recognised.
		{ { "-data", "g", "-range", "-rnage", "1:1-2" }, "parse||The following options were not recognised: -rnage. The closest known option to -rnage is -range" },
		{ { "-data", "g", "-range", "--odb", "x" }, "parse||The following options were not recognised: --odb. --odb is written with two dashes: options take one, as in -odb" },
		// Other lists given none stay absent.
		{ { "-data", "g", "-exclude_samples", "-o", "a" }, "ok" },
		{ { "-data", "g", "-prior_sd", "-prior_mean", "1" }, "implied|-prior_mean|-prior_sd" },
		{ { "-data", "g", "-range", "1:1-2", "-snpid", "rs1", "-o", "a" }, "ok" }
	} ;
	for( auto const& c: cases ) {
		DeclaredOptions fresh ;
		EXPECT_EQ( fresh.outcome_of( c.arguments ), c.expected ) << ::testing::PrintToString( c.arguments ) ;
	}
}

TEST( OptionProcessor, ExceptionLabelsAndHierarchy ) {
	OptionParseException parse( "-p", { "1" }, "m" ) ;
	OptionValueInvalidException invalid( "-o", { "a", "b" }, "m" ) ;
	OptionProcessingException& as_base = invalid ;
	EXPECT_STREQ( parse.what(), "OptionProcessingException" ) ;
	EXPECT_STREQ( as_base.what(), "OptionProcessingException" ) ;
	EXPECT_EQ( as_base.get_values(), Strings( { "a", "b" } ) ) ;
	EXPECT_STREQ( OptionProcessorHelpRequestedException().what(), "OptionProcessorHelpRequestedException" ) ;
	EXPECT_STREQ( OptionProcessorSpecRequestedException().what(), "OptionProcessorSpecRequestedException" ) ;
	EXPECT_STREQ(
		OptionProcessorMutuallyExclusiveOptionsSuppliedException( "-o", "-odb" ).what(),
		"OptionProcessorMutuallyExclusiveOptionsSuppliedException"
	) ;
	EXPECT_STREQ(
		OptionProcessorImpliedOptionNotSuppliedException( "-a", "-b" ).what(),
		"OptionProcessorImpliedOptionNotSuppliedException"
	) ;
}

TEST( OptionProcessor, ValuesAreCollectedAsDeclared ) {
	struct Case { Strings arguments ; std::string option ; Strings expected ; } const cases[] = {
		{ { "-data", "g1", "s1", "g2", "s2", "-o", "out" }, "-data", { "g1", "s1", "g2", "s2" } },
		// Fixed counts take the next arguments whatever they look like, but
		// for a declared option's name (refused, above)...
		{ { "-data", "g", "-o", "-x" }, "-o", { "-x" } },
		{ { "-data", "g", "-p", "1", "-help", "3", "-1e-3" }, "-p", { "1", "-help", "3", "-1e-3" } },
		// ...while an until-next-option list stops at a declared option, or at
		// an undeclared word written as one (which is then reported), but not
		// at a request word or a word that only begins with a hyphen.
		{ { "-data", "g", "-log", "x" }, "-data", { "g" } },
		{ { "-data", "g", "-help", "--zzz", "-1", "-", "-h" }, "-data", { "g", "-help", "--zzz", "-1", "-", "-h" } },
		// Uses of an option accumulate in command-line order.
		{ { "-exclude_samples", "a", "b", "-data", "g", "-exclude_samples", "c" }, "-exclude_samples", { "a", "b", "c" } },
		{ { "-data", "g", "-chunk", "1", "2", "-chunk", "3", "4" }, "-chunk", { "1", "2", "3", "4" } },
		{ { "-hwe", "-data", "g", "-hwe" }, "-hwe", {} }
	} ;
	for( auto const& c: cases ) {
		DeclaredOptions fresh ;
		ASSERT_EQ( fresh.outcome_of( c.arguments ), "ok" ) << ::testing::PrintToString( c.arguments ) ;
		EXPECT_TRUE( fresh.options.check_if_option_was_supplied( c.option ) ) ;
		EXPECT_EQ( fresh.options.get_values( c.option ), c.expected ) << ::testing::PrintToString( c.arguments ) ;
	}
}

TEST( OptionProcessor, UnsuppliedOptionsFallBackToDefaults ) {
	DeclaredOptions declared ;
	OptionProcessor const& options = declared.options ;
	declared.process( { "-data", "g", "-o", "out" } ) ;
	EXPECT_FALSE( options.check_if_option_was_supplied( "-log" ) ) ;
	EXPECT_FALSE( options.check_if_option_was_supplied( "-filetype" ) ) ;
	EXPECT_FALSE( options.check_if_option_was_supplied( "-not_declared" ) ) ;
	EXPECT_EQ( options.get_value( "-filetype" ), "guess" ) ;
	EXPECT_EQ( options.get_value< std::string >( "-filetype" ), "guess" ) ;
	EXPECT_EQ( options.get_default_value( "-filetype" ), "guess" ) ;
	EXPECT_EQ( options.get_values( "-prior_add" ), Strings( { "0", "1", "0", "0.2" } ) ) ;
	EXPECT_EQ( options.get_values< std::string >( "-prior_add" ), Strings( { "0", "1", "0", "0.2" } ) ) ;
	EXPECT_EQ( options.get_values< double >( "-prior_add" ), std::vector< double >( { 0, 1, 0, 0.2 } ) ) ;
	EXPECT_EQ( options.get_value< int >( "-lower_sample_limit" ), 100 ) ;
	EXPECT_EQ( options.get_value< double >( "-tolerance" ), 0.001 ) ;
}

// A value that is not wholly a number of the type asked for is refused with
// a message that names the option, the value and the type; one written
// whole but too large for the type says so, with the range.
TEST( OptionProcessor, TypedValueMustConvertWhole ) {
	std::string const not_int = " is not a whole number" ;
	std::string const not_double = " is not a number" ;
	std::string const int_range = " is out of range: a whole number from -2147483648 to 2147483647 is expected" ;
	std::string const double_range = " is out of range: a number from -1.79769e+308 to 1.79769e+308 is expected" ;
	// An empty error: the value is accepted as the number that follows it.
	struct Case { std::string text ; std::string int_error ; int as_int ; std::string double_error ; double as_double ; } const cases[] = {
		{ "12", "", 12, "", 12.0 },
		{ "  12", "", 12, "", 12.0 },
		{ "-3", "", -3, "", -3.0 },
		{ "2147483647", "", 2147483647, "", 2147483647.0 },
		{ "12 ", not_int, 0, not_double, 0 },
		{ "1.5", not_int, 0, "", 1.5 },
		{ "1e-3", not_int, 0, "", 0.001 },
		{ "2.5y", not_int, 0, not_double, 0 },
		{ "x", not_int, 0, not_double, 0 },
		{ "nan", not_int, 0, not_double, 0 },
		{ "inf", not_int, 0, not_double, 0 },
		{ "", not_int, 0, not_double, 0 },
		{ " ", not_int, 0, not_double, 0 },
		{ "99999999999", int_range, 0, "", 99999999999.0 },
		{ "-2147483649", int_range, 0, "", -2147483649.0 },
		{ "99999999999x", not_int, 0, not_double, 0 },
		{ "1e999", not_int, 0, double_range, 0 },
		{ "-1e999", not_int, 0, double_range, 0 },
		{ "1e999 ", not_int, 0, not_double, 0 }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( '"' + c.text + '"' ) ;
		DeclaredOptions fresh ;
		fresh.process( { "-data", "g", "-o", c.text } ) ;
		std::string const named = "the value \"" + c.text + "\" of option -o" ;
		if( c.int_error.empty() ) {
			EXPECT_EQ( fresh.options.get_value< int >( "-o" ), c.as_int ) ;
		} else {
			try {
				fresh.options.get_value< int >( "-o" ) ;
				ADD_FAILURE() << "int accepted" ;
			} catch( OptionValueInvalidException const& e ) {
				EXPECT_EQ( e.get_message(), named + c.int_error ) ;
				EXPECT_EQ( e.get_option(), "-o" ) ;
				EXPECT_EQ( e.get_values(), Strings( 1, c.text ) ) ;
			}
		}
		if( c.double_error.empty() ) {
			EXPECT_EQ( fresh.options.get_value< double >( "-o" ), c.as_double ) ;
		} else {
			try {
				fresh.options.get_value< double >( "-o" ) ;
				ADD_FAILURE() << "double accepted" ;
			} catch( OptionValueInvalidException const& e ) {
				EXPECT_EQ( e.get_message(), named + c.double_error ) ;
			}
		}
	}
}

// Each of several values must convert whole too; a value with junk after the
// number is refused rather than read as the number it begins with.
TEST( OptionProcessor, TypedValuesMustEachConvertWhole ) {
	DeclaredOptions declared ;
	declared.process( { "-data", "g", "-prior_sd", "1", " 2.5", "1e-3", "-prior_mean", "-1", " 7" } ) ;
	EXPECT_EQ( declared.options.get_values< double >( "-prior_sd" ), std::vector< double >( { 1, 2.5, 0.001 } ) ) ;
	EXPECT_EQ( declared.options.get_values< int >( "-prior_mean" ), std::vector< int >( { -1, 7 } ) ) ;
}

// The message names the first value that fails; the exception carries them all.
TEST( OptionProcessor, TypedValuesRejectPartialNumbers ) {
	struct Case { Strings values ; std::string named ; } const cases[] = {
		{ { "1", "x", "2.5y" }, "x" },
		{ { "2.5y" }, "2.5y" },
		{ { "1", "" }, "" },
		{ { "3 " }, "3 " }
	} ;
	for( auto const& c: cases ) {
		DeclaredOptions fresh ;
		Strings arguments = { "-data", "g", "-prior_sd" } ;
		arguments.insert( arguments.end(), c.values.begin(), c.values.end() ) ;
		fresh.process( arguments ) ;
		try {
			fresh.options.get_values< double >( "-prior_sd" ) ;
			ADD_FAILURE() << "accepted " << ::testing::PrintToString( c.values ) ;
		} catch( OptionValueInvalidException const& e ) {
			EXPECT_EQ( e.get_message(), "the value \"" + c.named + "\" of option -prior_sd is not a number" ) ;
			EXPECT_EQ( e.get_option(), "-prior_sd" ) ;
			EXPECT_EQ( e.get_values(), c.values ) ;
		}
	}
}

TEST( OptionProcessor, ValuesAsMapBySource ) {
	DeclaredOptions declared ;
	OptionProcessor const& options = declared.options ;
	declared.process( { "-data", "g", "s", "-hwe", "-filetype", "bgen" } ) ;
	typedef OptionProcessor::OptionValueMap Map ;
	Map const user = options.get_values_as_map( 1 ) ;
	EXPECT_EQ( user, Map( {
		{ "-data", { { "g", "s" }, "user-supplied" } },
		{ "-filetype", { { "bgen" }, "user-supplied" } },
		{ "-hwe", { {}, "user-supplied" } }
	} ) ) ;
	Map const both = options.get_values_as_map( 3 ) ;
	EXPECT_EQ( both.size(), 6u ) ;
	EXPECT_EQ( both.at( "-filetype" ), Map::mapped_type( { "bgen" }, "user-supplied" ) ) ;
	EXPECT_EQ( both.at( "-tolerance" ), Map::mapped_type( { "0.001" }, "default" ) ) ;
	EXPECT_EQ( both.at( "-prior_add" ), Map::mapped_type( { "0", "1", "0", "0.2" }, "default" ) ) ;
	EXPECT_EQ( both.count( "-o" ), 0u ) ;
	Map const defaults = options.get_values_as_map( 2 ) ;
	EXPECT_EQ( defaults.at( "-data" ), Map::mapped_type( { "g", "s" }, "default" ) ) ;
	EXPECT_TRUE( options.get_values_as_map( 0 ).empty() ) ;
}

TEST( OptionProcessor, GroupExclusionCoversOnlyCurrentMembers ) {
	struct Case { std::vector< char const* > argv ; std::string excluded ; } const cases[] = {
		{ { "prog", "-a2", "-b", "-a1" }, "-a1" },
		{ { "prog", "-a2", "-b" }, "-a2" },
		// Members that joined the group after the rule are not excluded.
		{ { "prog", "-a3", "-b" }, "" },
		{ { "prog", "-a1", "-a2" }, "" }
	} ;
	for( auto const& c: cases ) {
		OptionProcessor processor ;
		processor.declare_group( "A" ) ;
		processor[ "-a1" ] ;
		processor[ "-a2" ] ;
		processor.declare_group( "B" ) ;
		processor[ "-b" ] ;
		processor.option_excludes_group( "-b", "A" ) ;
		processor.declare_group( "A" ) ;
		EXPECT_EQ( processor[ "-a3" ].group(), "A" ) ;
		std::string excluded ;
		try {
			processor.process( int( c.argv.size() ), c.argv.data() ) ;
		} catch( OptionProcessorMutuallyExclusiveOptionsSuppliedException const& e ) {
			EXPECT_EQ( e.get_excluding_option(), "-b" ) ;
			excluded = e.get_excluded_option() ;
		}
		EXPECT_EQ( excluded, c.excluded ) << ::testing::PrintToString( c.argv ) ;
	}
}

TEST( OptionDefinition, DefaultsAreAppendedAsADefaultStreamWritesThem ) {
	OptionDefinition definition( "-x", "G" ) ;
	definition
		.set_default_value( 3.0 )
		.set_default_value( 0.1 )
		.set_default_value( 0.001 )
		.set_default_value( 1000 )
		.set_default_value( 1000000.0 )
		.set_default_value( "text" )
		.set_default_value( std::string( "more text" ) )
		.set_default_value( -999 ) ;
	EXPECT_EQ(
		definition.default_values(),
		Strings( { "3", "0.1", "0.001", "1000", "1e+06", "text", "more text", "-999" } )
	) ;
}

TEST( OptionDefinition, FreshDefinitionAndSetters ) {
	OptionDefinition fresh( "-x", "G" ) ;
	EXPECT_EQ( fresh.name(), "-x" ) ;
	EXPECT_EQ( fresh.group(), "G" ) ;
	EXPECT_EQ( fresh.number_of_values_per_use(), 0 ) ;
	EXPECT_EQ( fresh.minimum_multiplicity(), 0u ) ;
	EXPECT_EQ( fresh.maximum_multiplicity(), 1u ) ;
	EXPECT_FALSE( fresh.has_default_value() ) ;
	EXPECT_FALSE( fresh.is_hidden() ) ;

	OptionDefinition required( "-y", "G" ) ;
	required.set_maximum_multiplicity( 3 ).set_is_required().set_takes_values( 2 ).set_hidden() ;
	EXPECT_EQ( required.minimum_multiplicity(), 1u ) ;
	EXPECT_EQ( required.maximum_multiplicity(), 3u ) ;
	EXPECT_TRUE( required.is_required() ) ;
	EXPECT_TRUE( required.is_hidden() ) ;
	required.set_maximum_multiplicity( 0 ).set_is_required() ;
	EXPECT_EQ( required.maximum_multiplicity(), 1u ) ;
	required.set_takes_single_value() ;
	EXPECT_EQ( required.minimum_multiplicity(), 0u ) ;
	EXPECT_EQ( required.number_of_values_per_use(), 1 ) ;
	required.set_takes_values_until_next_option() ;
	EXPECT_EQ( required.number_of_values_per_use(), 2147483647 ) ;
	EXPECT_TRUE( required.takes_values_until_next_option() ) ;
}

TEST( OptionDefinition, ValueCountChecks ) {
	OptionDefinition pair( "-q", "G" ) ;
	pair.set_takes_values( 2 ).set_is_required().set_maximum_multiplicity( 2 ) ;
	std::string message ;
	try {
		pair.check_option_values( "-q", { "1" } ) ;
	} catch( OptionValueInvalidException const& e ) {
		message = e.get_message() ;
	}
	EXPECT_EQ( message, "Option \"-q\" requires at least 2 values" ) ;
	EXPECT_NO_THROW( pair.check_option_values( "-q", { "1", "2", "3", "4" } ) ) ;

	OptionDefinition single( "-s", "G" ) ;
	single.set_takes_single_value().set_is_required() ;
	try {
		single.check_option_values( "-s", {} ) ;
		ADD_FAILURE() ;
	} catch( OptionValueInvalidException const& e ) {
		EXPECT_EQ( e.get_message(), "Option \"-s\" requires at least 1 value" ) ;
	}

	OptionDefinition list( "-l", "G" ) ;
	list.set_takes_values_until_next_option().set_is_required() ;
	EXPECT_NO_THROW( list.check_option_values( "-l", Strings( 10, "v" ) ) ) ;
	EXPECT_NO_THROW( list.check_option_values( "-l", {} ) ) ;

	// Counts and multiplicities whose product exceeds 32 bits do not wrap round.
	OptionDefinition wide( "-w", "G" ) ;
	wide.set_takes_values( 2 ).set_maximum_multiplicity( 2147483648u ) ;
	EXPECT_NO_THROW( wide.check_option_values( "-w", { "1", "2" } ) ) ;
}

namespace {
	struct ProcessorWithStrictValues: public OptionProcessor {
		int checks = 0 ;
	protected:
		void check_option_values() override { ++checks ; }
	} ;
}

TEST( OptionProcessorDerived, ProcessCallsTheReplacedValueCheck ) {
	ProcessorWithStrictValues processor ;
	processor[ "-o" ].set_takes_single_value() ;
	char const* argv[] = { "prog", "-o", "a", "-o", "b" } ;
	EXPECT_NO_THROW( processor.process( 5, argv ) ) ;
	EXPECT_EQ( processor.checks, 1 ) ;
	EXPECT_EQ( processor.get_values( "-o" ), Strings( { "a", "b" } ) ) ;
}

TEST( OptionProcessorDeathTest, ProgrammingErrorsStopWithADiagnostic ) {
	::testing::FLAGS_gtest_death_test_style = "threadsafe" ;
	DeclaredOptions declared ;
	OptionProcessor& options = declared.options ;
	declared.process( { "-data", "g1", "g2" } ) ;
	EXPECT_DEATH( options[ "-o" ], "operator\\[\\].*-o.*declared twice" ) ;
	EXPECT_DEATH( options.get_value( "-nope" ), "get_value.*-nope.*not declared" ) ;
	EXPECT_DEATH( options.get_values( "-nope" ), "get_values.*-nope.*not declared" ) ;
	EXPECT_DEATH( options.get_value( "-data" ), "get_value.*-data.*exactly one value" ) ;
	EXPECT_DEATH( options.get_value( "-o" ), "get_default_value.*-o.*no default" ) ;
	EXPECT_DEATH( options.get_values( "-o" ), "get_values.*-o.*no default" ) ;
	EXPECT_DEATH( options.get_value( "-prior_add" ), "-prior_add.*more than one default" ) ;
	EXPECT_DEATH( options.option_excludes_option( "-o", "-nope" ), "option_excludes_option.*-nope" ) ;
	EXPECT_DEATH( options.option_implies_option( "-nope", "-o" ), "option_implies_option.*-nope" ) ;
	EXPECT_DEATH( options.option_excludes_group( "-o", "NO GROUP" ), "option_excludes_group.*-o" ) ;
	// Only a list can be refused for having no value.
	EXPECT_DEATH( OptionDefinition( "-s", "G" ).set_takes_single_value().set_refused_without_values(), "set_refused_without_values.*-s.*list" ) ;
}

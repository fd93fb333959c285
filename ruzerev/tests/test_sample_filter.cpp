// Sample filters: the level rules of the leaves, the condition parser, the
// compound filters with their detail rows, and the one-line summaries.

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/CompoundSampleFilter.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/SampleFilter.hpp"
#include "ruzerev/SampleFilterNegation.hpp"
#include "ruzerev/StringInSetSampleFilter.hpp"
#include "ruzerev/VariableInSetSampleFilter.hpp"

using namespace ruzerev ;
// Runs filters over small in-memory sources and compares four views of them: which samples pass,
// the cells of the detail matrix, the printed summary and the listed column tests. Most tests loop
// over a table of cases, building fresh filters for each case so that levels and clauses do not
// accumulate. ValueSource feeds chosen values to the leaves, while FixedClause replaces the leaves
// where only the order and number of questions to a compound matter. The helpers turn filters,
// rows and errors into plain strings and vectors that compare directly. Clauses are moved into
// their compound, so a test sets up a clause completely before adding it.
typedef CohortIndividualSource CIS ;

namespace {
	// NaN is unequal to itself, so a row containing it can never equal an expected vector. Detail
	// rows therefore go through cells() before they are compared.
	double const not_a_number = std::numeric_limits< double >::quiet_NaN() ;

	// One sample per value, in a column named "x" (and the identifier column).
	struct ValueSource: public CIS {
		explicit ValueSource( std::vector< Entry > values ): m_values( std::move( values ) ) {}
		std::size_t get_number_of_individuals() const override { return m_values.size() ; }
		ColumnSpec get_column_spec() const override {
			return ColumnSpec( { "ID_1", "x" }, { eIdentifyingColumn, eDiscreteCovariate } ) ;
		}
		// Goes through the column spec to the index overload, so a look-up by name and one by
		// index cannot give different entries.
		Entry get_entry( std::size_t sample_i, std::string const& column_name ) const override {
			return get_entry( sample_i, get_column_spec().find_column( column_name ) ) ;
		}
		Entry get_entry( std::size_t sample_i, std::size_t column_i ) const override {
			// Identifiers are made from the index: sample 2 is "s2". The value vector is indexed
			// directly, so sample_i must be below the number of values given.
			return column_i == 0 ? Entry( "s" + std::to_string( sample_i ) ) : m_values[ sample_i ] ;
		}
	private:
		std::vector< Entry > m_values ;
	} ;

	std::string summary( SampleFilter const& filter ) {
		std::ostringstream out ;
		out << filter ;
		return out.str() ;
	}

	// The samples that pass, in the order the filter reports them.
	std::vector< std::size_t > passing( SampleFilter const& filter, CIS const& source, SampleFilter::DetailMatrix* detail = nullptr ) {
		std::vector< std::size_t > result ;
		// The callback appends to the local vector while test() runs, so nothing refers to it once
		// this returns. With the default null detail the filter is asked for the passing samples
		// alone.
		filter.test( source, [&result]( std::size_t i ) { result.push_back( i ) ; }, detail ) ;
		return result ;
	}

	std::string describe( CIS::Entry const& value ) {
		std::ostringstream out ;
		// The kind is written first because the text "1", the integer 1 and the double 1.0 can
		// print alike but match differently. A missing value gets no prefix and shows as a bare
		// "NA".
		out << ( value.is_string() ? "text " : value.is_int() ? "integer " : value.is_double() ? "double " : "" ) << value ;
		return out.str() ;
	}

	// Hands the error back by value so that its function, arguments and message can be compared
	// separately. Exceptions of other types are not caught here and fail the test through the
	// framework.
	BadArgumentError bad_argument( std::function< void() > f ) {
		try {
			f() ;
		}
		catch( BadArgumentError const& e ) {
			return e ;
		}
		// ADD_FAILURE is used because the fatal assertions of GoogleTest need a function returning
		// void. The failure is recorded and the empty error lets the caller carry on with its
		// comparisons.
		ADD_FAILURE() << "no BadArgumentError" ;
		return BadArgumentError( "", "" ) ;
	}

	// A clause with a fixed answer that counts how often it is asked.
	struct FixedClause: public SampleFilter {
		// The counter belongs to the caller and must outlive the clause. It is reached through a
		// pointer because test() is const and could not change a plain member.
		FixedClause( bool answer, std::size_t* asked ): m_answer( answer ), m_asked( asked ) {}
		void summarise( std::ostream& out ) const override { out << ( m_answer ? "yes" : "no" ) ; }
		std::vector< ColumnTest > column_tests() const override { return {} ; }
		using SampleFilter::test ;
		bool test( CIS const&, std::size_t, DetailRow* detail ) const override {
			// Counted before anything else, so the counter shows every time the clause was asked,
			// with or without a row to fill.
			++*m_asked ;
			if( detail ) {
				( *detail )( 0 ) = m_answer ? 1.0 : 0.0 ;
			}
			return m_answer ;
		}
	private:
		bool const m_answer ;
		std::size_t* const m_asked ;
	} ;

	template< typename Compound >
	std::unique_ptr< Compound > compound_of( std::vector< bool > const& answers, std::vector< std::size_t >& asked ) {
		// The size is fixed before any address is taken: each clause keeps a pointer to its own
		// element, which a later reallocation would leave dangling. The counts also start again
		// from zero here.
		asked.assign( answers.size(), 0 ) ;
		std::unique_ptr< Compound > result( new Compound ) ;
		for( std::size_t i = 0; i < answers.size(); ++i ) {
			result->add_clause( SampleFilter::UniquePtr( new FixedClause( answers[i], &asked[i] ) ) ) ;
		}
		return result ;
	}

	// A detail row as a vector, NaN written as -1 so that rows compare.
	std::vector< double > cells( SampleFilter::DetailMatrix const& matrix, Eigen::Index row ) {
		std::vector< double > result ;
		for( Eigen::Index j = 0; j < matrix.cols(); ++j ) {
			// The results recorded in these tests are 0 or 1, so -1 cannot be confused with one of
			// them. For example, a row of 1, 0, NaN becomes { 1, 0, -1 }.
			result.push_back( std::isnan( matrix( row, j ) ) ? -1.0 : matrix( row, j ) ) ;
		}
		return result ;
	}
}

// A text level matches the same text character for character, or a number equal to the one it
// reads as. Level "01" thus accepts the text "01" and the numbers 1 and 1.0, but not the text "1".
// The rule does not work in reverse: the numeric level 40 accepts 40 and 40.0 but refuses the text
// "40". A missing value matches a missing level only, not the empty text.
TEST( SampleFilterLevels, TextLevelsAlsoMatchTheNumberTheyReadAs ) {
	struct Case { VariantEntry level ; CIS::Entry value ; bool passes ; } const cases[] = {
		{ "1", "1", true },
		{ "1", 1, true },
		{ "1", 1.0, true },
		{ "1", "01", false },
		{ "1", "1.0", false },
		{ "1", 2.0, false },
		{ "1", CIS::Entry(), false },
		{ "01", "01", true },
		{ "01", 1, true },
		{ "01", 1.0, true },
		{ "01", "1", false },
		{ "1.5", 1.5, true },
		{ "1.5", 1, false },
		{ "abc", "abc", true },
		{ "abc", "ABC", false },
		{ "", "", true },
		{ "", CIS::Entry(), false },
		{ 40, 40, true },
		{ 40, 40.0, true },
		{ 40, "40", false },
		{ 2.5, 2.5, true },
		{ MissingValue(), CIS::Entry(), true },
		{ MissingValue(), "NA", false },
		// NaN equals nothing: neither a NaN value nor the text nan as a number.
		{ "1", not_a_number, false },
		{ "nan", not_a_number, false },
		{ "nan", "nan", true },
		{ "inf", std::numeric_limits< double >::infinity(), true },
	} ;
	for( auto const& c: cases ) {
		// The kinds are part of the trace, since otherwise the cases "1", 1 and 1.0 for the same
		// level could not be told apart in a failure report.
		SCOPED_TRACE( "level " + describe( c.level ) + ", value " + describe( c.value ) ) ;
		ValueSource const source( { c.value } ) ;
		VariableInSetSampleFilter in( "x" ) ;
		in.add_level( c.level ) ;
		VariableNotInSetSampleFilter not_in( "x" ) ;
		not_in.add_level( c.level ) ;
		EXPECT_EQ( in.test( source, 0, nullptr ), c.passes ) ;
		// NOT IN is the exact complement of IN, also for missing and NaN values: a missing value
		// fails "IN 1" and so passes "NOT IN 1".
		EXPECT_EQ( not_in.test( source, 0, nullptr ), !c.passes ) ;
	}
}

// Unlike the variable filters, these never read a level as a number: with "1" listed, the text "1"
// matches but the integer 1 and the double 1.0 do not. Letter case and trailing blanks count too,
// so "S1" and "s1 " are both outside the list.
TEST( SampleFilterLevels, IdentifierListsMatchTextExactly ) {
	struct Case { CIS::Entry value ; bool passes ; } const cases[] = {
		{ "s1", true },
		{ "s2", true },
		{ "S1", false },
		{ "s1 ", false },
		{ "1", true },
		{ "01", false },
		{ 1, false },
		{ 1.0, false },
		{ CIS::Entry(), false },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( describe( c.value ) ) ;
		ValueSource const source( { c.value } ) ;
		StringInSetSampleFilter in( "x" ) ;
		StringNotInSetSampleFilter not_in( "x" ) ;
		// The whole list goes into both filters, so a value expected to fail has been held against
		// every level and not just one.
		for( char const* level: { "s1", "s2", "1" } ) {
			in.add_level( level ) ;
			not_in.add_level( level ) ;
		}
		EXPECT_EQ( in.test( source, 0, nullptr ), c.passes ) ;
		EXPECT_EQ( not_in.test( source, 0, nullptr ), !c.passes ) ;
	}
}

// The NOT IN filters report the function name of their IN counterparts, which is why
// "StringInSetSampleFilter::add_level()" is also expected for StringNotInSetSampleFilter. String
// lists refuse numbers and the missing value. Variable lists take both, but refuse chromosomes,
// positions and NaN, which could never equal a value.
TEST( SampleFilterLevels, LevelsOfTheWrongKindAreRefused ) {
	struct Case { std::function< void() > add ; std::string function, arguments, message ; } const cases[] = {
		{ [] { StringInSetSampleFilter( "x" ).add_level( 1 ) ; },
			"StringInSetSampleFilter::add_level()", "value=\"1\"", "values must be strings." },
		{ [] { StringInSetSampleFilter( "x" ).add_level( VariantEntry() ) ; },
			"StringInSetSampleFilter::add_level()", "value=\"NA\"", "values must be strings." },
		{ [] { StringNotInSetSampleFilter( "x" ).add_level( 2.5 ) ; },
			"StringInSetSampleFilter::add_level()", "value=\"2.5\"", "values must be strings." },
		{ [] { VariableInSetSampleFilter( "x" ).add_level( Chromosome( "X" ) ) ; },
			"VariableInSetSampleFilter::add_level()", "value=\"X\"", "values must be strings or numbers." },
		{ [] { VariableNotInSetSampleFilter( "x" ).add_level( GenomePosition( "1:100" ) ) ; },
			"VariableInSetSampleFilter::add_level()", "value=\"1:100\"", "values must be strings or numbers." },
		{ [] { VariableInSetSampleFilter( "x" ).add_level( not_a_number ) ; },
			"VariableInSetSampleFilter::add_level()", "value=\"nan\"", "values must not be NaN." },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.arguments ) ;
		// The filter is built and given its level only now, inside the stored function, so the
		// exception is thrown where it can be caught.
		BadArgumentError const e = bad_argument( c.add ) ;
		EXPECT_EQ( e.get_function(), c.function ) ;
		EXPECT_EQ( e.get_arguments(), c.arguments ) ;
		EXPECT_EQ( e.get_message(), c.message ) ;
	}
}

// A value that reads as a number is stored as a text and as a number, so "sex=1" prints as (1, 1)
// and "age=40.50" as (40.50, 40.5), the number losing its trailing zero. One pair of matching
// quotes is taken off; a lone or mismatched quote stays in the value. The comparison with the
// missing codes comes after that, which makes 'NA' in quotes a missing level as well.
TEST( SampleFilterConditions, ConditionsBecomeOneLevelFilters ) {
	std::vector< std::string > const na = { "NA" } ;
	std::vector< std::string > const na_and_minus_nine = { "NA", "-9" } ;
	struct Case {
		std::string condition ;
		std::vector< std::string > missing_codes ;
		std::string summary ;
		// Needed beside the summary because a missing level and the text "NA" both print as NA;
		// only the level set tells them apart.
		bool missing_level ;
	} const cases[] = {
		{ "sex=1", na, "sex IN (1, 1)", false },
		{ "sex!=1", na, "sex NOT IN (1, 1)", false },
		{ " sex\t=  1\n", na, "sex IN (1, 1)", false },
		// Only the "!" is taken off: the blank before it stays in the name.
		{ "sex != 1", na, "sex  NOT IN (1, 1)", false },
		{ "x=", na, "x IN ()", false },
		{ "x=\"a\"", na, "x IN (a)", false },
		{ "x='a'", na, "x IN (a)", false },
		{ "x=\"a b\"", na, "x IN (a b)", false },
		{ "x=''", na, "x IN ()", false },
		{ "x=\"", na, "x IN (\")", false },
		{ "x=\"a'", na, "x IN (\"a')", false },
		{ "x='\"a\"'", na, "x IN (\"a\")", false },
		{ "x=abc", na, "x IN (abc)", false },
		{ "age=40", na, "age IN (40, 40)", false },
		{ "age=40.50", na, "age IN (40.50, 40.5)", false },
		{ "pheno=NA", na, "pheno IN (NA)", true },
		{ "pheno!=NA", na, "pheno NOT IN (NA)", true },
		{ "pheno='NA'", na, "pheno IN (NA)", true },
		{ "pheno=na", na, "pheno IN (na)", false },
		{ "x!=-9", na_and_minus_nine, "x NOT IN (NA)", true },
		{ "x!=-9", na, "x NOT IN (-9, -9)", false },
		{ "=1", na, " IN (1, 1)", false },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.condition ) ;
		SampleFilter::UniquePtr const filter = SampleFilter::create( c.condition, c.missing_codes ) ;
		EXPECT_EQ( summary( *filter ), c.summary ) ;
		bool const negated = c.condition.find( "!=" ) != std::string::npos ;
		// A reference dynamic_cast throws std::bad_cast on the wrong type, so this also checks
		// that "!=" gives the NOT IN class and "=" the IN class.
		std::set< VariantEntry > const& levels = negated
			? dynamic_cast< VariableNotInSetSampleFilter const& >( *filter ).levels()
			: dynamic_cast< VariableInSetSampleFilter const& >( *filter ).levels() ;
		// A default-constructed entry is the missing value, and a set holds it at most once, so
		// the count is 0 or 1.
		EXPECT_EQ( levels.count( VariantEntry() ) == 1, c.missing_level ) ;
	}
}

// A condition needs exactly one "=": "a" and "sex!" have none, while "a!=b=c" and "==" have two.
// An empty column name is no reason for refusal, as "=1" is accepted in the test above.
TEST( SampleFilterConditions, MalformedConditionsNameThemselves ) {
	for( std::string const condition: { "a=b=c", "a", "", "   ", "a!=b=c", "==", "sex!" } ) {
		SCOPED_TRACE( condition ) ;
		BadArgumentError const e = bad_argument( [&condition] { SampleFilter::create( condition, { "NA" } ) ; } ) ;
		EXPECT_EQ( e.get_function(), "ruzerev::SampleFilter::create()" ) ;
		// The condition is quoted as it was given, with its blanks: three blanks appear as three
		// blanks between the quotes.
		EXPECT_EQ( e.get_arguments(), "spec=\"" + condition + "\"" ) ;
		EXPECT_EQ( e.get_message(), "" ) ;
		EXPECT_EQ( e.format_message(), "In argument(s) spec=\"" + condition + "\" to function ruzerev::SampleFilter::create()" ) ;
	}
}

// Sex is held as text, so "sex=1" keeps only sample 0 and the "01" of sample 3 needs "sex=01". Age
// compares as a number, so "age=40" keeps both 40 and 40.0. A missing value passes "!=" against an
// ordinary level, which is why "sex!=1" keeps sample 2.
TEST( SampleFilterConditions, ConditionsSelectSamplesOfASampleFile ) {
	CIS::UniquePtr const source = CIS::create(
		"data://ID_1 ID_2 missing sex age pheno\n"
		"0 0 0 D C P\n"
		"a a 0 1 40 1.5\n"
		"b b 0 2 41 -9\n"
		"c c 0 NA 40.0 NA\n"
		"d d 0 01 39 2\n",
		"NA,-9", "categorical"
	) ;
	// These must be the codes the source was read with. The source turns both -9 and NA into
	// missing values, and the parser turns "-9" into a missing level, so "pheno=-9" finds samples
	// 1 and 2. Were "-9" absent from this list, the level would be an ordinary one and match
	// neither.
	std::vector< std::string > const codes = { "NA", "-9" } ;
	struct Case { std::string condition ; std::vector< std::size_t > kept ; } const cases[] = {
		{ "sex=1", { 0 } },
		{ "sex!=1", { 1, 2, 3 } },
		{ "sex=01", { 3 } },
		{ "sex=NA", { 2 } },
		{ "sex!=NA", { 0, 1, 3 } },
		{ "age=40", { 0, 2 } },
		{ "age!=40", { 1, 3 } },
		{ "pheno=-9", { 1, 2 } },
		{ "pheno!=-9", { 0, 3 } },
		{ "ID_1=b", { 1 } },
		{ "id_1!='b'", { 0, 2, 3 } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.condition ) ;
		EXPECT_EQ( passing( *SampleFilter::create( c.condition, codes ), *source ), c.kept ) ;
	}
}

namespace {
	// What a filter says it tests, one text per column test: "column:" and
	// the values, each described with its kind.
	std::vector< std::string > tested( SampleFilter const& filter ) {
		std::vector< std::string > result ;
		for( SampleFilter::ColumnTest const& test: filter.column_tests() ) {
			std::string text = test.column + ":" ;
			for( VariantEntry const& value: test.values ) {
				// The kind prefix shows whether a number was stored beside the text: "sex=1" gives
				// "sex: text 1 double 1", whereas "Sex=F" gives "Sex: text F".
				text += " " + describe( value ) ;
			}
			result.push_back( text ) ;
		}
		return result ;
	}
}

// The column and values a condition's filter reads, as the sample-selection
// reports ask for them: the column exactly as written before "=" or "!="
// (blanks around it taken off, not one before the "!"), the value as a text
// level, its number too, or a missing level.
TEST( SampleFilterConditions, ConditionsSayWhichColumnAndValuesTheyTest ) {
	std::vector< std::string > const codes = { "NA", "-9" } ;
	struct Case { std::string condition ; std::string tested ; } const cases[] = {
		{ "sex=1", "sex: text 1 double 1" },
		{ "sex!=1", "sex: text 1 double 1" },
		{ " Sex\t=\tF ", "Sex: text F" },
		{ "sex != 1", "sex : text 1 double 1" },
		{ "pheno=-9", "pheno: NA" },
		{ "pheno!=NA", "pheno: NA" },
		{ "id='a b'", "id: text a b" },
		{ "=2", ": text 2 double 2" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.condition ) ;
		// Comparing with a vector of one string also checks that a condition reports exactly one
		// column test.
		EXPECT_EQ( tested( *SampleFilter::create( c.condition, codes ) ), std::vector< std::string >{ c.tested } ) ;
	}
}

// Compounds list their clauses' tests in clause order, through negations and
// nested compounds; identifier lists give their texts in set order.
TEST( SampleFilterCompounds, ColumnTestsAreListedInClauseOrder ) {
	std::vector< std::string > const codes = { "NA" } ;
	std::unique_ptr< SampleFilterDisjunction > inclusions( new SampleFilterDisjunction ) ;
	std::unique_ptr< StringInSetSampleFilter > listed( new StringInSetSampleFilter( "ID_1" ) ) ;
	// Added as b, then a, to show that the report follows the order of the set and not that of
	// insertion.
	listed->add_level( VariantEntry( "b" ) ) ;
	listed->add_level( VariantEntry( "a" ) ) ;
	inclusions->add_clause( std::move( listed ) ) ;
	inclusions->add_clause( SampleFilter::create( "sex=m", codes ) ) ;
	std::unique_ptr< StringNotInSetSampleFilter > unlisted( new StringNotInSetSampleFilter( "ID_2" ) ) ;
	unlisted->add_level( VariantEntry( "c" ) ) ;
	std::unique_ptr< SampleFilterDisjunction > conditions( new SampleFilterDisjunction ) ;
	conditions->add_clause( SampleFilter::create( "age!=40", codes ) ) ;
	conditions->add_clause( SampleFilter::create( "x=NA", codes ) ) ;
	std::unique_ptr< SampleFilterConjunction > exclusions( new SampleFilterConjunction ) ;
	exclusions->add_clause( std::move( unlisted ) ) ;
	// Negation leaves the report unchanged: the expected entries for age and x list the same
	// values as they would without it, and in the same places.
	exclusions->add_clause( SampleFilter::UniquePtr( new SampleFilterNegation( std::move( conditions ) ) ) ) ;
	SampleFilterConjunction all ;
	// Checked before any clause is added: an empty compound tests no column.
	EXPECT_EQ( tested( all ), std::vector< std::string >{} ) ;
	all.add_clause( std::move( inclusions ) ) ;
	all.add_clause( std::move( exclusions ) ) ;
	std::vector< std::string > const expected = {
		"ID_1: text a text b",
		"sex: text m",
		"ID_2: text c",
		"age: text 40 double 40",
		"x: NA",
	} ;
	EXPECT_EQ( tested( all ), expected ) ;
}

TEST( SampleFilterConditions, ABlankBeforeTheBangNamesAColumnTheSourceLacks ) {
	CIS::UniquePtr const source = CIS::create( "data://ID_1 ID_2 missing sex\n0 0 0 D\na a 0 1\n", "NA", "categorical" ) ;
	// Parsing succeeds because no source is involved yet. The name "sex " is looked up only when
	// the filter runs over samples, so the error comes from the source and not from create().
	SampleFilter::UniquePtr const filter = SampleFilter::create( "sex != 1", { "NA" } ) ;
	BadArgumentError const e = bad_argument( [&] { passing( *filter, *source ) ; } ) ;
	EXPECT_EQ( e.get_function(), "FromFileCohortIndividualSource::find_column_name()" ) ;
	EXPECT_EQ( e.get_arguments(), "column_name=\"sex \"" ) ;
	EXPECT_EQ( e.get_message(), "Column \"sex \" not found" ) ;
}

// The limit applies to the sorted set. With six levels, "f" is the one replaced by the dots
// although it was added first, and a level added twice is shown and counted once.
TEST( SampleFilterSummaries, LeavesShowFiveLevelsAtMost ) {
	struct Case { std::vector< std::string > levels ; std::string in, not_in ; } const cases[] = {
		{ {}, "ID_1 IN ()", "ID_1 NOT IN ()" },
		{ { "b", "a" }, "ID_1 IN (a, b)", "ID_1 NOT IN (a, b)" },
		{ { "a", "b", "c", "d", "e" }, "ID_1 IN (a, b, c, d, e)", "ID_1 NOT IN (a, b, c, d, e)" },
		{ { "f", "a", "b", "c", "d", "e" }, "ID_1 IN (a, b, c, d, e, ...)", "ID_1 NOT IN (a, b, c, d, e, ...)" },
		{ { "a", "b", "c", "d", "e", "f", "g" }, "ID_1 IN (a, b, c, d, e, ...)", "ID_1 NOT IN (a, b, c, d, e, ...)" },
		{ { "a", "a" }, "ID_1 IN (a)", "ID_1 NOT IN (a)" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.in ) ;
		StringInSetSampleFilter in( "ID_1" ) ;
		StringNotInSetSampleFilter not_in( "ID_1" ) ;
		for( std::string const& level: c.levels ) {
			in.add_level( level ) ;
			not_in.add_level( level ) ;
		}
		EXPECT_EQ( summary( in ), c.in ) ;
		EXPECT_EQ( summary( not_in ), c.not_in ) ;
	}

	// Missing first, then texts, then numbers; a text that reads as a number
	// shows twice, and the five are counted over both kinds.
	VariableInSetSampleFilter variable( "x" ) ;
	for( VariantEntry const& level: { VariantEntry( "b" ), VariantEntry( 2.5 ), VariantEntry(), VariantEntry( "3" ), VariantEntry( 7 ) } ) {
		variable.add_level( level ) ;
	}
	// The five levels added make six entries, since the text "3" also gives the number 3: NA, 3,
	// b, then 2.5, 3, 7. The first five are printed and 7 disappears behind the dots.
	EXPECT_EQ( summary( variable ), "x IN (NA, 3, b, 2.5, 3, ...)" ) ;
}

TEST( SampleFilterSummaries, CompoundsBracketTheirClauses ) {
	std::vector< std::string > const codes = { "NA" } ;

	// Identifier exclusions and a negated disjunction of two conditions.
	std::unique_ptr< StringNotInSetSampleFilter > excluded( new StringNotInSetSampleFilter( "ID_1" ) ) ;
	excluded->add_level( "s2" ) ;
	excluded->add_level( "s1" ) ;
	std::unique_ptr< SampleFilterDisjunction > conditions( new SampleFilterDisjunction ) ;
	conditions->add_clause( SampleFilter::create( "sex=1", codes ) ) ;
	conditions->add_clause( SampleFilter::create( "age=40", codes ) ) ;
	SampleFilterConjunction top ;
	top.add_clause( std::move( excluded ) ) ;
	top.add_clause( SampleFilter::UniquePtr( new SampleFilterNegation( std::move( conditions ) ) ) ) ;
	// The blanks are part of the format: a conjunction starts with " (" and a disjunction with "(
	// ", and both end with " )". A negation adds only the word NOT in front of its clause.
	EXPECT_EQ( summary( top ), " (ID_1 NOT IN (s1, s2) AND NOT ( sex IN (1, 1) OR age IN (40, 40) ) )" ) ;

	// Brackets appear from two clauses upwards. A compound of one clause prints just like that
	// clause, and an empty one prints nothing.
	struct Case { std::size_t clauses ; std::string conjunction, disjunction ; } const cases[] = {
		{ 0, "", "" },
		{ 1, "x IN (0, 0)", "x IN (0, 0)" },
		{ 3, " (x IN (0, 0) AND x IN (1, 1) AND x IN (2, 2) )", "( x IN (0, 0) OR x IN (1, 1) OR x IN (2, 2) )" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.clauses ) ;
		SampleFilterConjunction conjunction ;
		SampleFilterDisjunction disjunction ;
		for( std::size_t i = 0; i < c.clauses; ++i ) {
			// The condition is parsed separately for each compound because a compound takes
			// ownership of the clause it is given.
			conjunction.add_clause( SampleFilter::create( "x=" + std::to_string( i ), codes ) ) ;
			disjunction.add_clause( SampleFilter::create( "x=" + std::to_string( i ), codes ) ) ;
		}
		EXPECT_EQ( conjunction.number_of_clauses(), c.clauses ) ;
		EXPECT_EQ( summary( conjunction ), c.conjunction ) ;
		EXPECT_EQ( summary( disjunction ), c.disjunction ) ;
		SampleFilterNegation const negation( SampleFilter::create( "x=0", codes ) ) ;
		EXPECT_EQ( summary( negation ), "NOT x IN (0, 0)" ) ;
		EXPECT_EQ( negation.number_of_clauses(), 1u ) ;
	}
}

// A disjunction asks all its clauses even after one has passed, so its detail row has no gaps:
// answers false, true, false give the cells 0, 1, 0. With no clauses a conjunction passes the
// sample and a disjunction fails it.
TEST( SampleFilterCompounds, ClausesAreAskedAndRecordedInOrder ) {
	// One sample is enough, and its missing value has no influence, as FixedClause never looks at
	// the source.
	ValueSource const source( { CIS::Entry() } ) ;
	std::vector< std::size_t > asked ;
	double const X = -1.0 ; // not asked (NaN)
	struct Case {
		std::string kind ;
		std::vector< bool > answers ;
		bool passes ;
		std::vector< std::size_t > asked ;
		std::vector< double > detail ;
	} const cases[] = {
		{ "AND", {}, true, {}, {} },
		{ "AND", { true, true }, true, { 1, 1 }, { 1, 1 } },
		// The conjunction stops at its first failing clause.
		{ "AND", { true, false, true }, false, { 1, 1, 0 }, { 1, 0, X } },
		{ "AND", { false, true }, false, { 1, 0 }, { 0, X } },
		{ "OR", {}, false, {}, {} },
		{ "OR", { false, true, false }, true, { 1, 1, 1 }, { 0, 1, 0 } },
		{ "OR", { true, true }, true, { 1, 1 }, { 1, 1 } },
		{ "OR", { false, false }, false, { 1, 1 }, { 0, 0 } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.kind + " of " + std::to_string( c.answers.size() ) ) ;
		SampleFilter::UniquePtr filter ;
		if( c.kind == "AND" ) {
			filter = compound_of< SampleFilterConjunction >( c.answers, asked ) ;
		} else {
			filter = compound_of< SampleFilterDisjunction >( c.answers, asked ) ;
		}
		SampleFilter::DetailMatrix detail ;
		EXPECT_EQ( passing( *filter, source, &detail ), c.passes ? std::vector< std::size_t >{ 0 } : std::vector< std::size_t >{} ) ;
		// Counts of exactly 1 also show that filling the detail row does not ask a clause a second
		// time.
		EXPECT_EQ( asked, c.asked ) ;
		// Fatal, because cells() reads row 0 next. The row exists even for an empty compound,
		// where it has no columns and compares equal to an empty vector.
		ASSERT_EQ( detail.rows(), 1 ) ;
		EXPECT_EQ( cells( detail, 0 ), c.detail ) ;
	}
}

TEST( SampleFilterCompounds, NegationInvertsItsClausesCells ) {
	ValueSource const source( { CIS::Entry() } ) ;
	std::vector< std::size_t > asked ;

	// As the filter whose matrix it is: one column, its own result.
	SampleFilterNegation const not_any( compound_of< SampleFilterDisjunction >( { false, true }, asked ) ) ;
	SampleFilter::DetailMatrix detail ;
	EXPECT_TRUE( passing( not_any, source, &detail ).empty() ) ;
	ASSERT_EQ( detail.cols(), 1 ) ;
	EXPECT_EQ( cells( detail, 0 ), ( std::vector< double >{ 0 } ) ) ;

	// Given a row as wide as its clause's clauses: the clause's cells, inverted.
	SampleFilterNegation const not_all( compound_of< SampleFilterConjunction >( { true, false, true }, asked ) ) ;
	// Filled with NaN beforehand so that an unasked cell can be recognised. The conjunction writes
	// 1 and 0 and stops; inverted, these become 0 and 1, and the third cell stays NaN.
	SampleFilter::DetailMatrix wide = SampleFilter::DetailMatrix::Constant( 1, 3, not_a_number ) ;
	// The row refers to the storage of the matrix, so what the filter writes through it is read
	// back from "wide" below.
	SampleFilter::DetailRow row = wide.row( 0 ) ;
	EXPECT_TRUE( not_all.test( source, 0, &row ) ) ;
	EXPECT_EQ( cells( wide, 0 ), ( std::vector< double >{ 0, 1, -1 } ) ) ;

	// Inside a conjunction the negation gets no row: the conjunction records it.
	SampleFilterConjunction top ;
	top.add_clause( SampleFilter::UniquePtr( new SampleFilterNegation( compound_of< SampleFilterDisjunction >( { false, false }, asked ) ) ) ) ;
	top.add_clause( compound_of< SampleFilterConjunction >( { false }, asked ) ) ;
	// The matrix still has the single column of the first check, so a row of two cells here shows
	// that test() sizes it anew. The negation of two failing clauses gives 1, the failing
	// conjunction 0.
	EXPECT_TRUE( passing( top, source, &detail ).empty() ) ;
	EXPECT_EQ( cells( detail, 0 ), ( std::vector< double >{ 1, 0 } ) ) ;
}

TEST( SampleFilterCompounds, EverySampleIsTestedInOrder ) {
	// Against "x=1 or x=NA", samples 0, 2 and 3 pass: the text "1", the number 1.0 and the missing
	// value. The text "01" is not the text "1" and fails. Sample 2 then falls to the identifier
	// list, which leaves 0 and 3.
	ValueSource const source( { "1", 2, 1.0, CIS::Entry(), "01", "x" } ) ;
	std::unique_ptr< SampleFilterDisjunction > either( new SampleFilterDisjunction ) ;
	either->add_clause( SampleFilter::create( "x=1", { "NA" } ) ) ;
	either->add_clause( SampleFilter::create( "x=NA", { "NA" } ) ) ;
	std::unique_ptr< StringNotInSetSampleFilter > excluded( new StringNotInSetSampleFilter( "ID_1" ) ) ;
	excluded->add_level( "s2" ) ;
	SampleFilterConjunction top ;
	top.add_clause( std::move( either ) ) ;
	top.add_clause( std::move( excluded ) ) ;

	SampleFilter::DetailMatrix detail ;
	EXPECT_EQ( passing( top, source, &detail ), ( std::vector< std::size_t >{ 0, 3 } ) ) ;
	ASSERT_EQ( detail.rows(), 6 ) ;
	ASSERT_EQ( detail.cols(), 2 ) ;
	// A -1 marks samples that failed the first clause, for which the identifier list was not
	// asked. Sample 2 has { 1, 0 } because it got as far as the second clause.
	std::vector< std::vector< double > > const expected = {
		{ 1, 1 }, { 0, -1 }, { 1, 0 }, { 1, 1 }, { 0, -1 }, { 0, -1 }
	} ;
	for( std::size_t i = 0; i < expected.size(); ++i ) {
		EXPECT_EQ( cells( detail, Eigen::Index( i ) ), expected[i] ) << "sample " << i ;
	}
	// Without a matrix the same samples pass.
	EXPECT_EQ( passing( top, source ), ( std::vector< std::size_t >{ 0, 3 } ) ) ;
	EXPECT_EQ( passing( top, ValueSource( {} ) ), std::vector< std::size_t >{} ) ;
}

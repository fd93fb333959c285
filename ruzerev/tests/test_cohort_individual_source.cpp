/*
 * Checks how a cohort table describes its columns and hands out its values: the letter printed for
 * each column type, lookup and comparison of column lists, the behaviour a source inherits, and
 * the factory that opens a file or inline text. The lookup tests share one fixed five-column list,
 * and the inherited behaviour runs on a small in-memory source that supplies just the size, the
 * column list and the entries. The factory test writes a real file first and reads it back. Each
 * test builds its own objects, so the tests can run in any order.
 */
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
typedef CohortIndividualSource CIS ;

namespace {
	// Names and types pair up by position. The tests rely on these positions and on there being
	// one covariate (sex) and one phenotype (pheno).
	CIS::ColumnSpec standard_spec() {
		return CIS::ColumnSpec(
			{ "ID_1", "ID_2", "missing", "sex", "pheno" },
			{ CIS::eIdentifyingColumn, CIS::eIdentifyingColumn, CIS::eMissingnessColumn, CIS::eDiscreteCovariate, CIS::eBinaryPhenotype }
		) ;
	}

	// A minimal source that overrides only what the interface leaves pure, so
	// the interface's own defaults are what is tested.
	struct TableSource: public CIS {
		// Both arguments are copied, so temporaries may be passed. Each row must hold one entry
		// per column, in the order of the spec; nothing here checks that.
		TableSource( ColumnSpec const& spec, std::vector< std::vector< Entry > > const& rows ):
			m_spec( spec ), m_rows( rows )
		{}
		std::size_t get_number_of_individuals() const override { return m_rows.size() ; }
		ColumnSpec get_column_spec() const override { return m_spec ; }
		// The name goes through find_column(), so an unknown one throws BadArgumentError and any
		// case of "id_1" reads column 0. The sample index is not checked.
		Entry get_entry( std::size_t sample_i, std::string const& column_name ) const override {
			return m_rows[ sample_i ][ m_spec.find_column( column_name ) ] ;
		}
		Entry get_entry( std::size_t sample_i, std::size_t column_i ) const override {
			return m_rows[ sample_i ][ column_i ] ;
		}
	private:
		ColumnSpec m_spec ;
		std::vector< std::vector< Entry > > m_rows ;
	} ;
}

TEST( SingleColumnSpec, PredicatesAndPrintedFormByType ) {
	// Identifying and missingness columns both print 0, so the printed form cannot tell them
	// apart. The value 6 answers false to every predicate and prints nothing after the colon.
	struct Case { CIS::ColumnType type ; bool discrete, continuous, phenotype, covariate ; char const* printed ; } const cases[] = {
		{ CIS::eIdentifyingColumn, false, false, false, false, "x:0" },
		{ CIS::eMissingnessColumn, false, false, false, false, "x:0" },
		{ CIS::eDiscreteCovariate, true, false, false, true, "x:D" },
		{ CIS::eContinuousCovariate, false, true, false, true, "x:C" },
		{ CIS::eBinaryPhenotype, true, false, true, false, "x:B" },
		{ CIS::eContinuousPhenotype, false, true, true, false, "x:P" },
		{ CIS::ColumnType( 6 ), false, false, false, false, "x:" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.printed ) ;
		CIS::SingleColumnSpec const spec( "x", c.type ) ;
		EXPECT_EQ( spec.is_discrete(), c.discrete ) ;
		EXPECT_EQ( spec.is_continuous(), c.continuous ) ;
		EXPECT_EQ( spec.is_phenotype(), c.phenotype ) ;
		EXPECT_EQ( spec.is_covariate(), c.covariate ) ;
		std::ostringstream out ;
		out << spec ;
		EXPECT_EQ( out.str(), c.printed ) ;
		EXPECT_EQ( string_utils::to_string( spec ), c.printed ) ;
	}
	std::ostringstream out ;
	// A bare type streams as its single letter, with no name or colon, so two in a row give "C0".
	out << CIS::eContinuousCovariate << CIS::eMissingnessColumn ;
	EXPECT_EQ( out.str(), "C0" ) ;
	EXPECT_EQ( string_utils::to_string( CIS::SingleColumnSpec( "pheno", CIS::eContinuousPhenotype ) ), "pheno:P" ) ;
	EXPECT_EQ( string_utils::to_string( CIS::SingleColumnSpec( "ID_1", CIS::eIdentifyingColumn ) ), "ID_1:0" ) ;
}

TEST( ColumnSpec, CountsAndLookupRules ) {
	CIS::ColumnSpec const spec = standard_spec() ;
	EXPECT_EQ( spec.size(), 5u ) ;
	EXPECT_EQ( spec.get_number_of_covariates(), 1u ) ;
	EXPECT_EQ( spec.get_number_of_phenotypes(), 1u ) ;
	// Any case of id_1 names the first column; everything else matches exactly.
	EXPECT_EQ( spec.find_column( "id_1" ), 0u ) ;
	EXPECT_EQ( spec.find_column( "Id_1" ), 0u ) ;
	EXPECT_EQ( spec.find_column( "ID_2" ), 1u ) ;
	EXPECT_EQ( spec.find_column( "pheno" ), 4u ) ;
	EXPECT_THROW( spec.find_column( "id_2" ), BadArgumentError ) ;
	EXPECT_THROW( spec.find_column( "PHENO" ), BadArgumentError ) ;
	EXPECT_FALSE( spec.check_for_column( "Sex" ) ) ;
	EXPECT_TRUE( spec.check_for_column( "sex" ) ) ;
	// The leniency for id_1 belongs to find_column() alone. Here check_for_column() says no to a
	// name that find_column() resolves to 0, so the one cannot stand in for the other.
	EXPECT_FALSE( spec.check_for_column( "id_1" ) ) ;

	EXPECT_EQ( spec[ 3 ].name(), "sex" ) ;
	EXPECT_EQ( spec[ 2 ].type(), CIS::eMissingnessColumn ) ;
	EXPECT_EQ( spec[ "pheno" ].type(), CIS::eBinaryPhenotype ) ;
	// Lookup by subscript is as lenient as find_column(), but the name that comes back is the
	// stored one, not the one asked for.
	EXPECT_EQ( spec[ "iD_1" ].name(), "ID_1" ) ;
	EXPECT_EQ( spec.get_names(), std::vector< std::string >( { "ID_1", "ID_2", "missing", "sex", "pheno" } ) ) ;

	// ID_1 stands for the first column even when that column has another name, here FID.
	CIS::ColumnSpec const fid( { "FID", "pheno" }, { CIS::eIdentifyingColumn, CIS::eContinuousPhenotype } ) ;
	EXPECT_EQ( fid.find_column( "ID_1" ), 0u ) ;
	EXPECT_FALSE( fid.check_for_column( "ID_1" ) ) ;
}

TEST( ColumnSpec, FindColumnMissText ) {
	try {
		standard_spec()[ "id_2" ] ;
		FAIL() << "expected an error" ;
	} catch( BadArgumentError const& e ) {
		// what() carries only the type of the error; the column name and the reason are in
		// format_message().
		EXPECT_STREQ( e.what(), "ruzerev::BadArgumentError" ) ;
		EXPECT_EQ(
			e.format_message(),
			"In argument(s) column_name=\"id_2\".\n to function CohortIndividualSource::ColumnSpec::find_column(): Column not found"
		) ;
	}
}

TEST( ColumnSpec, InequalityAndConcatenation ) {
	typedef std::vector< std::string > Names ;
	typedef std::vector< CIS::ColumnType > Types ;
	CIS::ColumnSpec const a( Names{ "ID_1", "sex", "age" }, Types{ CIS::eIdentifyingColumn, CIS::eDiscreteCovariate, CIS::eContinuousCovariate } ) ;
	struct Case { char const* what ; CIS::ColumnSpec other ; bool differs ; } const cases[] = {
		{ "same", a, false },
		{ "reordered", CIS::ColumnSpec( Names{ "ID_1", "age", "sex" }, Types{ CIS::eIdentifyingColumn, CIS::eContinuousCovariate, CIS::eDiscreteCovariate } ), true },
		{ "type changed", CIS::ColumnSpec( Names{ "ID_1", "sex", "age" }, Types{ CIS::eIdentifyingColumn, CIS::eDiscreteCovariate, CIS::eContinuousPhenotype } ), true },
		{ "case of a name", CIS::ColumnSpec( Names{ "ID_1", "Sex", "age" }, Types{ CIS::eIdentifyingColumn, CIS::eDiscreteCovariate, CIS::eContinuousCovariate } ), true },
		{ "fewer columns", CIS::ColumnSpec( Names{ "ID_1", "sex" }, Types{ CIS::eIdentifyingColumn, CIS::eDiscreteCovariate } ), true }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( a != c.other, c.differs ) << c.what ;
		// Compared from both sides, so that a comparison running over the length of just one list
		// would be caught by the "fewer columns" case.
		EXPECT_EQ( c.other != a, c.differs ) << c.what ;
	}

	// Joining keeps repeated names instead of merging or refusing them, so 3 + 3 columns give 6.
	CIS::ColumnSpec const doubled = a + a ;
	ASSERT_EQ( doubled.size(), 6u ) ;
	EXPECT_EQ( doubled.get_names(), Names( { "ID_1", "sex", "age", "ID_1", "sex", "age" } ) ) ;
	EXPECT_EQ( doubled[ 5 ].type(), CIS::eContinuousCovariate ) ;
	// "age" now stands at 2 and 5, and lookup gives the first.
	EXPECT_EQ( doubled.find_column( "age" ), 2u ) ;
	// sex and age are both covariates and each occurs twice: 2 * 2 = 4.
	EXPECT_EQ( doubled.get_number_of_covariates(), 4u ) ;
}

TEST( CohortIndividualSourceDefaults, ColumnValuesLookupAndSearch ) {
	CIS::ColumnSpec const spec( { "ID_1", "Sex", "score" }, { CIS::eIdentifyingColumn, CIS::eDiscreteCovariate, CIS::eContinuousCovariate } ) ;
	TableSource const source( spec, {
		{ CIS::Entry( "S1" ), CIS::Entry( "M" ), CIS::Entry( 1.0 ) },
		{ CIS::Entry( "S2" ), CIS::Entry(), CIS::Entry( 2.0 ) },
		{ CIS::Entry( "S3" ), CIS::Entry( "M" ), CIS::Entry( 1.0 ) }
	} ) ;
	// The default column test is exact.
	EXPECT_TRUE( source.check_for_column( "Sex" ) ) ;
	EXPECT_FALSE( source.check_for_column( "sex" ) ) ;
	// Addresses are compared, because a source that wraps no other must return itself and not a
	// copy.
	EXPECT_EQ( &source.get_base_source(), &source ) ;
	EXPECT_EQ( &source.get_parent_source(), &source ) ;
	EXPECT_EQ( source.get_source_spec(), "(unknown)" ) ;

	std::vector< std::string > seen ;
	// The callback gets every sample in index order. A missing value is passed on, not skipped,
	// which is why sample 1 shows as "1=NA".
	source.get_column_values( "Sex", [&]( std::size_t i, CIS::Entry value ) {
		seen.push_back( std::to_string( i ) + "=" + string_utils::to_string( value ) ) ;
	} ) ;
	EXPECT_EQ( seen, std::vector< std::string >( { "0=M", "1=NA", "2=M" } ) ) ;
	EXPECT_THROW( source.get_column_values( "sex", []( std::size_t, CIS::Entry ) {} ), BadArgumentError ) ;

	EXPECT_EQ( source.find_samples_by_value( "Sex", CIS::Entry( "M" ) ), std::vector< std::size_t >( { 0, 2 } ) ) ;
	// A missing entry matches other missing entries, so searching for one finds the samples
	// without a value.
	EXPECT_EQ( source.find_samples_by_value( "Sex", CIS::Entry() ), std::vector< std::size_t >( { 1 } ) ) ;
	EXPECT_EQ( source.find_samples_by_value( "score", CIS::Entry( 1.0 ) ), std::vector< std::size_t >( { 0, 2 } ) ) ;
	// The integer 1 never equals the double 1.0.
	EXPECT_TRUE( source.find_samples_by_value( "score", CIS::Entry( 1 ) ).empty() ) ;
}

TEST( CohortIndividualSourceCreate, SchemesAndFlavours ) {
	TempDir dir ;
	// The first line holds names and the second types, so these four lines describe two
	// individuals. Under type P, "1.5" becomes a number, and "NA" becomes a missing entry.
	std::string const text = "ID_1 pheno\n0 P\nS1 1.5\nS2 NA\n" ;
	std::string const filename = dir.write( "cohort.sample", text ) ;
	for( std::string const& spec: { filename, "file://" + filename } ) {
		SCOPED_TRACE( spec ) ;
		CIS::UniquePtr source = CIS::create( spec, "NA", "categorical" ) ;
		ASSERT_EQ( source->get_number_of_individuals(), 2u ) ;
		EXPECT_EQ( source->get_entry( 0, "pheno" ), CIS::Entry( 1.5 ) ) ;
		EXPECT_TRUE( source->get_entry( 1, "pheno" ).is_missing() ) ;
		// A bare filename is reported with the scheme added, so both spellings give the same
		// source text.
		EXPECT_EQ( source->get_source_spec(), "file://" + filename ) ;
	}

	// Everything after the scheme is the table itself, in the same layout as a file.
	CIS::ConstUniquePtr inline_source = CIS::create( "data://ID_1\n0\nS1\n", "NA", "categorical" ) ;
	ASSERT_EQ( inline_source->get_number_of_individuals(), 1u ) ;
	EXPECT_EQ( inline_source->get_column_spec().size(), 1u ) ;
	EXPECT_EQ( inline_source->get_entry( 0, 0 ), CIS::Entry( "S1" ) ) ;
	EXPECT_EQ( inline_source->get_source_spec(), "(unknown)" ) ;

	// Errors of the inline text name "(none)" as their source.
	try {
		CIS::create( "data://ID_1 x\n0 0\n", "NA", "categorical" ) ;
		FAIL() << "expected an error" ;
	} catch( MalformedInputError const& e ) {
		EXPECT_EQ( e.get_source(), "(none)" ) ;
	}

	// Neither scheme nor flavour is guessed; both are refused before reading.
	EXPECT_THROW( CIS::create( "http://" + filename, "NA", "categorical" ), BadArgumentError ) ;
	EXPECT_THROW( CIS::create( "xfile://" + filename, "NA", "categorical" ), BadArgumentError ) ;
	// The file exists, so the flavour alone causes this error.
	EXPECT_THROW( CIS::create( filename, "NA", "quantitative" ), BadArgumentError ) ;
	// An absent file raises a different error from a bad argument, so callers can tell the two
	// apart.
	EXPECT_THROW( CIS::create( dir.path( "absent.sample" ), "NA", "categorical" ), ResourceNotOpenedError ) ;
}

// Whole runs on what users write and give: identifiers holding the
// delimiter, a double quote, a line break or a "#" come back whole
// from every delimited results file (plain or compressed, the delimiter
// chosen by the name inside the ".gz"), row for row and column for column
// the same as the database of the same run; refusals of a sample file, a
// covariate, two cohorts' sample files and a foreign database say what is
// wrong, where, and what to do; identifier lists skip a byte-order mark and
// say how many of their identifiers matched nothing.

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "Compression.hpp"
#include "ResultsDatabase.hpp"
#include "RunProgram.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	// Identifiers that the delimited writer must quote in one output or
	// another, with a plain one between them.
	std::vector< VariantId > const awkward_variants = {
		{ "SNP01_2", "rs,\"2", "01", 1000, { "A", "G" } },
		{ "SNP02", "rs\n3", "01", 2000, { "A", "G" } },
		{ "SNP03", "#rs4", "01", 3000, { "A", "G,T" } },
		{ "SNP04", "plain5", "01", 4000, { "A", "G" } },
		{ "SNP05", "rs 6", "01", 5000, { "A", "G" } },
		{ "SNP06", "rs\t7", "01", 6000, { "A", "G" } },
		{ "SNP07", "\"rs8\"", "01", 7000, { "A", "G" } },
		{ "SNP08", "rs\r9", "01", 8000, { "A", "G" } },
		// A "#" in any column: readers that skip comments cut a line there.
		{ "#SNP09", "rs#10", "01", 9000, { "A#", "G" } },
		{ "SNP10", "rs11#", "01", 10000, { "A", "#G" } },
	} ;
	std::vector< std::vector< int > > const awkward_calls = {
		{ 0, 1, 2, 1 }, { 2, 2, 1, 0 }, { 1, 0, 0, 0 }, { 0, 0, 1, 2 },
		{ 1, 1, 1, 0 }, { 2, 1, 0, 0 }, { 0, 2, 2, 1 }, { 1, 2, 0, 1 },
		{ 2, 0, 1, 1 }, { 0, 1, 1, 2 }
	} ;

	std::string awkward_bgen() {
		BgenFile file ;
		file.layout = 2 ;
		file.number_of_samples = 4 ;
		file.sample_ids = { "s1", "s2", "s3", "s4" } ;
		for( std::size_t i = 0; i < awkward_variants.size(); ++i ) {
			std::vector< std::array< uint32_t, 2 > > values ;
			for( int call: awkward_calls[i] ) {
				values.push_back( { call == 0 ? 255u : 0u, call == 1 ? 255u : 0u } ) ;
			}
			file.add_variant( awkward_variants[i], bgen_v12_diploid_payload( values ) ) ;
		}
		return file.contents() ;
	}

	// The records of a results file (decompressed when its name ends
	// ".gz"), the header first, its comment lines left out.
	std::vector< std::vector< std::string > > records_of( std::string const& path, char separator, std::string* error ) {
		bool const gzip = path.size() > 3 && path.compare( path.size() - 3, 3, ".gz" ) == 0 ;
		return parse_delimited( gzip ? gunzip_file( path ) : read_file( path ), separator, error ) ;
	}

	// A value of the database as the delimited file writes it: NULL as NA,
	// numbers as numbers (compared to six significant digits).
	::testing::AssertionResult same_value( std::string const& in_file, std::string const& in_database, int type ) {
		if( type == SQLITE_NULL ) {
			return in_file == "NA" ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << in_file << " for NULL" ;
		}
		if( type == SQLITE_FLOAT || type == SQLITE_INTEGER ) {
			double const a = std::strtod( in_file.c_str(), nullptr ) ;
			double const b = std::strtod( in_database.c_str(), nullptr ) ;
			if( std::fabs( a - b ) <= 1e-5 * std::max( 1.0, std::fabs( b ) ) ) {
				return ::testing::AssertionSuccess() ;
			}
			return ::testing::AssertionFailure() << in_file << " against " << in_database ;
		}
		return in_file == in_database ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "\"" << in_file << "\" against \"" << in_database << "\"" ;
	}

	// Every row of the database's results view, each column's text and type.
	struct DatabaseTable {
		std::vector< std::string > columns ;
		std::vector< std::vector< std::pair< std::string, int > > > rows ;
	} ;
	DatabaseTable read_view( std::string const& path, std::string const& view ) {
		DatabaseTable result ;
		sqlite3* db = nullptr ;
		EXPECT_EQ( sqlite3_open_v2( path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr ), SQLITE_OK ) ;
		sqlite3_stmt* statement = nullptr ;
		std::string const sql = "SELECT * FROM " + view + " ORDER BY variant_id" ;
		EXPECT_EQ( sqlite3_prepare_v2( db, sql.c_str(), -1, &statement, nullptr ), SQLITE_OK ) << sqlite3_errmsg( db ) ;
		int const n = sqlite3_column_count( statement ) ;
		for( int i = 0; i < n; ++i ) {
			result.columns.push_back( sqlite3_column_name( statement, i ) ) ;
		}
		while( sqlite3_step( statement ) == SQLITE_ROW ) {
			std::vector< std::pair< std::string, int > > row ;
			for( int i = 0; i < n; ++i ) {
				int const type = sqlite3_column_type( statement, i ) ;
				unsigned char const* text = sqlite3_column_text( statement, i ) ;
				int const size = sqlite3_column_bytes( statement, i ) ;
				row.emplace_back( text ? std::string( reinterpret_cast< char const* >( text ), std::size_t( size ) ) : std::string(), type ) ;
			}
			result.rows.push_back( row ) ;
		}
		sqlite3_finalize( statement ) ;
		sqlite3_close( db ) ;
		return result ;
	}

	void run_sql( std::string const& path, std::string const& sql ) {
		sqlite3* db = nullptr ;
		ASSERT_EQ( sqlite3_open( path.c_str(), &db ), SQLITE_OK ) ;
		char* message = nullptr ;
		EXPECT_EQ( sqlite3_exec( db, sql.c_str(), nullptr, nullptr, &message ), SQLITE_OK ) << ( message ? message : "" ) ;
		sqlite3_free( message ) ;
		sqlite3_close( db ) ;
	}

	// Reads a delimited results file with Python's csv module, or with
	// pandas.read_csv told to skip comments (comment='#', as results files
	// are usually read), and compares it, row by row and column by column,
	// with the results view of a database: the second check that a results
	// file means what the database says.
	char const* const python_comparison = R"(
import csv, io, gzip, sqlite3, sys
path, separator, database, view, reader = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
raw = gzip.open(path, 'rb').read() if path.endswith('.gz') else open(path, 'rb').read()
if reader == 'pandas':
    import pandas
    frame = pandas.read_csv(io.BytesIO(raw), sep=separator, comment='#', dtype=str, keep_default_na=False, na_filter=False)
    records = [list(frame.columns)] + frame.values.tolist()
else:
    lines = raw.decode('utf-8').split('\n')
    while lines and lines[0].startswith('#'):
        lines.pop(0)
    assert lines[-1] == '' and lines[-2].startswith('# Completed successfully at'), lines[-2:]
    records = list(csv.reader(io.StringIO('\n'.join(lines[:-2]) + '\n', newline=''), delimiter=separator, strict=True))
connection = sqlite3.connect(database)
cursor = connection.execute('SELECT * FROM ' + view + ' ORDER BY variant_id')
names = [d[0] for d in cursor.description]
rows = cursor.fetchall()
header = records[0]
assert len(records) - 1 == len(rows), (len(records), len(rows))
for record, row in zip(records[1:], rows):
    assert len(record) == len(header), record
    stored = dict(zip(names, row))
    for name, value in zip(header, record):
        if name == 'alternate_ids':
            continue
        expected = stored[name]
        if expected is None:
            assert value == 'NA', (name, value)
        elif isinstance(expected, (int, float)):
            assert abs(float(value) - expected) <= 1e-5 * max(1.0, abs(expected)), (name, value, expected)
        else:
            assert value == expected, (name, value, expected)
print('same', len(rows))
)" ;

	bool python_csv_available() {
		ProgramRun const probe = run_program( "/bin/sh", { "-c", "python3 -c 'import csv, gzip, sqlite3' >/dev/null 2>&1" } ) ;
		return probe.status == 0 ;
	}

	// The system's own Python, where pandas is installed as a system package.
	char const* const system_python = "/usr/bin/python3" ;

	bool python_pandas_available() {
		ProgramRun const probe = run_program( "/bin/sh", { "-c", std::string( system_python ) + " -c 'import gzip, sqlite3, pandas' >/dev/null 2>&1" } ) ;
		return probe.status == 0 ;
	}
}

// Each output name, plain or compressed, with the delimiter of the name
// inside the ".gz": every record parses back to the values the database of
// the same run holds, the comment lines stay comment lines, the run ends
// with status 0.
TEST( DelimitedResults, EveryValueComesBackAsTheDatabaseHoldsIt ) {
	TempDir dir ;
	dir.write( "s.sample", e2e::four_samples ) ;
	dir.write( "a.bgen", awkward_bgen() ) ;
	std::vector< std::string > const data = { "-data", "a.bgen", "s.sample", "-frequentist", "1", "-method", "expected", "-pheno", "status" } ;

	std::vector< std::string > database_run = data ;
	database_run.insert( database_run.end(), { "-odb", "r.db" } ) ;
	Result const stored = run_taliven( dir, database_run ) ;
	ASSERT_EQ( stored.status, 0 ) << stored.out << stored.err ;
	DatabaseTable const table = read_view( dir.path( "r.db" ), "Analysis1View" ) ;
	ASSERT_EQ( table.rows.size(), awkward_variants.size() ) ;

	struct Case { char const* name ; char separator ; } const cases[] = {
		{ "r.csv", ',' }, { "r.csv.gz", ',' }, { "r.tsv", '\t' }, { "r.tsv.gz", '\t' },
		{ "r.txt", ' ' }, { "r.txt.gz", ' ' }, { "r.out", '\t' }, { "r.gz", '\t' },
	} ;
	bool const with_python = python_csv_available() ;
	bool const with_pandas = python_pandas_available() ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< std::string > arguments = data ;
		arguments.insert( arguments.end(), { "-o", c.name } ) ;
		Result const run = run_taliven( dir, arguments ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;

		std::string const path = dir.path( c.name ) ;
		std::string error ;
		std::vector< std::vector< std::string > > const records = records_of( path, c.separator, &error ) ;
		EXPECT_EQ( error, "" ) ;
		ASSERT_EQ( records.size(), 1 + awkward_variants.size() ) ;
		std::vector< std::string > const& header = records[0] ;
		EXPECT_EQ( header[0], "alternate_ids" ) ;
		std::map< std::string, std::size_t > database_column ;
		for( std::size_t k = 0; k < table.columns.size(); ++k ) {
			database_column[ table.columns[k] ] = k ;
		}
		for( std::size_t i = 0; i < awkward_variants.size(); ++i ) {
			ASSERT_EQ( records[ i + 1 ].size(), header.size() ) << "row " << i ;
			EXPECT_EQ( records[ i + 1 ][1], awkward_variants[i].rsid ) ;
			for( std::size_t k = 1; k < header.size(); ++k ) {
				ASSERT_EQ( database_column.count( header[k] ), 1u ) << header[k] ;
				auto const& value = table.rows[i][ database_column[ header[k] ] ] ;
				EXPECT_TRUE( same_value( records[ i + 1 ][k], value.first, value.second ) ) << "row " << i << ", " << header[k] ;
			}
		}

		// The comment lines: the description first, the completion mark
		// last, each line of them beginning "# ".
		std::string const text = ( std::string( c.name ).find( ".gz" ) != std::string::npos ) ? gunzip_file( path ) : read_file( path ) ;
		EXPECT_EQ( text.compare( 0, 13, "# Analysis: \"" ), 0 ) << text ;
		std::size_t const header_start = text.find( "\nalternate_ids" ) ;
		ASSERT_NE( header_start, std::string::npos ) ;
		for( std::string const& line: split( text.substr( 0, header_start + 1 ), '\n' ) ) {
			EXPECT_EQ( line.compare( 0, 1, "#" ), 0 ) << line ;
		}
		std::size_t const last_line = text.rfind( '\n', text.size() - 2 ) ;
		EXPECT_EQ( text.compare( last_line + 1, 28, "# Completed successfully at " ), 0 ) << text.substr( last_line ) ;

		if( with_python ) {
			ProgramRun const check = run_program(
				"/usr/bin/env", { "python3", "-c", python_comparison, path, std::string( 1, c.separator ), dir.path( "r.db" ), "Analysis1View", "csv" }
			) ;
			EXPECT_EQ( check.status, 0 ) << check.out << check.err ;
			EXPECT_EQ( check.out, "same " + std::to_string( awkward_variants.size() ) + "\n" ) << check.err ;
		}
		if( with_pandas ) {
			ProgramRun const check = run_program(
				system_python, { "-c", python_comparison, path, std::string( 1, c.separator ), dir.path( "r.db" ), "Analysis1View", "pandas" }
			) ;
			EXPECT_EQ( check.status, 0 ) << check.out << check.err ;
			EXPECT_EQ( check.out, "same " + std::to_string( awkward_variants.size() ) + "\n" ) << check.err ;
		}
	}
	if( !with_python || !with_pandas ) {
		GTEST_SKIP() << "python3 with its csv, gzip and sqlite3 modules, or the system's python3 with pandas, is not available:"
			" a second reading was skipped" ;
	}
}

// The database stores each identifier as it is, whatever the flat file
// must do to write it.
TEST( DelimitedResults, TheDatabaseStoresTheRawValues ) {
	TempDir dir ;
	dir.write( "s.sample", e2e::four_samples ) ;
	dir.write( "a.bgen", awkward_bgen() ) ;
	Result const run = run_taliven( dir, { "-data", "a.bgen", "s.sample", "-summary_stats_only", "-odb", "r.db" } ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	DatabaseTable const table = read_view( dir.path( "r.db" ), "Analysis1View" ) ;
	ASSERT_EQ( table.rows.size(), awkward_variants.size() ) ;
	ASSERT_EQ( table.columns[0], "rsid" ) ;
	ASSERT_EQ( table.columns[2], "alleleB" ) ;
	for( std::size_t i = 0; i < awkward_variants.size(); ++i ) {
		EXPECT_EQ( table.rows[i][0].first, awkward_variants[i].rsid ) ;
		EXPECT_EQ( table.rows[i][2].first, awkward_variants[i].alleles[1] ) ;
	}
}

// The run the issue was found with: a GEN rsid holding a comma and a double
// quote, written to a comma-separated file, stopped the run half-way
// through a row. Now the row is whole and the run completes.
TEST( DelimitedResults, AGenRsidWithCommaAndQuoteIsWrittenWhole ) {
	TempDir dir ;
	dir.write( "s.sample", e2e::four_samples ) ;
	dir.write( "g.gen",
		gen_line( { "SNP01_2", "rs,\"2", "01", 1000 }, call_probabilities( { 0, 1, 2, 1 } ) )
		+ gen_line( { "SNP02", "rs3", "01", 2000 }, call_probabilities( { 2, 2, 1, 0 } ) )
	) ;
	Result const run = run_taliven( dir, { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "q.csv" } ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	std::vector< std::string > const rows = result_rows( read_file( dir.path( "q.csv" ) ) ) ;
	ASSERT_EQ( rows.size(), 3u ) ;
	std::string const first = "SNP01_2,\"rs,\"\"2\",NA,1000,A,G," ;
	std::string const second = "SNP02,rs3,NA,2000,A,G," ;
	EXPECT_EQ( rows[1].substr( 0, first.size() ), first ) ;
	EXPECT_EQ( rows[2].substr( 0, second.size() ), second ) ;
}

namespace {
	std::string samples_with_levels( std::size_t n ) {
		std::string text = "ID_1 ID_2 missing batch status\n0 0 0 D B\n" ;
		for( std::size_t i = 0; i < n; ++i ) {
			text += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 b" + std::to_string( i ) + " " + std::to_string( i % 2 ) + "\n" ;
		}
		return text ;
	}

	std::string gen_of( std::size_t samples ) {
		std::vector< int > calls ;
		for( std::size_t i = 0; i < samples; ++i ) {
			calls.push_back( int( ( i * 7 ) % 3 ) ) ;
		}
		return gen_line( { "SNP1", "rs1", "01", 1000 }, call_probabilities( calls ) ) ;
	}
}

// Each refusal names what is wrong, where, and what to do, and ends the run
// with status 255 and no completed results.
TEST( Refusals, SayWhatIsWrongWhereAndWhatToDo ) {
	struct Case {
		char const* name ;
		std::map< std::string, std::string > files ;
		std::vector< std::string > arguments ;
		std::vector< std::string > texts ;
	} ;
	std::string const plink2_like =
		"ID_1 ID_2 missing status\n0 0 0 B\n0 s1 0 0\n0 s2 0 1\n0 s3 0 0\n0 s4 0 1\n" ;
	std::vector< Case > const cases = {
		{
			"unknown type code", { { "s.sample", "ID_1 ID_2 missing age sex status\n0 0 0 C X B\ns1 s1 0 1 F 0\n" }, { "g.gen", gen_of( 1 ) } },
			{ "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "r.csv" },
			{ "is malformed on line 2, column 5: the type code \"X\" of column \"sex\" is not one of the codes accepted:"
				" 0 (identifiers), D (discrete covariate), C (continuous covariate), B (binary phenotype)"
				" and P (continuous phenotype), in upper case." }
		},
		{
			"discrete covariate of too many levels", { { "s.sample", samples_with_levels( 80 ) }, { "g.gen", gen_of( 80 ) } },
			{ "-data", "g.gen", "s.sample", "-frequentist", "1", "-method", "expected", "-pheno", "status", "-cov_names", "batch", "-o", "r.csv" },
			{ "!! Error: an internal limit on number of matrix columns was exceeded.\n",
				"The discrete covariate \"batch\" has 80 levels, which take 79 columns of the design matrix;"
				" the design matrix has at most 75 columns (the intercept, each covariate's columns and those of the genetic effect),"
				" which leaves room for at most 71 levels here." }
		},
		{
			"cohorts' sample files differ", {
				{ "a.sample", e2e::four_samples }, { "a.gen", gen_of( 4 ) },
				{ "b.sample", "ID_1 ID_2 missing age sex status\n0 0 0 D D B\nt1 t1 0 30 F 0\nt2 t2 0 40 M 1\nt3 t3 0 50 F 0\nt4 t4 0 60 M 1\n" },
				{ "b.gen", gen_of( 4 ) }
			},
			{ "-data", "a.gen", "a.sample", "b.gen", "b.sample", "-summary_stats_only", "-o", "r.csv" },
			{ "!! All sample files must have identical column names and types.\n"
				"   Column 4 is \"age\" (type C) in \"a.sample\" but \"age\" (type D) in \"b.sample\".\n" }
		},
		{
			"cohorts' sample files of different lengths", {
				{ "a.sample", e2e::four_samples }, { "a.gen", gen_of( 4 ) },
				{ "b.sample", "ID_1 ID_2 missing age sex status batch\n0 0 0 C D B D\nt1 t1 0 30 F 0 x\nt2 t2 0 40 M 1 x\nt3 t3 0 50 F 0 y\nt4 t4 0 60 M 1 y\n" },
				{ "b.gen", gen_of( 4 ) }
			},
			{ "-data", "a.gen", "a.sample", "b.gen", "b.sample", "-summary_stats_only", "-o", "r.csv" },
			{ "   Column 7 is \"batch\" (type D) in \"b.sample\", which \"a.sample\" does not have (it has 6 columns, the other 7).\n" }
		},
		{
			"first identifiers all 0", { { "s.sample", plink2_like }, { "g.gen", gen_of( 4 ) } },
			{ "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "r.csv" },
			{ "A duplicate sample occurs on line 4 of the file \"s.sample\".\n"
				"   Samples must have unique IDs. The identifier \"0\" in column 1 (\"ID_1\") is on line 3 and again on line 4."
				" Only column 1 must be unique (repeated values of column 2, \"ID_2\", are allowed)."
				" Where column 1 holds 0 for every sample, as plink2 writes it for samples without a family identifier,"
				" the usual fix is to copy column 2 into column 1. Where column 1 holds a family identifier that several samples share"
				" (the FID, as plink2 and plink 1.9 write it), or column 2 repeats too, make column 1 unique by joining column 2 to it"
				" with \"_\" (FID_IID, the name plink2 and plink 1.9 give each sample in the VCF and BGEN files they write), which"
				" keeps every line in its place: run awk '{ sub( /\\r$/, \"\" ) } /^#/ || ++n <= 2 { print ; next } { $1 = $1 \"_\" $2 ; print }'"
				" 's.sample' > 's_joined.sample' and give \"s_joined.sample\" as the sample file.\n!! Quitting.\n" }
		},
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		for( auto const& file: c.files ) {
			dir.write( file.first, file.second ) ;
		}
		Result const run = run_taliven( dir, c.arguments ) ;
		EXPECT_EQ( run.status, 255 ) << run.out << run.err ;
		for( std::string const& text: c.texts ) {
			EXPECT_NE( ( run.out + run.err ).find( text ), std::string::npos ) << run.out << run.err ;
		}
		EXPECT_EQ( read_file( dir.path( "r.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
	}
}

// A database that another program made, holding a table of one of the
// shared names without the columns this program uses (or an object of the
// other kind), is refused before anything is written into it, with the way
// out: -table_name cannot avoid those names, another database can.
TEST( Refusals, ADatabaseOfAnotherProgramIsLeftAsItWas ) {
	std::string const way_out = ". A results database keeps the variants and analyses of all its runs in Variant, VariantIdentifier,"
		" Analysis, AnalysisProperty, AnalysisPropertyView, AnalysisStatus, AnalysisStatusView, Variable and VariantView,"
		" whatever -table_name says, so another -table_name cannot avoid this: give -odb a new database file"
		" (or one written by this program))" ;
	struct Case { char const* schema ; std::string text ; } const cases[] = {
		{
			"CREATE TABLE Variant ( id INTEGER PRIMARY KEY, name TEXT, chrom TEXT )",
			"the database already holds a table \"Variant\" without the columns rsid, chromosome, position, alleleA and alleleB"
				" that this program stores there: another program made it" + way_out
		},
		{
			"CREATE TABLE analysis ( id INTEGER PRIMARY KEY, name TEXT )",
			"the database already holds a table \"analysis\" without the column chunk that this program stores there: another program made it" + way_out
		},
		{
			"CREATE TABLE T ( x ) ; CREATE VIEW VariantView AS SELECT x FROM T",
			"" // a view of a shared name is left to the view statement, which keeps it
		},
		{
			"CREATE TABLE VariantView ( x )",
			"the database already holds a table named \"VariantView\" where this program keeps a view of that name" + way_out
		},
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.schema ) ;
		TempDir dir ;
		dir.write( "s.sample", e2e::four_samples ) ;
		dir.write( "g.gen", gen_of( 4 ) ) ;
		run_sql( dir.path( "other.db" ), c.schema ) ;
		std::string const before = read_file( dir.path( "other.db" ) ) ;
		Result const run = run_taliven( dir, { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "other.db", "-table_name", "Mine" } ) ;
		if( c.text.empty() ) {
			EXPECT_EQ( run.status, 0 ) << run.out << run.err ;
			continue ;
		}
		EXPECT_EQ( run.status, 255 ) << run.out << run.err ;
		EXPECT_NE( run.out.find( "!! Error (db::Error): tabulo::DBOutputter::check_shared_objects(): database \"other.db\": SQLite error 1 (" + c.text ), std::string::npos )
			<< run.out << run.err ;
		EXPECT_EQ( read_file( dir.path( "other.db" ) ), before ) ;
		EXPECT_FALSE( has_object( dir.path( "other.db" ), "Mine" ) ) ;
		EXPECT_FALSE( has_object( dir.path( "other.db" ), "AnalysisStatus" ) ) ;
	}
}

namespace {
	std::vector< VariantId > const listed_variants = {
		{ "SNP1", "rs1", "01", 1000 }, { "SNP2", "rs2", "01", 2000 }, { "SNP3", "rs3", "01", 3000 },
	} ;

	std::string listed_gen() {
		std::string text ;
		std::vector< std::vector< int > > const calls = { { 0, 1, 2, 1 }, { 2, 2, 1, 0 }, { 1, 0, 0, 1 } } ;
		for( std::size_t i = 0; i < listed_variants.size(); ++i ) {
			text += gen_line( listed_variants[i], call_probabilities( calls[i] ) ) ;
		}
		return text ;
	}

	char const* const bom = "\xEF\xBB\xBF" ;
}

// A byte-order mark at the start of a list is not part of its first
// identifier: the list selects as the same list without it.
TEST( IdentifierLists, AByteOrderMarkIsSkipped ) {
	struct Case { char const* option ; char const* list ; } const cases[] = {
		{ "-exclude_snps", "rs1\nrs3\n" },
		{ "-exclude_samples", "s1\ns3\n" },
		{ "-include_samples", "s1 s2\ns4\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.option ) ;
		// The same names in two folders, so that the screens can be compared whole.
		TempDir plain_dir ;
		TempDir marked_dir ;
		for( TempDir const* dir: { &plain_dir, &marked_dir } ) {
			dir->write( "s.sample", e2e::four_samples ) ;
			dir->write( "g.gen", listed_gen() ) ;
		}
		plain_dir.write( "l.txt", c.list ) ;
		marked_dir.write( "l.txt", bom + std::string( c.list ) ) ;
		std::vector< std::string > const arguments = { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "r.csv", c.option, "l.txt" } ;
		Result const plain = run_taliven( plain_dir, arguments ) ;
		Result const marked = run_taliven( marked_dir, arguments ) ;
		ASSERT_EQ( plain.status, 0 ) << plain.out ;
		ASSERT_EQ( marked.status, 0 ) << marked.out ;
		std::vector< std::string > const rows = result_rows( read_file( plain_dir.path( "r.csv" ) ) ) ;
		EXPECT_EQ( result_rows( read_file( marked_dir.path( "r.csv" ) ) ), rows ) ;
		// What the comparison rests on: the list did select.
		EXPECT_EQ( rows.size(), std::string( c.option ) == "-exclude_snps" ? 2u : 4u ) ;
		EXPECT_EQ( marked.out.find( "matched nothing" ), std::string::npos ) << marked.out ;
		EXPECT_EQ( mask_times( marked.out ), mask_times( plain.out ) ) ;
	}
}

// Identifiers that match nothing are counted, the first few named: on the
// screen when nothing of the list matched or one of them holds a comma (a
// list in another form), in the log alone when only some did not match (as
// with a list made for a larger study).
TEST( IdentifierLists, IdentifiersThatMatchNothingAreCounted ) {
	std::string const snps = "(-exclude_snps compares them with each variant's SNPID and rsid)" ;
	std::string const samples = "(-exclude_samples compares them with the first column, ID_1, of the sample files)" ;
	std::string const comma = "!! The identifiers of a list are separated by spaces, tabs or line breaks; a comma is taken as part of an identifier.\n" ;
	struct Case {
		char const* option ;
		char const* list ;
		std::string note ;
		bool on_screen ;
	} const cases[] = {
		{ "-exclude_snps", "rs1,rs2\n", "!! Note: 1 of 1 identifiers in \"l.txt\" matched nothing " + snps + ": \"rs1,rs2\".\n" + comma, true },
		{ "-exclude_snps", "rs1,\nrs2,\n", "!! Note: 2 of 2 identifiers in \"l.txt\" matched nothing " + snps + ": \"rs1,\" and \"rs2,\".\n" + comma, true },
		{ "-exclude_snps", "x1 x2 x3 x4 x5 x6 x7\n", "!! Note: 7 of 7 identifiers in \"l.txt\" matched nothing " + snps + ": \"x1\", \"x2\", \"x3\", \"x4\", \"x5\" and 2 more.\n", true },
		{ "-exclude_snps", "rs1 SNP2 rs99\n", "!! Note: 1 of 3 identifiers in \"l.txt\" matched nothing " + snps + ": \"rs99\".\n", false },
		{ "-exclude_snps", "rs1 SNP2\n", "", false },
		{ "-exclude_samples", "s1,s2\n", "!! Note: 1 of 1 identifiers in \"l.txt\" matched nothing " + samples + ": \"s1,s2\".\n" + comma, true },
		{ "-exclude_samples", "s1 zz\n", "!! Note: 1 of 2 identifiers in \"l.txt\" matched nothing " + samples + ": \"zz\".\n", false },
		{ "-include_samples", "s1 s2 s3 t1\n",
			"!! Note: 1 of 4 identifiers in \"l.txt\" matched nothing (-include_samples compares them with the first column, ID_1, of the sample files): \"t1\".\n", false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( std::string( c.option ) + " " + c.list ) ;
		TempDir dir ;
		dir.write( "s.sample", e2e::four_samples ) ;
		dir.write( "g.gen", listed_gen() ) ;
		dir.write( "l.txt", c.list ) ;
		Result const run = run_taliven( dir, { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "r.csv", "-log", "r.log", c.option, "l.txt" } ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		std::string const log = read_file( dir.path( "r.log" ) ) ;
		if( c.note.empty() ) {
			EXPECT_EQ( log.find( "matched nothing" ), std::string::npos ) << log ;
			EXPECT_EQ( run.out.find( "matched nothing" ), std::string::npos ) << run.out ;
			continue ;
		}
		EXPECT_NE( log.find( c.note ), std::string::npos ) << log ;
		EXPECT_EQ( run.out.find( c.note ) != std::string::npos, c.on_screen ) << run.out ;
	}
}

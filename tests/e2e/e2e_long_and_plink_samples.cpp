// How the samples of a genotype file are paired with those of its sample
// file, run end to end, where each file alone is valid. A long-format file's
// rows are paired by the identifiers they carry, whatever their order, and a
// sample without a row at a variant is missing there; an identifier the
// sample file lacks ends the run, naming it and its line. A PLINK fileset's
// .fam that cannot be compared with the sample file is refused at its line,
// or, read through a pipe, noted in the log with its samples taken by
// position.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "FifoWriter.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::size_t const number_of_samples = 40 ;
	char const* const calls[] = { "0/0", "0/1", "1/1" } ;

	// Sample k (from 0) is "s<k+1>" in ID_1 and "p<k+1>" in ID_2; every third
	// one, and one more, is a case.
	int phenotype( std::size_t k ) {
		return ( k % 3 == 0 || k == 7 ) ? 1 : 0 ;
	}

	std::string sample_file() {
		std::string result = "ID_1 ID_2 missing status\n0 0 0 B\n" ;
		for( std::size_t k = 0; k < number_of_samples; ++k ) {
			result += "s" + std::to_string( k + 1 ) + " p" + std::to_string( k + 1 ) + " 0 " + std::to_string( phenotype( k ) ) + "\n" ;
		}
		return result ;
	}

	// Three variants: rs1 carried mostly by the cases, rs2 and rs3 with no
	// bearing on the phenotype but each sample's own pattern, so that a
	// sample paired with another's row changes their results.
	int genotype( std::size_t v, std::size_t k ) {
		switch( v ) {
			case 0: return phenotype( k ) ? ( k == 9 ? 0 : ( k % 5 == 0 ? 1 : 2 ) ) : ( k % 4 == 1 ? 1 : ( k == 14 ? 2 : 0 ) ) ;
			case 1: return int( ( k * 7 + 3 ) % 11 ) % 3 ;
			default: return int( ( k * k + 5 ) % 13 ) % 3 ;
		}
	}

	struct Row {
		std::size_t variant ;
		std::size_t sample ;
		std::string call ;
	} ;

	// Every variant's row of every sample, variant by variant, samples in
	// the order of the sample file: the file that has always been read right.
	std::vector< Row > variant_major() {
		std::vector< Row > result ;
		for( std::size_t v = 0; v < 3; ++v ) {
			for( std::size_t k = 0; k < number_of_samples; ++k ) {
				result.push_back( Row{ v, k, calls[ genotype( v, k ) ] } ) ;
			}
		}
		return result ;
	}

	std::string long_file( std::vector< Row > const& rows, std::string const& prefix = "s" ) {
		std::string result = "SNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy genotype\n" ;
		for( Row const& row: rows ) {
			std::string const v = std::to_string( row.variant + 1 ) ;
			result += "SNP" + v + " rs" + v + " 01 " + std::to_string( 1000 * ( row.variant + 1 ) ) + " 2 A G "
				+ prefix + std::to_string( row.sample + 1 ) + " 2 " + row.call + "\n" ;
		}
		return result ;
	}

	// The rows, sorted by the sample's identifier as text (s1, s10, s11, ...,
	// s2, ...), each sample's rows in variant order.
	std::vector< Row > sorted_by_identifier( std::vector< Row > rows ) {
		std::stable_sort( rows.begin(), rows.end(), []( Row const& a, Row const& b ) {
			return std::to_string( a.sample + 1 ) < std::to_string( b.sample + 1 ) ;
		} ) ;
		return rows ;
	}

	// The rows in an order that depends on nothing in them.
	std::vector< Row > shuffled( std::vector< Row > rows ) {
		for( std::size_t i = rows.size(); i > 1; --i ) {
			std::swap( rows[ i - 1 ], rows[ ( i * 7919 + 13 ) % i ] ) ;
		}
		return rows ;
	}

	// Without the rows `drop` picks; in `missing` the same rows are kept with
	// the call "./.", which has always said the sample is missing there.
	std::vector< Row > without( std::vector< Row > rows, std::function< bool( Row const& ) > const& drop ) {
		rows.erase( std::remove_if( rows.begin(), rows.end(), drop ), rows.end() ) ;
		return rows ;
	}
	std::vector< Row > missing( std::vector< Row > rows, std::function< bool( Row const& ) > const& drop ) {
		for( Row& row: rows ) {
			if( drop( row ) ) {
				row.call = "./." ;
			}
		}
		return rows ;
	}

	// Each variant's results by rsid, without its index (the order of a
	// file's variants is the order in which they first appear).
	typedef std::map< std::string, std::map< std::string, std::string > > Results ;
	Results results_by_rsid( std::string const& path ) {
		Results result ;
		for( CsvTable::Row row: read_csv_table( read_file( path ) ).rows ) {
			row.erase( "index" ) ;
			result[ row.at( "rsid" ) ] = row ;
		}
		return result ;
	}

	Result analyse( TempDir const& dir, std::string const& data, std::string const& out ) {
		return run_taliven( dir, {
			"-data", data, "s.sample", "-filetype", "long", "-pheno", "status", "-method", "expected", "-frequentist", "1",
			"-lower_sample_limit", "10", "-o", out
		} ) ;
	}
}

// Each file holds the same genotypes as the file in variant order whose
// samples follow the sample file (with "./." where a row is dropped), and
// must give its results exactly.
TEST( LongFormatSamples, RowsArePairedByTheirIdentifiers ) {
	auto const second_sample = []( Row const& row ) { return row.sample == 1 ; } ;
	auto const first_at_first_variant = []( Row const& row ) { return row.sample == 0 && row.variant == 0 ; } ;
	auto const last_at_second_variant = []( Row const& row ) { return row.sample + 1 == number_of_samples && row.variant == 1 ; } ;
	std::vector< Row > const rows = variant_major() ;
	struct Case {
		std::string name ;
		std::string file ;
		std::string reference ;
		// The number of missing calls at each variant.
		std::vector< std::string > nulls ;
	} const cases[] = {
		{ "sorted by sample identifier", long_file( sorted_by_identifier( rows ) ), long_file( rows ), { "0", "0", "0" } },
		{ "shuffled", long_file( shuffled( rows ) ), long_file( rows ), { "0", "0", "0" } },
		{ "the identifiers of ID_2, shuffled", long_file( shuffled( rows ), "p" ), long_file( rows ), { "0", "0", "0" } },
		// FID_IID, as plink2 and plink 1.9 name samples, against the IID in ID_1.
		{ "a family identifier and \"_\" before those of ID_1, shuffled", long_file( shuffled( rows ), "fam_s" ), long_file( rows ), { "0", "0", "0" } },
		{ "the first sample without a row at the first variant", long_file( without( rows, first_at_first_variant ) ),
			long_file( missing( rows, first_at_first_variant ) ), { "1", "0", "0" } },
		{ "the last sample without a row at the second variant, sorted", long_file( sorted_by_identifier( without( rows, last_at_second_variant ) ) ),
			long_file( missing( rows, last_at_second_variant ) ), { "0", "1", "0" } },
		{ "a sample without any row", long_file( shuffled( without( rows, second_sample ) ) ),
			long_file( missing( rows, second_sample ) ), { "1", "1", "1" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "s.sample", sample_file() ) ;
		dir.write( "l.txt", c.file ) ;
		dir.write( "reference.txt", c.reference ) ;
		Result const result = analyse( dir, "l.txt", "out.csv" ) ;
		ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
		Result const reference = analyse( dir, "reference.txt", "reference.csv" ) ;
		ASSERT_EQ( reference.status, 0 ) << reference.out << reference.err ;
		Results const got = results_by_rsid( dir.path( "out.csv" ) ) ;
		Results const expected = results_by_rsid( dir.path( "reference.csv" ) ) ;
		ASSERT_EQ( got.size(), 3u ) ;
		EXPECT_EQ( got, expected ) ;
		std::vector< std::string > nulls ;
		for( char const* rsid: { "rs1", "rs2", "rs3" } ) {
			nulls.push_back( got.at( rsid ).at( "all_NULL" ) ) ;
		}
		EXPECT_EQ( nulls, c.nulls ) ;
		// The cases carry rs1's allele: paired with the wrong rows it would not show.
		EXPECT_LT( std::stod( got.at( "rs1" ).at( "frequentist_add_pvalue" ) ), 1e-5 ) ;
	}
}

// An identifier the sample file lacks is refused at the row that first
// names it, with what it was compared with.
TEST( LongFormatSamples, AnIdentifierTheSampleFileLacksIsRefused ) {
	std::vector< Row > const rows = variant_major() ;
	std::string const file = long_file( rows ) ;
	auto const refused = []( std::string const& id, std::size_t line, std::string const& where ) {
		return "!! Error: the genotype file \"l.txt\" (cohort 1) names a sample that its sample file \"s.sample\" does not list:\n"
			"!!   sample \"" + id + "\" on line " + std::to_string( line ) + " is not in " + where + " of the sample file.\n"
			"!! Rows are paired with samples by their identifiers: the sample file must list every sample of the genotype file.\n" ;
	} ;
	std::string renamed = file ;
	// The fifth row of the second variant (line 46) names "s5" no more.
	ASSERT_TRUE( replace_once( &renamed, "rs2 01 2000 2 A G s5 ", "rs2 01 2000 2 A G s50 " ) ) ;
	std::string commented = "# made by hand\n" + renamed ;
	// FID_IID identifiers, two of which end in "_s1": neither names a sample.
	std::string two_for_one = long_file( rows, "fam_s" ) ;
	ASSERT_TRUE( replace_once( &two_for_one, "rs1 01 1000 2 A G fam_s2 ", "rs1 01 1000 2 A G other_s1 " ) ) ;
	struct Case { std::string name ; std::string file ; std::string line ; } const cases[] = {
		{ "an extra sample", file + "SNP3 rs3 01 3000 2 A G S41 2 0/1\n", refused( "S41", 122, "the ID_1 column" ) },
		{ "one identifier changed", renamed, refused( "s50", 46, "the ID_1 column" ) },
		{ "a comment counts as a line", commented, refused( "s50", 47, "the ID_1 column" ) },
		{ "identifiers of neither column", long_file( rows, "x" ),
			refused( "x1", 2, "the ID_1 or the ID_2 column (nor the two joined by \"_\")" ) },
		{ "two identifiers for one sample", two_for_one,
			"!! Error: the genotype file \"l.txt\" (cohort 1) names a sample that the ID_1 column of its sample file \"s.sample\" cannot tell apart:\n"
			"!!   sample \"fam_s1\" on line 2: \"fam_s1\" and \"other_s1\" (sample 2 of the genotype file) both end in \"_\" and \"s1\" (sample 1)"
			" of the ID_1 column.\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "s.sample", sample_file() ) ;
		dir.write( "l.txt", c.file ) ;
		Result const result = analyse( dir, "l.txt", "out.csv" ) ;
		EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
	}
}

namespace {
	// Two variants of the four samples of e2e::four_samples.
	std::string const bed = std::string( "\x6C\x1B\x01", 3 ) + std::string( "\xE4\x1B", 2 ) ;
	std::string const bim = "1 v1 0 1000 A G\n1 v2 0 2000 C T\n" ;
	std::string const fam = "s1 s1 0 0 1 -9\ns2 s2 0 0 2 -9\ns3 s3 0 0 1 -9\ns4 s4 0 0 2 -9\n" ;
}

// A .fam that cannot give an identifier for each of its lines is refused at
// the line; one read through a pipe cannot be read again to be compared, and
// the log says that its samples are taken by position.
TEST( PlinkSamples, FamThatCannotBeComparedIsRefusedOrNoted ) {
	std::string const malformed = "!! Error: (ruzerev::MalformedInputError): Source \"p.fam\" is malformed on " ;
	struct Case {
		std::string name ;
		std::string fam ;
		bool piped ;
		// The line the run prints: an error, or the note when it runs.
		std::string line ;
	} const cases[] = {
		{ "a line of one field", "s1 s1 0 0 1 -9\ns2 s2 0 0 2 -9\ns3\ns4 s4 0 0 2 -9\n", false,
			malformed + "line 3: Expected at least 2 fields (family and individual identifiers) but found 1.\n" },
		{ "a blank line", "s1 s1 0 0 1 -9\n\t\ns3 s3 0 0 1 -9\ns4 s4 0 0 2 -9\n", false,
			malformed + "line 2: Expected at least 2 fields (family and individual identifiers) but found 0.\n" },
		{ "read through a pipe", fam, true,
			"Cohort 1: the sample identifiers listed in \"p.fam\" are not compared with those of \"s.sample\", since the file"
			" can be read only once (a pipe or another stream); its samples are taken in the order of the sample file.\n" },
		{ "read through a pipe, in another order", "s4 s4 0 0 2 -9\ns3 s3 0 0 1 -9\ns2 s2 0 0 2 -9\ns1 s1 0 0 1 -9\n", true,
			"Cohort 1: the sample identifiers listed in \"p.fam\" are not compared" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "s.sample", e2e::four_samples ) ;
		dir.write( "p.bed", bed ) ;
		dir.write( "p.bim", bim ) ;
		std::unique_ptr< FifoWriter > fifo ;
		if( c.piped ) {
			fifo.reset( new FifoWriter( dir.path( "p.fam" ), c.fam ) ) ;
		} else {
			dir.write( "p.fam", c.fam ) ;
		}
		Result const result = run_taliven( dir, {
			"-data", "p.bed", "s.sample", "-pheno", "status", "-method", "expected", "-frequentist", "1", "-o", "out.csv", "-log", "run.log"
		} ) ;
		if( !c.piped ) {
			EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
			continue ;
		}
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		EXPECT_NE( read_file( dir.path( "run.log" ) ).find( c.line ), std::string::npos ) << read_file( dir.path( "run.log" ) ) ;
		EXPECT_EQ( read_results_table( dir.path( "out.csv" ) ).rows.size(), 2u ) ;
	}
	// A .fam that can be read again is compared, and its samples in another
	// order are refused.
	TempDir dir ;
	dir.write( "s.sample", e2e::four_samples ) ;
	dir.write( "p.bed", bed ) ;
	dir.write( "p.bim", bim ) ;
	dir.write( "p.fam", "s4 s4 0 0 2 -9\ns3 s3 0 0 1 -9\ns2 s2 0 0 2 -9\ns1 s1 0 0 1 -9\n" ) ;
	Result const result = run_taliven( dir, { "-data", "p.bed", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_TRUE( e2e::declined_with( result, "!!   sample 1 is \"s4\" (IID in \"p.fam\") in the genotype file but \"s1\" (ID_1) in the sample file.\n", dir.path( "out.csv" ) ) ) ;
}

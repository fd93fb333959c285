// Files that are each readable but disagree with themselves or with one
// another, run end to end: a BGEN header whose variant count is not the
// number of variants the file holds, and a PLINK fileset whose .fam does not
// list the samples of its sample file in the same order. Each must end the
// run naming what disagrees, with status 255 and no results that look
// complete, instead of reading on with a count it cannot trust or giving
// phenotypes to the wrong genotypes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::size_t const number_of_samples = 4 ;

	// Five variants of the four samples of e2e::four_samples, in the given
	// layout; the header declares `declared` of them.
	std::string five_variant_bgen( uint32_t layout, uint32_t declared ) {
		BgenFile file ;
		file.layout = layout ;
		file.compression = eBgenZlib ;
		file.number_of_samples = uint32_t( number_of_samples ) ;
		file.sample_ids = { "s1", "s2", "s3", "s4" } ;
		file.declared_variants = declared ;
		for( uint32_t u = 0; u < 5; ++u ) {
			VariantId const id{ "SNP" + std::to_string( u + 1 ), "rs" + std::to_string( u + 1 ), "01", 1000 * ( u + 1 ) } ;
			if( layout == 1 ) {
				std::vector< uint32_t > values ;
				for( std::size_t i = 0; i < number_of_samples; ++i ) {
					std::size_t const call = ( i + u ) % 3 ;
					for( std::size_t g = 0; g < 3; ++g ) {
						values.push_back( g == call ? 32768 : 0 ) ;
					}
				}
				file.add_variant( id, bgen_v11_payload( values ) ) ;
			} else {
				std::vector< std::array< uint32_t, 2 > > values ;
				for( std::size_t i = 0; i < number_of_samples; ++i ) {
					std::size_t const call = ( i + u ) % 3 ;
					values.push_back( { call == 0 ? 255u : 0u, call == 1 ? 255u : 0u } ) ;
				}
				file.add_variant( id, bgen_v12_diploid_payload( values ) ) ;
			}
		}
		return file.contents() ;
	}
}

// Fewer declared than held is found when the first undeclared variant is
// reached (the rest of the file is then counted for the message); more
// declared than held when the file ends. Both layouts, in one chunk or in
// chunks of one, under -summary_stats_only and a test alike.
TEST( FilesDisagree, BgenHeaderCountsThatAreNotTheFile ) {
	struct Case {
		std::string name ;
		uint32_t layout ;
		uint32_t declared ;
		std::vector< std::string > options ;
		std::string message ;
	} const cases[] = {
		{ "v1.1, three declared", 1, 3, { "-summary_stats_only" },
			"!! Error (BGenError): Source \"b.bgen\": the header declares 3 variants but the file holds 5\n" },
		{ "v1.2, three declared", 2, 3, { "-summary_stats_only" },
			"!! Error (BGenError): Source \"b.bgen\": the header declares 3 variants but the file holds 5\n" },
		{ "v1.2, four declared, chunks of one", 2, 4, { "-summary_stats_only", "-chunk", "1" },
			"!! Error (BGenError): Source \"b.bgen\": the header declares 4 variants but the file holds 5\n" },
		{ "v1.1, two declared, a test", 1, 2, { "-frequentist", "1", "-method", "expected", "-pheno", "status" },
			"!! Error (BGenError): Source \"b.bgen\": the header declares 2 variants but the file holds 5\n" },
		{ "v1.1, seven declared", 1, 7, { "-summary_stats_only" },
			"!! Error (BGenError): Source \"b.bgen\": the header declares 7 variants but the file ends after 5\n" },
		{ "v1.2, six declared, chunks of one", 2, 6, { "-summary_stats_only", "-chunk", "1" },
			"!! Error (BGenError): Source \"b.bgen\": the header declares 6 variants but the file ends after 5\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "b.bgen", five_variant_bgen( c.layout, c.declared ) ) ;
		dir.write( "b.sample", e2e::four_samples ) ;
		std::vector< std::string > arguments = { "-data", "b.bgen", "b.sample", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_TRUE( e2e::declined_with( result, c.message, dir.path( "out.csv" ) ) ) ;
	}
	// The same files with the count they hold run.
	for( uint32_t const layout: { 1u, 2u } ) {
		TempDir dir ;
		dir.write( "b.bgen", five_variant_bgen( layout, 5 ) ) ;
		dir.write( "b.sample", e2e::four_samples ) ;
		Result const result = run_taliven( dir, { "-data", "b.bgen", "b.sample", "-o", "out.csv", "-summary_stats_only", "-chunk", "1" } ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
		ResultsTable const table = read_results_table( dir.path( "out.csv" ) ) ;
		EXPECT_TRUE( table.complete ) ;
		EXPECT_EQ( table.rows.size(), 5u ) ;
		EXPECT_NE( result.out.find( "read chunk [5 of 5]" ), std::string::npos ) << result.out ;
	}
}

namespace {
	// The sample file's lines (two header lines, then one per sample), with
	// the identifiers of each sample line (its first two words) given by `ids`.
	std::string with_identifiers(
		std::string const& sample_file,
		std::function< std::pair< std::string, std::string >( std::size_t, std::string const&, std::string const& ) > ids
	) {
		std::vector< std::string > lines = split( read_file( sample_file ), '\n' ) ;
		for( std::size_t i = 2; i < lines.size(); ++i ) {
			if( lines[i].empty() ) {
				continue ;
			}
			std::vector< std::string > words = split( lines[i], ' ' ) ;
			std::pair< std::string, std::string > const given = ids( i - 2, words[0], words[1] ) ;
			words[0] = given.first ;
			words[1] = given.second ;
			lines[i] = join( words, " " ) ;
		}
		return join( lines, "\n" ) ;
	}

	// The sample lines in another order: sorted as `sort` sorts them, or reversed.
	std::string reordered( std::string const& sample_text, bool reverse ) {
		std::vector< std::string > lines = split( sample_text, '\n' ) ;
		while( !lines.empty() && lines.back().empty() ) {
			lines.pop_back() ;
		}
		if( reverse ) {
			std::reverse( lines.begin() + 2, lines.end() ) ;
		} else {
			std::sort( lines.begin() + 2, lines.end() ) ;
		}
		return join( lines, "\n" ) + "\n" ;
	}
}

// PLINK filesets as plink2 writes them (see data/plink2_bed/make.sh), with
// sample files whose identifiers are the .fam's or not. The .fam's IID equal,
// position by position, to ID_1 or ID_2, or its FID and IID joined by "_"
// equal to one of those or to the two joined, runs; the same samples in
// another order, or some of them replaced, are refused at the first sample
// that differs, naming both identifiers; identifiers that share none with
// the .fam are noted, and the samples taken by position.
TEST( FilesDisagree, PlinkFamIdentifiersMatchTheSampleFile ) {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/plink2_bed/" ;
	auto const refused = [&data]( std::string const& stem, std::string const& at ) {
		return "!! Error: the samples of the genotype file \"" + data + stem + ".bed\" (cohort 1) are not those of its sample file"
			" \"c.sample\" in the same order:\n!!   sample " + at + " in the sample file.\n"
			"!! Samples are joined by position: the sample file must list the genotype file's samples in the same order.\n"
			"!! Quitting.\n" ;
	} ;
	std::string const families = data + "families.sample" ;
	std::string const no_fid = data + "no_fid.sample" ;
	// plink2 writes the missing family identifiers as ID_1 "0", which this
	// program refuses as a repeated identifier: ID_1 takes the IID here.
	std::string const iid_first = with_identifiers(
		no_fid, []( std::size_t, std::string const&, std::string const& iid ) { return std::make_pair( iid, iid ) ; }
	) ;
	std::string const in_fam = " (IID in \"" + data + "families.fam\")" ;
	struct Case {
		std::string name ;
		std::string stem ;
		std::string sample_file ;
		// The line the run prints; empty when it runs without a note.
		std::string line ;
	} const cases[] = {
		{ "FID and IID as plink2 writes them", "families", read_file( families ), "" },
		{ "the IID in both columns", "families",
			with_identifiers( families, []( std::size_t, std::string const&, std::string const& iid ) { return std::make_pair( iid, iid ) ; } ), "" },
		{ "FID and IID joined in ID_1", "families",
			with_identifiers( families, []( std::size_t i, std::string const& fid, std::string const& iid ) {
				return std::make_pair( fid + "_" + iid, "x" + std::to_string( i ) ) ;
			} ), "" },
		{ "no FID, the IID in ID_1", "no_fid", iid_first, "" },
		{ "identifiers that share none", "families",
			with_identifiers( families, []( std::size_t i, std::string const&, std::string const& ) {
				return std::make_pair( "id" + std::to_string( i ), "id" + std::to_string( i ) ) ;
			} ),
			"Cohort 1: the sample identifiers listed in \"" + data + "families.fam\" share none with the ID_1 or ID_2 column of"
			" \"c.sample\"; its samples are taken in the order of the sample file.\n" },
		{ "sorted", "families", reordered( read_file( families ), false ),
			refused( "families", "3 is \"per2\"" + in_fam + " in the genotype file but \"per10\" (ID_2)" ) },
		{ "reversed", "families", reordered( read_file( families ), true ),
			refused( "families", "1 is \"per0\"" + in_fam + " in the genotype file but \"per49\" (ID_2)" ) },
		{ "reversed, no FID", "no_fid", reordered( iid_first, true ),
			refused( "no_fid", "1 is \"per0\" (IID in \"" + data + "no_fid.fam\") in the genotype file but \"per49\" (ID_1)" ) },
		{ "one sample replaced", "families",
			with_identifiers( families, []( std::size_t i, std::string const& fid, std::string const& iid ) {
				return i == 6 ? std::make_pair( std::string( "fam60" ), std::string( "per60" ) ) : std::make_pair( fid, iid ) ;
			} ),
			refused( "families", "7 is \"per6\"" + in_fam + " in the genotype file but \"per60\" (ID_2)" ) },
		{ "FID and IID joined, two samples swapped", "families",
			with_identifiers( families, []( std::size_t i, std::string const& fid, std::string const& iid ) {
				std::size_t const j = i == 1 ? 2 : ( i == 2 ? 1 : i ) ;
				(void) fid ; (void) iid ;
				return std::make_pair( "fam" + std::to_string( j ) + "_per" + std::to_string( j ), std::string( "x" ) ) ;
			} ),
			refused( "families", "2 is \"fam1_per1\" (FID and IID joined by \"_\" in \"" + data + "families.fam\") in the genotype file"
				" but \"fam2_per2\" (ID_1)" ) },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "c.sample", c.sample_file ) ;
		Result const result = run_taliven( dir, {
			"-data", data + c.stem + ".bed", "c.sample", "-pheno", "PHENO1", "-frequentist", "1", "-method", "expected", "-o", "out.csv"
		} ) ;
		if( c.line.compare( 0, 9, "!! Error:" ) == 0 ) {
			EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
			continue ;
		}
		EXPECT_EQ( result.status, 0 ) << result.out ;
		ResultsTable const table = read_results_table( dir.path( "out.csv" ) ) ;
		EXPECT_TRUE( table.complete ) ;
		EXPECT_EQ( table.rows.size(), 20u ) ;
		EXPECT_EQ( result.out.find( "share none" ) != std::string::npos, !c.line.empty() ) << result.out ;
		if( !c.line.empty() ) {
			EXPECT_NE( result.out.find( c.line ), std::string::npos ) << result.out ;
		}
	}
}

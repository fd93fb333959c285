// A sample is identified by what identifies it in each file. A .fam whose
// individual identifiers repeat across families (1, 2, 3 in every family,
// as pedigrees have them) is compared by its FID and IID joined by "_", not
// by an IID that a family-reordered sample file repeats position by
// position; names a file stores as FID_IID (as plink2 and plink 1.9 write a
// fileset's VCF and BGEN files) are recognised against a sample file whose
// ID_1 or ID_2 holds the IID; a name that could be more than one sample is
// refused. The files plink2 and plink 1.9 write of one fileset pair with the
// sample file made by the README's recipe, and plink2's own sample file of
// a fileset with families, refused for its repeated ID_1, pairs once the
// command the refusal gives has joined its columns.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::size_t const number_of_samples = 12 ;
	std::size_t const number_of_variants = 3 ;

	// Copies of the second allele of sample i at variant v, and sample i's
	// phenotype, which follows variant 0 loosely: samples paired with
	// another's genotypes give another p-value.
	int dosage( std::size_t i, std::size_t v ) {
		return int( ( i * ( v + 2 ) + v + i / 3 ) % 3 ) ;
	}
	int status( std::size_t i ) {
		return ( dosage( i, 0 ) + int( i % 4 == 0 ) ) >= 2 ? 1 : 0 ;
	}

	std::vector< VariantId > variants() {
		std::vector< VariantId > result ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			result.push_back( VariantId{ "SNP" + std::to_string( v + 1 ), "rs" + std::to_string( v + 1 ), "1", uint32_t( 1000 * ( v + 1 ) ), { "A", "G" } } ) ;
		}
		return result ;
	}

	// A pedigree: four families of three, "fam0" .. "fam3", each with the
	// individuals 1, 2 and 3.
	std::string fid( std::size_t i ) { return "fam" + std::to_string( i / 3 ) ; }
	std::string iid( std::size_t i ) { return std::to_string( i % 3 + 1 ) ; }

	PlinkFileset pedigree_fileset() {
		std::vector< std::vector< int > > calls( number_of_variants ) ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				calls[v].push_back( dosage( i, v ) ) ;
			}
		}
		PlinkFileset result = plink_fileset( variants(), calls ) ;
		result.fam.clear() ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			result.fam += fid( i ) + " " + iid( i ) + " 0 0 1 -9\n" ;
		}
		return result ;
	}

	typedef std::string ( *Naming )( std::size_t ) ;

	// The samples in the order given, each with its name and genotypes.
	std::string vcf_file( std::vector< std::size_t > const& order, Naming name ) {
		std::vector< std::string > names ;
		std::vector< std::vector< int > > calls( number_of_variants ) ;
		for( std::size_t i: order ) {
			names.push_back( name( i ) ) ;
			for( std::size_t v = 0; v < number_of_variants; ++v ) {
				calls[v].push_back( dosage( i, v ) ) ;
			}
		}
		return vcf_of_calls( names, variants(), calls ) ;
	}

	// A sample file of the samples in the order given, with the ID_1 and
	// ID_2 that `ids` gives each.
	typedef std::pair< std::string, std::string > ( *Identifiers )( std::size_t ) ;
	std::string sample_file( std::vector< std::size_t > const& order, Identifiers ids ) {
		std::string result = "ID_1 ID_2 missing status\n0 0 0 B\n" ;
		for( std::size_t i: order ) {
			result += ids( i ).first + " " + ids( i ).second + " 0 " + std::to_string( status( i ) ) + "\n" ;
		}
		return result ;
	}

	// The .fam's FID and IID joined as ID_1, the IID as ID_2.
	std::pair< std::string, std::string > joined_and_iid( std::size_t i ) { return { fid( i ) + "_" + iid( i ), iid( i ) } ; }
	// ID_1 unrelated to the .fam, the IID as ID_2.
	std::pair< std::string, std::string > other_and_iid( std::size_t i ) { return { "x" + std::to_string( i + 1 ), iid( i ) } ; }

	// Unique individual identifiers S1 .. S12, as the README's recipe
	// writes them into both columns.
	std::string individual( std::size_t i ) { return "S" + std::to_string( i + 1 ) ; }
	std::pair< std::string, std::string > individual_twice( std::size_t i ) { return { individual( i ), individual( i ) } ; }
	// Most samples their own family, as plink 1.9 imports a VCF, and sample
	// 10 in a family of its own name.
	std::string mostly_own_family( std::size_t i ) { return ( i == 9 ? std::string( "fam10" ) : individual( i ) ) + "_" + individual( i ) ; }
	// Every sample in one of four families.
	std::string in_families( std::size_t i ) { return "fam" + std::to_string( i / 3 ) + "_" + individual( i ) ; }
	// No family, which plink 1.9 writes as "0".
	std::string no_family( std::size_t i ) { return "0_" + individual( i ) ; }
	// Sample 5 is "x_S1": "fam_x_S1" ends in "_S1" too, sample 1's "fam_S1".
	std::string with_underscore( std::size_t i ) { return i == 4 ? std::string( "x_S1" ) : individual( i ) ; }
	std::pair< std::string, std::string > with_underscore_twice( std::size_t i ) { return { with_underscore( i ), with_underscore( i ) } ; }
	std::string family_and_underscore( std::size_t i ) { return "fam_" + with_underscore( i ) ; }

	std::vector< std::size_t > in_order() {
		std::vector< std::size_t > result( number_of_samples ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			result[i] = i ;
		}
		return result ;
	}
	// The families in reverse order, each family's samples in theirs.
	std::vector< std::size_t > families_reversed() {
		std::vector< std::size_t > result ;
		for( std::size_t f = number_of_samples / 3; f-- > 0; ) {
			for( std::size_t k = 0; k < 3; ++k ) {
				result.push_back( 3 * f + k ) ;
			}
		}
		return result ;
	}
	// The first two families' individual 1 swapped.
	std::vector< std::size_t > ones_swapped() {
		std::vector< std::size_t > result = in_order() ;
		std::swap( result[0], result[3] ) ;
		return result ;
	}
	// As `sort` orders S1 .. S12: S1, S10, S11, S12, S2, ...
	std::vector< std::size_t > sorted_by_name() {
		std::vector< std::size_t > result = in_order() ;
		std::sort( result.begin(), result.end(), []( std::size_t a, std::size_t b ) { return individual( a ) < individual( b ) ; } ) ;
		return result ;
	}

	std::vector< std::string > pvalues( std::string const& path ) {
		std::vector< std::string > result ;
		for( CsvTable::Row const& row: read_csv_table( read_file( path ) ).rows ) {
			result.push_back( row.at( "frequentist_add_pvalue" ) ) ;
		}
		return result ;
	}

	std::string const taken_by_position = "its samples are taken in the order of the sample file" ;
	std::string const after_family = "which the genotype file's names hold after a family identifier and \"_\"" ;

	std::string refused( std::string const& file, std::string const& line ) {
		return "!! Error: the samples of the genotype file \"" + file + "\" (cohort 1) are not those of its sample file \"s.sample\""
			" in the same order:\n!!   " + line + " in the sample file.\n"
			"!! Samples are joined by position: the sample file must list the genotype file's samples in the same order.\n" ;
	}
}

// Each case runs, giving the p-values of the files whose names equal ID_1
// in order (with a note where said), or is refused with the line given.
TEST( SampleIdentity, WhatIdentifiesASampleDecides ) {
	struct Case {
		std::string name ;
		// A .bed of the pedigree when `naming` is null, else a VCF.
		Naming naming ;
		std::vector< std::size_t > order ;
		Identifiers ids ;
		// A refusal starts "!! Error:"; otherwise a note the run prints, or
		// nothing.
		std::string line ;
	} const cases[] = {
		{ ".fam FID_IID as ID_1, in order", nullptr, in_order(), joined_and_iid, "" },
		// ID_2 equals the .fam's IID position by position, but neither
		// identifies a sample.
		{ ".fam FID_IID as ID_1, families reversed", nullptr, families_reversed(), joined_and_iid,
			refused( "p.bed", "sample 1 is \"fam0_1\" (FID and IID joined by \"_\" in \"p.fam\") in the genotype file but \"fam3_1\" (ID_1)" ) },
		{ ".fam FID_IID as ID_1, two families' 1 swapped", nullptr, ones_swapped(), joined_and_iid,
			refused( "p.bed", "sample 1 is \"fam0_1\" (FID and IID joined by \"_\" in \"p.fam\") in the genotype file but \"fam1_1\" (ID_1)" ) },
		// Nothing identifies the samples in both files: taken by position,
		// saying so, in either order.
		{ ".fam and an unrelated ID_1, in order", nullptr, in_order(), other_and_iid,
			"Cohort 1: the sample identifiers listed in \"p.fam\" (IID in \"p.fam\") equal the ID_2 column of \"s.sample\" sample by sample"
			" but repeat identifiers, which do not say which sample is which; " + taken_by_position + "." },
		{ ".fam and an unrelated ID_1, families reversed", nullptr, families_reversed(), other_and_iid, taken_by_position },
		{ "FID_IID names, most FID the IID, in order", mostly_own_family, in_order(), individual_twice, "" },
		{ "FID_IID names, most FID the IID, sorted", mostly_own_family, sorted_by_name(), individual_twice,
			refused( "g.vcf", "sample 2 is \"S2_S2\" in the genotype file but \"S10\" (ID_1, " + after_family + ")" ) },
		{ "FID_IID names in families, in order", in_families, in_order(), individual_twice, "" },
		{ "FID_IID names in families, sorted", in_families, sorted_by_name(), individual_twice,
			refused( "g.vcf", "sample 2 is \"fam0_S2\" in the genotype file but \"S10\" (ID_1, " + after_family + ")" ) },
		{ "no family written as 0, in order", no_family, in_order(), individual_twice, "" },
		// The last sample out of place, the rest in order.
		{ "no family written as 0, the last two swapped", no_family,
			[] { std::vector< std::size_t > o = in_order() ; std::swap( o[10], o[11] ) ; return o ; }(), individual_twice,
			refused( "g.vcf", "sample 11 is \"0_S11\" in the genotype file but \"S12\" (ID_1, " + after_family + ")" ) },
		{ "a name that could be two samples", family_and_underscore, in_order(), with_underscore_twice,
			"!! Error: the samples of the genotype file \"g.vcf\" (cohort 1) cannot all be told apart by the ID_1 column of its sample"
			" file \"s.sample\":\n!!   sample 1 is \"fam_S1\" in the genotype file: \"fam_S1\" and \"fam_x_S1\" (sample 5 of the genotype"
			" file) both end in \"_\" and \"S1\" (sample 1) of the ID_1 column.\n"
			"!! A name pairs with a sample only where no other name or identifier could: give the sample file an ID_1 column that holds"
			" the genotype file's sample names as they are.\n" },
	} ;
	PlinkFileset const fileset = pedigree_fileset() ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		std::string const data = c.naming ? "g.vcf" : "p.bed" ;
		if( c.naming ) {
			dir.write( "g.vcf", vcf_file( in_order(), c.naming ) ) ;
			// The same genotypes named as the sample file's ID_1, in its order.
			dir.write( "reference.vcf", vcf_file( c.order, []( std::size_t i ) { return "r" + std::to_string( i ) ; } ) ) ;
			std::string reference_samples = "ID_1 ID_2 missing status\n0 0 0 B\n" ;
			for( std::size_t i: c.order ) {
				reference_samples += "r" + std::to_string( i ) + " r 0 " + std::to_string( status( i ) ) + "\n" ;
			}
			dir.write( "reference.sample", reference_samples ) ;
		} else {
			dir.write( "p.bed", fileset.bed ) ;
			dir.write( "p.bim", fileset.bim ) ;
			dir.write( "p.fam", fileset.fam ) ;
			dir.write( "reference.vcf", vcf_file( in_order(), []( std::size_t i ) { return "r" + std::to_string( i ) ; } ) ) ;
			std::string reference_samples = "ID_1 ID_2 missing status\n0 0 0 B\n" ;
			for( std::size_t i: in_order() ) {
				reference_samples += "r" + std::to_string( i ) + " r 0 " + std::to_string( status( c.order[i] ) ) + "\n" ;
			}
			dir.write( "reference.sample", reference_samples ) ;
		}
		dir.write( "s.sample", sample_file( c.order, c.ids ) ) ;
		std::vector< std::string > const options = { "-pheno", "status", "-frequentist", "1", "-method", "expected", "-lower_sample_limit", "10" } ;
		std::vector< std::string > arguments = { "-data", data, "s.sample", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		if( c.line.compare( 0, 9, "!! Error:" ) == 0 ) {
			EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
			continue ;
		}
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		if( result.status != 0 ) {
			continue ;
		}
		EXPECT_EQ( result.out.find( taken_by_position ) != std::string::npos, !c.line.empty() ) << result.out ;
		EXPECT_NE( result.out.find( c.line ), std::string::npos ) << result.out ;
		// What the run paired: by name where names identify, else by position.
		arguments = { "-data", "reference.vcf", "reference.sample", "-o", "reference.csv" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const reference = run_taliven( dir, arguments ) ;
		ASSERT_EQ( reference.status, 0 ) << reference.out ;
		std::vector< std::string > const got = pvalues( dir.path( "out.csv" ) ) ;
		ASSERT_EQ( got.size(), number_of_variants ) ;
		EXPECT_NE( got[0], "NA" ) ;
		EXPECT_EQ( got, pvalues( dir.path( "reference.csv" ) ) ) ;
	}
}

namespace {
	bool on_path( std::string const& program ) {
		return std::system( ( "command -v " + program + " > /dev/null 2>&1" ).c_str() ) == 0 ;
	}

	// Runs a POSIX shell command in the directory, its output to shell.log;
	// whether it succeeded.
	bool shell( TempDir const& dir, std::string const& command ) {
		std::string const line = "cd '" + dir.path( "" ) + "' && { " + command + "\n} >> shell.log 2>&1" ;
		return std::system( line.c_str() ) == 0 ;
	}

	// The README's command that makes a sample file of data.fam: the first
	// indented block after the paragraph that introduces it.
	std::string readme_recipe() {
		std::istringstream readme( read_file( TALIVEN_SOURCE_DIR "/README.md" ) ) ;
		std::string line ;
		while( std::getline( readme, line ) && line.find( "**A sample file from a PLINK `.fam`.**" ) != 0 ) {
		}
		std::string result ;
		while( std::getline( readme, line ) ) {
			if( line.compare( 0, 4, "    " ) == 0 ) {
				result += line.substr( 4 ) + "\n" ;
			} else if( !result.empty() ) {
				break ;
			}
		}
		return result ;
	}

	std::map< std::string, double > pvalues_by_rsid( std::string const& path ) {
		std::map< std::string, double > result ;
		for( CsvTable::Row const& row: read_csv_table( read_file( path ) ).rows ) {
			result[ row.at( "rsid" ) ] = row.at( "frequentist_add_pvalue" ) == "NA" ? -1 : std::stod( row.at( "frequentist_add_pvalue" ) ) ;
		}
		return result ;
	}

	void expect_near( std::map< std::string, double > const& got, std::map< std::string, double > const& expected ) {
		ASSERT_EQ( got.size(), expected.size() ) ;
		for( auto const& entry: expected ) {
			ASSERT_EQ( got.count( entry.first ), 1u ) << entry.first ;
			EXPECT_NEAR( got.at( entry.first ), entry.second, 1e-6 * std::fabs( entry.second ) + 1e-12 ) << entry.first ;
		}
	}
}

// One fileset (from plink2 --dummy) with two layouts of families: most
// samples their own family and three in two real ones, and a pedigree
// whose individual identifiers 1, 2 and 3 repeat in every family. plink2 and
// plink 1.9 write its VCF and BGEN files (naming each sample FID_IID); the
// README's recipe makes its sample file. Every file pairs with that sample
// file and gives the .bed's p-values; with the sample lines sorted, every
// file is refused. plink2's own sample file is refused for its repeated
// ID_1, and the command the refusal gives makes one that pairs.
TEST( SampleIdentity, FilesPlinkWritesPairWithTheReadmeSampleFile ) {
	if( !on_path( "plink2" ) ) {
		GTEST_SKIP() << "plink2 is not on PATH (Debian package plink2): the files it writes cannot be made" ;
	}
	bool const plink_1_9 = on_path( "plink1.9" ) ;
	std::string const recipe = readme_recipe() ;
	ASSERT_NE( recipe.find( "data.fam" ), std::string::npos ) << recipe ;
	struct Layout {
		std::string name ;
		// Makes data.fam of dummy.fam.
		std::string awk ;
	} const layouts[] = {
		{ "most samples their own family", "awk '{ $1 = ( NR == 10 || NR == 11 ) ? \"famA\" : NR == 20 ? \"famB\" : $2 ; print }' dummy.fam > data.fam" },
		{ "a pedigree", "awk '{ $1 = \"fam\" int( ( NR - 1 ) / 3 ) ; $2 = ( NR - 1 ) % 3 + 1 ; print }' dummy.fam > data.fam" },
	} ;
	for( Layout const& layout: layouts ) {
		SCOPED_TRACE( layout.name ) ;
		TempDir dir ;
		ASSERT_TRUE( shell( dir, "plink2 --dummy 40 30 acgt --seed 3 --make-bed --out dummy && " + layout.awk
			+ " && cp dummy.bed data.bed && cp dummy.bim data.bim" ) ) << read_file( dir.path( "shell.log" ) ) ;
		ASSERT_TRUE( shell( dir, recipe ) ) << recipe << read_file( dir.path( "shell.log" ) ) ;
		ASSERT_TRUE( shell( dir, "plink2 --bfile data --export vcf-4.2 --out p2 && plink2 --bfile data --export bgen-1.2 --out p2" ) )
			<< read_file( dir.path( "shell.log" ) ) ;
		std::vector< std::string > files = { "data.bed", "p2.vcf", "p2.bgen" } ;
		if( plink_1_9 ) {
			ASSERT_TRUE( shell( dir, "plink1.9 --bfile data --recode vcf --out p19" ) ) << read_file( dir.path( "shell.log" ) ) ;
			files.push_back( "p19.vcf" ) ;
		}
		// The header lines first, then the samples as `sort` orders them.
		ASSERT_TRUE( shell( dir, "head -n 2 data.sample > sorted.sample && tail -n +3 data.sample | sort >> sorted.sample" ) ) ;
		auto const run = [&dir]( std::string const& data, std::string const& samples, std::string const& phenotype ) {
			return run_taliven( dir, {
				"-data", data, samples, "-pheno", phenotype, "-frequentist", "1", "-method", "expected", "-lower_sample_limit", "10", "-o", "out.csv"
			} ) ;
		} ;
		Result const bed = run( "data.bed", "data.sample", "phenotype" ) ;
		ASSERT_EQ( bed.status, 0 ) << bed.out ;
		std::map< std::string, double > const reference = pvalues_by_rsid( dir.path( "out.csv" ) ) ;
		ASSERT_EQ( reference.size(), 30u ) ;
		// Some of plink2's dummy variants are monomorphic, without a p-value.
		ASSERT_GT( std::count_if( reference.begin(), reference.end(), []( auto const& entry ) { return entry.second >= 0 ; } ), 20 ) ;
		for( std::string const& file: files ) {
			SCOPED_TRACE( file ) ;
			Result const paired = run( file, "data.sample", "phenotype" ) ;
			EXPECT_EQ( paired.status, 0 ) << paired.out ;
			if( paired.status == 0 ) {
				EXPECT_EQ( paired.out.find( taken_by_position ), std::string::npos ) << paired.out ;
				expect_near( pvalues_by_rsid( dir.path( "out.csv" ) ), reference ) ;
			}
			Result const sorted = run( file, "sorted.sample", "phenotype" ) ;
			EXPECT_TRUE( e2e::declined_with( sorted, "\" (cohort 1) are not those of its sample file \"sorted.sample\" in the same order:\n",
				dir.path( "out.csv" ) ) ) ;
		}

		// plink2's own sample file holds the FID as ID_1.
		Result const own = run( "p2.bgen", "p2.sample", "PHENO1" ) ;
		std::string const said = "A duplicate sample occurs on line " ;
		ASSERT_NE( own.out.find( said ), std::string::npos ) << own.out ;
		std::size_t const from = own.out.find( ": run " ) ;
		std::size_t const to = own.out.find( " and give \"", from ) ;
		ASSERT_TRUE( from != std::string::npos && to != std::string::npos ) << own.out ;
		std::string const command = own.out.substr( from + 6, to - from - 6 ) ;
		ASSERT_NE( command.find( "'p2.sample' > 'p2_joined.sample'" ), std::string::npos ) << command ;
		ASSERT_TRUE( shell( dir, command ) ) << command << read_file( dir.path( "shell.log" ) ) ;
		for( std::string const& file: files ) {
			SCOPED_TRACE( file + " with plink2's sample file, joined" ) ;
			Result const joined = run( file, "p2_joined.sample", "PHENO1" ) ;
			EXPECT_EQ( joined.status, 0 ) << joined.out ;
			if( joined.status == 0 ) {
				EXPECT_EQ( joined.out.find( taken_by_position ), std::string::npos ) << joined.out ;
				expect_near( pvalues_by_rsid( dir.path( "out.csv" ) ), reference ) ;
			}
		}
	}
}

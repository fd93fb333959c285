#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/wildcard.hpp"
#include "ruzerev/Error.hpp"
#include "TempDir.hpp"
#include "WorkingDirectory.hpp"

using namespace ruzerev ;
using testing_support::WorkingDirectory ;
using ruzerev::wildcard::FilenameMatch ;

namespace {
	typedef std::vector< std::pair< std::string, std::string > > Pairs ;

	Pairs as_pairs( std::vector< FilenameMatch > const& matches ) {
		Pairs result ;
		for( FilenameMatch const& match: matches ) {
			result.emplace_back( match.filename(), match.match() ) ;
		}
		return result ;
	}

	std::vector< FilenameMatch > expand( std::string const& path, std::string const& default_match = "" ) {
		return wildcard::find_files_by_chromosome( path, wildcard::eAllChromosomes, '#', default_match ) ;
	}

	void touch( TempDir const& dir, std::vector< std::string > const& names ) {
		for( std::string const& name: names ) {
			dir.write( name, "" ) ;
		}
	}
}

TEST( FileNameWildcard, ExpandsInChromosomeOrderNotNameOrder ) {
	TempDir dir ;
	touch( dir, { "data_1.gen", "data_10.gen", "data_2.gen", "data_X.gen", "data_.gen", "data_1.gen.bak", "notes.txt" } ) ;
	std::string const d = std::filesystem::path( dir.path( "x" ) ).parent_path().string() ;
	EXPECT_EQ(
		as_pairs( expand( d + "/data_#.gen" ) ),
		( Pairs{
			{ d + "/data_1.gen", "1" },
			{ d + "/data_2.gen", "2" },
			{ d + "/data_10.gen", "10" },
			{ d + "/data_X.gen", "X" },
			{ d + "/data_.gen", "" }
		} )
	) ;
	// A bare pattern searches the working directory.
	WorkingDirectory here( d ) ;
	EXPECT_EQ(
		as_pairs( expand( "data_#.gen" ) ),
		( Pairs{
			{ "./data_1.gen", "1" }, { "./data_2.gen", "2" }, { "./data_10.gen", "10" },
			{ "./data_X.gen", "X" }, { "./data_.gen", "" }
		} )
	) ;
}

TEST( FileNameWildcard, OrdersByTheChromosomeTableThenBytes ) {
	TempDir dir ;
	touch( dir, {
		"data_beta.gen", "data_chr10.gen", "data_alpha.gen", "data_MT.gen", "data_chr2.gen",
		"data_01.gen", "data_chr1.gen", "data_1.gen", "data_Y.gen.gz", "data.gen"
	} ) ;
	// Entries of every kind match, directories included.
	std::filesystem::create_directory( dir.path( "data_Y.gen" ) ) ;
	std::vector< std::string > texts ;
	for( FilenameMatch const& match: expand( dir.path( "data_#.gen" ) ) ) {
		EXPECT_EQ( match.filename(), dir.path( "data_" + match.match() + ".gen" ) ) ;
		texts.push_back( match.match() ) ;
	}
	EXPECT_EQ( texts, ( std::vector< std::string >{ "1", "01", "chr1", "chr2", "chr10", "Y", "MT", "alpha", "beta" } ) ) ;
}

TEST( FileNameWildcard, WholeNameCanBeTheSuffix ) {
	TempDir dir ;
	touch( dir, { ".gen", "z.gen" } ) ;
	EXPECT_EQ(
		as_pairs( expand( dir.path( "#.gen" ) ) ),
		// The empty text comes first among the names that spell no known
		// chromosome ("x" would be X, and sort with it).
		( Pairs{ { dir.path( ".gen" ), "" }, { dir.path( "z.gen" ), "z" } } )
	) ;
	// Only the first wildcard splits; a later one is an ordinary character.
	touch( dir, { "a_1_#.gen", "a_2_x.gen" } ) ;
	EXPECT_EQ( as_pairs( expand( dir.path( "a_#_#.gen" ) ) ), ( Pairs{ { dir.path( "a_1_#.gen" ), "1" } } ) ) ;
}

TEST( FileNameWildcard, PathsTakenUnchanged ) {
	TempDir dir ;
	std::string const odd = dir.write( "some#name.gen", "" ) ;
	touch( dir, { "someXname.gen" } ) ;
	struct Case { std::string path ; std::string default_match ; } ;
	std::vector< Case > const cases = {
		{ "-", "" },                   // standard input, whether or not a file "-" exists
		{ "-", "7" },
		{ odd, "3" },                  // an existing name holding the wildcard is not expanded
		{ dir.path( "" ), "" },        // a directory exists too
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( as_pairs( expand( c.path, c.default_match ) ), ( Pairs{ { c.path, c.default_match } } ) ) << c.path ;
	}
}

TEST( FileNameWildcard, NothingFoundRaisesFileNotFound ) {
	TempDir dir ;
	touch( dir, { "data_1.gen" } ) ;
	std::filesystem::create_directory( dir.path( "sub" ) ) ;
	std::vector< std::string > const paths = {
		dir.path( "data_1.gen.gz" ),        // no wildcard, does not exist
		dir.path( "other_#.gen" ),          // no name with the prefix and suffix
		dir.path( "#_1.gen.gz" ),           // data_1.gen does not have the suffix
		dir.path( "sub#/data_1.gen" ),      // a wildcard in the directory part is not expanded
		dir.path( "data_1.gen/x" )          // a file on the way counts as absence
	} ;
	for( std::size_t i = 0; i < paths.size(); ++i ) {
		try {
			expand( paths[i] ) ;
			ADD_FAILURE() << "expected FileNotFoundError for " << paths[i] ;
		} catch( FileNotFoundError const& e ) {
			EXPECT_EQ( e.get_filename(), paths[i] ) ;
			EXPECT_STREQ( e.what(), "ruzerev::FileNotFoundError" ) ;
		}
	}
}

TEST( FileNameWildcard, UnlistableDirectoryRaisesTheFileSystemError ) {
	TempDir dir ;
	EXPECT_THROW( expand( dir.path( "missing/data_#.gen" ) ), std::filesystem::filesystem_error ) ;
}

TEST( FileNameWildcard, ChoiceOfChromosomes ) {
	std::vector< std::string > const texts = { "1", "07", "22", "23", "X", "0Y", "chrX", "MT", "chrMT", "", "chr1" } ;
	std::vector< FilenameMatch > matches ;
	for( std::string const& text: texts ) {
		matches.push_back( FilenameMatch( "f" + text, text ) ) ;
	}
	struct Case { wildcard::WildcardMatchChoice choice ; std::vector< std::string > kept ; } ;
	std::vector< Case > const cases = {
		{ wildcard::eAllChromosomes, texts },
		{ wildcard::eAutosomes, { "1", "07", "22" } },
		{ wildcard::eAutosomesMTOrUnnamed, { "1", "07", "22", "MT", "" } },
		// X and Y by any spelling.
		{ wildcard::eSexChromosomes, { "23", "X", "0Y", "chrX" } }
	} ;
	for( Case const& c: cases ) {
		std::vector< std::string > kept ;
		for( FilenameMatch const& match: wildcard::impl::choose_chromosomes( matches, c.choice ) ) {
			EXPECT_EQ( match.filename(), "f" + match.match() ) ;
			kept.push_back( match.match() ) ;
		}
		EXPECT_EQ( kept, c.kept ) << "choice " << c.choice ;
	}
	// The emptiness test comes before the choice: a choice that keeps nothing is no error.
	TempDir dir ;
	touch( dir, { "data_X.gen" } ) ;
	EXPECT_TRUE( wildcard::find_files_by_chromosome( dir.path( "data_#.gen" ), wildcard::eAutosomes, '#', "" ).empty() ) ;
}

TEST( FileNameWildcard, PrefixAndSuffixMayMeetButNotOverlap ) {
	struct Case { char const* name ; char const* prefix ; char const* suffix ; bool expected ; } ;
	Case const cases[] = {
		{ "ab", "a", "b", true },
		{ "aa", "a", "a", true },
		{ "a", "a", "a", false },
		{ "", "", "", true },
		{ "abc", "abc", "", true },
		{ "abc", "", "abc", true },
		{ "xabc", "a", "c", false },
		{ "abcx", "a", "c", false },
		{ "Abc", "a", "c", false }
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( wildcard::impl::string_has_prefix_and_suffix( c.name, c.prefix, c.suffix ), c.expected )
			<< c.name << " " << c.prefix << " " << c.suffix ;
	}
	EXPECT_EQ( wildcard::impl::get_dir_part( "data_#.gen" ), "." ) ;
	EXPECT_EQ( wildcard::impl::get_dir_part( "/d/data_#.gen" ), "/d" ) ;
	EXPECT_EQ( wildcard::impl::get_dir_part( "a/b/c" ), "a/b" ) ;
}

TEST( FileNameWildcard, TwoFilesOfOneChromosomeAreRefusedNamingBoth ) {
	// Each set holds one chromosome under two spellings, wherever they fall
	// among the others; the refusal names the two files.
	struct Case { std::vector< std::string > names ; std::string first ; std::string second ; } const cases[] = {
		{ { "d_7.gen", "d_chr7.gen" }, "d_7.gen", "d_chr7.gen" },
		{ { "d_1.gen", "d_07.gen", "d_7.gen", "d_8.gen" }, "d_7.gen", "d_07.gen" },
		{ { "d_X.gen", "d_23.gen", "d_Y.gen" }, "d_X.gen", "d_23.gen" },
		{ { "d_MT.gen", "d_M.gen", "d_chrM.gen" }, "d_MT.gen", "d_M.gen" },
		{ { "d_hs37d5.gen", "d_chrhs37d5.gen" }, "d_chrhs37d5.gen", "d_hs37d5.gen" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.names.front() ) ;
		TempDir dir ;
		touch( dir, c.names ) ;
		WorkingDirectory here( std::filesystem::path( dir.path( "x" ) ).parent_path().string() ) ;
		std::vector< FilenameMatch > const matches = expand( "d_#.gen" ) ;
		// The expansion keeps every file, the two spellings side by side.
		EXPECT_EQ( matches.size(), c.names.size() ) ;
		try {
			wildcard::check_one_file_per_chromosome( "d_#.gen", matches ) ;
			ADD_FAILURE() << "not refused" ;
		} catch( InputError const& error ) {
			EXPECT_EQ( error.get_source(), "d_#.gen" ) ;
			EXPECT_NE( error.get_message().find( "the files \"./" + c.first + "\" and \"./" + c.second + "\" name one chromosome" ), std::string::npos )
				<< error.get_message() ;
			EXPECT_NE( error.get_message().find( "its variants would be read twice" ), std::string::npos ) << error.get_message() ;
		}
	}

	// Contigs the chromosome rule does not know are one only when spelt
	// alike, letter case counting; a set of distinct chromosomes passes.
	TempDir dir ;
	touch( dir, { "d_1.gen", "d_01x.gen", "d_hs37d5.gen", "d_HS37D5.gen", "d_X.gen" } ) ;
	WorkingDirectory here( std::filesystem::path( dir.path( "x" ) ).parent_path().string() ) ;
	EXPECT_NO_THROW( wildcard::check_one_file_per_chromosome( "d_#.gen", expand( "d_#.gen" ) ) ) ;
	EXPECT_NO_THROW( wildcard::check_one_file_per_chromosome( "d.gen", { FilenameMatch( "d.gen", "" ) } ) ) ;
}

// An empty genotype file, plain or gzip-compressed, is refused by every text
// reader as empty, naming the file: it is never read as a file of no samples
// (which would only be found out when the samples are matched, if at all).
// The readers whose first line is their first variant and gives the number of
// samples refuse a file of blank lines alike; the readers with a header line
// say that the header is missing because the file is empty.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

TEST( EmptyFiles, AreRefusedAsEmptyByEveryTextReader ) {
	struct Case {
		char const* filetype ;
		char const* file ;
		// What follows "is malformed on line 1: " (up to its end, or to its
		// next ":" when the message goes on to describe the format).
		std::string message ;
		// Whether a file of blank lines is empty too.
		bool blank_lines_are_empty ;
	} const cases[] = {
		{ "gen", "e.gen", "The file is empty: it holds no variant line.", true },
		{ "shapeit_haplotypes", "e.haps", "The file is empty: it holds no variant line.", true },
		{ "impute_haplotypes", "e.hap", "The file is empty: it holds no variant line.", true },
		{ "impute_allele_probs", "e.txt", "The file is empty: it holds no variant line.", true },
		{ "dosage", "e.dosage", "Malformed header line: the file is empty:", false },
		{ "vcf", "e.vcf", "A VCF file begins with the line ##fileformat=VCFv4.2 (or VCFv4.0 or VCFv4.1); this file is empty.", false },
		{ "long", "e.long", "Header line not found: the file is empty.", false },
		{ "hlaimp", "e.hlaimp", "No lines in file: the file is empty.", false },
		{ "hapmap_haplotypes", "e.phased", "The file is empty: it has no header line.", false },
	} ;
	for( auto const& c: cases ) {
		for( bool gzip: { false, true } ) {
			std::vector< std::string > contents = { "" } ;
			if( c.blank_lines_are_empty ) {
				contents.push_back( "\n \t\n\n" ) ;
			}
			for( std::string const& content: contents ) {
				SCOPED_TRACE( std::string( c.filetype ) + ( gzip ? " gzip" : "" ) + " \"" + content + "\"" ) ;
				TempDir dir ;
				// The legend of the IMPUTE file lists variants: the .hap file alone is empty.
				dir.write( "e.legend", "id position a0 a1\nrs1 1 A G\n" ) ;
				std::string const file = dir.write( std::string( c.file ) + ( gzip ? ".gz" : "" ), content, gzip ) ;
				std::string const error = message_of( [&]() {
					SNPDataSource::create( file, Chromosome( "1" ), std::nullopt, c.filetype ) ;
				} ) ;
				std::string const expected = "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: " + c.message ;
				EXPECT_EQ( error.substr( 0, expected.size() ), expected ) << error ;
			}
		}
	}
}

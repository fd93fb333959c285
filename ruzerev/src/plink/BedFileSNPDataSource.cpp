/*
 * Reads a PLINK binary fileset: variants from the .bim, packed genotypes from the .bed and sample
 * identifiers from the .fam. The .bim and .bed streams advance in step, so each .bim line taken
 * must be followed by one block of the .bed being read or skipped. One buffer and one reader serve
 * all variants. Whether the three files fit together is tested on opening by comparing sizes where
 * the files allow it, and otherwise as the blocks are consumed. Errors found on the way set a flag
 * or leave a stream failed, which the bool conversion reports.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>
#include <sys/stat.h>
#include "ruzerev/BedFileSNPDataSource.hpp"
#include "line_fields.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace impl {
		namespace {
			// The calls coded by the four 2-bit values, as allele indices; (-1, -1) is
			// the missing call.
			int64_t const bed_codes[4][2] = { { 0, 0 }, { -1, -1 }, { 0, 1 }, { 1, 1 } } ;
		}

		// Decodes the current variant's .bed block from the source's buffer; the
		// source lends it for every variant.
		class BedFileSNPDataReader: public OneFieldReader {
		public:
			BedFileSNPDataReader( uint32_t const& number_of_samples, std::vector< unsigned char > const& block ):
				OneFieldReader( "GT", "Integer" ),
				m_number_of_samples( number_of_samples ),
				m_block( block )
			{}

			// Each sample is given two entries, a missing call included, so the setter sees the
			// same shape for every sample.
			BedFileSNPDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				check_spec( spec, "ruzerev::impl::BedFileSNPDataReader::get()", "Only \"GT\" and \":genotypes:\" are supported in a binary PED file." ) ;
				setter.initialise( m_number_of_samples, 2 ) ;
				for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
					// Four samples share a byte, the first in the lowest two bits. Byte 0xE4 holds
					// codes 0, 1, 2, 3 for samples 0 to 3: 0/0, missing, 0/1 and 1/1. Sample 5 is
					// in byte 1, shifted by 2.
					unsigned int const code = ( m_block[ i / 4 ] >> ( 2 * ( i % 4 ) ) ) & 3u ;
					setter.set_sample( i ) ;
					setter.set_number_of_entries( 2, 2, ePerUnorderedHaplotype, eAlleleIndex ) ;
					if( bed_codes[ code ][0] < 0 ) {
						setter.set_value( 0, vcf::EntrySetter::MissingValue() ) ;
						setter.set_value( 1, vcf::EntrySetter::MissingValue() ) ;
					} else {
						setter.set_value( 0, vcf::EntrySetter::Integer( bed_codes[ code ][0] ) ) ;
						setter.set_value( 1, vcf::EntrySetter::Integer( bed_codes[ code ][1] ) ) ;
					}
				}
				setter.finalise() ;
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_number_of_samples ; }

		private:
			// References, not copies: the source creates the reader while its sample count is
			// still 0 and its block empty, and fills both later. The reader must therefore not
			// outlive the source.
			uint32_t const& m_number_of_samples ;
			std::vector< unsigned char > const& m_block ;
		} ;
	}

	// Tries three spellings of the ending before it lists the folder. If nothing is found it still
	// returns a name, the one in the .bed's letter case, so the result need not exist.
	std::string find_plink_companion_file( std::string const& bed_filename, std::string const& lower_case_ending ) {
		std::string const bed_ending = ".bed" ;
		// The endings must be equally long because the case is copied position by position: ".BED"
		// turns ".bim" into ".BIM", and ".Bed" turns it into ".Bim".
		RUZ_CHECK( lower_case_ending.size() == bed_ending.size() ) ;
		RUZ_CHECK( ends_with_in_any_case( bed_filename, bed_ending ) ) ;
		std::string const stem = bed_filename.substr( 0, bed_filename.size() - bed_ending.size() ) ;
		// The new ending with the letter case of the .bed's, letter by letter.
		std::string same_case = lower_case_ending ;
		for( std::size_t i = 0; i < same_case.size(); ++i ) {
			char const c = bed_filename[ stem.size() + i ] ;
			if( c >= 'A' && c <= 'Z' ) {
				same_case[i] = string_utils::ascii_upper( same_case[i] ) ;
			}
		}
		std::string upper_case = lower_case_ending ;
		for( char& c: upper_case ) {
			c = string_utils::ascii_upper( c ) ;
		}
		// The overloads taking an error code are used so that a path that cannot be examined
		// counts as not found instead of throwing.
		std::error_code error ;
		for( std::string const& ending: { same_case, lower_case_ending, upper_case } ) {
			if( std::filesystem::exists( stem + ending, error ) ) {
				return stem + ending ;
			}
		}
		// Any other mix of cases: looked for among the folder's names, in
		// their sorted order, so that the choice does not depend on the
		// order the file system lists them in.
		std::filesystem::path const stem_path( stem ) ;
		// A bare name such as "x.bed" has an empty parent path, which cannot be listed, so the
		// current folder stands in for it.
		std::filesystem::path const folder = stem_path.has_parent_path() ? stem_path.parent_path() : std::filesystem::path( "." ) ;
		std::string const wanted = stem_path.filename().string() ;
		std::vector< std::string > found ;
		std::filesystem::directory_iterator entries( folder, error ) ;
		for( ; !error && entries != std::filesystem::directory_iterator(); entries.increment( error ) ) {
			std::string const name = entries->path().filename().string() ;
			// The stem must match in its exact case; the ending alone may differ. Comparing
			// lengths first rules out names with something between the two, such as "x.old.bim"
			// for the stem "x".
			if( name.size() == wanted.size() + lower_case_ending.size() && name.compare( 0, wanted.size(), wanted ) == 0
				&& ends_with_in_any_case( name, lower_case_ending ) ) {
				found.push_back( name ) ;
			}
		}
		if( !found.empty() ) {
			std::sort( found.begin(), found.end() ) ;
			// Just the ending is taken from the name found, so the folder part stays as the caller
			// wrote it.
			return stem + found.front().substr( wanted.size() ) ;
		}
		return stem + same_case ;
	}

	std::string plink2_fileset_arguments(
		std::string const& bed_filename,
		std::string const& bim_filename,
		std::string const& fam_filename,
		std::function< std::string( std::string const& ) > const& quote
	) {
		std::size_t const ending = 4 ;
		// --bfile makes plink2 add the lower-case endings itself, so the short form is right only
		// when all three names are one stem with exactly those endings. "X.BED" gets the long
		// form. The strict size test keeps the stem from being empty.
		if( bed_filename.size() > ending && bed_filename.compare( bed_filename.size() - ending, ending, ".bed" ) == 0 ) {
			std::string const stem = bed_filename.substr( 0, bed_filename.size() - ending ) ;
			if( bim_filename == stem + ".bim" && fam_filename == stem + ".fam" ) {
				return "--bfile " + quote( stem ) ;
			}
		}
		return "--bed " + quote( bed_filename ) + " --bim " + quote( bim_filename ) + " --fam " + quote( fam_filename ) ;
	}

	BedFileSNPDataSource::BedFileSNPDataSource(
		std::string const& bed_filename,
		std::string const& bim_filename,
		std::string const& fam_filename
	):
		m_bed_filename( bed_filename ),
		m_bim_filename( bim_filename ),
		m_fam_filename( fam_filename ),
		m_bed_size_checked( false ),
		m_exhausted( false ),
		m_failed( false ),
		m_at_start( true ),
		m_number_of_samples( 0 ),
		m_bim_line_number( 0 ),
		m_reader( new impl::BedFileSNPDataReader( m_number_of_samples, m_block ) )
	{
		// Runs in the constructor's body because it assigns members that the initialiser list has
		// already given their starting values.
		setup( fam_filename ) ;
	}

	BedFileSNPDataSource::~BedFileSNPDataSource() {}

	// The sample count has to be known before the size check, since it sets the block size. On
	// return the .bed stream stands at byte 3, the start of the first block, and the .bim stream
	// at its first line.
	void BedFileSNPDataSource::setup( std::string const& fam_filename ) {
		m_bed_stream = open_binary_file_for_input( m_bed_filename ) ;
		m_bim_stream = open_text_file_for_input( m_bim_filename ) ;
		{
			std::unique_ptr< std::istream > fam_stream = open_text_file_for_input( fam_filename ) ;
			// Every line is a sample, an empty one included.
			try {
				m_number_of_samples = count_lines_left_in_stream( *fam_stream, true ) ;
			} catch( MalformedInputError const& e ) {
				throw MalformedInputError( fam_filename, "Could not read from the file", e.get_line(), -1 ) ;
			}
		}

		unsigned char header[3] = { 0, 0, 0 } ;
		m_bed_stream->read( reinterpret_cast< char* >( header ), 3 ) ;
		// The byte count tells a file shorter than the header from one with a wrong header, and
		// keeps the message below to bytes really read.
		std::size_t const got = std::size_t( m_bed_stream->gcount() ) ;
		if( got < 3 || header[0] != 0x6C || header[1] != 0x1B ) {
			std::string bytes ;
			for( std::size_t i = 0; i < got; ++i ) {
				char hex[3] ;
				std::snprintf( hex, sizeof( hex ), "%02x", unsigned( header[i] ) ) ;
				bytes += hex ;
			}
			std::cerr << "BedFileSNPDataSource::setup(): first few bytes of BED file are: " << bytes << ".\n" ;
			throw MalformedInputError(
				m_bed_filename,
				"File does not appear to be a binary PED file (according to magic number).",
				0
			) ;
		}
		if( header[2] != 1 ) {
			// plink2 reads a sample-major .bed and writes it SNP-major.
			std::string const stem = m_bed_filename.size() > 4 && ends_with_in_any_case( m_bed_filename, ".bed" )
				? m_bed_filename.substr( 0, m_bed_filename.size() - 4 ) : m_bed_filename ;
			std::string const converted = stem + "_snp_major.bed" ;
			throw MalformedInputError(
				m_bed_filename,
				"File has mode " + std::to_string( int( static_cast< int8_t >( header[2] ) ) )
				+ ( header[2] == 0 ? " (sample-major)" : "" )
				+ "; only SNP-major mode (mode = 1) is supported: write the fileset again in SNP-major mode, e.g. with plink2 "
				+ plink2_fileset_arguments( m_bed_filename, m_bim_filename, m_fam_filename, string_utils::shell_word )
				+ " --make-bed --out " + string_utils::shell_word( stem + "_snp_major" ) + " and give "
				+ string_utils::quote_for_message( converted, converted.size() ) + " in -data in its place",
				0
			) ;
		}
		check_bed_size() ;
	}

	// Compares the .bed's size with 3 header bytes plus one block for each non-blank .bim line.
	// With blocks of 2 bytes and 10 variants, that is 23. A return before the end leaves
	// m_bed_size_checked false, which keeps the checks made during reading switched on.
	void BedFileSNPDataSource::check_bed_size() {
		struct stat status ;
		if( ::stat( m_bed_filename.c_str(), &status ) != 0 || !S_ISREG( status.st_mode ) || !can_be_read_again( m_bim_filename ) ) {
			// A .bed or .bim that can be read only once: checked as the data are read.
			return ;
		}
		uint64_t variants = 0 ;
		{
			// A second stream does the counting, so m_bim_stream stays at its start.
			std::unique_ptr< std::istream > bim = open_text_file_for_input( m_bim_filename ) ;
			std::string line ;
			uint64_t line_number = 0 ;
			impl::NextLine next ;
			while( ( next = impl::read_next_non_blank_line( *bim, line, &line_number ) ) == impl::NextLine::eLine ) {
				++variants ;
			}
			if( next == impl::NextLine::eReadFailure ) {
				// Reading the .bim will report it, on its line.
				return ;
			}
		}
		uint64_t const size = uint64_t( status.st_size ) ;
		uint64_t const expected = 3 + uint64_t( block_size() ) * variants ;
		if( size != expected ) {
			bed_size_error( size, variants ) ;
		}
		// Reached when the sizes agree, as bed_size_error() throws on both its paths.
		m_bed_size_checked = true ;
	}

	namespace {
		std::string const refit_advice = ": the three files do not belong together (a .bim or .fam edited or replaced without the .bed,"
			" or a .bed cut short or with bytes added); write the fileset again, e.g. with plink2 --make-bed" ;
	}

	std::string BedFileSNPDataSource::describe_samples() const {
		return "the .fam file \"" + m_fam_filename + "\" lists " + std::to_string( m_number_of_samples ) + " samples, whose genotypes take "
			+ std::to_string( block_size() ) + " bytes per variant" ;
	}

	// With B = 2 and 10 variants, 23 bytes are expected. A file of 19 holds (19 - 3) / 2 = 8 whole
	// blocks, so the error names variant 8 counted from 0; one of 25 is too long and is reported
	// at 10.
	void BedFileSNPDataSource::bed_size_error( uint64_t bed_size, uint64_t variants ) const {
		uint64_t const B = block_size() ;
		uint64_t const expected = 3 + B * variants ;
		std::string text = "it holds " + std::to_string( bed_size ) + " bytes" ;
		// The number of variants is mentioned only if the bytes divide evenly into blocks. The
		// tests before the remainder prevent the unsigned subtraction from wrapping below 3 bytes
		// and a division by zero when blocks are empty.
		if( bed_size >= 3 && B > 0 && ( bed_size - 3 ) % B == 0 ) {
			text += " (the genotypes of " + std::to_string( ( bed_size - 3 ) / B ) + " variants)" ;
		}
		text += ", but " + describe_samples() + ", and the .bim file \"" + m_bim_filename + "\" lists " + std::to_string( variants )
			+ " variants: 3 + " + std::to_string( B ) + " x " + std::to_string( variants ) + " = " + std::to_string( expected ) + " bytes"
			+ refit_advice ;
		if( bed_size > expected ) {
			throw MalformedInputError( m_bed_filename, "The file is longer than its variants' genotypes: " + text, int( std::min< uint64_t >( variants, uint64_t( std::numeric_limits< int >::max() ) ) ), -1 ) ;
		}
		// Counted from 0 as the reader's other .bed errors count them: the first
		// variant whose block is not whole.
		uint64_t const at = ( bed_size < 3 || B == 0 ) ? 0 : ( bed_size - 3 ) / B ;
		throw MalformedInputError( m_bed_filename, "Unable to read genotypes from file: " + text, int( std::min< uint64_t >( at, uint64_t( std::numeric_limits< int >::max() ) ) ), -1 ) ;
	}

	void BedFileSNPDataSource::stream_size_error( bool too_long ) {
		// Set before the throw so that a caller who catches the error finds the source false.
		m_failed = true ;
		uint64_t const read = number_of_snps_read() ;
		// The error's line is an int, so a larger count is capped. It counts from 0, while the
		// text of the second message counts variants from 1: after 8 variants read, the line is 8
		// and the text says variant 9.
		int const line = int( std::min< uint64_t >( read, uint64_t( std::numeric_limits< int >::max() ) ) ) ;
		if( too_long ) {
			throw MalformedInputError(
				m_bed_filename,
				"The file is longer than its variants' genotypes: it holds bytes after the genotypes of the " + std::to_string( read )
				+ " variants the .bim file \"" + m_bim_filename + "\" lists, where " + describe_samples() + refit_advice,
				line, -1
			) ;
		}
		throw MalformedInputError(
			m_bed_filename,
			"Unable to read genotypes from file: it ends inside the genotypes of variant " + std::to_string( read + 1 )
			+ " of the .bim file \"" + m_bim_filename + "\", where " + describe_samples() + refit_advice,
			line, -1
		) ;
	}

	void BedFileSNPDataSource::get_sample_ids( SampleIdGetter getter ) const {
		// The getter is captured by reference, which is enough because the ids are given before
		// this call returns.
		get_family_and_individual_ids(
			[&getter]( std::size_t i, std::string const&, std::string const& iid ) { getter( i, iid ) ; }
		) ;
	}

	bool BedFileSNPDataSource::can_give_sample_ids() const {
		return can_be_read_again( m_fam_filename ) ;
	}

	// Gives nothing, without an error, if the .fam cannot be opened a second time;
	// can_give_sample_ids() tells the caller beforehand.
	void BedFileSNPDataSource::get_family_and_individual_ids( FamilyIdGetter getter ) const {
		if( !can_give_sample_ids() ) {
			return ;
		}
		// Read whole before any is given, so that a .fam that cannot serve
		// gives none rather than some. Lines are counted as the count of
		// samples counts them: every '\n' ends one, and a last line without
		// one is one more. Errors name the 0-based physical line.
		std::vector< std::string > ids ;
		// Two entries per sample: family at 2 * i, individual at 2 * i + 1.
		ids.reserve( 2 * std::size_t( m_number_of_samples ) ) ;
		std::unique_ptr< std::istream > stream = open_text_file_for_input( m_fam_filename ) ;
		std::string line ;
		std::string fields[2] ;
		uint64_t line_number = 0 ;
		for( ; std::getline( *stream, line ); ++line_number ) {
			// Tested before the line is cut, so an extra line is reported as a change to the file
			// even if it is also malformed. It also keeps the list from growing past the samples
			// counted on opening.
			if( line_number == m_number_of_samples ) {
				throw MalformedInputError(
					m_fam_filename,
					"The file has more lines than the " + std::to_string( m_number_of_samples )
					+ " it had when it was opened (it was changed while being read)",
					impl::error_line( line_number + 1 ), -1
				) ;
			}
			// std::getline removes the '\n' alone, so a line from a CR LF file still ends in '\r'
			// here.
			if( !line.empty() && line.back() == '\r' ) {
				line.pop_back() ;
			}
			std::size_t pos = 0 ;
			std::size_t const count = impl::cut_fields( line, &pos, fields, 2 ) ;
			if( count < 2 ) {
				throw MalformedInputError(
					m_fam_filename,
					"Expected at least 2 fields (family and individual identifiers) but found " + std::to_string( count ),
					impl::error_line( line_number + 1 ), -1
				) ;
			}
			ids.push_back( fields[0] ) ;
			ids.push_back( fields[1] ) ;
		}
		// The loop stops at a read failure just as it does at the end of the file; bad() tells
		// them apart, so a failure is not reported as a shortened file.
		if( stream->bad() ) {
			throw MalformedInputError( m_fam_filename, "Could not read from the file", impl::error_line( line_number + 1 ), -1 ) ;
		}
		if( line_number != m_number_of_samples ) {
			throw MalformedInputError(
				m_fam_filename,
				"The file has " + std::to_string( line_number ) + " lines but had " + std::to_string( m_number_of_samples )
				+ " when it was opened (it was changed while being read)",
				impl::error_line( line_number + 1 ), -1
			) ;
		}
		for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
			getter( i, ids[ 2 * i ], ids[ 2 * i + 1 ] ) ;
		}
	}

	SNPDataSource::Metadata BedFileSNPDataSource::get_metadata() const {
		return format_metadata( "GT", "1", "String", "Genotype calls" ) ;
	}

	BedFileSNPDataSource::operator bool() const {
		// End-of-file alone is no failure: a skip may reach the end of the .bed
		// file exactly at the last block.
		return !m_exhausted && !m_failed && !m_bed_stream->fail() ;
	}

	// Throws on every call, so the code after a call to it in the parser is not reached.
	void BedFileSNPDataSource::bim_error( std::string const& message ) {
		m_failed = true ;
		throw MalformedInputError( m_bim_filename, message, impl::error_line( m_bim_line_number ), -1 ) ;
	}

	void BedFileSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// Cleared before the first read, so that even an attempt that fails or finds no variant
		// makes a later reset rewind the streams.
		m_at_start = false ;
		// Pass over blank lines; only white space up to the end of the file is a
		// clean end of the data.
		if( !impl::next_data_line( *m_bim_stream, m_line, &m_bim_line_number, m_bim_filename, "Could not read from the file", [this]() { m_failed = true ; } ) ) {
			m_exhausted = true ;
			// Peeking looks for one more byte without consuming it. A .bed whose size was checked
			// on opening needs no such test.
			if( !m_bed_size_checked && !m_bed_stream->fail() && m_bed_stream->peek() != std::char_traits< char >::eof() ) {
				// Bytes after the last variant's block: the files do not agree.
				stream_size_error( true ) ;
			}
			return ;
		}

		// Cut the first six fields at runs of blanks; further fields are ignored.
		std::size_t pos = 0 ;
		std::size_t const count = impl::cut_fields( m_line, &pos, m_fields, 6 ) ;
		if( count < 6 ) {
			bim_error( "Expected 6 fields but found " + std::to_string( count ) ) ;
		}
		try {
			// The genetic position is not used, but must be a number.
			string_utils::strtod( string_utils::slice( m_fields[2] ) ) ;
		} catch( string_utils::StringConversionError const& ) {
			bim_error( "Genetic position " + string_utils::quote_for_message( m_fields[2] ) + " is not a number" ) ;
		}
		uint32_t position = 0 ;
		try {
			// Parsed before anything is stored, so a malformed position leaves the caller's
			// variant untouched.
			position = string_utils::to_repr< unsigned int >( m_fields[3] ) ;
		} catch( string_utils::StringConversionError const& ) {
			bim_error( "Position " + string_utils::quote_for_message( m_fields[3] ) + " is not a non-negative whole number" + impl::position_range_note( m_fields[3] ) ) ;
		}
		out->reset( m_fields[1] ) ;
		out->set_position( GenomePosition( chromosome_of_field( m_fields[0] ), position ) ) ;
		// The order matters: the fifth field becomes allele 0 and the sixth allele 1, the indices
		// that the decoded genotypes refer to.
		out->add_allele( m_fields[4] ) ;
		out->add_allele( m_fields[5] ) ;
	}

	// The reader returned is lent and looks into m_block, so its genotypes must be used before the
	// next variant's block is read over them.
	VariantDataReader::UniquePtr BedFileSNPDataSource::read_variant_data_impl() {
		std::size_t const B = block_size() ;
		m_block.resize( B ) ;
		m_bed_stream->read( reinterpret_cast< char* >( m_block.data() ), std::streamsize( B ) ) ;
		// A short read sets the fail bit, so a partly filled block is never handed out. If the
		// size agreed on opening, the plain message is used, since the mismatch explained by
		// stream_size_error() was already ruled out.
		if( m_bed_stream->fail() ) {
			if( !m_bed_size_checked ) {
				stream_size_error( false ) ;
			}
			throw MalformedInputError( m_bed_filename, "Unable to read genotypes from file", int( number_of_snps_read() ), -1 ) ;
		}
		return VariantDataReader::lend( *m_reader ) ;
	}

	void BedFileSNPDataSource::ignore_snp_probability_data_impl() {
		// A block missing at the end of the file fails only when it is read. Once
		// the end is reached there is nothing left to skip (and skipping again
		// would mark the stream failed).
		if( !m_bed_stream->eof() ) {
			m_bed_stream->ignore( std::streamsize( block_size() ) ) ;
			// ignore() that runs into the end of the file does not set the fail bit; the count of
			// bytes skipped is what shows that the block was cut short.
			if( !m_bed_size_checked && m_bed_stream->gcount() != std::streamsize( block_size() ) ) {
				stream_size_error( false ) ;
			}
		} else if( !m_bed_size_checked ) {
			// The stream had already ended, yet the .bim listed another variant, so its block is
			// absent.
			stream_size_error( false ) ;
		}
	}

	// Puts both streams back at the first variant. The sample count and the result of the size
	// check are kept, as neither the .fam nor the sizes are looked at again.
	void BedFileSNPDataSource::reset_to_start_impl() {
		if( m_at_start ) {
			// Nothing read since the start: nothing to go back over (and no
			// seek, which a pipe could not do).
			return ;
		}
		rewind_text_stream( m_bim_stream, m_bim_filename, get_compression_type_indicated_by_filename( m_bim_filename ) ) ;
		// The state must be cleared before the seek, because seekg() does nothing on a stream
		// whose fail bit is set.
		m_bed_stream->clear() ;
		// Offset 3 is the first byte after the header, which was checked on opening and is not
		// checked again.
		m_bed_stream->seekg( 3 ) ;
		if( !*m_bed_stream ) {
			// Where seeking fails, the file is opened afresh and the header skipped. Data that can
			// be read once cannot be replayed that way, hence the separate error.
			if( !can_be_read_again( m_bed_filename ) ) {
				throw read_once_error( m_bed_filename ) ;
			}
			m_bed_stream = open_binary_file_for_input( m_bed_filename ) ;
			m_bed_stream->ignore( 3 ) ;
		}
		if( !*m_bim_stream || !*m_bed_stream ) {
			throw OperationFailedError( "ruzerev::BedFileSNPDataSource::reset_to_start_impl()", m_bed_filename, "reset to start" ) ;
		}
		// The flags are reset last, once both streams are known to be good, so a failed rewind
		// does not make an exhausted source look ready.
		m_exhausted = false ;
		m_failed = false ;
		m_bim_line_number = 0 ;
		m_at_start = true ;
	}
}

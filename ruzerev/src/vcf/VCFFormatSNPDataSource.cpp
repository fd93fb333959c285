/*
 * Reads genotype records from VCF text and delivers them one line at a time. Construction parses
 * the metadata, builds the INFO and FORMAT type maps from it, checks the column line and leaves
 * the stream at the first data line. A record is then consumed in two steps: the fields up to INFO
 * are read and turned into an identity, and afterwards the rest of the line is either read into a
 * data reader or skipped. The flag m_have_read_fixed_fields records which step comes next, so the
 * second step must follow the first. The data reader goes back to the source for the record's
 * alleles, position and sample names, which it uses in its checks and error messages.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/VCFFormatSNPDataSource.hpp"
#include "../line_fields.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/ConversionAdvice.hpp"
#include "ruzerev/vcf/InfoReader.hpp"

namespace ruzerev {
	namespace {
		// The order matters: read_column_names() compares entry i with header column i. Since
		// there are nine names, sample i is found at index 9 + i of m_column_names.
		char const* const fixed_column_names[9] = {
			"#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO", "FORMAT"
		} ;

		// A field of a data line may not hold a character that separates
		// fields or lines.
		bool holds_separator( std::string const& field ) {
			// Elements are read up to the next tab, so when a line is too short its last field
			// runs on over the line end into the next line. The newline found here is what reveals
			// that. An empty field passes.
			return field.find_first_of( " \t\n\r" ) != std::string::npos ;
		}

		// Empty text counts as blank, so a file that stops right after its last line end is seen
		// as finished and not as cut short.
		bool is_blank( std::string const& text ) {
			return text.find_first_not_of( " \t\n\r\v\f" ) == std::string::npos ;
		}

		// The entry types of one section; a repeated ID, or a declaration
		// the types cannot take, is reported against the file.
		vcf::EntryTypeMap entry_types( std::string const& filename, SNPDataSource::Metadata const& metadata, std::string const& section ) {
			try {
				return vcf::get_entry_types( metadata, section ) ;
			} catch( DuplicateKeyError const& e ) {
				throw DuplicateKeyError( filename, e.get_key() ) ;
			} catch( BadArgumentError const& e ) {
				throw InputError( filename, "its ##" + section + " header lines cannot be used: " + e.get_message() ) ;
			}
		}

		// The names of the eight fixed fields, by index.
		char const* const fixed_field_names[8] = { "CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO" } ;

		// What is wrong with a fixed field that holds a separator, in words.
		std::string describe_separator_in_field( int k, std::string const& field ) {
			// Call this only for a field that holds_separator() accepts: otherwise the search
			// gives npos and the index below is out of range. Only the first separator decides the
			// message.
			std::size_t const at = field.find_first_of( " \t\n\r" ) ;
			switch( field[ at ] ) {
				case '\n':
					// For a line that stops after ALT, the text read for k = 4 is something like
					// "G", a newline and the start of the next line, so the message says that the
					// line ends after 5 fields.
					return "The line ends after " + std::to_string( k + 1 ) + " fields, but a data line has the 8 fixed fields CHROM, POS, ID,"
						" REF, ALT, QUAL, FILTER and INFO, then FORMAT and one field per sample, separated by tabs" ;
				case '\r':
					// A carriage return directly before a newline belongs to the line end and gets
					// the general line-end message; one elsewhere is reported as part of the
					// field. The size test covers a carriage return that is the field's last
					// character.
					if( at + 1 < field.size() && field[ at + 1 ] == '\n' ) {
						return string_utils::carriage_return_message() ;
					}
					return "Field " + std::string( fixed_field_names[k] ) + " holds a carriage return" ;
				default:
					return "Field " + std::string( fixed_field_names[k] ) + " holds a space: fields are separated by tabs, and hold no blanks" ;
			}
		}

		// Each declared FORMAT name maps to itself. supports() looks at the keys alone.
		std::map< std::string, std::string > get_field_mapping( vcf::EntryTypeMap const& format_types ) {
			std::map< std::string, std::string > result ;
			for( auto const& entry: format_types ) {
				result.emplace( entry.first, entry.first ) ;
			}
			return result ;
		}

		// "GT:GP" becomes the two strings "GT" and "GP". They are built as strings of their own
		// because the next read_format() clears the text they were cut from.
		std::vector< std::string > split_format( std::string const& format ) {
			std::vector< string_utils::slice > const pieces = string_utils::slice( format ).split( ":" ) ;
			return std::vector< std::string >( pieces.begin(), pieces.end() ) ;
		}
	}

	namespace impl {
		ElementEnd read_element( std::istream& stream, std::string& field, char delimiter ) {
			// Text before the end of the file is still stored in the field when no delimiter
			// follows, which lets the caller tell a clean end from a line cut short. The bad state
			// is tested first so that a failed read is not taken for the end of the data.
			std::getline( stream, field, delimiter ) ;
			if( stream.bad() ) {
				return ElementEnd::eReadFailure ;
			}
			// getline sets eof only when it found no delimiter.
			return stream.eof() ? ElementEnd::eEndOfFile : ElementEnd::eDelimiter ;
		}
	}

	// The initialisers build on one another: the parser needs the open stream, the type maps need
	// the metadata and the mapping needs the FORMAT types, so the members must be declared in a
	// matching order. The parser is created even when the caller supplies metadata, because its
	// line count is used for skipping the header and for error positions.
	VCFFormatSNPDataSource::VCFFormatSNPDataSource( std::string const& filename, std::optional< Metadata > const& metadata ):
		m_filename( filename ),
		m_compression_type( get_compression_type_indicated_by_filename( filename ) ),
		m_stream( open_text_file_for_rereading( filename, m_compression_type, LineEnds::eCarriageReturnLineFeedAsLineFeed ) ),
		m_metadata_parser( new vcf::StrictMetadataParser( filename, *m_stream ) ),
		m_metadata( metadata ? *metadata : m_metadata_parser->get_metadata() ),
		m_info_types( entry_types( filename, m_metadata, "INFO" ) ),
		m_format_types( entry_types( filename, m_metadata, "FORMAT" ) ),
		m_field_mapping( get_field_mapping( m_format_types ) ),
		m_genotype_field( "GT" ),
		m_intensity_field( "XY" ),
		m_have_read_fixed_fields( false ),
		m_number_of_samples( 0 )
	{
		read_column_names( *m_stream ) ;
		// The subtraction cannot wrap, as read_column_names() throws when there are fewer than
		// nine columns. Twelve columns give 3 samples, nine give 0.
		m_number_of_samples = static_cast< unsigned int >( m_column_names.size() - 9 ) ;
		reset_stream() ;
	}

	VCFFormatSNPDataSource::~VCFFormatSNPDataSource() {}

	void VCFFormatSNPDataSource::read_column_names( std::istream& stream ) {
		// Lines are counted from 0 here: after 10 metadata lines, numbered 0 to 9, the column line
		// is 10. The count is capped because the error types take an int.
		int const line = static_cast< int >( std::min< std::size_t >(
			m_metadata_parser->get_number_of_lines(), std::size_t( std::numeric_limits< int >::max() )
		) ) ;
		std::string text ;
		if( !std::getline( stream, text ) ) {
			if( stream.bad() ) {
				throw MalformedInputError( m_filename, "Could not read from the file" + impl::read_failure_advice( stream ), line, -1 ) ;
			}
			throw MalformedInputError( m_filename, "The file ends after its metadata lines, without the header line (#CHROM ...)", line, -1 ) ;
		}
		// Without this test the carriage return would become part of the last column's name, which
		// is usually a sample name.
		if( !text.empty() && text.back() == '\r' ) {
			throw MalformedInputError( m_filename, string_utils::carriage_return_message(), line, -1 ) ;
		}
		std::vector< string_utils::slice > const pieces = string_utils::slice( text ).split( "\t" ) ;
		std::string const expected = "the header line must begin with the nine column names #CHROM, POS, ID, REF, ALT, QUAL, FILTER, INFO"
			" and FORMAT, separated by tabs, followed by one name per sample" ;
		// A file without FORMAT (sites only) has no genotypes to analyse.
		if( pieces.size() == 8 && pieces[7] == "INFO" ) {
			throw MalformedInputError(
				m_filename,
				"The header line ends with INFO: the file has no FORMAT and sample columns, so it holds no genotypes",
				line, -1
			) ;
		}
		if( pieces.size() < 9 ) {
			throw MalformedInputError( m_filename, "It has " + std::to_string( pieces.size() ) + " columns: " + expected, line, -1 ) ;
		}
		for( std::size_t i = 0; i < 9; ++i ) {
			if( pieces[i] != fixed_column_names[i] ) {
				throw MalformedInputError(
					m_filename,
					"Column " + std::to_string( i + 1 ) + " is named " + string_utils::quote_for_message( pieces[i] ) + ": " + expected,
					line, -1
				) ;
			}
		}
		// All columns are kept, the fixed ones included, so sample names start at index 9. They
		// are copied because the pieces refer to the local line text. Names after the ninth are
		// taken as they stand.
		m_column_names.assign( pieces.begin(), pieces.end() ) ;
	}

	void VCFFormatSNPDataSource::reset_stream() {
		if( !rewind_text_stream( m_stream, m_filename, m_compression_type ) ) {
			throw OperationFailedError( "ruzerev::VCFFormatSNPDataSource::reset_to_start_impl()", m_filename, "reset to start" ) ;
		}
		// Pass over the metadata lines and the column line.
		std::size_t const lines = m_metadata_parser->get_number_of_lines() + 1 ;
		// With 10 metadata lines this skips 11 lines. The count given to ignore() means no limit
		// on line length, and the stream test ends the loop early if the stream fails.
		for( std::size_t i = 0; i < lines && *m_stream; ++i ) {
			m_stream->ignore( std::numeric_limits< std::streamsize >::max(), '\n' ) ;
		}
		if( m_stream->bad() ) {
			read_failure() ;
		}
		// Forgets a record whose fixed fields were read but whose data was not, so the next
		// identity is read afresh from the first data line.
		m_have_read_fixed_fields = false ;
	}

	VCFFormatSNPDataSource::operator bool() const {
		// good() also turns false at the end of the file, but reading a last line that has its
		// line end does not reach that state. The source therefore still tests true after the
		// final record, and turns false when the next identity read finds nothing.
		return m_stream->good() ;
	}

	void VCFFormatSNPDataSource::get_sample_ids( SampleIdGetter getter ) const {
		for( std::size_t i = 0; i < m_number_of_samples; ++i ) {
			getter( i, m_column_names[ 9 + i ] ) ;
		}
	}

	std::string VCFFormatSNPDataSource::get_summary( std::string const& prefix, std::size_t ) const {
		return prefix + m_filename ;
	}

	int VCFFormatSNPDataSource::current_line() const {
		// Counted from 0, like the header line: with 10 metadata lines and 3 variants read the
		// result is 14. The sum is made in 64 bits and then capped to what an int can hold.
		uint64_t const line = uint64_t( m_metadata_parser->get_number_of_lines() ) + 1 + number_of_snps_read() ;
		return static_cast< int >( std::min< uint64_t >( line, uint64_t( std::numeric_limits< int >::max() ) ) ) ;
	}

	// Both overloads throw on every call, and so does read_failure(). The switch statements in
	// this class rely on it: their error cases have no break and would otherwise run on into the
	// next case.
	void VCFFormatSNPDataSource::malformed( int column ) const {
		throw MalformedInputError( m_filename, current_line(), column ) ;
	}

	void VCFFormatSNPDataSource::malformed( std::string const& message, int column ) const {
		throw MalformedInputError( m_filename, message, current_line(), column ) ;
	}

	std::string VCFFormatSNPDataSource::truncated_line() {
		return "The last line has no line end; the file may be truncated" ;
	}

	void VCFFormatSNPDataSource::read_failure() const {
		throw MalformedInputError( m_filename, "Could not read from the file" + impl::read_failure_advice( *m_stream ), current_line(), -1 ) ;
	}

	void VCFFormatSNPDataSource::get_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// When the fixed fields of the current line are already held, a repeated call reads
		// nothing and rebuilds the same identity from them. After a first reading the stream
		// stands at the start of FORMAT.
		if( !m_have_read_fixed_fields ) {
			std::string* const fields[8] = { &m_chrom, &m_pos, &m_id, &m_ref, &m_alt, &m_qual, &m_filter, &m_info } ;
			// CHROM is read apart from the other fields because the end of the file is acceptable
			// only before a record begins. In that case the method returns with the output
			// untouched and the flag still false.
			switch( impl::read_element( *m_stream, m_chrom, '\t' ) ) {
				case impl::ElementEnd::eReadFailure:
					read_failure() ;
				case impl::ElementEnd::eEndOfFile:
					// The end of the data, with the stream at its end so that the
					// source tests false. Text other than blanks there is a line
					// cut short: its variant must not be lost without a word.
					if( is_blank( m_chrom ) ) {
						return ;
					}
					malformed( truncated_line(), 1 ) ;
				case impl::ElementEnd::eDelimiter:
					break ;
			}
			if( holds_separator( m_chrom ) ) {
				// The column passed with this error is the field's index counted from 0, so CHROM
				// is 0 and INFO is 7.
				malformed( describe_separator_in_field( 0, m_chrom ), 0 ) ;
			}
			// INFO must also be followed by a tab, since FORMAT comes next. A line that ends with
			// INFO takes in the start of the following line and is refused by the separator test.
			for( int k = 1; k < 8; ++k ) {
				switch( impl::read_element( *m_stream, *fields[k], '\t' ) ) {
					case impl::ElementEnd::eReadFailure:
						read_failure() ;
					case impl::ElementEnd::eEndOfFile:
						malformed( truncated_line(), k + 1 ) ;
					case impl::ElementEnd::eDelimiter:
						break ;
				}
				if( holds_separator( *fields[k] ) ) {
					malformed( describe_separator_in_field( k, *fields[k] ), k ) ;
				}
			}
			// Set only once all eight fields have been read and checked, which is what the
			// RUZ_CHECK calls in the read and skip methods depend on.
			m_have_read_fixed_fields = true ;
		}
		build_identity( out ) ;
	}

	void VCFFormatSNPDataSource::build_identity( VariantIdentifyingData* out ) {
		std::vector< string_utils::slice > const ids = string_utils::slice( m_id ).split( "," ) ;
		VariantIdentifyingData result( ids[0] ) ;

		uint32_t position = 0 ;
		try {
			position = string_utils::to_repr< unsigned int >( m_pos ) ;
		} catch( string_utils::StringConversionError const& ) {
			malformed( "Position " + string_utils::quote_for_message( m_pos ) + " is not a non-negative whole number" + impl::position_range_note( m_pos ), 1 ) ;
		}
		// A CHROM of "." gives a default-constructed Chromosome instead of one named ".".
		result.set_position( GenomePosition( m_chrom == "." ? Chromosome() : chromosome_of_field( m_chrom ), position ) ) ;

		// REF and the pieces of ALT; "." stands for no allele.
		std::size_t count = 1 ;
		// Drops the previous record's alleles and keeps one slot for REF; the callback below
		// appends the ALT pieces from index 1. REF "A" with ALT "C,G" gives "A", "C", "G" and a
		// count of 3.
		m_alleles.resize( 1 ) ;
		m_alleles[0] = m_ref ;
		string_utils::slice( m_alt ).split( ",", [this, &count]( string_utils::slice piece ) {
			if( m_alleles.size() <= count ) {
				m_alleles.emplace_back() ;
			}
			m_alleles[ count++ ].assign( piece.begin(), piece.end() ) ;
		} ) ;
		m_alleles.resize( count ) ;
		// A "." is left out of the identity but stays in m_alleles. REF "A" with ALT "." thus adds
		// one allele to the result, while m_alleles.size() is 2, and that size is what the INFO
		// check, the call reader and the setter's allele check are given.
		for( std::string const& allele: m_alleles ) {
			if( allele != vcf::VCFEntryType::m_missing_value ) {
				result.add_allele( allele ) ;
			}
		}
		// The further identifiers; an empty piece names nothing.
		for( std::size_t i = 1; i < ids.size(); ++i ) {
			if( !ids[i].empty() && ids[i] != vcf::VCFEntryType::m_missing_value ) {
				result.add_identifier( ids[i] ) ;
			}
		}

		// Every line's INFO is checked, though no INFO value is used.
		try {
			// The object is built only for the checks its constructor makes. It needs the allele
			// count, so m_alleles must be filled first. The output is assigned after this point,
			// so a refused INFO leaves the caller's object unchanged.
			vcf::InfoReader const info( m_alleles.size(), m_info, m_info_types ) ;
		} catch( BadArgumentError const& ) {
			malformed( "An element of INFO repeats an earlier key", 7 ) ;
		}
		*out = std::move( result ) ;
	}

	void VCFFormatSNPDataSource::read_format() {
		m_format.clear() ;
		char c = 0 ;
		// Reads character by character because either a tab or a newline may end FORMAT, and
		// getline() can stop at only one of them. The character that ended the loop stays in c for
		// the checks below.
		for( ;; ) {
			if( !m_stream->get( c ) ) {
				if( m_stream->bad() ) {
					read_failure() ;
				}
				malformed( truncated_line(), 9 ) ;
			}
			if( c == '\t' || c == '\n' ) {
				break ;
			}
			m_format.push_back( c ) ;
		}
		// This must come before the general carriage return test at the end, which would report
		// the same text with a less helpful message.
		if( c == '\n' && !m_format.empty() && m_format.back() == '\r' ) {
			malformed( string_utils::carriage_return_message(), 8 ) ;
		}
		// With samples FORMAT is followed by the first sample column, without
		// them it ends the line.
		if( c != ( m_number_of_samples > 0 ? '\t' : '\n' ) ) {
			// With 3 samples a newline here means that the sample columns are missing; with 0
			// samples a tab means that there are fields the header does not name.
			malformed(
				m_number_of_samples > 0
					? "The line ends after FORMAT, but the header line names " + std::to_string( m_number_of_samples ) + " samples"
					: std::string( "The line has fields after FORMAT, but the header line names no samples" ),
				9
			) ;
		}
		if( m_format.find( ' ' ) != std::string::npos ) {
			malformed( "FORMAT holds a space: fields are separated by tabs, and hold no blanks", 8 ) ;
		}
		if( m_format.find( '\r' ) != std::string::npos ) {
			malformed( "FORMAT holds a carriage return", 8 ) ;
		}
	}

	VariantDataReader::UniquePtr VCFFormatSNPDataSource::read_variant_data_impl() {
		// The identity of this record must have been read first, as the stream has to stand at
		// FORMAT and m_alleles has to describe this line.
		RUZ_CHECK( m_have_read_fixed_fields ) ;
		read_format() ;
		// The line number is fixed when the reader is built, because current_line() depends on how
		// many variants the source has read so far.
		std::unique_ptr< impl::VCFFormatDataReader > reader(
			new impl::VCFFormatDataReader( *this, m_format_types, split_format( m_format ), m_field_mapping, current_line() )
		) ;
		// Without samples read_format() has already taken the line end, so reading further would
		// swallow the next record. The reader then has no call reader and delivers nothing.
		if( m_number_of_samples > 0 ) {
			switch( impl::read_element( *m_stream, m_sample_data, '\n' ) ) {
				case impl::ElementEnd::eReadFailure:
					read_failure() ;
				case impl::ElementEnd::eEndOfFile:
					malformed( truncated_line(), 8 ) ;
				case impl::ElementEnd::eDelimiter:
					break ;
			}
			// A carriage return left at the end would otherwise count as part of the last sample's
			// value.
			if( !m_sample_data.empty() && m_sample_data.back() == '\r' ) {
				malformed( string_utils::carriage_return_message(), -1 ) ;
			}
			try {
				reader->set_call_reader( std::unique_ptr< vcf::CallReader >(
					new vcf::CallReader( m_number_of_samples, m_alleles.size(), m_format, m_sample_data, m_format_types )
				) ) ;
			} catch( BadArgumentError const& e ) {
				// FORMAT repeats an element, has GT other than first, or names an
				// undeclared field: the message says which.
				malformed( e.get_message(), 8 ) ;
			}
		}
		// The whole line has been consumed, so the next identity call reads a new one. An error
		// thrown above leaves the flag set.
		m_have_read_fixed_fields = false ;
		return VariantDataReader::UniquePtr( reader.release() ) ;
	}

	void VCFFormatSNPDataSource::ignore_snp_probability_data_impl() {
		RUZ_CHECK( m_have_read_fixed_fields ) ;
		read_format() ;
		if( m_number_of_samples > 0 ) {
			m_stream->ignore( std::numeric_limits< std::streamsize >::max(), '\n' ) ;
			if( m_stream->bad() ) {
				read_failure() ;
			}
			// ignore() reaches the end of the file only if it met no newline, so a cut-off last
			// line is reported here just as it is when the record is read.
			if( m_stream->eof() ) {
				malformed( truncated_line(), 8 ) ;
			}
			// The checks a reader of this line would make of FORMAT; the sample
			// columns themselves are not looked at.
			try {
				// The result is not used; the call is made for the exceptions it raises.
				vcf::impl::get_entries_by_position( vcf::impl::parse_format( m_format ), m_format_types ) ;
			} catch( BadArgumentError const& e ) {
				malformed( e.get_message(), 8 ) ;
			}
		}
		m_have_read_fixed_fields = false ;
	}

	void VCFFormatSNPDataSource::reset_to_start_impl() {
		reset_stream() ;
	}

	// The message joins what the field holds with what to do instead. For field DS in a record
	// with FORMAT "GP:DS", both declared, it says that DS holds dosages and then advises "use
	// -genotype_field GP".
	std::string VCFFormatSNPDataSource::describe_unusable_field( std::string const& field, std::vector< std::string > const& record_fields ) const {
		// Only a field the record holds is worth advising: a declared field
		// the records lack would read every sample as missing.
		auto const declared = [&]( char const* name ) { return m_format_types.find( name ) != m_format_types.end() ; } ;
		auto const in_record = [&]( char const* name ) {
			return declared( name ) && std::find( record_fields.begin(), record_fields.end(), name ) != record_fields.end() ;
		} ;
		std::vector< std::string > declared_fields ;
		// This list serves the cases where the record offers neither GT nor GP: if it is empty the
		// header lacks both, otherwise the message names the ones the header declares.
		for( char const* name: { "GT", "GP" } ) {
			if( declared( name ) ) {
				declared_fields.push_back( name ) ;
			}
		}
		std::string advice ;
		if( in_record( "GT" ) || in_record( "GP" ) ) {
			// Both fields give "GP or GT"; with only one in the record, that one is named.
			advice = std::string( "use -genotype_field " ) + ( in_record( "GP" ) ? ( in_record( "GT" ) ? "GP or GT" : "GP" ) : "GT" ) ;
		} else if( in_record( "DS" ) ) {
			advice = "the record " + m_chrom + ":" + m_pos + " (ID " + string_utils::quote_for_message( m_id ) + ") has neither GT nor GP: "
				+ vcf::describe_dosage_conversion( m_filename, m_filename ) ;
		} else if( declared_fields.empty() ) {
			advice = "this file declares neither GT nor GP, so its genotypes cannot be analysed" ;
		} else {
			advice = "the header declares " + string_utils::join( declared_fields, " and " ) + " but the record " + m_chrom + ":" + m_pos
				+ " (ID " + string_utils::quote_for_message( m_id ) + ") has neither GT nor GP (its FORMAT is "
				+ string_utils::quote_for_message( string_utils::join( record_fields, ":" ) ) + "), so its genotypes cannot be analysed" ;
		}
		std::string what ;
		if( field == "GL" ) {
			what = "holds genotype likelihoods, not probabilities" ;
		} else if( field == "PL" ) {
			what = "holds phred-scaled genotype likelihoods, not probabilities" ;
		} else if( field == "PP" ) {
			what = "holds phred-scaled genotype posterior probabilities, which are not read as genotypes" ;
		} else if( field == "DS" ) {
			what = "holds dosages (expected allele counts), from which the genotype probabilities cannot be recovered" ;
		} else {
			// Described by its header line.
			std::string declared ;
			// Looks for the FORMAT header line whose ID is the field. Number=R and Type=Integer
			// give " (declared with Number=R, Type=Integer)", with the quoted description added if
			// there is one. A missing Number or Type shows as "?", and without a matching line the
			// addition stays empty. In this block the name declared is the string and hides the
			// lambda above.
			auto const range = m_metadata.equal_range( "FORMAT" ) ;
			for( auto where = range.first; where != range.second; ++where ) {
				auto const id = where->second.find( "ID" ) ;
				if( id != where->second.end() && id->second == field ) {
					auto const number = where->second.find( "Number" ) ;
					auto const type = where->second.find( "Type" ) ;
					auto const description = where->second.find( "Description" ) ;
					declared = " (declared with Number=" + ( number == where->second.end() ? std::string( "?" ) : number->second )
						+ ", Type=" + ( type == where->second.end() ? std::string( "?" ) : type->second )
						+ ( description == where->second.end() ? std::string() : ": " + string_utils::quote_for_message( description->second, 60 ) )
						+ ")" ;
					break ;
				}
			}
			what = "holds neither genotype calls nor genotype probabilities" + declared ;
		}
		return "field " + field + " " + what + ": " + advice ;
	}

	std::string VCFFormatSNPDataSource::describe_multiallelic_record() const {
		// The number includes REF, so ALT "C,G" is reported as 3 alleles.
		return "The record " + m_chrom + ":" + m_pos + " (ID " + string_utils::quote_for_message( m_id ) + ") has "
			+ std::to_string( m_alleles.size() ) + " alleles (REF " + string_utils::quote_for_message( m_ref )
			+ ", ALT " + string_utils::quote_for_message( m_alt ) + "), but only variants of two alleles can be analysed:"
			" split multi-allelic records first" ;
	}

	namespace impl {
		namespace {
			// Whether the setter takes the values of a field of this type: GT
			// gives allele indices per haplotype, the list types their values
			// by their order.
			bool takes_values( vcf::VCFEntryType const& type, vcf::PerSampleEntriesSetter const& setter ) {
				ValueType const value_type = type.get_value_type().represented_type() ;
				if( vcf::ListVCFEntryType const* const list = dynamic_cast< vcf::ListVCFEntryType const* >( &type ) ) {
					return setter.takes_values( list->get_order_type(), value_type ) ;
				}
				// A type that is not a list must be accepted in both haplotype orders, because a
				// genotype may be phased ("0|1") or unphased ("0/1"), and this is asked before any
				// value is read.
				return setter.takes_values( ePerOrderedHaplotype, value_type ) && setter.takes_values( ePerUnorderedHaplotype, value_type ) ;
			}
		}

		VCFFormatDataReader::VCFFormatDataReader(
			VCFFormatSNPDataSource const& source,
			vcf::EntryTypeMap const& format_types,
			std::vector< std::string > format_elements,
			VCFFormatSNPDataSource::FieldMapping const& field_mapping,
			int line
		):
			m_source( source ),
			m_format_types( format_types ),
			m_format_elements( std::move( format_elements ) ),
			m_field_mapping( field_mapping ),
			m_line( line )
		{}

		VCFFormatDataReader& VCFFormatDataReader::get( std::string const& spec, PerSampleSetter& setter ) {
			if( !m_call_reader ) {
				// No samples: nothing to deliver.
				return *this ;
			}
			// The two names in colons stand for the source's configured fields, initially GT and
			// XY; any other spec is taken as a FORMAT field name.
			std::string const& field = ( spec == ":genotypes:" )
				? m_source.m_genotype_field
				: ( ( spec == ":intensities:" ) ? m_source.m_intensity_field : spec ) ;
			vcf::EntryTypeMap::const_iterator const type = m_format_types.find( field ) ;
			if( type == m_format_types.end() ) {
				throw OperationUnsupportedError(
					"ruzerev::impl::VCFFormatDataReader::get()",
					"get \"" + field + "\"",
					m_source.m_filename
				) ;
			}
			// What the setter cannot take is refused before any value is read,
			// in the terms of this file.
			if( !takes_values( *type->second, setter ) ) {
				throw InputError( m_source.m_filename, m_source.describe_unusable_field( field, m_format_elements ) ) ;
			}
			// The count comes from the source's m_alleles and includes REF. The 4 passed with the
			// error is the index of ALT, counted from 0.
			if( !setter.takes_number_of_alleles( m_source.m_alleles.size() ) ) {
				throw MultiallelicRecordError(
					m_source.m_filename, m_source.describe_multiallelic_record(),
					vcf::describe_allele_split( m_source.m_filename, m_source.m_filename ), m_line, 4
				) ;
			}
			try {
				m_call_reader->get( field, setter ) ;
			} catch( vcf::RefusedValueError const& e ) {
				// A value the genotype setter refuses (a probability out of
				// range, a ploidy it cannot take), named with its record and sample.
				int const column = e.get_column() ;
				// The column in the caught error is a sample index. Sample 2 has its name at
				// m_column_names[11], and 11 is also its column in the line, counted from 0.
				throw MalformedInputError(
					m_source.m_filename,
					"the record " + m_source.m_chrom + ":" + m_source.m_pos + " (ID " + string_utils::quote_for_message( m_source.m_id ) + "), "
					+ "sample " + string_utils::quote_for_message( m_source.m_column_names[ 9 + std::size_t( column ) ] ) + ", " + e.get_message(),
					m_line, column + 9
				) ;
			} catch( MalformedInputError const& e ) {
				// The call reader knows the sample, not the file, line or sample name.
				int const column = e.get_column() ;
				std::string message = e.get_message() ;
				// A negative column means that the error belongs to no particular sample, so no
				// name is added and -1 is passed on.
				if( column >= 0 ) {
					message = "sample " + string_utils::quote_for_message( m_source.m_column_names[ 9 + std::size_t( column ) ] ) + ", " + message ;
				}
				throw MalformedInputError( m_source.m_filename, message, m_line, column >= 0 ? column + 9 : -1 ) ;
			}
			return *this ;
		}

		bool VCFFormatDataReader::supports( std::string const& spec ) const {
			// Answers from the header's declarations, not from this record's FORMAT, so a
			// supported field may still be absent from the record. The two names in colons are
			// accepted without looking up the field they stand for.
			return spec == ":genotypes:" || spec == ":intensities:" || m_field_mapping.find( spec ) != m_field_mapping.end() ;
		}

		void VCFFormatDataReader::get_supported_specs( SpecSetter setter ) const {
			// An undeclared element (possible only without samples, where FORMAT
			// is not checked) cannot be read, so it is not offered.
			for( std::string const& element: m_format_elements ) {
				vcf::EntryTypeMap::const_iterator const type = m_format_types.find( element ) ;
				if( type != m_format_types.end() ) {
					setter( element, type->second->get_value_type().to_string() ) ;
				}
			}
			// The names in colons are offered when their field is declared in the header, whether
			// or not this record's FORMAT holds it. With GT declared, FORMAT "GT:GP" gives "GT",
			// then "GP" if that is declared too, then ":genotypes:".
			vcf::EntryTypeMap::const_iterator const gt = m_format_types.find( m_source.m_genotype_field ) ;
			if( gt != m_format_types.end() ) {
				setter( ":genotypes:", gt->second->get_value_type().to_string() ) ;
			}
			vcf::EntryTypeMap::const_iterator const xy = m_format_types.find( m_source.m_intensity_field ) ;
			if( xy != m_format_types.end() ) {
				setter( ":intensities:", xy->second->get_value_type().to_string() ) ;
			}
		}

		std::size_t VCFFormatDataReader::get_number_of_samples() const {
			return m_source.number_of_samples() ;
		}
	}
}

/*
 * Opens a SNP text file for repeated reading and finds out whether its first column holds
 * chromosome names. A cheap look at the first non-blank line decides whether the whole column is
 * worth scanning; only then is the stream rewound and handed to scan_first_column(), which reads
 * it in large blocks through a small state machine. The scan reports either that the column names
 * chromosomes throughout, or the line and field where such names stop. A default FirstColumnScan
 * comes back when the column does not begin with a chromosome or reading fails.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "line_fields.hpp"

namespace ruzerev {
	TextFileSNPDataSource::TextFileSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		m_filename( filename ),
		m_compression_type( get_compression_type_indicated_by_filename( filename ) ),
		m_chromosome( chromosome ),
		m_number_of_samples( 0 ),
		m_line_number( 0 )
	{}

	TextFileSNPDataSource::~TextFileSNPDataSource() {}

	void TextFileSNPDataSource::open_stream() {
		m_stream.reset() ;
		m_stream = open_text_file_for_rereading( m_filename, m_compression_type, LineEnds::eCarriageReturnLineFeedAsLineFeed ) ;
	}

	FirstColumnScan TextFileSNPDataSource::scan_first_column_when_it_starts_with_a_chromosome( char const* function ) {
		// The first line is looked at first, so that a file of SNP ids costs
		// nothing more, and a pipe is not read past the bytes it keeps for
		// going back to its start.
		rewind_stream( function ) ;
		std::string line ;
		uint64_t line_number = 0 ;
		if( impl::read_next_non_blank_line( *m_stream, line, &line_number ) != impl::NextLine::eLine ) {
			return FirstColumnScan() ;
		}
		std::size_t const start = std::size_t( std::find_if( line.begin(), line.end(), []( char c ) { return !impl::is_blank( c ) ; } ) - line.begin() ) ;
		std::size_t const end = std::size_t( std::find_if( line.begin() + std::ptrdiff_t( start ), line.end(), impl::is_blank ) - line.begin() ) ;
		if( !names_known_chromosome( line.data() + start, end - start ) ) {
			return FirstColumnScan() ;
		}
		// A full scan would use up input that cannot be read twice, so the result only says that
		// the rest was left unchecked.
		if( !can_be_read_again( m_filename ) ) {
			FirstColumnScan result ;
			result.unchecked = true ;
			return result ;
		}
		rewind_stream( function ) ;
		return scan_first_column( *m_stream ) ;
	}

	void TextFileSNPDataSource::rewind_stream( char const* function ) {
		if( !rewind_text_stream( m_stream, m_filename, m_compression_type ) ) {
			throw OperationFailedError( function, m_filename, "reset to start" ) ;
		}
	}

	FirstColumnScan scan_first_column( std::istream& stream ) {
		// A field longer than this names no chromosome; it is kept no longer.
		std::size_t const longest = 64 ;
		FirstColumnScan result ;
		std::vector< char > block( std::size_t( 1 ) << 20 ) ;
		std::string field ;
		uint64_t line = 1 ;
		bool named = false ;
		// The state and the field outlive a block, so a field cut by a block boundary is completed
		// from the next one.
		enum { eLineStart, eField, eRest } state = eLineStart ;
		// At the end of a line's first field: whether to go on.
		auto judge = [&]() {
			if( names_known_chromosome( field.data(), field.size() ) ) {
				named = true ;
				return true ;
			}
			if( named ) {
				result.line = line ;
				result.field = field ;
			}
			named = false ;
			return false ;
		} ;
		for( ;; ) {
			stream.read( block.data(), std::streamsize( block.size() ) ) ;
			std::size_t const size = std::size_t( stream.gcount() ) ;
			// A read error drops what was found so far instead of judging half a file.
			if( stream.bad() ) {
				return FirstColumnScan() ;
			}
			char const* p = block.data() ;
			char const* const end = p + size ;
			while( p != end ) {
				if( state == eRest ) {
					char const* const line_end = static_cast< char const* >( std::memchr( p, '\n', std::size_t( end - p ) ) ) ;
					if( !line_end ) {
						p = end ;
						break ;
					}
					p = line_end + 1 ;
					++line ;
					state = eLineStart ;
					continue ;
				}
				char const c = *p++ ;
				bool const blank = impl::is_blank( c ) ;
				if( state == eLineStart ) {
					if( blank ) {
						// Newlines count as blanks, so empty lines are passed over here but still
						// counted.
						line += ( c == '\n' ) ? 1 : 0 ;
						continue ;
					}
					field.clear() ;
					state = eField ;
				}
				if( !blank ) {
					if( field.size() < longest ) {
						field += c ;
					}
					continue ;
				}
				if( !judge() ) {
					return result ;
				}
				if( c == '\n' ) {
					++line ;
					state = eLineStart ;
				} else {
					state = eRest ;
				}
			}
			// read() fills the block unless the input ends, so a short block is the last.
			if( size < block.size() ) {
				break ;
			}
		}
		// The last line may end without a line end.
		if( state == eField && !judge() ) {
			return result ;
		}
		result.names_chromosomes = named ;
		return result ;
	}

	SNPDataSource::Metadata format_metadata( char const* id, char const* number, char const* type, char const* description ) {
		std::map< std::string, std::string > format ;
		format[ "ID" ] = id ;
		format[ "Number" ] = number ;
		// A null type leaves the "Type" entry out.
		if( type ) {
			format[ "Type" ] = type ;
		}
		format[ "Description" ] = description ;
		SNPDataSource::Metadata result ;
		result.insert( std::make_pair( "FORMAT", format ) ) ;
		return result ;
	}
}

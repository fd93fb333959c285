#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include "ruzerev/Error.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"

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

	void TextFileSNPDataSource::rewind_stream( char const* function ) {
		if( !rewind_text_stream( m_stream, m_filename, m_compression_type ) ) {
			throw OperationFailedError( function, m_filename, "reset to start" ) ;
		}
	}

	SNPDataSource::Metadata format_metadata( char const* id, char const* number, char const* type, char const* description ) {
		std::map< std::string, std::string > format ;
		format[ "ID" ] = id ;
		format[ "Number" ] = number ;
		if( type ) {
			format[ "Type" ] = type ;
		}
		format[ "Description" ] = description ;
		SNPDataSource::Metadata result ;
		result.insert( std::make_pair( "FORMAT", format ) ) ;
		return result ;
	}
}

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "statfile/DelimitedStatSink.hpp"
#include "OutputFile.hpp"

namespace statfile {
	DelimitedStatSink::DelimitedStatSink( std::string const& filename, std::string const& delimiter ):
		m_stream( nullptr ),
		m_comment_character( '#' ),
		m_delimiter( delimiter ),
		m_precision( 6 )
	{
		RUZ_CHECK( m_delimiter.size() == 1 ) ;
		m_row.reserve( 1024 ) ;
		setup( filename ) ;
	}

	DelimitedStatSink::~DelimitedStatSink() {}

	void DelimitedStatSink::setup( std::string const& filename ) {
		m_file.reset( new OutputFile( filename ) ) ;
		m_stream = &m_file->stream() ;
	}

	std::string const& DelimitedStatSink::get_filename() const {
		return m_file->filename() ;
	}

	DelimitedStatSink::operator bool() const {
		return m_file->good() ;
	}

	void DelimitedStatSink::check_stream() const {
		if( !m_file->good() ) {
			throw ruzerev::OperationFailedError( "statfile::DelimitedStatSink::check_stream()", m_file->filename(), "write", m_file->describe_failure() ) ;
		}
	}

	void DelimitedStatSink::flush() {
		m_stream->flush() ;
		check_stream() ;
	}

	void DelimitedStatSink::close() {
		m_file->close() ;
	}

	void DelimitedStatSink::write_metadata( std::string const& text ) {
		set_descriptive_text( text ) ;
	}

	void DelimitedStatSink::set_descriptive_text( std::string const& text ) {
		std::string const prefix = std::string( 1, m_comment_character ) + " " ;
		m_descriptive_text = prefix ;
		append_commented( text, prefix, &m_descriptive_text ) ;
	}

	void DelimitedStatSink::write_comment( std::string const& text ) {
		RUZ_CHECK( current_column() == 0 ) ;
		check_stream() ;
		// A line break in the text starts another comment line, so that no
		// part of the text can be read as a row.
		std::string const prefix = std::string( 1, m_comment_character ) + " " ;
		std::string line = prefix ;
		append_commented( text, prefix, &line ) ;
		line.push_back( '\n' ) ;
		write_text( line ) ;
		check_stream() ;
	}

	void DelimitedStatSink::append_commented( std::string const& text, std::string const& prefix, std::string* result ) {
		for( std::size_t i = 0; i < text.size(); ++i ) {
			char const c = text[i] ;
			result->push_back( c ) ;
			// A carriage return alone ends a line for some readers too.
			if( c == '\n' || ( c == '\r' && ( i + 1 == text.size() || text[ i + 1 ] != '\n' ) ) ) {
				*result += prefix ;
			}
		}
	}

	void DelimitedStatSink::begin_data_impl() {
		if( !data_started() ) {
			write_header() ;
		}
	}

	void DelimitedStatSink::write_header() {
		write_text( m_descriptive_text ) ;
		if( !m_descriptive_text.empty() && m_descriptive_text.back() != '\n' ) {
			m_stream->put( '\n' ) ;
		}
		std::vector< std::string > const& names = column_names() ;
		std::string header ;
		for( std::size_t i = 0; i < names.size(); ++i ) {
			if( i > 0 ) {
				header += m_delimiter ;
			}
			append_escaped( names[i], &header ) ;
		}
		header.push_back( '\n' ) ;
		write_text( header ) ;
		check_stream() ;
	}

	void DelimitedStatSink::move_to_next_row_impl() {
		// The row reaches the file whole or not at all: a value that fails
		// half-way through a row leaves no partial line behind.
		m_row.push_back( '\n' ) ;
		write_text( m_row ) ;
		m_row.clear() ;
		check_stream() ;
	}

	void DelimitedStatSink::begin_value() {
		if( !data_started() ) {
			write_header() ;
		}
		if( current_column() > 0 ) {
			m_row += m_delimiter ;
		} else {
			m_row.clear() ;
		}
	}

	void DelimitedStatSink::write_text( std::string const& text ) {
		m_stream->write( text.data(), static_cast< std::streamsize >( text.size() ) ) ;
	}

	template< typename Integer >
	void DelimitedStatSink::append_integer( Integer value ) {
		char buffer[32] ;
		std::to_chars_result const result = std::to_chars( buffer, buffer + sizeof( buffer ), value ) ;
		m_row.append( buffer, std::size_t( result.ptr - buffer ) ) ;
	}

	template< typename Integer >
	void DelimitedStatSink::write_integer_value( Integer value ) {
		begin_value() ;
		append_integer( value ) ;
		check_stream() ;
	}

	bool DelimitedStatSink::needs_quotes( std::string_view const& value ) const {
		// Besides the delimiter, the quote and line breaks: in blank-separated
		// text a tab, which readers of such files take for a separator too;
		// and the comment character anywhere, since readers that skip
		// comments cut the line at an unquoted one, and hide a row that
		// begins with it.
		char const* const specials = ( m_delimiter[0] == ' ' ) ? " \t\"\n\r" : "\"\n\r" ;
		if( value.find_first_of( specials ) != std::string_view::npos ) {
			return true ;
		}
		if( value.find( m_delimiter[0] ) != std::string_view::npos ) {
			return true ;
		}
		return value.find( m_comment_character ) != std::string_view::npos ;
	}

	void DelimitedStatSink::append_escaped( std::string_view const& value, std::string* result ) const {
		if( !needs_quotes( value ) ) {
			result->append( value.data(), value.size() ) ;
			return ;
		}
		// The usual rule of comma-separated files, whatever the delimiter: the
		// value in double quotes, each double quote in it written twice.
		result->push_back( '"' ) ;
		for( char const c: value ) {
			if( c == '"' ) {
				result->push_back( '"' ) ;
			}
			result->push_back( c ) ;
		}
		result->push_back( '"' ) ;
	}

	void DelimitedStatSink::write_value( ruzerev::MissingValue const& ) {
		begin_value() ;
		m_row += "NA" ;
		check_stream() ;
	}

	void DelimitedStatSink::write_value( int32_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( uint32_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( int64_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( uint64_t const& value ) {
		write_integer_value( value ) ;
	}

	void DelimitedStatSink::write_value( std::string const& value ) {
		begin_value() ;
		append_escaped( value, &m_row ) ;
		check_stream() ;
	}

	void DelimitedStatSink::write_value( double const& value ) {
		begin_value() ;
		if( std::isnan( value ) ) {
			m_row += "NA" ;
		} else if( std::isinf( value ) ) {
			m_row += ( value > 0 ? "inf" : "-inf" ) ;
		} else {
			// The C library's %g is what a stream writes in its default
			// notation, without depending on the stream's formatting state
			// (standard output is shared with the screen messages).
			char buffer[64] ;
			int const size = std::snprintf( buffer, sizeof( buffer ), "%.*g", m_precision, value ) ;
			m_row.append( buffer, std::size_t( size ) ) ;
		}
		check_stream() ;
	}

	void DelimitedStatSink::write_value( ruzerev::Chromosome const& value ) {
		begin_value() ;
		if( value.is_missing() ) {
			m_row += "NA" ;
		} else {
			append_escaped( value.name(), &m_row ) ;
		}
		check_stream() ;
	}

	void DelimitedStatSink::write_value( ruzerev::GenomePosition const& value ) {
		begin_value() ;
		if( value.chromosome().is_missing() ) {
			append_integer( value.position() ) ;
		} else {
			append_escaped( value.chromosome().name() + ":" + std::to_string( value.position() ), &m_row ) ;
		}
		check_stream() ;
	}
}

#ifndef STATFILE_STAT_SINK_HPP
#define STATFILE_STAT_SINK_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/slice.hpp"

// A statistic sink writes a table: columns are declared first, then the data
// is written value by value, one value per column and an end-of-row marker
// per row. The sink decides how each value looks on the page.
//
//	sink->add_column( "rsid" ) ;
//	sink->add_column( "p" ) ;
//	(*sink) << statfile::begin_data() ;
//	(*sink) << "rs1" << 0.5 << statfile::end_row() ;

namespace statfile {
	// Placeholder type ending the chain of typed writers; never written.
	struct empty {} ;

	// Markers written into a sink: the start of the data (writes the header)
	// and the end of a row.
	struct BeginData {} ;
	struct EndRow {} ;
	BeginData begin_data() ;
	EndRow end_row() ;

	// Declares one virtual write_value() per type of the list, so that a sink
	// over a list of types must handle exactly those.
	template< typename... Types > struct TypeWriterBase ;

	template<> struct TypeWriterBase<> {
		virtual ~TypeWriterBase() {}
		virtual void write_value( empty const& ) {}
	} ;

	template< typename T, typename... Rest >
	struct TypeWriterBase< T, Rest... >: public TypeWriterBase< Rest... > {
		using TypeWriterBase< Rest... >::write_value ;
		virtual void write_value( T const& value ) = 0 ;
	} ;

	// The bookkeeping common to every sink: where in the table the next value
	// goes, and the checks that the caller writes the table in order.
	template< typename... Types >
	class StatSink: public TypeWriterBase< Types... > {
	public:
		StatSink():
			m_data_started( false ),
			m_current_column( 0 ),
			m_number_of_rows_written( 0 )
		{}
		StatSink( StatSink const& ) = delete ;
		StatSink& operator=( StatSink const& ) = delete ;
		~StatSink() override {}

		// Columns can only be declared before any value is written.
		void add_column( std::string const& name ) {
			RUZ_CHECK( m_number_of_rows_written == 0 && m_current_column == 0 ) ;
			add_column_impl( name ) ;
		}
		void add_columns( std::vector< std::string > const& names ) {
			RUZ_CHECK( m_number_of_rows_written == 0 && m_current_column == 0 ) ;
			add_columns_impl( names ) ;
		}

		// A description of the table, written with the header.
		virtual void write_metadata( std::string const& ) {}
		// A comment between rows.
		virtual void write_comment( std::string const& ) {}
		// Passes everything written so far on to the file; raises an error
		// when that fails.
		virtual void flush() {}
		// Makes everything written so far durable (flushes, closes the file);
		// raises an error when that fails. Nothing can be written afterwards.
		virtual void close() {}
		// False once the sink can no longer write.
		virtual operator bool() const { return true ; }

		virtual std::size_t number_of_columns() const = 0 ;
		virtual std::vector< std::string > const& column_names() const = 0 ;

		std::size_t current_column() const { return m_current_column ; }
		uint64_t number_of_rows_written() const { return m_number_of_rows_written ; }

		StatSink& operator<<( BeginData const& ) {
			RUZ_CHECK( m_number_of_rows_written == 0 && m_current_column == 0 ) ;
			if( *this ) {
				begin_data_impl() ;
				m_data_started = true ;
			}
			return *this ;
		}

		StatSink& operator<<( EndRow const& ) {
			RUZ_CHECK( m_current_column == number_of_columns() ) ;
			if( *this ) {
				end_row() ;
				move_to_next_row_impl() ;
				++m_number_of_rows_written ;
				m_current_column = 0 ;
			}
			return *this ;
		}

		template< typename T >
		StatSink& operator<<( T const& value ) {
			RUZ_CHECK( m_current_column < number_of_columns() ) ;
			this->write_value( value ) ;
			m_data_started = true ;
			if( *this ) {
				++m_current_column ;
			}
			return *this ;
		}

		StatSink& operator<<( ruzerev::string_utils::slice const& value ) {
			return ( *this ) << std::string( value ) ;
		}
		StatSink& operator<<( char const* value ) {
			return ( *this ) << std::string( value ) ;
		}

	protected:
		bool data_started() const { return m_data_started ; }

		virtual void add_column_impl( std::string const& name ) = 0 ;
		virtual void add_columns_impl( std::vector< std::string > const& names ) {
			for( std::string const& name: names ) {
				add_column_impl( name ) ;
			}
		}
		// Called at the end of each row, before moving to the next.
		virtual void end_row() {}
		virtual void move_to_next_row_impl() {}
		virtual void begin_data_impl() {}

	private:
		bool m_data_started ;
		std::size_t m_current_column ;
		uint64_t m_number_of_rows_written ;
	} ;
}

#endif

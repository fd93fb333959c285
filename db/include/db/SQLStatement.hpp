#ifndef DB_SQLSTATEMENT_HPP
#define DB_SQLSTATEMENT_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ruzerev {
	class VariantEntry ;
	namespace string_utils {
		struct slice ;
	}
}

namespace db {
	// A prepared statement. Use: bind parameters (1-based), step until it
	// returns false or read the first row (columns 0-based), reset, bind
	// again, step again. Bindings survive `reset`. Binds and `reset` return the
	// statement so that calls chain.
	struct SQLStatement {
	public:
		typedef std::unique_ptr< SQLStatement > UniquePtr ;

		virtual ~SQLStatement() {}

		// Runs or advances the statement: true when a result row is available,
		// false when the statement is done.
		virtual bool step() = 0 ;
		// True when the last `step` gave no row, and before the first `step`.
		virtual bool empty() const = 0 ;
		virtual bool is_null( int column_id ) const = 0 ;
		virtual std::size_t get_number_of_columns() const = 0 ;
		// The name of the table column that result column `i` comes from;
		// empty for a result column that is an expression.
		virtual std::string get_name_of_column( std::size_t i ) const = 0 ;

		virtual SQLStatement& bind( std::size_t i, std::int32_t value ) = 0 ;
		// Stored as a 64-bit integer, so values above 2^31 - 1 keep their value.
		virtual SQLStatement& bind( std::size_t i, std::uint32_t value ) = 0 ;
		virtual SQLStatement& bind( std::size_t i, std::int64_t value ) = 0 ;
		// SQLite integers are signed 64-bit; a larger value is refused with
		// db::ValueBindError rather than stored as a negative number.
		virtual SQLStatement& bind( std::size_t i, std::uint64_t value ) = 0 ;
		virtual SQLStatement& bind( std::size_t i, double value ) = 0 ;
		virtual SQLStatement& bind( std::size_t i, std::string const& value ) = 0 ;
		// A blob of the bytes [begin, end). The bytes are copied, because the
		// binding outlives `reset` and may be stepped again later.
		virtual SQLStatement& bind( std::size_t i, std::uint8_t const* begin, std::uint8_t const* end ) = 0 ;
		virtual SQLStatement& bind_NULL( std::size_t i ) = 0 ;
		// Makes the statement ready to run again; bindings stay.
		virtual SQLStatement& reset() = 0 ;

		virtual std::string get_sql() const = 0 ;

		virtual int get_column_int( int column_id ) const = 0 ;
		virtual std::int64_t get_column_int64( int column_id ) const = 0 ;
		virtual double get_column_double( int column_id ) const = 0 ;
		// The value as text; a NULL value gives the empty string.
		virtual std::string get_column_string( int column_id ) const = 0 ;
		// The single character of a one-byte text value.
		virtual char get_column_char( int column_id ) const = 0 ;

		template< typename T >
		T get_column( int column_id ) const ;

		// Text from a C string (which must not be null).
		SQLStatement& bind( std::size_t i, char const* value ) ;
		SQLStatement& bind( std::size_t i, ruzerev::string_utils::slice const& value ) ;
		// By the entry's alternative: missing as NULL, string as text, integer
		// as 64-bit integer, double as double, chromosome as its name and
		// genome position as its printed text.
		SQLStatement& bind( std::size_t i, ruzerev::VariantEntry const& value ) ;
	} ;

	template<> inline int SQLStatement::get_column< int >( int column_id ) const { return get_column_int( column_id ) ; }
	template<> inline std::int64_t SQLStatement::get_column< std::int64_t >( int column_id ) const { return get_column_int64( column_id ) ; }
	template<> inline double SQLStatement::get_column< double >( int column_id ) const { return get_column_double( column_id ) ; }
	template<> inline std::string SQLStatement::get_column< std::string >( int column_id ) const { return get_column_string( column_id ) ; }
}

#endif

/*
 * Holds the one list of column names that gives both the header text and the count StatSink checks
 * values and row ends against.
 */
#ifndef STATFILE_COLUMN_NAMING_STAT_SINK_HPP
#define STATFILE_COLUMN_NAMING_STAT_SINK_HPP

#include <cstddef>
#include <string>
#include <vector>
#include "statfile/BuiltInTypeStatSink.hpp"

namespace statfile {
	// A sink that remembers the names of its columns in declaration order.
	class ColumnNamingStatSink: public BuiltInTypeStatSink {
	public:
		std::size_t number_of_columns() const override { return m_column_names.size() ; }
		std::vector< std::string > const& column_names() const override { return m_column_names ; }

	protected:
		// Duplicate or empty names are kept, each taking a column.
		void add_column_impl( std::string const& name ) override { m_column_names.push_back( name ) ; }

	private:
		std::vector< std::string > m_column_names ;
	} ;
}

#endif

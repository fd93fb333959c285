#ifndef STATFILE_BUILT_IN_TYPE_STAT_SINK_HPP
#define STATFILE_BUILT_IN_TYPE_STAT_SINK_HPP

#include <cstdint>
#include <memory>
#include <string>
#include "ruzerev/MissingValue.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "statfile/StatSink.hpp"

namespace statfile {
	// A sink over the value types that results are made of. This is the type
	// that callers hold; open() picks the concrete sink for a file name.
	class BuiltInTypeStatSink: public StatSink<
		ruzerev::MissingValue,
		int32_t,
		uint32_t,
		int64_t,
		uint64_t,
		std::string,
		double,
		ruzerev::Chromosome,
		ruzerev::GenomePosition
	> {
	public:
		typedef std::unique_ptr< BuiltInTypeStatSink > UniquePtr ;

		// A delimited text sink on the named file ("-" is the standard output;
		// a name ending ".gz" is gzip-compressed). The delimiter follows the
		// name: see get_file_format_type_indicated_by_filename().
		// Raises ruzerev::ResourceNotOpenedError when the file cannot be opened.
		static UniquePtr open( std::string const& filename ) ;
	} ;
}

#endif

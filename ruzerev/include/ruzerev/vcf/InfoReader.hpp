#ifndef RUZEREV_VCF_INFO_READER_HPP
#define RUZEREV_VCF_INFO_READER_HPP

#include <cstddef>
#include <map>
#include <string>
#include "ruzerev/vcf/VCFEntryType.hpp"

namespace ruzerev {
	namespace vcf {
		// Reads the INFO column of one VCF data line into keys and values.
		//
		// The column is cut at ';' into elements, empty ones included. An element
		// without '=' is a flag (its value is "(no value supplied)"); otherwise the
		// key is the text before its first '=' and the value the text after it.
		// Keys need not be declared in the metadata. An element whose whole text
		// equals a key read before it is refused with BadArgumentError; a key given
		// again with a value keeps its first value.
		struct InfoReader {
			InfoReader( std::size_t number_of_alleles, std::string const& data, EntryTypeMap const& entry_types ) ;
			InfoReader( InfoReader const& ) = delete ;
			InfoReader& operator=( InfoReader const& ) = delete ;

		private:
			[[maybe_unused]] std::size_t const m_number_of_alleles ;
			std::map< std::string, std::string > const m_data ;
			[[maybe_unused]] EntryTypeMap const& m_entry_types ;
		} ;

		namespace impl {
			// The key-to-value map of an INFO column, by the rules above.
			std::map< std::string, std::string > parse_data( std::string const& data ) ;
		}
	}
}

#endif

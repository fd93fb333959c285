#ifndef RUZEREV_ONE_FIELD_READER_HPP
#define RUZEREV_ONE_FIELD_READER_HPP

#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantDataReader.hpp"

namespace ruzerev {
	namespace impl {
		// Base of the readers that give one field, under its own name and as
		// the generic ":genotypes:".
		class OneFieldReader: public VariantDataReader {
		public:
			using VariantDataReader::get ;

			bool supports( std::string const& spec ) const override {
				return spec == m_field || spec == ":genotypes:" ;
			}

			// The field and its type; also ":genotypes:" where the reader lists it.
			void get_supported_specs( SpecSetter setter ) const override {
				setter( m_field, m_type ) ;
				if( m_lists_generic ) {
					setter( ":genotypes:", m_type ) ;
				}
			}

		protected:
			OneFieldReader( char const* field, char const* type, bool lists_generic = true ):
				m_field( field ),
				m_type( type ),
				m_lists_generic( lists_generic )
			{}

			// Raises BadArgumentError( function, "spec=...", message ) for a
			// spec this reader does not give.
			void check_spec( std::string const& spec, char const* function, char const* message ) const {
				if( !supports( spec ) ) {
					throw BadArgumentError( function, "spec=\"" + spec + "\"", message ) ;
				}
			}

		private:
			char const* const m_field ;
			char const* const m_type ;
			bool const m_lists_generic ;
		} ;
	}
}

#endif

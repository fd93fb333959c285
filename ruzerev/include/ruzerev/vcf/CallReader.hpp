#ifndef RUZEREV_VCF_CALL_READER_HPP
#define RUZEREV_VCF_CALL_READER_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"
#include "ruzerev/vcf/VCFEntryType.hpp"

namespace ruzerev {
	namespace vcf {
		// Reads the per-sample part of one VCF data line: the FORMAT column and the
		// sample columns after it. The constructor checks FORMAT against the
		// declared FORMAT fields; the sample columns are cut into fields on the
		// first request, and the GT calls are decoded on the first request that
		// needs them (GT itself, or a field whose count depends on the ploidy).
		// Both serve every later request, so any number of requests, in any order,
		// give the same results. In a line without GT a field whose count
		// depends on the ploidy gives each sample's ploidy by its number of
		// values (ploidy_of_genotype_count: GP of a two-allele variant, 3
		// values diploid, 2 haploid); a sample without its values is sent as
		// missing, of ploidy 2.
		//
		// A field is located in each sample by the position of its ID in this
		// line's FORMAT. A sample may have fewer fields than FORMAT lists (those
		// after its last are missing) but not more; a field "." is missing, any
		// other text, the empty text included, goes to the field's entry type.
		//
		// Errors in the sample columns raise MalformedInputError with source
		// "(data)", line 0, the 0-based sample index as column (-1 when no
		// single sample is at fault) and a message saying what is wrong (the
		// field and its text, where one is at fault); the caller knows the
		// file, line and sample names. The BadArgumentErrors of the
		// constructor say in their message what is wrong with FORMAT.
		struct GenotypeSetterBase ;

		// A sample's values that the receiver refused as values (a genotype
		// setter's GenotypeValueError): raised like the reader's other errors
		// on a sample, with the field, its text and the cause as the message,
		// so that the source can add the record it belongs to.
		struct RefusedValueError: public MalformedInputError {
			using MalformedInputError::MalformedInputError ;
		} ;

		struct CallReader {
			typedef PerSampleEntriesSetter Setter ;

			// format: the FORMAT column; data: the rest of the line after the FORMAT
			// column's tab, without the line end (copied); entry_types: the file's
			// FORMAT entry types, which must outlive the reader. Raises
			// BadArgumentError for a FORMAT element given twice, GT other than
			// first, an element not declared, and zero alleles or samples.
			CallReader(
				std::size_t number_of_samples,
				std::size_t number_of_alleles,
				std::string const& format,
				std::string const& data,
				EntryTypeMap const& entry_types
			) ;
			CallReader( CallReader const& ) = delete ;
			CallReader& operator=( CallReader const& ) = delete ;

			// Gives every sample's values of the FORMAT field `spec` to the setter:
			// initialise( samples, alleles ), then for each sample set_sample( i )
			// and its entries, then finalise(). A field declared in the metadata but
			// not listed in this line's FORMAT makes no call on the setter at all.
			// An undeclared spec raises BadArgumentError.
			CallReader& get( std::string const& spec, Setter& setter ) ;

			// How many times the GT column has been decoded into the reader's
			// tables: 0 until a request needs it, then 1 for the life of the
			// reader. (Calls sent straight into a genotype setter's storage
			// are not kept, and not counted.)
			std::size_t get_number_of_genotype_decodings() const { return m_number_of_genotype_decodings ; }

		private:
			std::size_t const m_number_of_samples ;
			std::size_t const m_number_of_alleles ;
			std::vector< std::string > const m_format_elts ;
			// Whether FORMAT has GT (first, when there).
			bool const m_has_genotype_calls ;
			std::string const m_data ;
			EntryTypeMap const& m_entry_types ;
			GenotypeCallVCFEntryType const m_genotype_entry_type ;
			// Views into m_data: the fields of every sample, sample after sample.
			std::vector< string_utils::slice > m_components ;
			std::vector< uint64_t > m_component_counts ;
			// The GT allele indices of every sample, sample after sample; -1 is missing.
			std::vector< int64_t > m_genotype_calls ;
			std::vector< uint64_t > m_ploidy ;
			std::vector< OrderType > m_order_types ;
			bool m_split ;
			bool m_decoded ;
			std::size_t m_number_of_genotype_decodings ;

		private:
			bool has_genotype_calls() const { return m_has_genotype_calls ; }
			void split_data() ;
			// Decodes GT, for the field `spec` that needs it.
			void load_genotypes( std::string const& spec ) ;
			void send_genotype_calls( Setter& setter ) const ;
			// GT of a two-allele line whose every call is diploid of the
			// alleles 0, 1 or missing, written straight into the setter's
			// storage where it offers it: true when done (what the general
			// steps would have done), false, having sent no sample, otherwise.
			bool send_diploid_calls_directly( GenotypeSetterBase& setter ) const ;
			// A sample's ploidy in a line without GT, from the number of values
			// of the field in `text` (null where the sample has none, or "."),
			// which must be that of the genotypes of some ploidy.
			[[gnu::noinline]] uint32_t ploidy_of_values( std::size_t sample_i, string_utils::slice const* text, std::string const& field ) const ;
			void set_values(
				std::size_t sample_i,
				std::size_t first_component,
				std::size_t field_position,
				VCFEntryType const& entry_type,
				Setter& setter
			) const ;
		} ;

		namespace impl {
			// The FORMAT text cut at ':' after the checks of the CallReader constructor.
			std::vector< std::string > parse_format( std::string const& format ) ;
			// The entry type of each FORMAT element.
			std::vector< VCFEntryType const* > get_entries_by_position(
				std::vector< std::string > const& format_elts,
				EntryTypeMap const& entry_types
			) ;
		}
	}
}

#endif

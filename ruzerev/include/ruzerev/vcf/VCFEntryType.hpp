#ifndef RUZEREV_VCF_VCF_ENTRY_TYPE_HPP
#define RUZEREV_VCF_VCF_ENTRY_TYPE_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/vcf/MetadataParser.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"
#include "ruzerev/vcf/SimpleType.hpp"

namespace ruzerev {
	namespace vcf {
		// The ploidy passed by a caller that does not know the sample's ploidy.
		enum : uint32_t { eUnknownPloidy = 4294967295u } ;

		// Decodes the whole value of one INFO or FORMAT field for one sample. A
		// successful parse makes exactly one set_number_of_entries( ploidy, count,
		// order, value type ) call on the setter and then one set_value per value,
		// entry indices 0, 1, ... in text order; the element "." is sent as a
		// MissingValue, any other element goes through the field's value type.
		// Errors in the text raise BadArgumentError; when the failing element is not
		// the first, the count and the earlier values have been sent already.
		//
		// Entry types never change after creation: one object serves every sample
		// and variant of a file.
		struct VCFEntryType {
			typedef std::unique_ptr< VCFEntryType > UniquePtr ;
			// The fields of one metadata line: "ID", "Number", "Type", "Description".
			typedef MetadataParser::Fields Spec ;

			// The element that stands for a missing value.
			static std::string const m_missing_value ;

			// The entry type of one INFO or FORMAT metadata line, chosen by ID, Type
			// and Number: the genotype-call type for GT (and any field of Type
			// "Genotype"), one probability per genotype for GP, else a list type
			// by Number.
			static UniquePtr create( Spec const& spec ) ;

			VCFEntryType( VCFEntryType const& ) = delete ;
			VCFEntryType& operator=( VCFEntryType const& ) = delete ;
			virtual ~VCFEntryType() ;

			// Decodes one sample's text of the field for a variant with
			// number_of_alleles alleles and a sample of the given ploidy.
			virtual void parse(
				string_utils::slice const& value,
				std::size_t number_of_alleles,
				uint32_t ploidy,
				EntriesSetter& setter
			) const = 0 ;
			// Sends the field's missing value for one sample, for callers that find
			// the field absent or ".".
			virtual void get_missing_value( std::size_t number_of_alleles, uint32_t ploidy, EntriesSetter& setter ) const = 0 ;
			// True when the number of values depends on the ploidy, so that the
			// caller must pass the sample's real ploidy.
			virtual bool check_if_requires_ploidy() const = 0 ;

			SimpleType const& get_value_type() const { return *m_value_type ; }

		protected:
			explicit VCFEntryType( std::shared_ptr< SimpleType const > value_type ) ;

		private:
			std::shared_ptr< SimpleType const > const m_value_type ;
		} ;

		// Fields holding a comma-separated list whose length lies in a range that
		// depends on the variant's number of alleles (and, for "G", on the ploidy).
		struct ListVCFEntryType: public VCFEntryType {
			// The least and the most number of values allowed.
			typedef std::pair< uint64_t, uint64_t > ValueCountRange ;

			// An empty text is a list of no elements; otherwise k commas give k + 1
			// elements, empty ones included. A count outside the range raises
			// BadArgumentError before anything is sent.
			void parse(
				string_utils::slice const& value,
				std::size_t number_of_alleles,
				uint32_t ploidy,
				EntriesSetter& setter
			) const override ;
			// The least number of values allowed, each missing.
			void get_missing_value( std::size_t number_of_alleles, uint32_t ploidy, EntriesSetter& setter ) const override ;

			virtual ValueCountRange get_value_count_range( std::size_t number_of_alleles, uint32_t ploidy ) const = 0 ;
			virtual OrderType get_order_type() const = 0 ;

		protected:
			using VCFEntryType::VCFEntryType ;
		} ;

		// Number=n: exactly n values.
		struct FixedNumberVCFEntryType: public ListVCFEntryType {
			FixedNumberVCFEntryType( uint64_t number, std::shared_ptr< SimpleType const > value_type ) ;
			ValueCountRange get_value_count_range( std::size_t, uint32_t ) const override { return ValueCountRange( m_number, m_number ) ; }
			OrderType get_order_type() const override { return eUnorderedList ; }
			bool check_if_requires_ploidy() const override { return false ; }
		private:
			uint64_t const m_number ;
		} ;

		// Number=.: any number of values.
		struct DynamicNumberVCFEntryType: public ListVCFEntryType {
			explicit DynamicNumberVCFEntryType( std::shared_ptr< SimpleType const > value_type ): ListVCFEntryType( value_type ) {}
			ValueCountRange get_value_count_range( std::size_t, uint32_t ) const override ;
			OrderType get_order_type() const override { return eUnorderedList ; }
			bool check_if_requires_ploidy() const override { return false ; }
		} ;

		// Number=A: one value per alternate allele.
		struct OnePerAlternateAlleleVCFEntryType: public ListVCFEntryType {
			explicit OnePerAlternateAlleleVCFEntryType( std::shared_ptr< SimpleType const > value_type ): ListVCFEntryType( value_type ) {}
			// Raises BadArgumentError for a variant without alleles.
			ValueCountRange get_value_count_range( std::size_t number_of_alleles, uint32_t ) const override ;
			OrderType get_order_type() const override { return eUnorderedList ; }
			bool check_if_requires_ploidy() const override { return false ; }
		} ;

		// Number=R: one value per allele.
		struct OnePerAlleleVCFEntryType: public ListVCFEntryType {
			explicit OnePerAlleleVCFEntryType( std::shared_ptr< SimpleType const > value_type ): ListVCFEntryType( value_type ) {}
			ValueCountRange get_value_count_range( std::size_t number_of_alleles, uint32_t ) const override ;
			OrderType get_order_type() const override { return ePerAllele ; }
			bool check_if_requires_ploidy() const override { return false ; }
		} ;

		// Number=G: one value per unordered genotype, C( P + K - 1, K - 1 ) for K
		// alleles and ploidy P (none for P = 0, one for K = 1). A count that does
		// not fit in 64 bits, K = 0 with P > 0, and an unknown ploidy raise
		// BadArgumentError.
		struct OnePerGenotypeVCFEntryType: public ListVCFEntryType {
			explicit OnePerGenotypeVCFEntryType( std::shared_ptr< SimpleType const > value_type ): ListVCFEntryType( value_type ) {}
			ValueCountRange get_value_count_range( std::size_t number_of_alleles, uint32_t ploidy ) const override ;
			OrderType get_order_type() const override { return ePerUnorderedGenotype ; }
			bool check_if_requires_ploidy() const override { return true ; }
		} ;

		// The ploidy P from 1 up whose unordered genotypes of K alleles number
		// `count` (for K = 1, where every ploidy has one, 1), or eUnknownPloidy
		// where none does: a sample's ploidy read from a field of one value per
		// genotype when no GT gives it (K = 2: 2 values haploid, 3 diploid).
		uint32_t ploidy_of_genotype_count( std::size_t number_of_alleles, uint64_t count ) ;

		// The GT field: genotype calls such as 0/1 or 1|0. The call gives its own
		// ploidy (the number of alleles it lists: "0" is haploid, "" has ploidy 0),
		// so the ploidy argument of parse() is ignored. The order is
		// ePerUnorderedHaplotype when the call holds any '/', else
		// ePerOrderedHaplotype; values are allele indices 0 .. K - 1, "." missing.
		struct GenotypeCallVCFEntryType: public VCFEntryType {
			GenotypeCallVCFEntryType() ;

			void parse(
				string_utils::slice const& value,
				std::size_t number_of_alleles,
				uint32_t ploidy,
				EntriesSetter& setter
			) const override ;
			// P missing values, unphased. Without a known ploidy: one missing value,
			// as the call "." gives.
			void get_missing_value( std::size_t number_of_alleles, uint32_t ploidy, EntriesSetter& setter ) const override ;
			bool check_if_requires_ploidy() const override { return false ; }

			// The general decoding, which parse() uses for every call its direct
			// route for single-character alleles does not take. Both give the same
			// calls and errors; this one is public so that they can be compared.
			void parse_general( string_utils::slice const& value, std::size_t number_of_alleles, EntriesSetter& setter ) const ;

		private:
			std::string const m_missing_value_text ;
		} ;

		// Entry types by field ID, ordered by ID.
		typedef std::map< std::string, VCFEntryType::UniquePtr > EntryTypeMap ;

		// The entry types of every metadata line filed under `section` ("INFO" or
		// "FORMAT"). A line without ID raises BadArgumentError, two lines with one
		// ID raise DuplicateKeyError; errors of create() pass out.
		EntryTypeMap get_entry_types( MetadataParser::Metadata const& metadata, std::string const& section ) ;

		namespace impl {
			// Passes genotype calls on to a target, refusing allele indices outside
			// 0 .. largest_allele_index with BadArgumentError.
			struct RangeCheckedGTSetter: public EntriesSetter {
				RangeCheckedGTSetter( EntriesSetter& target, int64_t largest_allele_index ):
					m_target( target ),
					m_largest_allele_index( largest_allele_index )
				{}
				using EntriesSetter::set_value ;
				void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType const order_type, ValueType const value_type ) override ;
				void set_value( std::size_t entry_i, MissingValue const value ) override ;
				void set_value( std::size_t entry_i, Integer const value ) override ;
			private:
				EntriesSetter& m_target ;
				int64_t const m_largest_allele_index ;
			} ;
		}
	}
}

#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>
#include <Eigen/Core>
#if defined( __SSE2__ ) && defined( __x86_64__ )
#include <emmintrin.h>
#endif
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/ConversionAdvice.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "core/context.hpp"
#include "core/probability_row.hpp"
#include "context/variant_matching.hpp"

namespace core {
	namespace {
		// A -genotype_field that the file's format does not give: says so,
		// naming the file and the fields it does give, instead of the reader's
		// internal account.
		[[noreturn]] void throw_unsupported_field(
			ruzerev::SNPDataSource const& source,
			ruzerev::VariantDataReader const& reader,
			std::string const& field
		) {
			std::string fields ;
			reader.get_supported_specs(
				[&fields]( std::string const& spec, std::string const& ) {
					if( spec != ":genotypes:" ) {
						fields += ( fields.empty() ? "" : ", " ) + spec ;
					}
				}
			) ;
			throw ruzerev::InputError(
				source.get_source_spec(),
				"-genotype_field \"" + field + "\" names a field its format does not give"
				+ ( fields.empty() ? std::string() : " (it gives " + fields + "; leave -genotype_field out to read its genotypes)" )
			) ;
		}

		// When the field asked of a file is one its header does not declare
		// (a VCF's ##FORMAT lines), the lines that say so, name the fields
		// it declares, and say which field to ask for, or for
		// a file of dosages alone how to convert `reader_file`, the file read
		// (one of a "#" set); otherwise nothing.
		std::string describe_undeclared_field(
			ruzerev::SNPDataSource const& source,
			std::string const& file,
			std::string const& reader_file,
			std::string const& genotype_field
		) {
			bool const by_default = genotype_field == ":genotypes:" ;
			std::string const field = by_default ? "GT" : genotype_field ;
			std::vector< std::string > declared ;
			ruzerev::SNPDataSource::Metadata const metadata = source.get_metadata() ;
			auto const range = metadata.equal_range( "FORMAT" ) ;
			for( auto where = range.first; where != range.second; ++where ) {
				auto const id = where->second.find( "ID" ) ;
				if( id != where->second.end() ) {
					declared.push_back( id->second ) ;
				}
			}
			auto const declares = [&declared]( std::string const& name ) {
				return std::find( declared.begin(), declared.end(), name ) != declared.end() ;
			} ;
			if( range.first == range.second || declares( field ) ) {
				return "" ;
			}
			std::ostringstream out ;
			out << "!! The field " << field << ( by_default ? " (read when -genotype_field is not given)" : "" )
				<< " is not declared in the header of \"" << file << "\" (it has no ##FORMAT line with ID=" << field
				<< "); the header declares " << ruzerev::string_utils::join( declared, ", " ) << ".\n" ;
			bool const gt = declares( "GT" ) ;
			bool const gp = declares( "GP" ) ;
			if( gt && gp ) {
				out << "!! Give -genotype_field GP to read its genotype probabilities, or leave the option out to read its calls (GT).\n" ;
			} else if( gt ) {
				out << "!! Leave -genotype_field out to read its genotype calls (GT).\n" ;
			} else if( gp ) {
				out << "!! Give -genotype_field GP to read its genotype probabilities.\n" ;
			} else if( declares( "DS" ) ) {
				out << "!! The header declares neither GT nor GP: "
					<< ruzerev::vcf::describe_dosage_conversion(
						reader_file, file.find( '#' ) == std::string::npos ? reader_file : file
					) << ".\n" ;
			} else {
				out << "!! The header declares neither GT nor GP, so its genotypes cannot be analysed.\n" ;
			}
			return out.str() ;
		}

		// Fills a record's genotype matrix as the library's matrix setter
		// does, each sample's row with the values the reader sends for it,
		// and notes which samples received values: the rows of the others
		// are then zeroed alone, instead of the whole matrix before reading.
		// Readers send the samples in order, so the common case is a count;
		// samples out of order switch to one mark per sample.
		class RecordGenotypeSetter final: public ruzerev::vcf::GenotypeSetterBase {
		public:
			// `marks` is the caller's storage for the marks, reused from
			// variant to variant; `haploid` receives the samples the file
			// gives one copy (it is emptied first).
			RecordGenotypeSetter(
				PerSnpData::GenotypeMatrix& genotypes,
				std::vector< unsigned char >& marks,
				std::vector< int >& haploid,
				std::string const& scale
			):
				GenotypeSetterBase( scale ),
				m_genotypes( genotypes ),
				m_marks( marks ),
				m_haploid( haploid ),
				m_rows( std::size_t( genotypes.rows() ) ),
				m_in_order( 0 ),
				m_marked( false ),
				m_initialised( false )
			{
				RUZ_CHECK( m_genotypes.cols() == 3 ) ;
				m_haploid.clear() ;
			}

			void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) override {
				check_number_of_alleles( number_of_alleles ) ;
				if( m_rows != number_of_samples ) {
					m_genotypes.resize( static_cast< Eigen::Index >( number_of_samples ), 3 ) ;
					m_rows = number_of_samples ;
					m_in_order = 0 ;
					m_marked = false ;
				}
				GenotypeSetterBase::initialise( number_of_samples, 2 ) ;
				m_initialised = true ;
			}

			// Whether the reader sent the variant's genotypes at all: a VCF
			// record whose FORMAT lacks the field asked for sends nothing.
			bool received_any() const { return m_initialised ; }

			void set( std::size_t i, double AA, double AB, double BB ) override {
				// One check of the row, then the matrix's storage (by column)
				// directly.
				RUZ_CHECK( i < m_rows ) ;
				double* const column = m_genotypes.data() + i ;
				column[0] = AA ;
				column[ m_rows ] = AB ;
				column[ 2 * m_rows ] = BB ;
				if( ploidy_of_sample_being_set() == 1 ) {
					m_haploid.push_back( int( i ) ) ;
				}
				if( i == m_in_order && !m_marked ) {
					++m_in_order ;
				} else {
					mark( i ) ;
				}
			}

			// Rows written by the reader itself count as sent, exactly as if
			// `set` had received them one by one.
			void stored_directly( std::size_t begin, std::size_t end ) override {
				RUZ_CHECK( begin <= end && end <= m_rows ) ;
				if( begin == m_in_order && !m_marked ) {
					m_in_order = end ;
				} else {
					for( std::size_t i = begin; i < end; ++i ) {
						mark( i ) ;
					}
				}
			}

			// Gives the samples the reader sent nothing for the row 0, 0, 0.
			void zero_the_others() {
				for( std::size_t i = m_marked ? 0 : m_in_order; i < m_rows; ++i ) {
					if( !m_marked || !m_marks[i] ) {
						m_genotypes.row( static_cast< Eigen::Index >( i ) ).setZero() ;
					}
				}
			}

		protected:
			// The matrix is stored by column; initialise has given it its rows.
			bool direct_rows( Rows* rows ) override {
				double* const data = m_genotypes.data() ;
				rows->AA = data ;
				rows->AB = data + m_rows ;
				rows->BB = data + 2 * m_rows ;
				rows->step = 1 ;
				return true ;
			}

		private:
			PerSnpData::GenotypeMatrix& m_genotypes ;
			std::vector< unsigned char >& m_marks ;
			std::vector< int >& m_haploid ;
			std::size_t m_rows ;
			// Samples 0 .. m_in_order - 1 have been sent, in order.
			std::size_t m_in_order ;
			// Whether m_marks says which samples have been sent.
			bool m_marked ;
			bool m_initialised ;

			[[gnu::noinline]] void mark( std::size_t i ) {
				if( !m_marked ) {
					m_marks.assign( m_rows, 0 ) ;
					std::fill( m_marks.begin(), m_marks.begin() + std::ptrdiff_t( m_in_order ), 1 ) ;
					m_marked = true ;
				}
				m_marks[i] = 1 ;
			}
		} ;

		// Ends the run at a record of a later cohort that is not the variant
		// cohort 0 has at the same place: joining them would give one
		// variant's row the other's genotypes. `alignment` (lines, or
		// nothing) says how to align the file whose alleles are the other
		// way round, and `selection` (lines, or nothing) what the variant
		// selection had to do with it.
		[[noreturn]] void report_different_variants(
			ruvuzezezo::OstreamTee& out,
			std::vector< std::string > const& genotype_files,
			std::size_t cohort,
			int row,
			ruzerev::VariantIdentifyingData const& first,
			ruzerev::VariantIdentifyingData const& other,
			std::string const& alignment,
			std::string const& selection
		) {
			RUZ_CHECK( cohort > 0 && cohort < genotype_files.size() ) ;
			out << "\n!! Error: cohort " << ( cohort + 1 ) << " (\"" << genotype_files[ cohort ]
				<< "\") does not have the variant that cohort 1 (\"" << genotype_files[0] << "\") has at variant "
				<< row << " of the analysis:\n"
				<< "!!   cohort 1: " << impl::describe_variant( first ) << "\n"
				<< "!!   cohort " << ( cohort + 1 ) << ": " << impl::describe_variant( other ) << "\n"
				<< "!! Cohorts are joined variant by variant, so each must have the same chromosome, position and alleles"
				<< " (in the same order) at every place; identifiers may differ.\n"
				<< "!! Use -overlap to analyse only the variants that every cohort has, or align the files"
				<< " (for example with plink2 --ref-allele, or bcftools norm --check-ref).\n"
				<< alignment
				<< selection
				<< std::flush ;
			throw ruzerev::MismatchError(
				"context::read_chunk()", "variants of the cohorts' genotype files", genotype_files[0], genotype_files[ cohort ]
			) ;
		}

		// Ends the run at a variant that cohort 0 and a later cohort both
		// have, one giving it a chromosome and the other none: joined, it
		// would be analysed on cohort 0's, an autosome where cohort 0 gives
		// none and the other cohort says X.
		[[noreturn]] void report_unknown_chromosome(
			ruvuzezezo::OstreamTee& out,
			std::vector< std::string > const& genotype_files,
			std::string const& filetype,
			std::size_t cohort,
			int row,
			ruzerev::VariantIdentifyingData const& first,
			ruzerev::VariantIdentifyingData const& other
		) {
			RUZ_CHECK( cohort > 0 && cohort < genotype_files.size() ) ;
			std::vector< std::string > types ;
			for( std::string const& file: genotype_files ) {
				types.push_back( impl::file_type_of( file, filetype ) ) ;
			}
			std::vector< ruzerev::VariantIdentifyingData const* > records( genotype_files.size(), nullptr ) ;
			records[0] = &first ;
			records[ cohort ] = &other ;
			out << "\n" << impl::describe_unknown_chromosome( genotype_files, types, records, "variant " + std::to_string( row ) + " of the analysis" )
				<< std::flush ;
			throw ruzerev::MismatchError(
				"context::read_chunk()", "chromosomes of the cohorts' variants", genotype_files[0], genotype_files[ cohort ]
			) ;
		}

		// Ends the run where a later cohort has run out of variants while
		// cohort 1 has one (`first` given), or has a variant where cohort 1
		// has no more (`first` null): the cohorts do not hold the same
		// variants, and joining them row by row stops being possible there.
		[[noreturn]] void report_different_lengths(
			ruvuzezezo::OstreamTee& out,
			std::vector< std::string > const& genotype_files,
			std::size_t cohort,
			uint64_t row,
			ruzerev::VariantIdentifyingData const* first,
			ruzerev::VariantIdentifyingData const* other,
			std::string const& selection
		) {
			RUZ_CHECK( cohort > 0 && cohort < genotype_files.size() ) ;
			RUZ_CHECK( ( first == nullptr ) != ( other == nullptr ) ) ;
			std::string const named = "cohort " + std::to_string( cohort + 1 ) + " (\"" + genotype_files[ cohort ] + "\")" ;
			std::string const first_named = "cohort 1 (\"" + genotype_files[0] + "\")" ;
			out << "\n!! Error: " ;
			if( first ) {
				out << named << " has no more variants at variant " << row << " of the analysis, where " << first_named << " has one:\n"
					<< "!!   cohort 1: " << impl::describe_variant( *first ) << "\n"
					<< "!! " << named << " has fewer variants than cohort 1.\n" ;
			} else {
				out << named << " has a variant at variant " << row << " of the analysis, where " << first_named << " has no more:\n"
					<< "!!   cohort " << ( cohort + 1 ) << ": " << impl::describe_variant( *other ) << "\n"
					<< "!! " << named << " has more variants than cohort 1.\n" ;
			}
			out << "!! Cohorts are joined variant by variant, so each must hold the same variants, in the same order.\n"
				<< "!! Use -overlap to analyse only the variants that every cohort has.\n"
				<< selection
				<< std::flush ;
			throw ruzerev::MismatchError(
				"context::read_chunk()", "variants of the cohorts' genotype files", genotype_files[0], genotype_files[ cohort ]
			) ;
		}

		// Divides every row with a positive sum by that sum; rows of zeros
		// (missing genotypes) stay as they are. A row whose probabilities, as
		// read, sum to less than `limit` (probability_row::least_mass of
		// -total_prob_limit) is missing under every method, so it becomes a
		// row of zeros first: divided, it would pass for a confident
		// genotype.
		void renormalise( PerSnpData::GenotypeMatrix& genotypes, double limit ) {
			// The matrix is stored by column.
			RUZ_CHECK( genotypes.cols() == 3 ) ;
			double* const AA = genotypes.col( 0 ).data() ;
			double* const AB = genotypes.col( 1 ).data() ;
			double* const BB = genotypes.col( 2 ).data() ;
			Eigen::Index const rows = genotypes.rows() ;
			Eigen::Index row = 0 ;
#if defined( __SSE2__ ) && defined( __x86_64__ )
			// Two rows at a time and without a branch: whether a row sums to
			// exactly 1 follows no order a processor could predict in files
			// whose probabilities were rounded as they were stored. Every
			// row is divided, by its sum where that is positive and by 1
			// (which changes nothing, exactly) otherwise, so that each value
			// is the one the rows below give; NaN sums are neither positive
			// nor below the limit, and leave their row as it was.
			__m128d const zero = _mm_setzero_pd() ;
			__m128d const one = _mm_set1_pd( 1.0 ) ;
			__m128d const least = _mm_set1_pd( limit ) ;
			for( ; row + 2 <= rows; row += 2 ) {
				__m128d const aa = _mm_loadu_pd( AA + row ) ;
				__m128d const ab = _mm_loadu_pd( AB + row ) ;
				__m128d const bb = _mm_loadu_pd( BB + row ) ;
				__m128d const sum = _mm_add_pd( _mm_add_pd( aa, ab ), bb ) ;
				__m128d const positive = _mm_cmpgt_pd( sum, zero ) ;
				__m128d const divisor = _mm_or_pd( _mm_and_pd( positive, sum ), _mm_andnot_pd( positive, one ) ) ;
				// All ones unless the sum is below the limit.
				__m128d const keep = _mm_cmpnlt_pd( sum, least ) ;
				_mm_storeu_pd( AA + row, _mm_and_pd( keep, _mm_div_pd( aa, divisor ) ) ) ;
				_mm_storeu_pd( AB + row, _mm_and_pd( keep, _mm_div_pd( ab, divisor ) ) ) ;
				_mm_storeu_pd( BB + row, _mm_and_pd( keep, _mm_div_pd( bb, divisor ) ) ) ;
			}
#endif
			for( ; row < rows; ++row ) {
				double const sum = ( AA[ row ] + AB[ row ] ) + BB[ row ] ;
				// Dividing by 1 changes nothing, and most rows of most files
				// sum to exactly 1: the divisions are what costs.
				if( sum < limit ) {
					AA[ row ] = AB[ row ] = BB[ row ] = 0.0 ;
				} else if( sum > 0.0 && sum != 1.0 ) {
					AA[ row ] /= sum ;
					AB[ row ] /= sum ;
					BB[ row ] /= sum ;
				}
			}
		}
	}

	// Growing the buffer moves its records; they must not be copied, matrices
	// and all, on the way.
	static_assert( std::is_nothrow_move_constructible< PerSnpData >::value, "records must move without copying" ) ;

	void context::set_storage() {
		RUZ_CHECK( m_per_snp_data.empty() ) ;
		RUZ_CHECK( params.chunk.value_or( parameters::default_chunk ) > 0 ) ;
		std::size_t const cohorts = params.data.size() ;
		RUZ_CHECK( m_cohort_sample_counts.size() == cohorts ) ;

		// The buffer itself starts empty and grows as the first chunk is read
		// (chunk_record): a -chunk larger than the data costs nothing.
		PerSnpData& prototype = m_record_prototype ;
		prototype = PerSnpData() ;
		// Each record's genotype matrices are sized as its variant is read.
		prototype.genotype_probabilities.assign( cohorts, PerSnpData::GenotypeMatrix() ) ;
	}

	std::size_t context::chunk_capacity() const {
		std::size_t const asked = static_cast< std::size_t >( params.chunk.value_or( parameters::default_chunk ) ) ;
		// A chunk size the command line gives, or the one chunk of
		// -onechunk, is taken as it is.
		if( params.chunk.has_value() || only_one_chunk() ) {
			return asked ;
		}
		// By default the buffer's genotypes (three doubles per sample of
		// every cohort, per variant) stay within a budget, so that a run on
		// many samples does not hold 100 variants of them at once; the
		// results are the same for every chunk size.
		std::size_t samples = 0 ;
		for( int const count: m_cohort_sample_counts ) {
			samples += static_cast< std::size_t >( std::max( count, 0 ) ) ;
		}
		std::size_t const bytes_per_variant = std::max< std::size_t >( 1, samples * 3 * sizeof( double ) ) ;
		return std::max< std::size_t >( 1, std::min( asked, default_chunk_memory_budget / bytes_per_variant ) ) ;
	}

	PerSnpData& context::chunk_record( std::size_t k ) {
		RUZ_CHECK( k < chunk_capacity() ) ;
		if( k == m_per_snp_data.size() ) {
			// The storage grows geometrically, but never past the capacity, so
			// that a large -chunk on a large file is not doubled at the end.
			if( m_per_snp_data.size() == m_per_snp_data.capacity() ) {
				m_per_snp_data.reserve( std::min( chunk_capacity(), std::max< std::size_t >( 16, 2 * m_per_snp_data.size() ) ) ) ;
			}
			m_per_snp_data.push_back( m_record_prototype ) ;
			m_per_snp_data.back().clear_identity() ;
		}
		RUZ_CHECK( k < m_per_snp_data.size() ) ;
		return m_per_snp_data[k] ;
	}

	int context::read_chunk() {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		std::size_t const cohorts = params.data.size() ;
		RUZ_CHECK( cohorts > 0 && m_genotype_sources.size() == cohorts ) ;
		if( m_genotype_sources[0]->number_of_snps_read() != 0 && only_one_chunk() ) {
			return 0 ;
		}
		if( params.debugxq ) {
			out << "\n  reading data..." << std::flush ;
		}
		// Every record is cleared. The genotype matrices of the records that
		// receive a variant are overwritten as it is read, so only those
		// of the records the chunk leaves empty are cleared, at the end:
		// clearing them all first would write the whole buffer once more.
		for( PerSnpData& record: m_per_snp_data ) {
			record.clear_identity() ;
		}

		uint64_t const variants_read_before = m_genotype_sources[0]->number_of_snps_read() ;
		std::size_t const capacity = chunk_capacity() ;
		// Reused for every variant read, so that its text storage is too.
		ruzerev::VariantIdentifyingData variant( "(unknown variant)" ) ;
		for( std::size_t i = 0; i < cohorts; ++i ) {
			ruzerev::SNPDataSource& source = *m_genotype_sources[i] ;
			// Every cohort stands where the first one stood: each chunk takes
			// the same number of variants from each, or the run ends.
			RUZ_CHECK( source.number_of_snps_read() == variants_read_before ) ;
			// A later cohort reads no further than cohort 1 did: the variants
			// past the end of cohort 1 have no row to join.
			std::size_t const limit = ( i == 0 ) ? capacity : static_cast< std::size_t >( m_number_of_snps_in_chunk ) ;
			std::size_t k = 0 ;
			while( k < limit && read_variant( i, k, &variant ) ) {
				++k ;
			}
			bool const ran_out = i > 0 && k < limit ;
			// Cohort 1 has ended, but this one has not.
			bool const has_more = i > 0 && !ran_out && limit < capacity && source.get_snp_identifying_data( &variant ) ;
			if( ran_out || has_more ) {
				out << "!! Expected " << m_number_of_snps_in_chunk << " SNPs in chunk for source \""
					<< source.get_source_spec() << "\" but found " << ( ran_out ? k : k + 1 ) << ".\n"
					<< "!! Are the two files the same size?\n" ;
				// With -snpid, the cohorts may differ in the identifiers
				// their variants have. The cohort that ended has shown all
				// of its own: what the other has that it lacks is the cause.
				std::string selection ;
				if( !params.snpids.empty() && i < m_variant_selection_tallies.size() ) {
					std::set< std::string > const& in_first = m_variant_selection_tallies[0]->matched_snp_ids ;
					std::set< std::string > const& in_this = m_variant_selection_tallies[i]->matched_snp_ids ;
					std::set< std::string > const& ended = ran_out ? in_this : in_first ;
					std::set< std::string > const& going_on = ran_out ? in_first : in_this ;
					if( !std::includes( ended.begin(), ended.end(), going_on.begin(), going_on.end() ) ) {
						selection = describe_snpid_holdings( { 0, i } ) ;
					}
				}
				report_different_lengths(
					out, params.data, i, variants_read_before + k + 1,
					ran_out ? &m_per_snp_data[k].snp : nullptr, ran_out ? nullptr : &variant,
					selection
				) ;
			}
			// Records the chunk does not reach hold no genotypes of an earlier one.
			for( std::size_t rest = k; rest < m_per_snp_data.size(); ++rest ) {
				m_per_snp_data[ rest ].genotype_probabilities[i].setConstant( std::numeric_limits< double >::quiet_NaN() ) ;
			}
			if( i == 0 ) {
				m_number_of_snps_in_chunk = static_cast< int >( k ) ;
			}
		}

		for( std::size_t k = static_cast< std::size_t >( m_number_of_snps_in_chunk ); k < m_per_snp_data.size(); ++k ) {
			m_per_snp_data[k].clear() ;
		}

		if( params.debugxq ) {
			out << "done." << "\n" ;
		}
		return m_number_of_snps_in_chunk ;
	}

	std::string context::describe_alignment(
		std::size_t cohort, std::size_t k, ruzerev::VariantIdentifyingData const& first, ruzerev::VariantIdentifyingData const& other
	) {
		if( !impl::swapped_alleles( first, other ) ) {
			return "" ;
		}
		std::size_t const cohorts = params.data.size() ;
		std::vector< std::string > types ;
		for( std::string const& file: params.data ) {
			types.push_back( impl::file_type_of( file, params.filetype ) ) ;
		}
		// The cohorts before this one have cohort 0's variant at the row;
		// those after it are read up to the row, unless that fails.
		std::vector< ruzerev::VariantIdentifyingData > later( cohorts, ruzerev::VariantIdentifyingData( "(unknown variant)" ) ) ;
		std::vector< ruzerev::VariantIdentifyingData const* > records( cohorts, nullptr ) ;
		for( std::size_t c = 0; c < cohorts; ++c ) {
			if( c < cohort ) {
				records[c] = &first ;
			} else if( c == cohort ) {
				records[c] = &other ;
			} else {
				try {
					ruzerev::SNPDataSource& source = *m_genotype_sources[c] ;
					bool found = true ;
					for( std::size_t row = 0; found && row <= k; ++row ) {
						found = bool( source.get_snp_identifying_data( &later[c] ) ) ;
						if( found && row < k ) {
							source.ignore_snp_probability_data() ;
						}
					}
					records[c] = found ? &later[c] : nullptr ;
				} catch( std::exception const& ) {
					// Its fault is not the one being reported: no advice.
					records[c] = nullptr ;
				}
			}
		}
		bool const reads_calls = params.genotype_field == ":genotypes:" || params.genotype_field == "GT" ;
		return impl::plink_alignment_advice( params.data, types, records, reads_calls ) ;
	}

	bool context::read_variant( std::size_t cohort, std::size_t k, ruzerev::VariantIdentifyingData* variant ) {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		ruzerev::SNPDataSource& source = *m_genotype_sources[ cohort ] ;
		if( !source.get_snp_identifying_data( variant ) ) {
			return false ;
		}
		// Cohort 0 has filled the chunk's records; a later cohort's variant
		// past them is left to the count check of read_chunk.
		if( cohort > 0 && k < static_cast< std::size_t >( m_number_of_snps_in_chunk ) ) {
			PerSnpData const& first = m_per_snp_data[k] ;
			if( !impl::same_variant( first.snp, *variant ) ) {
				report_different_variants(
					out, params.data, cohort, first.index, first.snp, *variant,
					describe_alignment( cohort, k, first.snp, *variant ),
					describe_selected_identifiers( cohort, first.snp, *variant )
				) ;
			}
			if( impl::chromosome_known_in_one( first.snp, *variant ) ) {
				report_unknown_chromosome( out, params.data, params.filetype, cohort, first.index, first.snp, *variant ) ;
			}
		}

		// The record's matrix is filled in place: sized when the record first
		// receives a variant, it keeps its storage from chunk to chunk, and
		// samples the reader sets nothing for get 0, 0, 0.
		PerSnpData& record = chunk_record( k ) ;
		PerSnpData::GenotypeMatrix& genotypes = record.genotype_probabilities[ cohort ] ;
		std::size_t const samples = source.number_of_samples() ;
		if( std::size_t( genotypes.rows() ) != samples || genotypes.cols() != 3 ) {
			genotypes.resize( static_cast< Eigen::Index >( samples ), 3 ) ;
		}
		if( record.haploid_samples.size() != record.genotype_probabilities.size() ) {
			record.haploid_samples.resize( record.genotype_probabilities.size() ) ;
		}
		RecordGenotypeSetter setter( genotypes, m_samples_received, record.haploid_samples[ cohort ], params.genotype_probability_scale ) ;
		bool const have_reader = read_genotype_field( cohort, source, *variant, setter ) ;
		setter.zero_the_others() ;
		if( have_reader && !setter.received_any() && samples > 0 && source ) {
			note_record_without_field( cohort, *variant ) ;
		}
		if( !source ) {
			out << "Error reading SNP " << source.number_of_snps_read() << " from cohort " << ( cohort + 1 ) << ".\n"
				<< "\n" ;
			ruvuzezezo::flush_and_halt( out ) ;
		}

		// The expected method always works on renormalised probabilities.
		if( params.renorm || params.method == expected_method ) {
			renormalise( genotypes, probability_row::least_mass( params.total_prob_limit ) ) ;
		}
		if( cohort == 0 ) {
			record.snp = *variant ;
			record.index = static_cast< int >( source.number_of_snps_read() ) ;
		}
		return true ;
	}

	bool context::read_genotype_field(
		std::size_t cohort,
		ruzerev::SNPDataSource& source,
		ruzerev::VariantIdentifyingData const& variant,
		ruzerev::VariantDataReader::PerSampleSetter& setter
	) const {
		uint64_t const variants_read_before = source.number_of_snps_read() ;
		try {
			ruzerev::VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			if( !reader ) {
				return false ;
			}
			try {
				reader->get( params.genotype_field, setter ) ;
			}
			catch( ruzerev::BadArgumentError const& ) {
				if( reader->supports( params.genotype_field ) ) {
					throw ;
				}
				throw_unsupported_field( source, *reader, params.genotype_field ) ;
			}
			return true ;
		}
		catch( ruzerev::OperationUnsupportedError const& e ) {
			// Numbered from 1 as the variant the reader failed on, whether or
			// not the source had already counted it as read.
			ruvuzezezo::OstreamTee& out = params.ostream_tee ;
			out << "\n!! Error reading genotype calls for SNP " << ( variants_read_before + 1 )
				<< " (" << impl::describe_variant( variant ) << ") in cohort " << ( cohort + 1 ) << ".\n" ;
			std::string const undeclared = describe_undeclared_field( source, params.data[ cohort ], e.get_object(), params.genotype_field ) ;
			// The general note where the header does not say which fields the
			// file has: otherwise the lines that name them.
			if( undeclared.empty() ) {
				out << "!! Note: if you are using VCF files, use the -genotype_field option to specify the field to read genotypes on (e.g -genotype_field GT).\n" ;
			}
			out << undeclared ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( ruzerev::MultiallelicRecordError const& e ) {
			// The reader knows its file, not the -data path it came from: the
			// records of every file of a "#" set are to be split.
			throw ruzerev::MultiallelicRecordError(
				e.get_source(), e.get_record(), ruzerev::vcf::describe_allele_split( e.get_source(), params.data[ cohort ] ),
				e.get_line(), e.get_column()
			) ;
		}
	}

	void context::run_tests_singlethreaded( PerVariantTestComponent& component ) {
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		tabulo::Storage& sink = storage() ;
		if( params.debugxq ) {
			out << "\n  run tests..." << std::flush ;
		}
		// The callback keeps its own copy of the identity: whatever the
		// component does to the record, every value goes to this variant. The
		// copy's storage is reused from variant to variant.
		ruzerev::VariantIdentifyingData variant( "(unknown variant)" ) ;
		for( int k = 0; k < m_number_of_snps_in_chunk; ++k ) {
			PerSnpData& record = m_per_snp_data[ static_cast< std::size_t >( k ) ] ;
			if( params.printids || params.debugxq ) {
				out << "SNP: " << record.snp << "\n" ;
			}
			sink.create_new_variant( record.snp ) ;
			variant = record.snp ;
			component(
				&record,
				[&sink, &variant]( std::string const& name, ruzerev::VariantEntry const& value ) {
					sink.store_per_variant_data( variant, name, value ) ;
				}
			) ;
		}
		if( params.debugxq ) {
			out << "done." << "\n" ;
		}
	}

	void context::note_record_without_field( std::size_t cohort, ruzerev::VariantIdentifyingData const& variant ) {
		if( m_records_without_field.size() <= cohort ) {
			m_records_without_field.resize( m_genotype_sources.size() ) ;
		}
		RecordsWithoutField& records = m_records_without_field[ cohort ] ;
		if( records.named.size() < RecordsWithoutField::most_named ) {
			std::ostringstream name ;
			name << ruzerev::string_utils::quote_for_message( std::string( variant.get_primary_id() ) ) << " at " << variant.get_position() ;
			records.named.push_back( name.str() ) ;
		}
		++records.count ;
	}

	void context::report_records_without_field() const {
		for( std::size_t cohort = 0; cohort < m_records_without_field.size(); ++cohort ) {
			RecordsWithoutField const& records = m_records_without_field[ cohort ] ;
			if( records.count == 0 ) {
				continue ;
			}
			std::string const field = ( params.genotype_field == ":genotypes:" ) ? std::string( "GT" ) : params.genotype_field ;
			std::string text = "!! Note: " + std::to_string( records.count ) + ( records.count == 1 ? " record" : " records" )
				+ " of cohort " + std::to_string( cohort + 1 ) + " (\"" + params.data[ cohort ] + "\") "
				+ ( records.count == 1 ? "has no " : "have no " ) + field + ( records.count == 1 ? " in its" : " in their" ) + " FORMAT, so every sample of "
				+ ( records.count == 1 ? "it" : "them" ) + " was taken as missing: " ;
			for( std::size_t i = 0; i < records.named.size(); ++i ) {
				if( i > 0 ) {
					text += ( i + 1 == records.named.size() && records.named.size() == records.count ) ? " and " : ", " ;
				}
				text += records.named[i] ;
			}
			if( records.named.size() < records.count ) {
				text += " and " + std::to_string( records.count - records.named.size() ) + " more" ;
			}
			text += ".\n" ;
			params.ostream_tee << text << std::flush ;
		}
	}
}

#include <algorithm>
#include <exception>
#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "ruzerev/check.hpp"
#include "core/context.hpp"
#include "context/variant_matching.hpp"

namespace core {
	namespace {
		// Whether any sample of the source has a value in the column.
		bool any_value_present( ruzerev::CohortIndividualSource const& source, std::size_t column ) {
			for( std::size_t sample = 0; sample < source.get_number_of_individuals(); ++sample ) {
				if( !source.get_entry( sample, column ).is_missing() ) {
					return true ;
				}
			}
			return false ;
		}

		// A conditioning variant of a later cohort that is not cohort 1's
		// variant, with its alleles in either order: its dosage would count
		// an allele the other cohorts' do not.
		struct UnalignedVariant {
			std::size_t cohort ;
			std::string display ;
			ruzerev::VariantIdentifyingData first ;
			ruzerev::VariantIdentifyingData variant ;
		} ;

		// A conditioning variant that one cohort gives a chromosome and
		// another none: the join refuses to take either record for the other.
		struct UnknownChromosome {
			std::size_t cohort ;
			std::string display ;
			ruzerev::VariantIdentifyingData first ;
			ruzerev::VariantIdentifyingData variant ;
		} ;

		// For a position with a chromosome (`key`, a test's display text) not
		// found in the source so named: where the source has a record at that
		// position without chromosome, the lines that say how to reach it (a
		// position given with a chromosome matches only records on it).
		// Empty otherwise.
		std::string position_without_chromosome_advice(
			std::vector< ruzerev::SNPDataSource::UniquePtr > const& sources,
			parameters::SNPConditioningSpec const& spec,
			std::string const& source_spec,
			std::string const& key
		) {
			ruzerev::PositionMatchesTest const* test = nullptr ;
			for( auto const& entry: spec ) {
				if( entry.first->display() == key ) {
					test = dynamic_cast< ruzerev::PositionMatchesTest const* >( entry.first.get() ) ;
				}
			}
			if( !test || test->position().chromosome().is_missing() ) {
				return "" ;
			}
			ruzerev::GenomePosition const& wanted = test->position() ;
			for( std::size_t c = 0; c < sources.size(); ++c ) {
				ruzerev::SNPDataSource& source = *sources[c] ;
				if( source.get_source_spec() != source_spec ) {
					continue ;
				}
				try {
					source.reset_to_start() ;
					ruzerev::VariantIdentifyingData variant ;
					while( source.get_snp_identifying_data( &variant ) ) {
						source.ignore_snp_probability_data() ;
						ruzerev::GenomePosition const& at = variant.get_position() ;
						if( at.chromosome().is_missing() && at.position() == wanted.position() ) {
							std::string const position = std::to_string( wanted.position() ) ;
							return "!! The file gives its variants no chromosome (its record at position " + position + " is "
								+ impl::describe_variant( variant ) + "), and a position given with a chromosome matches only a record"
								" on that chromosome. Give the position alone (-condition_on pos=" + position + "), or give the file's"
								" variants their chromosome (-assume_chromosome " + std::string( wanted.chromosome() )
								+ ", for a file that does not name chromosomes in a column of its own).\n" ;
						}
					}
				} catch( std::exception const& ) {
					// Its fault is not the one being reported: no advice.
				}
				return "" ;
			}
			return "" ;
		}

		// The number of different variants the request names: requests whose
		// tests show the same text name the same variant.
		std::size_t count_variants( parameters::SNPConditioningSpec const& spec ) {
			std::set< std::string > displays ;
			for( auto const& entry: spec ) {
				displays.insert( entry.first->display() ) ;
			}
			return displays.size() ;
		}
	}

	void context::construct_conditioning_data_sources(
		SampleSources* sample_sources,
		GenotypeSources* genotype_sources,
		parameters::SNPConditioningSpec const& spec
	) {
		RUZ_CHECK( sample_sources && !sample_sources->empty() && ( *sample_sources )[0] ) ;
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		ruzerev::CohortIndividualSource::ColumnSpec const old_spec = ( *sample_sources )[0]->get_column_spec() ;

		try {
			m_conditioning_variants = unsafe_construct_conditioning_data_sources( sample_sources, genotype_sources, spec ) ;
		}
		catch( ruzerev::KeyNotFoundError const& e ) {
			out << "!! Error (" << e.what() << "): could not condition on SNP \"" << e.get_key()
				<< "\" because it was not found in the source \"" << e.get_source() << "\".\n"
				<< position_without_chromosome_advice( *genotype_sources, spec, e.get_source(), e.get_key() ) ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( ruzerev::ColumnAlreadyExistsError const& e ) {
			out << "!! Error (" << e.what() << "): could not condition on SNP \"" << e.get_key()
				<< "\" because a column called \"" << e.get_key() << "\"\n"
				<< "!! was already found in source \"" << e.get_source() << "\".\n" ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( UnalignedVariant const& e ) {
			out << "!! Error: could not condition on SNP \"" << e.display << "\" because in cohort " << ( e.cohort + 1 )
				<< " (\"" << params.data[ e.cohort ] << "\") it is " << impl::describe_variant( e.variant )
				<< ",\n!! which is not cohort 1's " << impl::describe_variant( e.first ) << ".\n"
				<< "!! A conditioning variant must be at the same chromosome and position in every cohort, with the same"
				<< " alleles (in either order; its dosage then counts cohort 1's second allele in every cohort).\n" ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( UnknownChromosome const& e ) {
			std::vector< std::string > types ;
			for( std::string const& file: params.data ) {
				types.push_back( impl::file_type_of( file, params.filetype ) ) ;
			}
			std::vector< ruzerev::VariantIdentifyingData const* > records( params.data.size(), nullptr ) ;
			records[0] = &e.first ;
			records[ e.cohort ] = &e.variant ;
			out << impl::describe_unknown_chromosome( params.data, types, records, "the conditioning variant \"" + e.display + "\" (-condition_on)" ) ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( ruzerev::DuplicateSNPError const& e ) {
			out << "!! Error (" << e.what() << "): could not condition on SNP \"" << e.get_key()
				<< "\" because more than one SNP with that id\n"
				<< "!! was found in source \"" << e.get_source() << "\".\n" ;
			ruvuzezezo::flush_and_halt( out ) ;
		}

		ruzerev::CohortIndividualSource::ColumnSpec const new_spec = ( *sample_sources )[0]->get_column_spec() ;
		RUZ_CHECK( new_spec.size() >= old_spec.size() + count_variants( spec ) ) ;
		for( std::size_t i = 1; i < sample_sources->size(); ++i ) {
			if( ( *sample_sources )[i]->get_column_spec() != new_spec ) {
				out << "!! Error conditioning on SNPs.  Could this be due to multiple SNPs with the same RSID in one or more cohorts?\n" ;
				ruvuzezezo::flush_and_halt( out ) ;
			}
		}

		// The dosage columns join the covariates, and a sample without a
		// dosage drops out of every test: a variant without a genotype for
		// any sample of a cohort would leave that cohort without a sample to
		// analyse, while the run went on as if it had some.
		for( std::size_t i = 0; i < sample_sources->size(); ++i ) {
			ruzerev::CohortIndividualSource const& samples = *( *sample_sources )[i] ;
			for( std::size_t column = old_spec.size(); column < new_spec.size(); ++column ) {
				// (A cohort without samples is reported as such later.)
				if( samples.get_number_of_individuals() > 0 && !any_value_present( samples, column ) ) {
					std::string const name = new_spec[ column ].name() ;
					// The column is named after the variant's test, then ":" and the kind.
					std::string const variant = name.substr( 0, name.rfind( ':' ) ) ;
					out << "!! Error: could not condition on SNP \"" << variant << "\" because no sample"
						<< ( sample_sources->size() > 1 ? " of the cohort" : "" ) << " in the source \""
						<< ( *genotype_sources )[i]->get_source_spec() << "\" has a genotype for it\n"
						<< "!! (all its genotype probabilities are 0), so no sample"
						<< ( sample_sources->size() > 1 ? " of that cohort" : "" ) << " would be left to analyse.\n" ;
					ruvuzezezo::flush_and_halt( out ) ;
				}
			}
		}

		// The dosage columns join the covariates the tests are adjusted for.
		for( std::size_t column = old_spec.size(); column < new_spec.size(); ++column ) {
			m_conditioning_covariate_names.push_back( new_spec[ column ].name() ) ;
		}
	}

	std::vector< ruzerev::VariantIdentifyingData > context::unsafe_construct_conditioning_data_sources(
		SampleSources* sample_sources,
		GenotypeSources const* genotype_sources,
		parameters::SNPConditioningSpec const& spec
	) const {
		RUZ_CHECK( sample_sources && genotype_sources ) ;
		RUZ_CHECK( sample_sources->size() == params.data.size() && genotype_sources->size() == params.data.size() ) ;
		// Every cohort's columns count the allele cohort 1's count: a later
		// cohort's variant is joined to cohort 1's by the join's rules
		// (chromosome however spelt, position, alleles), and one whose
		// alleles stand the other way round is read the other way round.
		ruzerev::WithSNPDosagesCohortIndividualSource::FoundVariants first ;
		for( std::size_t i = 0; i < sample_sources->size(); ++i ) {
			ruzerev::CohortIndividualSource::ConstUniquePtr& samples = ( *sample_sources )[i] ;
			ruzerev::SNPDataSource& genotypes = *( *genotype_sources )[i] ;
			ruzerev::WithSNPDosagesCohortIndividualSource::Orientation orientation ;
			if( i > 0 ) {
				orientation = [i, &first]( std::string const& display, ruzerev::VariantIdentifyingData const& variant ) {
					auto where = first.begin() ;
					while( where != first.end() && where->first != display ) {
						++where ;
					}
					// Cohort 1 found every variant, or its source raised.
					RUZ_CHECK( where != first.end() ) ;
					ruzerev::VariantIdentifyingData const& theirs = where->second ;
					// The join's rule: a record without chromosome is not
					// one with, in either cohort (on X, males carry one copy).
					if( impl::chromosome_known_in_one( theirs, variant ) && theirs.get_position().position() == variant.get_position().position() ) {
						throw UnknownChromosome{ i, display, theirs, variant } ;
					}
					if( impl::same_variant( theirs, variant ) ) {
						return false ;
					}
					ruzerev::GenomePosition const& a = theirs.get_position() ;
					ruzerev::GenomePosition const& b = variant.get_position() ;
					if( a.position() == b.position() && impl::same_chromosome( a.chromosome(), b.chromosome() )
						&& impl::swapped_alleles( theirs, variant ) ) {
						return true ;
					}
					throw UnalignedVariant{ i, display, theirs, variant } ;
				} ;
			}
			ruzerev::WithSNPDosagesCohortIndividualSource::UniquePtr with_dosages = ruzerev::WithSNPDosagesCohortIndividualSource::create(
				std::move( samples ), genotypes, spec, orientation
			) ;
			if( i == 0 ) {
				first = with_dosages->found_variants() ;
			}
			samples = std::move( with_dosages ) ;
			// The analysis reads every variant, the conditioning ones too.
			genotypes.reset_to_start() ;
		}
		std::vector< ruzerev::VariantIdentifyingData > result ;
		for( auto const& found: first ) {
			result.push_back( found.second ) ;
		}
		return result ;
	}
}

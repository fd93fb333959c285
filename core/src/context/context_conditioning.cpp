#include <algorithm>
#include <exception>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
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
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "core/context.hpp"
#include "context/variant_matching.hpp"

namespace core {
	namespace {
		typedef std::vector< ruzerev::VariantIdentifyingData > Records ;
		typedef std::function< bool ( ruzerev::VariantIdentifyingData const& ) > Predicate ;

		// Whether any sample of the source has a value in the column.
		bool any_value_present( ruzerev::CohortIndividualSource const& source, std::size_t column ) {
			for( std::size_t sample = 0; sample < source.get_number_of_individuals(); ++sample ) {
				if( !source.get_entry( sample, column ).is_missing() ) {
					return true ;
				}
			}
			return false ;
		}

		// Whether `record` is another cohort's record of `variant` by the
		// join's rules: the same position, chromosome (however spelt; a
		// missing one matches any here, for the caller to refuse) and two
		// alleles, in either order. Identifiers are not compared.
		bool record_of( ruzerev::VariantIdentifyingData const& variant, ruzerev::VariantIdentifyingData const& record ) {
			return record.get_position().position() == variant.get_position().position()
				&& impl::same_chromosome( record.get_position().chromosome(), variant.get_position().chromosome() )
				&& ( impl::same_alleles( variant, record ) || impl::swapped_alleles( variant, record ) ) ;
		}

		// Passes a later cohort's record of cohort 1's conditioning variant
		// (record_of), whatever the request named it by: the records a split
		// multi-allelic site leaves at its position, and identifiers that
		// differ between cohorts, are no obstacle. Displays as the request
		// does, so that every cohort's columns have the same names.
		struct RecordOfVariantTest: public ruzerev::VariantIdentifyingDataTest {
			RecordOfVariantTest( std::string const& display, ruzerev::VariantIdentifyingData const& variant ):
				m_display( display ),
				m_variant( variant )
			{}
			std::string display() const override { return m_display ; }
			bool operator()( ruzerev::VariantIdentifyingData const& data ) const override { return record_of( m_variant, data ) ; }
		private:
			std::string const m_display ;
			ruzerev::VariantIdentifyingData const m_variant ;
		} ;

		// A conditioning variant that one cohort gives a chromosome and
		// another none: the join refuses to take either record for the other.
		struct UnknownChromosome {
			std::size_t cohort ;
			std::string display ;
			ruzerev::VariantIdentifyingData first ;
			ruzerev::VariantIdentifyingData variant ;
		} ;

		// A later cohort without a record of cohort 1's conditioning variant.
		struct NotInCohort {
			std::size_t cohort ;
			std::string display ;
			ruzerev::VariantIdentifyingData first ;
		} ;

		// More than one record of a cohort for one requested variant: in
		// cohort 1 records the request names, in a later one records of
		// cohort 1's variant (`first`).
		struct SeveralRecords {
			std::size_t cohort ;
			std::string display ;
			std::optional< ruzerev::VariantIdentifyingData > first ;
		} ;

		// The records of the source that pass the test, in its order. Reads
		// the whole source: for the messages of a refused run only.
		Records records_passing( ruzerev::SNPDataSource& source, Predicate const& passes ) {
			Records result ;
			source.reset_to_start() ;
			ruzerev::VariantIdentifyingData variant ;
			while( source.get_snp_identifying_data( &variant ) ) {
				source.ignore_snp_probability_data() ;
				if( passes( variant ) ) {
					result.push_back( variant ) ;
				}
			}
			return result ;
		}

		// The request's test that displays as `display`.
		ruzerev::VariantIdentifyingDataTest const& test_of( parameters::SNPConditioningSpec const& spec, std::string const& display ) {
			auto const where = std::find_if( spec.begin(), spec.end(), [&display]( auto const& entry ) { return entry.first->display() == display ; } ) ;
			RUZ_CHECK( where != spec.end() ) ;
			return *where->first ;
		}

		ruzerev::VariantIdentifyingData const& found_as( ruzerev::WithSNPDosagesCohortIndividualSource::FoundVariants const& found, std::string const& display ) {
			auto const where = std::find_if( found.begin(), found.end(), [&display]( auto const& entry ) { return entry.first == display ; } ) ;
			// Cohort 1 found every variant, or its source raised.
			RUZ_CHECK( where != found.end() ) ;
			return where->second ;
		}

		std::string listed( Records const& records ) {
			std::string result ;
			for( ruzerev::VariantIdentifyingData const& record: records ) {
				result += "!!   " + impl::describe_variant( record ) + "\n" ;
			}
			return result ;
		}

		// "pos=1:1000", the request that names a record's chromosome and position.
		std::string position_request( ruzerev::VariantIdentifyingData const& record ) {
			ruzerev::GenomePosition const& at = record.get_position() ;
			return "pos=" + ( at.chromosome().is_missing() ? std::string() : std::string( at.chromosome() ) + ":" ) + std::to_string( at.position() ) ;
		}

		// Whether -condition_on reads the identifier as one: not empty or
		// ".", without "%" (a wildcard there), "=" or a blank (which cut the
		// value), and not a dosage name.
		bool can_name( std::string const& id ) {
			static char const* const dosage_names[] = { "add", "gen", "dom", "het", "rec" } ;
			return !id.empty() && id != "." && id.find_first_of( "%= \t" ) == std::string::npos
				&& std::find( std::begin( dosage_names ), std::end( dosage_names ), id ) == std::end( dosage_names ) ;
		}

		// For records of cohort 1's file that one request names together,
		// the lines that say how to name each alone: by an identifier that no
		// other record of the file has (rsid= its first, snpid= a further
		// one); where some record has none, for a VCF given as one file, the
		// bcftools command that gives every record its own (CHROM:POS:REF:ALT)
		// and the requests to give then.
		std::string how_to_name_each(
			ruzerev::SNPDataSource& source,
			Records const& records,
			std::string const& file,
			std::string const& type,
			std::string const& display
		) {
			struct Choice {
				std::size_t record ;
				std::string request ;
				std::unique_ptr< ruzerev::SNPIDMatchesTest > test ;
				std::size_t passed ;
			} ;
			std::vector< Choice > choices ;
			for( std::size_t r = 0; r < records.size(); ++r ) {
				std::vector< ruzerev::string_utils::slice > const ids = records[r].get_identifiers() ;
				for( std::size_t k = 0; k < ids.size(); ++k ) {
					std::string const id( ids[k] ) ;
					if( can_name( id ) ) {
						std::string const key = ( k == 0 ) ? "rsid" : "snpid" ;
						choices.push_back( Choice{ r, key + "=" + id, std::make_unique< ruzerev::SNPIDMatchesTest >( key + "~" + id ), 0 } ) ;
					}
				}
			}
			records_passing( source, [&choices]( ruzerev::VariantIdentifyingData const& variant ) {
				for( Choice& choice: choices ) {
					choice.passed += ( *choice.test )( variant ) ? 1 : 0 ;
				}
				return false ;
			} ) ;
			std::vector< std::string > chosen( records.size() ) ;
			for( Choice const& choice: choices ) {
				if( choice.passed == 1 && chosen[ choice.record ].empty() ) {
					chosen[ choice.record ] = choice.request ;
				}
			}
			auto const alleles = []( ruzerev::VariantIdentifyingData const& record ) {
				return "alleles " + record.get_alleles_as_string( "/" ) ;
			} ;
			if( std::find( chosen.begin(), chosen.end(), std::string() ) == chosen.end() ) {
				std::string result = "!! Name the one to condition on by an identifier that no other record of the file has, in place of " + display + ":\n" ;
				for( std::size_t r = 0; r < records.size(); ++r ) {
					result += "!!   -condition_on " + ruzerev::string_utils::shell_word( chosen[r] ) + "   (" + alleles( records[r] ) + ")\n" ;
				}
				return result ;
			}
			// Records of one variant twice are not told apart by their
			// chromosome, position and alleles either.
			for( std::size_t r = 1; r < records.size(); ++r ) {
				for( std::size_t q = 0; q < r; ++q ) {
					if( impl::same_variant( records[q], records[r] ) ) {
						return "!! The file holds the variant " + impl::describe_variant( records[r] ) + " more than once, and no identifier"
							" names each record alone: keep one of its records.\n" ;
					}
				}
			}
			bool const command = type == "vcf" && file != "-" && file.find( '#' ) == std::string::npos
				&& std::all_of( records.begin(), records.end(), []( ruzerev::VariantIdentifyingData const& record ) {
					return !record.get_position().chromosome().is_missing() && record.number_of_alleles() == 2 ;
				} ) ;
			if( !command ) {
				return "!! No identifier names each of them alone in the file: give its records identifiers of their own, and name the one to"
					" condition on by its identifier.\n" ;
			}
			// The new file is compressed where its name says so, as the reader takes it.
			std::string const name = impl::with_mark( file, "_ids" ) ;
			auto const ends_with = [&name]( std::string const& ending ) {
				return name.size() >= ending.size() && name.compare( name.size() - ending.size(), ending.size(), ending ) == 0 ;
			} ;
			std::string result = "!! No identifier names each of them alone in the file. Write it again with each record's identifier"
				" its CHROM:POS:REF:ALT:\n"
				"!!   bcftools annotate --set-id '%CHROM:%POS:%REF:%FIRST_ALT' " + std::string( ends_with( ".gz" ) || ends_with( ".bgz" ) ? "-Oz" : "-Ov" )
				+ " -o " + ruzerev::string_utils::shell_word( name ) + " " + ruzerev::string_utils::shell_word( file ) + "\n"
				"!! and give -data " + ruzerev::string_utils::shell_word( name ) + " in place of " + ruzerev::string_utils::shell_word( file )
				+ ", with one of these in place of " + display + ":\n" ;
			for( ruzerev::VariantIdentifyingData const& record: records ) {
				ruzerev::GenomePosition const& at = record.get_position() ;
				std::string const id = std::string( at.chromosome() ) + ":" + std::to_string( at.position() ) + ":"
					+ std::string( record.get_allele( 0 ) ) + ":" + std::string( record.get_allele( 1 ) ) ;
				result += "!!   -condition_on " + ruzerev::string_utils::shell_word( "rsid=" + id ) + "   (" + alleles( record ) + ")\n" ;
			}
			return result ;
		}

		// Of the later cohorts, the first whose record of `variant` disagrees
		// with it on whether it has a chromosome, with that record.
		std::optional< std::pair< std::size_t, ruzerev::VariantIdentifyingData > > disagreeing_cohort(
			std::vector< ruzerev::SNPDataSource::UniquePtr > const& sources,
			ruzerev::VariantIdentifyingData const& variant
		) {
			for( std::size_t c = 1; c < sources.size(); ++c ) {
				Records const records = records_passing( *sources[c], [&variant]( ruzerev::VariantIdentifyingData const& record ) {
					return record_of( variant, record ) && impl::chromosome_known_in_one( variant, record ) ;
				} ) ;
				if( !records.empty() ) {
					return std::make_pair( c, records.front() ) ;
				}
			}
			return std::nullopt ;
		}

		// The refusal of records that disagree on whether the variant has a
		// chromosome (cohort 1's `first`, cohort `cohort`'s `other`), saying
		// how to give it one.
		std::string describe_unknown_chromosome(
			std::vector< std::string > const& files,
			std::vector< std::string > const& types,
			std::string const& display,
			ruzerev::VariantIdentifyingData const& first,
			std::size_t cohort,
			ruzerev::VariantIdentifyingData const& other
		) {
			std::vector< ruzerev::VariantIdentifyingData const* > records( files.size(), nullptr ) ;
			records[0] = &first ;
			records[ cohort ] = &other ;
			return impl::describe_unknown_chromosome( files, types, records, "the conditioning variant \"" + display + "\" (-condition_on)" ) ;
		}

		// For a position request given without chromosome that matched cohort
		// 1's record without one, where another cohort gives the variant a
		// chromosome: the line that says that once cohort 1's has it too, the
		// request must name it. Empty for any other request.
		std::string once_chromosome_given(
			ruzerev::VariantIdentifyingDataTest const& test,
			ruzerev::VariantIdentifyingData const& first,
			ruzerev::VariantIdentifyingData const& other
		) {
			auto const* const position = dynamic_cast< ruzerev::PositionMatchesTest const* >( &test ) ;
			if( !position || !position->position().chromosome().is_missing() || !first.get_position().chromosome().is_missing() ) {
				return "" ;
			}
			return "!! Once cohort 1's record has its chromosome, a position without one no longer matches it (one without matches only"
				" records without): give -condition_on " + ruzerev::string_utils::shell_word( position_request( other ) ) + " in place of "
				+ ruzerev::string_utils::shell_word( position_request( first ) ) + ".\n" ;
		}

		// For a position request that matched no record of cohort 1, where
		// cohort 1 has one at that position that the request cannot reach (a
		// position with a chromosome reaches only records on it, one without
		// only records without): the lines that say how to reach it in every
		// cohort. Empty for any other request, and where there is none.
		std::string describe_position_not_found(
			std::vector< ruzerev::SNPDataSource::UniquePtr > const& sources,
			std::vector< std::string > const& files,
			std::vector< std::string > const& types,
			ruzerev::VariantIdentifyingDataTest const& test
		) {
			auto const* const position = dynamic_cast< ruzerev::PositionMatchesTest const* >( &test ) ;
			if( !position ) {
				return "" ;
			}
			ruzerev::GenomePosition const& wanted = position->position() ;
			bool const named = !wanted.chromosome().is_missing() ;
			Records const there = records_passing( *sources[0], [&wanted, named]( ruzerev::VariantIdentifyingData const& record ) {
				return record.get_position().position() == wanted.position() && record.get_position().chromosome().is_missing() == named ;
			} ) ;
			if( there.empty() ) {
				return "" ;
			}
			ruzerev::VariantIdentifyingData const& record = there.front() ;
			std::string const request = ruzerev::string_utils::shell_word( "pos=" + std::to_string( wanted.position() ) ) ;
			auto const disagreeing = disagreeing_cohort( sources, record ) ;
			if( named ) {
				// Cohort 1 gives the variant no chromosome.
				if( disagreeing ) {
					return describe_unknown_chromosome( files, types, test.display(), record, disagreeing->first, disagreeing->second ) ;
				}
				std::string const position_text = std::to_string( wanted.position() ) ;
				return "!! The file gives its variants no chromosome (its record at position " + position_text + " is "
					+ impl::describe_variant( record ) + "), and a position given with a chromosome matches only a record"
					" on that chromosome. Give the position alone (-condition_on pos=" + position_text + "), or give the file's"
					" variants their chromosome (-assume_chromosome " + std::string( wanted.chromosome() )
					+ ", for a file that does not name chromosomes in a column of its own).\n" ;
			}
			// Cohort 1 places the variant on a chromosome.
			std::set< std::string > chromosomes ;
			for( ruzerev::VariantIdentifyingData const& each: there ) {
				chromosomes.insert( each.get_position().chromosome().canonical_name() ) ;
			}
			std::string result = "!! A position given without chromosome matches only a record without one; cohort 1's "
				+ std::string( there.size() == 1 ? "record" : "records" ) + " at position " + std::to_string( wanted.position() )
				+ ( there.size() == 1 ? " is on a chromosome" : " are on chromosomes" ) + ":\n" + listed( there ) ;
			if( chromosomes.size() > 1 ) {
				return result + "!! Give the position with the chromosome of the one to condition on (" + position_request( record ) + ", ...).\n" ;
			}
			std::string const instead = "-condition_on " + ruzerev::string_utils::shell_word( position_request( record ) ) + " in place of " + request ;
			if( disagreeing ) {
				return result + describe_unknown_chromosome( files, types, test.display(), record, disagreeing->first, disagreeing->second )
					+ "!! And give " + instead + ".\n" ;
			}
			return result + "!! Give " + instead + ".\n" ;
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
		RUZ_CHECK( sample_sources && !sample_sources->empty() && ( *sample_sources )[0] && genotype_sources ) ;
		ruvuzezezo::OstreamTee& out = params.ostream_tee ;
		ruzerev::CohortIndividualSource::ColumnSpec const old_spec = ( *sample_sources )[0]->get_column_spec() ;
		GenotypeSources const& sources = *genotype_sources ;
		std::vector< std::string > types ;
		for( std::string const& file: params.data ) {
			types.push_back( impl::file_type_of( file, params.filetype ) ) ;
		}
		// The messages read the files again, and their own faults are not
		// the ones being reported: without them, no advice.
		auto const advice = [&out]( std::function< std::string () > const& lines ) {
			try {
				out << lines() ;
			} catch( std::exception const& ) {
			}
		} ;

		try {
			m_conditioning_variants = unsafe_construct_conditioning_data_sources( sample_sources, genotype_sources, spec ) ;
		}
		catch( ruzerev::KeyNotFoundError const& e ) {
			// Cohort 1 has no record the request names.
			out << "!! Error (" << e.what() << "): could not condition on SNP \"" << e.get_key()
				<< "\" because it was not found in the source \"" << e.get_source() << "\".\n" ;
			advice( [&]() { return describe_position_not_found( sources, params.data, types, test_of( spec, e.get_key() ) ) ; } ) ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( NotInCohort const& e ) {
			out << "!! Error: could not condition on SNP \"" << e.display << "\" because cohort " << ( e.cohort + 1 )
				<< " (\"" << params.data[ e.cohort ] << "\") has no record of cohort 1's " << impl::describe_variant( e.first ) << ".\n"
				<< "!! The variant is taken in every cohort by the join's rules: the same chromosome, position and alleles (in either"
				<< " order); identifiers are not compared.\n" ;
			advice( [&]() {
				// Its records at that position, and elsewhere those the
				// request itself names there.
				ruzerev::VariantIdentifyingData const& first = e.first ;
				auto const at_position = [&first]( ruzerev::VariantIdentifyingData const& record ) {
					return record.get_position().position() == first.get_position().position()
						&& impl::same_chromosome( record.get_position().chromosome(), first.get_position().chromosome() ) ;
				} ;
				ruzerev::VariantIdentifyingDataTest const& test = test_of( spec, e.display ) ;
				Records there, named ;
				records_passing( *sources[ e.cohort ], [&]( ruzerev::VariantIdentifyingData const& record ) {
					if( at_position( record ) ) {
						there.push_back( record ) ;
					} else if( test( record ) ) {
						named.push_back( record ) ;
					}
					return false ;
				} ) ;
				std::string result ;
				if( !there.empty() ) {
					result += "!! Its " + std::string( there.size() == 1 ? "record" : "records" ) + " at that position:\n" + listed( there ) ;
				}
				if( !named.empty() ) {
					result += "!! Its " + std::string( named.size() == 1 ? "record" : "records" ) + " that \"" + e.display + "\" names elsewhere:\n" + listed( named ) ;
				}
				return result ;
			} ) ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( SeveralRecords const& e ) {
			if( e.first ) {
				out << "!! Error: could not condition on SNP \"" << e.display << "\" because cohort " << ( e.cohort + 1 )
					<< " (\"" << params.data[ e.cohort ] << "\") has more than one record of cohort 1's " << impl::describe_variant( *e.first )
					<< " (the same chromosome, position and alleles, in either order):\n" ;
				RecordOfVariantTest const test( e.display, *e.first ) ;
				advice( [&]() { return listed( records_passing( *sources[ e.cohort ], std::cref( test ) ) ) ; } ) ;
				out << "!! A cohort must hold the conditioning variant once.\n" ;
			} else {
				out << "!! Error: could not condition on SNP \"" << e.display << "\" because it names more than one record of cohort 1 (\""
					<< params.data[0] << "\"):\n" ;
				advice( [&]() {
					ruzerev::VariantIdentifyingDataTest const& test = test_of( spec, e.display ) ;
					Records const records = records_passing( *sources[0], std::cref( test ) ) ;
					return listed( records ) + how_to_name_each( *sources[0], records, params.data[0], types[0], e.display ) ;
				} ) ;
			}
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( ruzerev::ColumnAlreadyExistsError const& e ) {
			out << "!! Error (" << e.what() << "): could not condition on SNP \"" << e.get_key()
				<< "\" because a column called \"" << e.get_key() << "\"\n"
				<< "!! was already found in source \"" << e.get_source() << "\".\n" ;
			ruvuzezezo::flush_and_halt( out ) ;
		}
		catch( UnknownChromosome const& e ) {
			out << describe_unknown_chromosome( params.data, types, e.display, e.first, e.cohort, e.variant )
				<< once_chromosome_given( test_of( spec, e.display ), e.first, e.variant ) ;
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
		// Cohort 1's records are those the request names; a later cohort's
		// are its records of cohort 1's variants by the join's rules
		// (chromosome however spelt, position, alleles), so that every
		// cohort's columns count the allele cohort 1's count: one whose
		// alleles stand the other way round is read the other way round.
		ruzerev::WithSNPDosagesCohortIndividualSource::FoundVariants first ;
		for( std::size_t i = 0; i < sample_sources->size(); ++i ) {
			ruzerev::CohortIndividualSource::ConstUniquePtr& samples = ( *sample_sources )[i] ;
			ruzerev::SNPDataSource& genotypes = *( *genotype_sources )[i] ;
			parameters::SNPConditioningSpec request = spec ;
			ruzerev::WithSNPDosagesCohortIndividualSource::Orientation orientation ;
			if( i > 0 ) {
				for( auto& entry: request ) {
					std::string const display = entry.first->display() ;
					entry.first = std::make_shared< RecordOfVariantTest >( display, found_as( first, display ) ) ;
				}
				orientation = [i, &first]( std::string const& display, ruzerev::VariantIdentifyingData const& variant ) {
					ruzerev::VariantIdentifyingData const& theirs = found_as( first, display ) ;
					// The join's rule: a record without chromosome is not
					// one with, in either cohort (on X, males carry one copy).
					if( impl::chromosome_known_in_one( theirs, variant ) ) {
						throw UnknownChromosome{ i, display, theirs, variant } ;
					}
					return !impl::same_alleles( theirs, variant ) ;
				} ;
			}
			// The dosage comes from the field the analysis reads, on its
			// scale: conditioning on another field's dosage would adjust
			// each test for a different variable than the one analysed.
			ruzerev::WithSNPDosagesCohortIndividualSource::Reading const reading = [this, i](
				ruzerev::SNPDataSource& source,
				ruzerev::VariantIdentifyingData const& variant,
				ruzerev::SNPDataSource::GenotypeProbabilitySetter const& setter
			) {
				ruzerev::vcf::GenotypeSetter< ruzerev::SNPDataSource::GenotypeProbabilitySetter > genotype_setter(
					setter, params.genotype_probability_scale
				) ;
				read_genotype_field( i, source, variant, genotype_setter ) ;
				if( !source ) {
					throw ruzerev::MalformedInputError( source.get_source_spec(), static_cast< int >( source.number_of_snps_read() ), -1 ) ;
				}
			} ;
			ruzerev::WithSNPDosagesCohortIndividualSource::UniquePtr with_dosages ;
			try {
				with_dosages = ruzerev::WithSNPDosagesCohortIndividualSource::create( std::move( samples ), genotypes, request, orientation, reading ) ;
			} catch( ruzerev::DuplicateSNPError const& e ) {
				throw SeveralRecords{
					i, e.get_key(), i > 0 ? std::optional< ruzerev::VariantIdentifyingData >( found_as( first, e.get_key() ) ) : std::nullopt
				} ;
			} catch( ruzerev::KeyNotFoundError const& e ) {
				if( i == 0 ) {
					throw ;
				}
				throw NotInCohort{ i, e.get_key(), found_as( first, e.get_key() ) } ;
			}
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

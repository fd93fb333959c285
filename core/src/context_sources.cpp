#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/check.hpp"
#include "core/context.hpp"

namespace core {
	void context::construct_data_sources(
		SampleSources* sample_sources,
		GenotypeSources* genotype_sources,
		std::set< std::string > const& snp_ids,
		std::set< std::string > const& excluded_snp_ids,
		std::string const& range
	) const {
		RUZ_CHECK( sample_sources && genotype_sources ) ;
		// Selections that these plain sources cannot apply are refused rather
		// than ignored: ignoring one would analyse the wrong samples or variants.
		char const* const selection_options[] = {
			"-exclude_samples", "-include_samples", "-exclude_samples_where", "-include_samples_where",
			"-exclude_snps", "-snpid", "-range", "-overlap", "-condition_on"
		} ;
		for( char const* option: selection_options ) {
			if( params.options.check_if_option_was_supplied( option ) ) {
				refuse_unavailable( std::string( "the option " ) + option ) ;
			}
		}
		if(
			!snp_ids.empty() || !excluded_snp_ids.empty() || !range.empty()
			|| !params.exclude_samples.empty() || !params.exclude_snps.empty()
			|| !params.condition_on.empty() || params.flag( "overlap" )
		) {
			refuse_unavailable( "sample and variant selection" ) ;
		}

		params.ostream_tee << "\nInspecting data (this may take some time)...\n" ;
		RUZ_CHECK( params.sample_data.size() == params.data.size() ) ;
		std::string const filetype = params.options.get_value( "-filetype" ) ;
		for( std::size_t i = 0; i < params.data.size(); ++i ) {
			sample_sources->push_back(
				ruzerev::CohortIndividualSource::create( params.sample_data[i], params.missing_code, "categorical" )
			) ;
			genotype_sources->push_back(
				ruzerev::SNPDataSource::create(
					params.data[i],
					ruzerev::Chromosome(),
					std::optional< ruzerev::SNPDataSource::Metadata >(),
					filetype
				)
			) ;
		}
	}
}

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "core/context.hpp"
#include "core/method.hpp"

// The covariates that carry no information of their own over the samples a
// run analyses: constant ones, levels of a discrete one that no such sample
// carries, and covariates (or levels) that are linear functions of the
// intercept and the covariates before them. Left in, each makes the design
// singular: the likelihood-based fits cannot invert their information, and
// the classic ones drop the column on every variant without saying so.

namespace core {
	namespace {
		typedef ruzerev::CohortIndividualSource::Entry Entry ;

		// Collinearity is checked with more samples than this, as the classic
		// tests check each variant's design.
		std::size_t const collinearity_check_sample_limit = 10 ;

		// A design column is a linear function of those before it when the
		// share of its variance (about its mean) that they leave unexplained is
		// at most this: 1 - R² of 1e-10, a residual standard deviation of 1e-5
		// of the column's. Exact copies and sums leave about 1e-16; a
		// conditioning variant whose dosages differ from another's in one
		// sample of a thousand by 0.1 leaves about 1e-5.
		double const unexplained_variance_limit = 1e-10 ;

		// A column named in the message when its part of the combination is at
		// least this share of the dependent column's standard deviation.
		double const named_contribution_limit = 1e-6 ;

		using ruzerev::string_utils::join_as_list ;

		std::string quoted( std::string const& text ) {
			return "\"" + text + "\"" ;
		}

		// One column of the design the covariates make: a continuous
		// covariate's values, or the indicator of one level of a discrete one.
		struct DesignColumn {
			std::size_t covariate ; // index into the chosen covariates
			int place ;             // 1-based place in covariate_names
			int level ;             // mapped level, 0 for a continuous covariate
			std::string label ;     // "age", "site=north"
		} ;
	}

	std::vector< std::string > context::leave_out_covariates_without_information() {
		m_left_out_levels.assign( covariate_names.size(), std::vector< int >() ) ;
		m_left_out_covariates.clear() ;
		// The outcome of -method newml may be a discrete covariate column;
		// -mpheno analyses a sample with any of its phenotypes. Names that
		// are no phenotype are refused later.
		std::vector< int > outcome_phenotypes ;
		int outcome_covariate = 0 ;
		std::vector< std::string > outcomes = params.mpheno ;
		if( params.pheno != "NULL" ) {
			outcomes.assign( 1, params.pheno ) ;
		}
		for( std::string const& name: outcomes ) {
			auto const phenotype = std::find( phenotype_names.begin(), phenotype_names.end(), name ) ;
			auto const covariate = std::find( covariate_names.begin(), covariate_names.end(), name ) ;
			if( phenotype != phenotype_names.end() ) {
				outcome_phenotypes.push_back( int( phenotype - phenotype_names.begin() ) ) ;
			} else if( covariate != covariate_names.end() && params.pheno != "NULL" ) {
				outcome_covariate = int( covariate - covariate_names.begin() ) + 1 ;
			} else {
				return {} ;
			}
		}
		if( outcome_phenotypes.empty() && outcome_covariate == 0 ) {
			return {} ;
		}
		// The likelihood-based test leaves out a sample in no stratum.
		int stratum_covariate = 0 ;
		if( params.method == newml_method && !params.stratify_on.empty() ) {
			auto const covariate = std::find( covariate_names.begin(), covariate_names.end(), params.stratify_on.front() ) ;
			if( covariate != covariate_names.end() ) {
				stratum_covariate = int( covariate - covariate_names.begin() ) + 1 ;
			}
		}

		std::vector< int > const chosen = m_chosen_covariates ;
		std::size_t const C = chosen.size() ;
		std::vector< std::vector< double > const* > rows ;
		for( std::size_t c = 0; c < m_covariates.size(); ++c ) {
			for( std::size_t i = 0; i < m_covariates[c].size(); ++i ) {
				std::vector< double > const& row = m_covariates[c][i] ;
				bool present = ( outcome_covariate == 0 ) || !parameters::is_missing( row[ std::size_t( outcome_covariate ) ] ) ;
				present = present && ( stratum_covariate == 0 || !parameters::is_missing( row[ std::size_t( stratum_covariate ) ] ) ) ;
				bool any_outcome = outcome_phenotypes.empty() ;
				for( int phenotype: outcome_phenotypes ) {
					any_outcome = any_outcome || !parameters::is_missing( m_phenotypes[c][i][ std::size_t( phenotype ) ] ) ;
				}
				present = present && any_outcome ;
				for( std::size_t j = 0; present && j < C; ++j ) {
					present = !parameters::is_missing( row[ std::size_t( chosen[j] ) ] ) ;
				}
				if( present ) {
					rows.push_back( &row ) ;
				}
			}
		}
		std::size_t const analysed = rows.size() ;
		std::vector< std::string > messages ;
		if( analysed < 2 ) {
			return messages ;
		}
		std::string const samples_analysed = "the " + std::to_string( analysed )
			+ " samples analysed (those with the phenotype and every covariate present)" ;

		// Constant covariates, and the levels each discrete one carries.
		std::vector< bool > kept( C, true ) ;
		std::vector< std::vector< int > > carried( C ) ;
		for( std::size_t j = 0; j < C; ++j ) {
			std::size_t const place = std::size_t( chosen[j] ) ;
			bool constant = true ;
			if( covariate_types[ place - 1 ] == "D" ) {
				ruzerev::CrossCohortCovariateValueMapping const& mapping = *m_value_mappings[ m_covariate_column_indices[ place - 1 ] ] ;
				std::size_t const levels = mapping.get_number_of_distinct_mapped_values() ;
				std::vector< std::size_t > counts( levels + 1, 0 ) ;
				for( std::vector< double > const* row: rows ) {
					double const level = ( *row )[ place ] ;
					RUZ_CHECK( level >= 1 && level <= double( levels ) ) ;
					++counts[ std::size_t( level ) ] ;
				}
				std::vector< std::string > not_carried ;
				for( std::size_t level = 1; level <= levels; ++level ) {
					if( counts[ level ] > 0 ) {
						carried[j].push_back( int( level ) ) ;
					} else {
						m_left_out_levels[ place - 1 ].push_back( int( level ) ) ;
						not_carried.push_back( ruzerev::string_utils::quote_for_message(
							ruzerev::string_utils::to_string( mapping.get_unmapped_value( Entry( int( level ) ) ) )
						) ) ;
					}
				}
				constant = carried[j].size() < 2 ;
				if( !constant && !not_carried.empty() ) {
					bool const one = not_carried.size() == 1 ;
					messages.push_back( std::string( one ? "The level " : "The levels " ) + join_as_list( not_carried )
						+ " of the covariate " + quoted( covariate_names[ place - 1 ] ) + ( one ? " is" : " are" ) + " carried by none of "
						+ samples_analysed + ": " + ( one ? "it is" : "they are" ) + " left out of the analysis." ) ;
				}
			} else {
				double const first = ( *rows.front() )[ place ] ;
				for( std::vector< double > const* row: rows ) {
					constant = constant && ( *row )[ place ] == first ;
				}
			}
			if( constant ) {
				kept[j] = false ;
				messages.push_back( "The covariate " + quoted( covariate_names[ place - 1 ] ) + " has one value over " + samples_analysed
					+ ", so it cannot be told from the intercept: it is left out of the analysis." ) ;
				m_left_out_covariates.push_back( LeftOutCovariate{ covariate_names[ place - 1 ], "for its one value over " + samples_analysed, true } ) ;
			}
		}

		// Collinear columns: each taken in the order of the design (the
		// intercept, then every kept covariate's columns in the order chosen,
		// a discrete covariate's levels after its first carried one, its
		// baseline) and left out when the columns kept before it explain it.
		// The cross products of the columns about their means are summed in
		// extended precision; the greedy Cholesky factor of the kept ones
		// gives each new column's unexplained variance.
		std::vector< DesignColumn > columns ;
		for( std::size_t j = 0; j < C; ++j ) {
			if( !kept[j] ) {
				continue ;
			}
			int const place = chosen[j] ;
			std::string const& name = covariate_names[ std::size_t( place ) - 1 ] ;
			if( covariate_types[ std::size_t( place ) - 1 ] == "D" ) {
				ruzerev::CrossCohortCovariateValueMapping const& mapping = *m_value_mappings[ m_covariate_column_indices[ std::size_t( place ) - 1 ] ] ;
				for( std::size_t l = 1; l < carried[j].size(); ++l ) {
					int const level = carried[j][l] ;
					columns.push_back( DesignColumn{ j, place, level,
						name + "=" + ruzerev::string_utils::to_string( mapping.get_unmapped_value( Entry( level ) ) ) } ) ;
				}
			} else {
				columns.push_back( DesignColumn{ j, place, 0, name } ) ;
			}
		}
		std::size_t const K = columns.size() ;
		std::vector< bool > column_kept( K, true ) ;
		// Of each column left out: the kept columns it is a function of
		// (with the intercept), quoted; none for a constant.
		std::vector< std::vector< std::string > > function_of( K ) ;
		auto const describe = []( std::vector< std::string > const& named ) {
			return named.empty() ? std::string( "the intercept" ) : join_as_list( named ) ;
		} ;
		if( analysed > collinearity_check_sample_limit && K >= 2 ) {
			long double const n = static_cast< long double >( analysed ) ;
			// The continuous columns' cross products are summed sample by
			// sample. An indicator's come from sums by level: with a
			// continuous column, the sum of that column's deviations over the
			// level's samples less the indicator's mean times the sum of all
			// of them; with another indicator, the number of samples at both
			// levels less n times the product of their means. A sample then
			// costs the square of the continuous columns and the discrete
			// covariates, not of all columns (a covariate may have hundreds
			// of levels).
			struct Discrete {
				std::size_t place ;
				std::size_t levels ;
				// Per mapped level (from 1), its samples.
				std::vector< std::size_t > counts ;
				// Per mapped level, the sum of each continuous column's
				// deviations over its samples.
				std::vector< long double > sums ;
				// Per discrete covariate before this one, the samples at each
				// pair of levels (this one's level by that one's).
				std::vector< std::vector< std::size_t > > joint ;
			} ;
			std::vector< Discrete > discrete ;
			std::vector< std::size_t > continuous ;
			// Per column: its place among the continuous columns or among the
			// discrete covariates.
			std::vector< std::size_t > index( K, 0 ) ;
			for( std::size_t a = 0; a < K; ++a ) {
				if( columns[a].level == 0 ) {
					index[a] = continuous.size() ;
					continuous.push_back( a ) ;
					continue ;
				}
				std::size_t const place = std::size_t( columns[a].place ) ;
				if( discrete.empty() || discrete.back().place != place ) {
					std::size_t const levels = m_value_mappings[ m_covariate_column_indices[ place - 1 ] ]->get_number_of_distinct_mapped_values() + 1 ;
					Discrete d{ place, levels, std::vector< std::size_t >( levels, 0 ), {}, {} } ;
					for( Discrete const& before: discrete ) {
						d.joint.push_back( std::vector< std::size_t >( levels * before.levels, 0 ) ) ;
					}
					discrete.push_back( std::move( d ) ) ;
				}
				index[a] = discrete.size() - 1 ;
			}
			std::size_t const Q = continuous.size() ;
			std::size_t const D = discrete.size() ;
			std::vector< long double > means( K, 0.0L ) ;
			std::vector< std::size_t > levels( D, 0 ) ;
			for( std::vector< double > const* row: rows ) {
				for( std::size_t a: continuous ) {
					means[a] += ( *row )[ std::size_t( columns[a].place ) ] ;
				}
				for( std::size_t e = 0; e < D; ++e ) {
					Discrete& d = discrete[e] ;
					levels[e] = std::size_t( ( *row )[ d.place ] ) ;
					++d.counts[ levels[e] ] ;
					for( std::size_t f = 0; f < e; ++f ) {
						++d.joint[f][ levels[e] * discrete[f].levels + levels[f] ] ;
					}
				}
			}
			for( std::size_t a = 0; a < K; ++a ) {
				means[a] = ( columns[a].level == 0 )
					? means[a] / n
					: static_cast< long double >( discrete[ index[a] ].counts[ std::size_t( columns[a].level ) ] ) / n ;
			}
			std::vector< long double > continuous_sums( Q * Q, 0.0L ) ;
			std::vector< long double > totals( Q, 0.0L ) ;
			for( Discrete& d: discrete ) {
				d.sums.assign( d.levels * Q, 0.0L ) ;
			}
			std::vector< long double > deviations( Q ) ;
			if( Q > 0 ) {
				for( std::vector< double > const* row: rows ) {
					for( std::size_t p = 0; p < Q; ++p ) {
						deviations[p] = ( *row )[ std::size_t( columns[ continuous[p] ].place ) ] - means[ continuous[p] ] ;
						totals[p] += deviations[p] ;
					}
					for( std::size_t p = 0; p < Q; ++p ) {
						for( std::size_t q = 0; q <= p; ++q ) {
							continuous_sums[ p * Q + q ] += deviations[p] * deviations[q] ;
						}
					}
					for( Discrete& d: discrete ) {
						long double* const sums = d.sums.data() + std::size_t( ( *row )[ d.place ] ) * Q ;
						for( std::size_t p = 0; p < Q; ++p ) {
							sums[p] += deviations[p] ;
						}
					}
				}
			}
			// Kept in extended precision: raw covariates (-use_raw_covariates)
			// of values near 1e-160 have squares below the range of a double.
			auto const G = [&]( std::size_t a, std::size_t b ) -> long double {
				std::size_t const high = std::max( a, b ) ;
				std::size_t const low = std::min( a, b ) ;
				bool const high_indicator = columns[ high ].level != 0 ;
				bool const low_indicator = columns[ low ].level != 0 ;
				if( !high_indicator && !low_indicator ) {
					return continuous_sums[ index[ high ] * Q + index[ low ] ] ;
				}
				if( high_indicator != low_indicator ) {
					std::size_t const indicator = high_indicator ? high : low ;
					std::size_t const other = high_indicator ? low : high ;
					Discrete const& d = discrete[ index[ indicator ] ] ;
					return d.sums[ std::size_t( columns[ indicator ].level ) * Q + index[ other ] ]
						- means[ indicator ] * totals[ index[ other ] ] ;
				}
				// Two indicators; those of one covariate are of different levels
				// (no sample at both) unless the same column.
				std::size_t const e = index[ high ] ;
				std::size_t const f = index[ low ] ;
				std::size_t const L = std::size_t( columns[ high ].level ) ;
				std::size_t const M = std::size_t( columns[ low ].level ) ;
				std::size_t const both = ( e == f )
					? ( L == M ? discrete[e].counts[L] : 0 )
					: discrete[e].joint[f][ L * discrete[f].levels + M ] ;
				return static_cast< long double >( both ) - n * means[ high ] * means[ low ] ;
			} ;
			// Rows of the Cholesky factor of the kept columns' cross products,
			// each as long as the kept columns before it.
			std::vector< std::size_t > kept_columns ;
			std::vector< std::vector< long double > > factor ;
			for( std::size_t a = 0; a < K; ++a ) {
				std::size_t const k = kept_columns.size() ;
				std::vector< long double > y( k, 0.0L ) ;
				for( std::size_t r = 0; r < k; ++r ) {
					long double sum = G( kept_columns[r], a ) ;
					for( std::size_t s = 0; s < r; ++s ) {
						sum -= factor[r][s] * y[s] ;
					}
					y[r] = sum / factor[r][r] ;
				}
				long double unexplained = G( a, a ) ;
				for( long double v: y ) {
					unexplained -= v * v ;
				}
				if( G( a, a ) > 0 && unexplained > unexplained_variance_limit * G( a, a ) ) {
					y.push_back( std::sqrt( unexplained ) ) ;
					factor.push_back( y ) ;
					kept_columns.push_back( a ) ;
					continue ;
				}
				column_kept[a] = false ;
				// The combination: the kept columns' coefficients, from the
				// factor's transpose.
				std::vector< long double > coefficients( k, 0.0L ) ;
				for( std::size_t r = k; r-- > 0; ) {
					long double sum = y[r] ;
					for( std::size_t s = r + 1; s < k; ++s ) {
						sum -= factor[s][r] * coefficients[s] ;
					}
					coefficients[r] = sum / factor[r][r] ;
				}
				std::vector< std::string > named ;
				for( std::size_t r = 0; r < k; ++r ) {
					std::size_t const b = kept_columns[r] ;
					if( std::fabs( coefficients[r] ) * std::sqrt( G( b, b ) ) >= named_contribution_limit * std::sqrt( std::max( G( a, a ), 0.0L ) ) ) {
						named.push_back( quoted( columns[b].label ) ) ;
					}
				}
				function_of[a] = named ;
			}
			// Per covariate: left out when none of its columns stays, else
			// only the levels that do not.
			for( std::size_t j = 0; j < C; ++j ) {
				std::vector< std::size_t > mine ;
				std::vector< std::size_t > dropped ;
				for( std::size_t a = 0; a < K; ++a ) {
					if( columns[a].covariate == j ) {
						mine.push_back( a ) ;
						if( !column_kept[a] ) {
							dropped.push_back( a ) ;
						}
					}
				}
				if( dropped.empty() ) {
					continue ;
				}
				std::string const& name = covariate_names[ std::size_t( chosen[j] ) - 1 ] ;
				if( dropped.size() == mine.size() ) {
					std::vector< std::string > functions_of ;
					for( std::size_t a: dropped ) {
						for( std::string const& named: function_of[a] ) {
							if( std::find( functions_of.begin(), functions_of.end(), named ) == functions_of.end() ) {
								functions_of.push_back( named ) ;
							}
						}
					}
					std::string const of = describe( functions_of ) ;
					kept[j] = false ;
					messages.push_back( "The covariate " + quoted( name ) + " is a linear function of " + of + " over " + samples_analysed
						+ ", so their effects cannot be told apart: it is left out of the analysis." ) ;
					m_left_out_covariates.push_back( LeftOutCovariate{ name, "as a linear function of " + of + " over " + samples_analysed, false } ) ;
					continue ;
				}
				ruzerev::CrossCohortCovariateValueMapping const& mapping = *m_value_mappings[ m_covariate_column_indices[ std::size_t( chosen[j] ) - 1 ] ] ;
				std::string const baseline = ruzerev::string_utils::quote_for_message(
					ruzerev::string_utils::to_string( mapping.get_unmapped_value( Entry( carried[j].front() ) ) )
				) ;
				std::vector< int >& left_out = m_left_out_levels[ std::size_t( chosen[j] ) - 1 ] ;
				for( std::size_t a: dropped ) {
					left_out.push_back( columns[a].level ) ;
					std::string const level = ruzerev::string_utils::quote_for_message(
						ruzerev::string_utils::to_string( mapping.get_unmapped_value( Entry( columns[a].level ) ) )
					) ;
					messages.push_back( "The indicator of the level " + level + " of the covariate " + quoted( name ) + " is a linear function of "
						+ describe( function_of[a] ) + " over " + samples_analysed + ", so their effects cannot be told apart: the level is left out of the analysis"
						" (its samples count with the baseline level " + baseline + ")." ) ;
				}
				std::sort( left_out.begin(), left_out.end() ) ;
			}
		}

		m_chosen_covariates.clear() ;
		for( std::size_t j = 0; j < C; ++j ) {
			if( kept[j] ) {
				m_chosen_covariates.push_back( chosen[j] ) ;
			} else {
				m_left_out_levels[ std::size_t( chosen[j] ) - 1 ].clear() ;
			}
		}
		return messages ;
	}
}

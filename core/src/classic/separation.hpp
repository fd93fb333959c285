#ifndef CORE_CLASSIC_SEPARATION_HPP
#define CORE_CLASSIC_SEPARATION_HPP

// Whether the data of a logistic fit are separated: whether some direction d
// of the parameters has s x'd >= 0 for every design row x, s being +1 for a
// case and -1 for a control, and s x'd > 0 for at least one row. Along such a
// direction the likelihood only grows, so no maximum likelihood estimate
// exists: a fit stops where its steps become small and reports a large
// estimate with a larger standard error, both meaningless. (Complete
// separation has s x'd > 0 for every row, quasi-complete leaves some rows at
// 0.) Where a sample's genotype is uncertain, each genotype it may have (with
// a probability above 0) is one row: all of them must lie on the side of its
// outcome, which is what makes its likelihood grow along d.
//
// Whether they are is decided by the rows alone (separating_cone.hpp: linear
// programs, which no coding or scale of the columns changes), and only a
// separation that moves a genetic parameter takes its estimate away. The
// programs are run where the fit shows a direction of (nearly) vanishing
// information: the smallest eigenvalue of the information relative to the
// rows' cross products (I d = lambda C d), at most 1/4 for any direction and
// unchanged by any reparametrisation, is small along a separating direction
// once the fit has run along it.
//
// The design rows are handed over by a function `rows( visit )` that calls
// visit( x, s ) once per row, x pointing to the row's p values and s being
// +1 or -1. Matrices are p x p, stored whole, row by row. Storage is sized
// once for a largest p.
//
// The likelihood of uncertain genotypes is a mixture: a sample's likelihood
// is the sum over the genotypes it may have of the genotype's probability
// times the logistic probability of its outcome. Its maximum can lie at
// infinity although the rows are not separated: along a direction d, a
// genotype row on its outcome's side (s x'd > 0) tends to its whole
// probability, one on the other side to nothing, one at 0 keeps its value.
// Where every certain carrier is a control and the one case that may carry
// does so with a small probability, the controls gain more than the case
// loses as the effect runs to minus infinity, and the likelihood rises
// toward that limit without reaching it. A fit there runs away, slowing as
// the gains shrink, and stops where they fall below its tolerance. Such a
// fit is recognised by its limit: along the candidate direction (either
// way) the likelihood's limit lies above its value at the estimates, where
// at a maximum it would lie below. Samples are handed over by a function
// `samples( visit )` that calls visit( x, probabilities, count, s ) once per
// sample, x[j] pointing to the row (p values) of its j-th possible genotype
// and probabilities[j] > 0 to that genotype's probability, j < count.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include "classic/separating_cone.hpp"

namespace core {
	namespace separation {
		// Below this eigenvalue of the information relative to the rows'
		// cross products (the mean of mu ( 1 - mu ) over the rows that
		// inform the direction, weighted by their squared values along it,
		// at most 1/4) the rows are looked at. A fit on separated rows stops
		// with them near mu ( 1 - mu ) = 1e-3, or below.
		double const candidate_limit = 0.01 ;

		// The Newton step of a climb from a point of that gradient and
		// Hessian (its lower triangle) over the directions of positive
		// curvature, those curving less than 1e-10 of the largest left out;
		// returns the largest curvature's size (the step is 0 where it is
		// not above 0). Where `upward` is given, it is the step that also
		// climbs each direction curving up by more than that, as if it
		// curved down as much (to where its slope would vanish were it so):
		// a mixture's limit is not concave, and where its rise runs along
		// such a direction a Newton step that leaves it out stalls below
		// the top.
		inline double newton_step( Eigen::MatrixXd const& hessian, Eigen::VectorXd const& gradient, Eigen::VectorXd* step, Eigen::VectorXd* upward = nullptr ) {
			Eigen::MatrixXd const information = -Eigen::MatrixXd( hessian.selfadjointView< Eigen::Lower >() ) ;
			Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const solver( information ) ;
			double const top = solver.eigenvalues().cwiseAbs().maxCoeff() ;
			step->setZero( gradient.size() ) ;
			if( upward ) {
				upward->setZero( gradient.size() ) ;
			}
			if( !( top > 0 ) ) {
				return top ;
			}
			for( Eigen::Index a = 0; a < gradient.size(); ++a ) {
				double const lambda = solver.eigenvalues()( a ) ;
				if( lambda > 1e-10 * top ) {
					Eigen::VectorXd const v = solver.eigenvectors().col( a ) ;
					*step += ( v.dot( gradient ) / lambda ) * v ;
				} else if( upward && lambda < -1e-10 * top ) {
					Eigen::VectorXd const v = solver.eigenvectors().col( a ) ;
					*upward -= ( v.dot( gradient ) / lambda ) * v ;
				}
			}
			if( upward ) {
				*upward += *step ;
			}
			return top ;
		}

		// Climbs a limit of a likelihood from *b, where its value is
		// `current`, by Newton's steps over the directions of positive
		// curvature (the others are those the limit leaves undetermined,
		// or where it curves up), each shortened until it raises the
		// value; from where such a step no longer does, over those curving
		// up too (newton_step's with `upward`): the climb follows the rise
		// Newton's steps follow as far as they climb, and goes on from
		// there. It ends where it has converged as a fit does, on the
		// Newton decrement (the gradient times the step, twice what the
		// quadratic model gains by the whole step) falling to the rounding
		// of the value, or where no step raises the value beyond rounding
		// (*rest then true), at most 1000 steps (a limit whose own top
		// lies at infinity is climbed to it by steps whose gains can
		// shrink slowly). evaluate( at, derivatives ) returns the value at
		// `at` and, with derivatives, leaves its gradient in `gradient` and
		// its Hessian's lower triangle in `hessian`, as it has done at *b;
		// its value must not depend on whether derivatives are asked for,
		// the climb asking for them at a point whose value it has only
		// where it steps on from there. Returns the value at the *b left.
		// A climb whose value matters only where it reaches `floor` stops
		// where it runs off to a limit of its own at infinity that leaves
		// it below `floor`: its last steps Newton steps on a concave model,
		// each gaining less than half the one before, and `floor` more
		// than a thousand times the last gain above it (a climb still
		// turning, over directions curving up, can rise much further; one
		// whose steps are shortened on a concave model, as up a ridge that
		// curves, gains less at each turn than the whole step would).
		// With `turn_early`, the climb turns to the directions curving up
		// as soon as a step over those curving down gains no more than
		// rounding, in place of going on with such steps: a limit run off
		// to one of its own along the directions curving down can creep
		// on by gains of 1e-10 for hundreds of steps before one stalls.
		template< typename Evaluate >
		double maximise_limit(
			Evaluate const& evaluate, Eigen::VectorXd* b, Eigen::VectorXd const& gradient, Eigen::MatrixXd const& hessian,
			double current, bool* rest, double floor = -std::numeric_limits< double >::infinity(), bool turn_early = false
		) {
			Eigen::Index const p = b->size() ;
			*rest = false ;
			double previous = std::numeric_limits< double >::infinity() ;
			// How many steps in a row have been settled so.
			int settled = 0 ;
			// Whether the steps climb the directions curving up too: from
			// where a step over those curving down no longer climbs.
			bool climbing_up = false ;
			Eigen::VectorXd candidate( p ), step( p ), upward( p ) ;
			// Whether step and upward are those of the derivatives at *b
			// (a step over the directions curving down that stalled is
			// tried again over those curving up, from the same point).
			bool stepped = false ;
			for( int iteration = 0; iteration < 1000 && !*rest; ++iteration ) {
				if( !stepped && !( newton_step( hessian, gradient, &step, &upward ) > 0 ) ) {
					break ;
				}
				stepped = false ;
				double const rounding = 1e-12 * std::max( 1.0, std::abs( current ) ) ;
				// Converged as a fit does: the Newton decrement, over every
				// direction the step may climb, is rounding (the step is
				// still taken where it rises: the derivatives just taken
				// are for a step).
				bool const converged = !( upward.dot( gradient ) >= 1e2 * rounding ) ;
				// Whether the model is concave here (no direction curves up).
				bool const concave = upward == step ;
				if( climbing_up ) {
					step = upward ;
				}
				// The slope along the step, twice the gain the quadratic
				// model gives the whole step.
				double const slope = step.dot( gradient ) ;
				bool moved = false ;
				double next = current ;
				// The share of the step tried: the whole first, then where
				// the value along it, taken as a parabola through the
				// value and slope at the start and the value at the
				// share that failed, is highest (between a tenth and a
				// half of that share), or half of it where the value
				// there is not finite; at least 2^-30 in all.
				double share = 1.0 ;
				for( int halving = 0; halving < 30 && share >= 0x1p-30; ++halving ) {
					candidate = *b + share * step ;
					double const value = evaluate( candidate, false ) ;
					if( std::isfinite( value ) && value > current ) {
						*b = candidate ;
						next = value ;
						moved = true ;
						break ;
					}
					if( !( 0.5 * slope * share >= rounding ) ) {
						// The model gains rounding for this share, and
						// less for any shorter: no part of the step
						// raises the value beyond rounding.
						break ;
					}
					double cut = 0.5 ;
					if( std::isfinite( value ) ) {
						// The parabola's top, as a share of this share.
						double const rise = slope * share ;
						double const peak = 0.5 * rise / ( rise - ( value - current ) ) ;
						cut = std::min( 0.5, std::max( 0.1, peak ) ) ;
					}
					share *= cut ;
				}
				if( !moved && !converged && !climbing_up && !concave ) {
					// A step over the directions curving down has stalled
					// where the value still rises along one curving up.
					climbing_up = true ;
					stepped = true ;
					--iteration ;
					continue ;
				}
				if( !moved ) {
					// No step raises it: at its highest up to rounding.
					*rest = true ;
					break ;
				}
				double const change = next - current ;
				current = next ;
				bool const whole = share == 1.0 && concave ;
				// A whole step on a concave model that gains rounding has
				// converged: the next one would gain less still.
				*rest = converged || ( whole && change < rounding ) ;
				if( turn_early && !concave && !climbing_up && change < rounding ) {
					climbing_up = true ;
				}
				settled = ( concave && change < 0.5 * previous ) ? settled + 1 : 0 ;
				if( settled >= 2 && current + 1e3 * change < floor ) {
					break ;
				}
				previous = change ;
				if( !*rest && iteration + 1 < 1000 ) {
					// The derivatives at the new point, for the next step
					// only (the value is the one just taken there).
					evaluate( *b, true ) ;
				}
			}
			return current ;
		}

		// Climbs a likelihood from *b as maximise_limit does, each step
		// kept within a radius of the rows' linear predictors (reach( step )
		// the largest change a step makes to one), which doubles where a
		// step cut to it gains more than half what its quadratic model
		// predicts and shrinks where no step of that size climbs: a climb
		// whose Newton steps would leap out to where the rows are all at
		// their limits (the likelihood's rise there too slight to turn
		// it) follows the way it rises instead. Stops where a whole step
		// gains rounding, or after `iterations` steps; the derivatives are
		// those at *b on entry, and are taken at a point stepped to only
		// where a step is made from it (not where the climb ends there).
		template< typename Evaluate, typename Reach >
		double climb_guarded(
			Evaluate const& evaluate, Reach const& reach, Eigen::VectorXd* b, Eigen::VectorXd const& gradient, Eigen::MatrixXd const& hessian,
			double current, double* radius, int iterations
		) {
			Eigen::Index const p = b->size() ;
			// Whether the derivatives are those at *b.
			bool taken = true ;
			for( int iteration = 0; iteration < iterations; ++iteration ) {
				if( !taken ) {
					// (The value there is the one just taken.)
					evaluate( *b, true ) ;
					taken = true ;
				}
				Eigen::VectorXd step( p ) ;
				double const top = newton_step( hessian, gradient, &step ) ;
				if( !( top > 0 ) || !std::isfinite( top ) ) {
					break ;
				}
				double const whole = reach( step ) ;
				if( !( whole > 0 ) || !std::isfinite( whole ) ) {
					break ;
				}
				bool const cut = whole > *radius ;
				step *= cut ? *radius / whole : 1.0 ;
				Eigen::MatrixXd const information = -Eigen::MatrixXd( hessian.selfadjointView< Eigen::Lower >() ) ;
				double const predicted = step.dot( gradient ) - 0.5 * step.dot( information * step ) ;
				double const value = evaluate( Eigen::VectorXd( *b + step ), false ) ;
				if( !( std::isfinite( value ) && value > current ) ) {
					*radius = 0.25 * std::min( *radius, whole ) ;
					if( !( *radius > 1e-6 ) ) {
						break ;
					}
					continue ;
				}
				*b += step ;
				double const change = value - current ;
				current = value ;
				taken = false ;
				if( !cut && change < 1e-12 * std::max( 1.0, std::abs( current ) ) ) {
					break ;
				}
				if( cut && change > 0.5 * predicted ) {
					*radius *= 2.0 ;
				}
			}
			return current ;
		}

		// Climbs a likelihood out along a limit's direction in stages: a
		// guarded climb (which turns the direction and moves the finite
		// parameters as the likelihood rises), then the point's distance
		// from `anchor` (the finite part the climb started from) doubled,
		// until a stage gains rounding, at most 40 stages. evaluate, reach,
		// the derivatives and *b as for climb_guarded. Returns the highest
		// value reached where the climb ends its last stage as high as any
		// before, farther out (on its way to a limit), and -infinity where
		// it comes back to where the stage before ended (a finite maximum).
		template< typename Evaluate, typename Reach >
		double climb_in_stages(
			Evaluate const& evaluate, Reach const& reach, Eigen::VectorXd* b, Eigen::VectorXd const& anchor,
			Eigen::VectorXd const& gradient, Eigen::MatrixXd const& hessian, double current
		) {
			double radius = 1.0 ;
			double previous = -std::numeric_limits< double >::infinity() ;
			double best = current ;
			// How far each stage's end lies from the anchor (the largest
			// change of a row's linear predictor).
			double out = 0, before = 0 ;
			for( int stage = 0; stage < 40; ++stage ) {
				current = climb_guarded( evaluate, reach, b, gradient, hessian, current, &radius, 30 ) ;
				best = std::max( best, current ) ;
				before = out ;
				out = reach( *b - anchor ) ;
				if( current - previous < 1e-10 * std::max( 1.0, std::abs( current ) ) ) {
					break ;
				}
				previous = current ;
				Eigen::VectorXd const moved = anchor + 2.0 * ( *b - anchor ) ;
				double const there = evaluate( moved, true ) ;
				if( !std::isfinite( there ) ) {
					break ;
				}
				*b = moved ;
				// Its derivatives are those just taken.
				current = there ;
				best = std::max( best, current ) ;
				radius = std::max( radius, 1.0 ) ;
			}
			bool const running = out > 1.5 * before && current >= best - 1e-8 * std::max( 1.0, std::abs( best ) ) ;
			return running ? best : -std::numeric_limits< double >::infinity() ;
		}

		class Check {
		public:
			// Room for up to `max_parameters` parameters.
			explicit Check( int max_parameters ) ;

			// Whether a direction of (nearly) vanishing information exists at
			// the fit: `information` is the information at the estimates,
			// `cross_products` the sum of x x' over the rows (weighted as the
			// rows are, by their counts or probabilities); false when there is
			// none, or when the cross products are not positive definite.
			// Keeps the direction for mixture_rises().
			bool find_candidate( double const* information, double const* cross_products, int p ) ;

			// Takes the direction of the parameters (p values) as the
			// candidate, in place of the one find_candidate found.
			void take_candidate( double const* parameters ) ;

			// Whether the mixture likelihood of `samples` rises, along the
			// candidate or against it, to a limit above its value at
			// `parameters` (the estimates, p values): its maximum then lies
			// at infinity, not at the estimates. *gain is the limit's log
			// less the log-likelihood at the estimates, when it rises (five
			// passes over the samples).
			template< typename Samples >
			bool mixture_rises( Samples const& samples, double const* parameters, double* gain ) ;

			// What the rows say (by the linear programs of separating_cone.hpp):
			// no separation, one only among parameters that are not
			// `genetic` (their estimates run away, the genetic ones have a
			// finite value at the supremum), or one that moves a genetic
			// parameter. `genetic` has p flags; nullptr counts every
			// parameter. The cone keeps which rows are separated.
			enum class Verdict { not_separated, others_separated, separated } ;
			template< typename Visit >
			// `known` (a flag per row, or nullptr): rows shown to be
			// separated already (Cone::find_separated).
			Verdict decide( Visit const& rows, int p, bool const* genetic, char const* known = nullptr ) ;
			Cone const& cone() const { return m_cone ; }
			// Gives back the room the rows of a decision and of a candidate's
			// settling take, which a check of a large design should not keep
			// while it goes on to other work (the verdict and which rows are
			// separated stay).
			void release_rows() {
				m_cone.release() ;
				std::vector< double >().swap( m_tied_rows ) ;
			}

			// The rows of the parameters that are not genetic alone (each
			// sample's distinct ones, in order) and which of them those
			// parameters separate: the same for every variant tested on the
			// same samples, decided again only where the rows differ.
			struct KnownRows {
				std::vector< double > rows ;
				std::vector< char > separated ;
				bool any = false ;
				// Room for a design's rows of those parameters, each row's
				// index among them and its flag.
				std::vector< double > candidate ;
				std::vector< int > index ;
				std::vector< char > flags ;
			} ;
			KnownRows& covariate_rows() { return m_covariate_rows ; }

			// After decide() found separated rows, for the mixture
			// likelihood of `samples` (visited in the order the rows were,
			// each sample's genotypes of probability above 0 in the same
			// order): the log of its supremum less its log at `parameters`
			// (p values). Along the separating direction every row of S
			// tends to its outcome's probability 1 and the rows of R keep
			// their values, the likelihood rising all the way (each sample's
			// terms do): so the supremum is the highest value of the limit
			// in which a sample's rows of S count with their whole
			// probability and those of R as at their linear predictor. (A
			// sample whose genotypes all lie in S contributes its total; one
			// with some in R keeps the others' probabilities as a floor, so
			// that it is not left out as a sample of certain genotype
			// would be.) That limit is maximised by Newton's steps over the
			// directions R determines, from the parameters, each step
			// taken only where it raises the limit.
			// *reached is false where the steps did not come to rest.
			// `separated_rows` (where given: a flag per row, in the same
			// order) says which rows are separated in place of the cone.
			template< typename Samples >
			double separated_gain( Samples const& samples, double const* parameters, int p, bool* reached = nullptr, char const* separated_rows = nullptr ) ;

			// Whether the rows are separated along a direction that moves a
			// genetic parameter, looked at where the fit shows a direction of
			// (nearly) vanishing information (a condition that no
			// reparametrisation changes).
			template< typename Visit >
			bool separated( double const* information, double const* cross_products, int p, Visit const& rows, bool const* genetic = nullptr ) {
				if( !find_candidate( information, cross_products, p ) ) {
					return false ;
				}
				return decide( rows, p, genetic ) == Verdict::separated ;
			}

			// Why a fit of a mixture likelihood is no maximum, if the check
			// finds a reason: separated rows, or a likelihood rising toward a
			// limit at infinity though the rows are not separated.
			enum class Finding { neither, separated, no_finite_maximum } ;

			// Both questions, for a fit of the mixture likelihood at
			// `parameters`: where a direction of vanishing information exists,
			// whether it or the estimates' direction separates the rows, and
			// otherwise whether the likelihood rises along it or them to a
			// limit above the fit (*gain, as mixture_rises gives it). The one
			// sequence every fit of that likelihood asks it in.
			template< typename Visit, typename Samples >
			Finding examine(
				double const* information, double const* cross_products, int p,
				Visit const& rows, Samples const& samples, double const* parameters, double* gain,
				bool const* genetic = nullptr
			) {
				if( !find_candidate( information, cross_products, p ) ) {
					return Finding::neither ;
				}
				Verdict const decision = decide( rows, p, genetic ) ;
				if( decision == Verdict::separated ) {
					return Finding::separated ;
				}
				if( decision == Verdict::others_separated ) {
					// The genetic estimates are at their value at the
					// supremum; the likelihood rises only along the others.
					return Finding::neither ;
				}
				return mixture_finding( information, cross_products, p, samples, parameters, gain ) ;
			}

			// The second question alone, for rows that are not separated:
			// whether the mixture likelihood rises along the direction of
			// vanishing information, or the estimates', to a limit above
			// the fit.
			template< typename Samples >
			Finding mixture_finding(
				double const* information, double const* cross_products, int p,
				Samples const& samples, double const* parameters, double* gain
			) {
				if( !find_candidate( information, cross_products, p ) ) {
					return Finding::neither ;
				}
				bool rises = mixture_rises( samples, parameters, gain ) ;
				if( !rises ) {
					take_candidate( parameters ) ;
					rises = mixture_rises( samples, parameters, gain ) ;
				}
				return rises ? Finding::no_finite_maximum : Finding::neither ;
			}

			// The second question asked of the supremum, for rows that are
			// not separated: whether the mixture likelihood's supremum lies
			// at infinity along the direction of vanishing information, one
			// of `count` further directions (p values each, in the
			// parameters' units, one after another), or the estimates'. The
			// limit along each (each row on its outcome's side at its whole
			// probability, each on the other at nothing, those at 0 as the
			// parameters give them) is maximised over the parameters as
			// separated_gain maximises its limit; where it reaches the fit's
			// log-likelihood (to rounding) or rises above it, and the
			// likelihood on the way there does not pass it, the fit is no
			// maximum: it stopped on a rise too slight for its tolerance,
			// wherever that was (a stratum whose possible carriers all have
			// probabilities of a few thousandths rises by 1e-5 in all).
			// *gain is then the highest such supremum's log less the fit's
			// (0 where they agree to rounding), whatever -tolerance; with
			// `first_suffices`, where only whether there is one matters, that
			// of the first found (the way the estimates lie tried first).
			// `starts` (where given, p values for each further direction)
			// are where those directions' limits are maximised from, in
			// place of the parameters (those whose first value is NaN from
			// the parameters, as without starts): a limit whose rows are
			// parted far from the way the fit ran off is maximised from a
			// point where the rows it leaves at 0 are not already run out.
			template< typename Samples >
			Finding supremum_finding(
				double const* information, double const* cross_products, int p,
				Samples const& samples, double const* parameters, double const* directions, int count,
				bool first_suffices, double* gain, double const* starts = nullptr
			) {
				auto const limit = [&]( int sign, double* fitted ) {
					m_limit_maximum.resize( std::size_t( std::max( m_p, 0 ) ) ) ;
					double const* const start = own_start( starts ) ;
					// A limit that cannot come within twice the climbs'
					// margin of the fit is neither climbed nor reaches it:
					// it is not maximised.
					double const hopeless = -2.0 * climb_margin ;
					m_remember_fit = true ;
					double const gain = limit_gain( samples, parameters, m_p, [&]( int row, double const*, double ) {
						return sign * int( m_sides[ std::size_t( row ) ] ) ;
					}, nullptr, fitted, m_limit_maximum.data(), 0, start, &hopeless ) ;
					m_remember_fit = false ;
					if( !std::isfinite( gain ) ) {
						return gain ;
					}
					// A limit whose rows' sides were read off the fit's
					// direction can lie a little below where the likelihood
					// rises to, the effects turning as they run off: the
					// likelihood is climbed from the limit's maximum, out
					// along the candidate. (A limit far below the fit leads
					// nowhere near it; where only whether there is a limit
					// matters, one that reaches the fit is enough.)
					// (A limit maximised from a start of its own has its
					// rows parted where no turn of the effects parts them
					// better: its edge leaves the rows at 0 free.)
					if( !( gain > -climb_margin ) || ( first_suffices && gain >= -rounding_of( *fitted ) ) || start ) {
						return gain ;
					}
					double const climbed = climb_from_limit( samples, sign ) ;
					return std::max( gain, climbed - *fitted ) ;
				} ;
				auto const below = [&]( int way, double highest, double zero, double bound ) {
					return stays_below( samples, parameters, way, highest, zero, bound ) ;
				} ;
				m_starts = starts ;
				// Every limit of the search is maximised from the same
				// parameters: the likelihood there is taken once.
				m_fit_known = false ;
				m_limits_by_sides = true ;
				m_limit_rows_searched = true ;
				m_limit_rows_kept = false ;
				Finding const finding = supremum_finding( information, cross_products, p, samples, parameters, directions, count, first_suffices, gain, limit, below ) ;
				m_limit_rows_searched = false ;
				m_limit_rows_kept = false ;
				m_limits_by_sides = false ;
				m_fit_known = false ;
				m_starts = nullptr ;
				return finding ;
			}

			// The same for a likelihood of another form whose limits are
			// read off the same rows (the multinomial's: a row per sample,
			// genotype and outcome other than its own, the sample's outcome
			// beating the other along d where x'd > 0). The likelihood's own
			// parts: limit( sign, &fitted ) is the log of the supremum of
			// its limit along sign times the candidate (row r tending to
			// its side( r ) times sign), less its log at the parameters
			// (into fitted); below( way, highest, zero, bound ) whether the
			// likelihood at the parameters plus 1, 2, 4, ... 32 times
			// candidate_step( highest ) (way 0) or minus it (way 1) stays at
			// or below `bound` above its value at the parameters.
			template< typename Samples, typename Limit, typename Below >
			Finding supremum_finding(
				double const* information, double const* cross_products, int p,
				Samples const& samples, double const* parameters, double const* directions, int count,
				bool first_suffices, double* gain, Limit const& limit, Below const& below
			) {
				bool found = false ;
				double highest = 0 ;
				m_tried_sides.clear() ;
				m_tried_limits.clear() ;
				m_tried_starts.clear() ;
				m_tried_reached.clear() ;
				auto const consider = [&]() {
					double reached = 0 ;
					if( !( found && first_suffices ) && limit_reaches_fit( samples, parameters, first_suffices, &reached, limit, below ) && ( !found || reached > highest ) ) {
						found = true ;
						highest = reached ;
					}
				} ;
				if( take_scale( cross_products, p ) ) {
					for( int k = 0; k < count; ++k ) {
						take_candidate( directions + std::size_t( k ) * std::size_t( p ) ) ;
						m_further = k ;
						consider() ;
					}
				}
				m_further = -1 ;
				if( find_candidate( information, cross_products, p ) ) {
					consider() ;
				}
				if( take_scale( cross_products, p ) ) {
					take_candidate( parameters ) ;
					consider() ;
				}
				if( !found ) {
					return Finding::neither ;
				}
				*gain = highest ;
				return Finding::no_finite_maximum ;
			}

			// The rounding of a log-likelihood's sums of this size: a limit's
			// and a fit's differ by it where the fit has run on to its limit.
			static double rounding_of( double log_likelihood ) {
				return 1e-10 * std::max( 1.0, std::abs( log_likelihood ) ) ;
			}

			// Row r's side of the candidate that supremum_finding is
			// trying: +1, -1, or 0 at rounding.
			int side_of( int r ) const { return m_sides[ std::size_t( r ) ] ; }
			// Which of supremum_finding's further directions it is trying
			// (-1 for the others).
			int further() const { return m_further ; }
			// The candidate in the parameters' units, scaled by 1 / `highest`
			// (the largest row along it, as below() is handed it): the
			// change of the parameters that moves that row by 1 (p values
			// into step).
			void candidate_step( double highest, double* step ) const {
				for( int j = 0; j < m_p; ++j ) {
					step[j] = m_scale[ std::size_t( j ) ] * m_direction[ std::size_t( j ) ] / highest ;
				}
			}

			// The part of a point (p values) along the candidate, in the
			// units of candidate_step( 1 ).
			double candidate_part( double const* point ) const {
				double along = 0 ;
				for( int j = 0; j < m_p; ++j ) {
					along += point[j] / m_scale[ std::size_t( j ) ] * m_direction[ std::size_t( j ) ] ;
				}
				return along ;
			}

		private:
			// The logistic probability of u, and its change from u to v,
			// each without cancellation.
			static double outcome_probability( double u ) {
				double const e = std::exp( -std::abs( u ) ) ;
				return ( u >= 0 ) ? 1.0 / ( 1.0 + e ) : e / ( 1.0 + e ) ;
			}
			static double outcome_change( double u, double v ) {
				if( u >= 0 && v >= 0 ) {
					// 1 - sigma(v) is exp(-v) / (1 + exp(-v)).
					double const eu = std::exp( -u ), ev = std::exp( -v ) ;
					return eu / ( 1.0 + eu ) - ev / ( 1.0 + ev ) ;
				}
				return outcome_probability( v ) - outcome_probability( u ) ;
			}

			int m_max ;
			int m_p ;
			// The direction in scaled units: x'd = sum x_j m_scale[j]
			// m_direction[j].
			std::vector< double > m_direction ;
			// 1 / sqrt( C_jj ): the rows are compared in these units, so
			// that the scales of the columns do not matter.
			std::vector< double > m_scale ;
			std::vector< double > m_tied ;
			// A candidate kept while settle_candidate tries it.
			std::vector< double > m_saved ;
			// The rows at 0 that settle_candidate gathers (p values each).
			std::vector< double > m_tied_rows ;
			// Each row's side of a candidate (+1, -1, 0 at rounding).
			std::vector< signed char > m_sides ;
			// Each row's s x'd along the candidate that settle_candidate
			// took its passes over last (the one it leaves), in the order
			// the samples visit the rows: a pass that needs them again
			// reads them here.
			std::vector< double > m_side_values ;
			// The sides of the candidates one search has tried, one after
			// another, and for each its limits along and against it with
			// the fit's log-likelihood beside each (NaN where not taken).
			std::vector< signed char > m_tried_sides ;
			std::vector< double > m_tried_limits ;
			// And whether each was maximised from a start of its own where
			// the directions before those are climbed (their starts NaN): a
			// limit so maximised is not climbed, and one with the same sides
			// maximised from the parameters and climbed may reach higher,
			// so neither takes the other's.
			std::vector< char > m_tried_starts ;
			// And whether each one's limits were found to reach the fit
			// (with both signs taken).
			std::vector< char > m_tried_reached ;
			// The further directions' starts, while supremum_finding is
			// given them.
			double const* m_starts = nullptr ;
			// While supremum_finding maximises one of its limits (all
			// from the same parameters, over the same rows), whether the
			// likelihood at the parameters is read from (and left in)
			// m_known_fit, and whether the first has taken it there.
			bool m_remember_fit = false ;
			bool m_fit_known = false ;
			double m_known_fit = 0 ;
			// Whether a limit along sign times the candidate is a function
			// of sign times the rows' sides alone (the mixture
			// likelihood's: its rows run to their sides' limits, and its
			// climb starts out along the same sign); another likelihood's
			// limits may treat the signs apart.
			bool m_limits_by_sides = false ;
			// The start of the further direction being tried, from
			// `starts`: none where there are none, or where its first
			// value is NaN (from the parameters).
			double const* own_start( double const* starts ) const {
				double const* const start = ( starts && m_further >= 0 ) ? starts + std::size_t( m_further ) * std::size_t( m_p ) : nullptr ;
				return ( start && !std::isnan( start[0] ) ) ? start : nullptr ;
			}
			Cone m_cone ;
			std::vector< double > m_row ;
			KnownRows m_covariate_rows ;
			std::unique_ptr< bool[] > m_all ;
			// The rows limit_gain reads once: their values (p each),
			// probabilities and ways to their limits, each sample's first
			// row (and the end) and sign.
			std::vector< double > m_limit_values ;
			std::vector< double > m_limit_probabilities ;
			std::vector< signed char > m_limit_ways ;
			std::vector< int > m_limit_first ;
			std::vector< double > m_limit_signs ;
			// Whether limit_gain is called within one search (whose
			// samples do not change), and whether it has read them there.
			bool m_limit_rows_searched = false ;
			bool m_limit_rows_kept = false ;
			// limit_gain's room for its evaluations, kept between calls so
			// that the rows' passes allocate nothing: each row's linear
			// predictor, its outcome's probability and weight in the second
			// derivative, the rows so weighted, each sample's gradient and
			// likelihood.
			Eigen::VectorXd m_limit_eta ;
			Eigen::VectorXd m_limit_outcome ;
			Eigen::VectorXd m_limit_curvature ;
			Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > m_limit_weighted ;
			Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > m_limit_sample_gradients ;
			Eigen::VectorXd m_limit_likelihoods ;

			// s x'd for row x (p values): above 0 on the side of its
			// outcome.
			double side( double const* x, double s ) const {
				double sum = 0 ;
				for( int j = 0; j < m_p; ++j ) {
					sum += x[j] * m_scale[j] * m_direction[j] ;
				}
				return s * sum ;
			}
			// The units of the rows: 1 / sqrt( C_jj ) for the cross products
			// C (p x p); false where some C_jj is not above 0.
			bool take_scale( double const* cross_products, int p ) ;
			// The candidate with its component removed that moves the rows
			// of m_tied (their cross products, in scaled units) off 0; false
			// when little of it is left.
			bool clear_tied_rows() ;
			// The candidate made to leave the rows near 0 (within `loose`
			// times the largest row along it) exactly there
			// (clear_tied_rows); false where it then moves no row beyond
			// rounding. *highest: the largest row along it; a row within
			// *zero of 0 is at 0.
			template< typename Samples >
			bool settle_candidate( Samples const& samples, double* highest, double* zero, double loose = 1e-2 ) ;
			// Whether the likelihood from `parameters` along the candidate
			// (way 0) or against it (way 1), where the rows have moved by 1,
			// 2, 4, ... 32 units of the linear predictor, stays at or below
			// `bound` above its value at the parameters.
			template< typename Samples >
			bool stays_below( Samples const& samples, double const* parameters, int way, double highest, double zero, double bound ) ;
			// The log of the supremum of a limit of the mixture likelihood
			// less its log at `parameters`: row r (counted over the
			// samples' rows in their order) tends to its whole probability
			// where toward( r, x, s ) > 0, to nothing where < 0, and keeps
			// its value where 0; the limit is maximised by Newton's steps
			// from the parameters over the directions of positive
			// curvature, each taken only where it raises the limit.
			// -infinity where the limit is 0 for some sample; *reached is
			// false where the steps did not come to rest, *at_fit the
			// likelihood's log at the parameters, *maximiser (p values,
			// where given) the point the steps leave. With `climb` +1 or -1
			// the steps are those of climb_from_limit, out along that sign
			// times the candidate, in place of Newton's. The steps start
			// from `start` (p values) where given.
			// With `hopeless` (where given), a limit that can rise no
			// higher than that far from the likelihood at `parameters`
			// (every row that keeps its value at its sample's whole
			// probability of it) is not maximised: that bound is returned
			// in place of its supremum, which lies below it.
			template< typename Samples, typename Toward >
			double limit_gain( Samples const& samples, double const* parameters, int p, Toward const& toward, bool* reached, double* at_fit, double* maximiser = nullptr, int climb = 0, double const* start = nullptr, double const* hopeless = nullptr ) ;
			// The likelihood (every row as it is) climbed from the maximum
			// of the last limit taken (m_limit_maximum), along sign times the
			// candidate: the highest value the climb reaches where it runs
			// on toward a limit, -infinity where it comes to rest at a
			// finite point (a maximum of the likelihood, which no limit
			// is).
			template< typename Samples >
			double climb_from_limit( Samples const& samples, int sign ) ;
			// How far from its anchor a climb starts, in units of the
			// largest row's linear predictor along the candidate: far
			// enough that the rows on either side are near their limits,
			// near enough that those by its 0 still move with a turn.
			static constexpr double climb_start = 16.0 ;
			// A limit this far below the fit's log-likelihood is not
			// climbed.
			static constexpr double climb_margin = 1.0 ;
			// The maximum of the last limit taken, and the climb's start.
			std::vector< double > m_limit_maximum ;
			std::vector< double > m_climb_point ;
			// The largest row along the candidate being tried.
			double m_highest = 0 ;
			// Which of supremum_finding's further directions is being
			// tried (-1 for the others).
			int m_further = -1 ;
			// Whether the limit along the candidate or against it,
			// maximised, reaches the likelihood at `parameters` (to
			// rounding), the likelihood on the way passing neither; *gain
			// as supremum_finding gives it.
			// limit and below as supremum_finding takes them.
			template< typename Samples, typename Limit, typename Below >
			bool limit_reaches_fit( Samples const& samples, double const* parameters, bool first_suffices, double* gain, Limit const& limit, Below const& below ) ;
		} ;

		template< typename Visit >
		Check::Verdict Check::decide( Visit const& rows, int p, bool const* genetic, char const* known ) {
			m_cone.start( p ) ;
			rows( [&]( double const* x, double s ) {
				for( int j = 0; j < p; ++j ) {
					m_row[ std::size_t( j ) ] = s * x[j] ;
				}
				m_cone.add( m_row.data() ) ;
			} ) ;
			if( m_cone.find_separated( known ) <= 0 ) {
				return Verdict::not_separated ;
			}
			return m_cone.moves( genetic ? genetic : m_all.get() ) ? Verdict::separated : Verdict::others_separated ;
		}

		template< typename Samples >
		bool Check::settle_candidate( Samples const& samples, double* highest, double* zero, double const loose ) {
			if( m_p <= 0 ) {
				return false ;
			}
			int const p = m_p ;
			// First pass: the largest row along the candidate.
			double largest = 0 ;
			m_side_values.clear() ;
			samples( [&]( double const* const* x, double const*, int count, double s ) {
				for( int j = 0; j < count; ++j ) {
					double const z = side( x[j], s ) ;
					m_side_values.push_back( z ) ;
					largest = std::max( largest, std::abs( z ) ) ;
				}
			} ) ;
			if( !( largest > 0 ) || !std::isfinite( largest ) ) {
				return false ;
			}
			// Second pass: the rows at 0 up to the candidate's rounding
			// (within a share of the largest), which are then put there
			// exactly.
			// Their cross products, in scaled units, as one blocked
			// product of the rows gathered.
			// Room for every row at most (what is never written is never
			// touched), so that the gathering does not copy as it grows.
			m_tied_rows.clear() ;
			m_tied_rows.reserve( m_side_values.size() * std::size_t( p ) ) ;
			std::size_t row = 0 ;
			samples( [&]( double const* const* x, double const*, int count, double ) {
				for( int j = 0; j < count; ++j ) {
					if( std::abs( m_side_values[ row++ ] ) <= loose * largest ) {
						std::size_t const at = m_tied_rows.size() ;
						m_tied_rows.resize( at + std::size_t( p ) ) ;
						for( int a = 0; a < p; ++a ) {
							m_tied_rows[ at + std::size_t( a ) ] = x[j][a] * m_scale[a] ;
						}
					}
				}
			} ) ;
			{
				typedef Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > RowMatrix ;
				Eigen::Map< RowMatrix const > const tied( m_tied_rows.data(), Eigen::Index( m_tied_rows.size() / std::size_t( p ) ), p ) ;
				Eigen::Map< RowMatrix > products( m_tied.data(), p, p ) ;
				products.setZero() ;
				// (No row near 0, where every row moves along the
				// candidate: nothing to clear, and an empty product's
				// blocking would divide by its size.)
				if( tied.rows() > 0 ) {
					products.selfadjointView< Eigen::Lower >().rankUpdate( tied.transpose() ) ;
				}
			}
			if( !clear_tied_rows() ) {
				return false ;
			}
			// Third pass: what is left of 0 after the clearing is rounding.
			*highest = 0 ;
			m_side_values.clear() ;
			samples( [&]( double const* const* x, double const*, int count, double s ) {
				for( int j = 0; j < count; ++j ) {
					double const z = side( x[j], s ) ;
					m_side_values.push_back( z ) ;
					*highest = std::max( *highest, std::abs( z ) ) ;
				}
			} ) ;
			if( !( *highest > 1e-6 * largest ) ) {
				return false ;
			}
			*zero = 1e-9 * *highest ;
			return true ;
		}

		template< typename Samples >
		bool Check::stays_below( Samples const& samples, double const* parameters, int way, double highest, double zero, double bound ) {
			int const p = m_p ;
			// The rows moved by 1, 2, 4, ... 32 units of the linear
			// predictor.
			int const steps = 6 ;
			double on_the_way[ steps ] = { 0, 0, 0, 0, 0, 0 } ;
			samples( [&]( double const* const* x, double const* probabilities, int count, double s ) {
				double L = 0 ;
				double change[ steps ] = { 0, 0, 0, 0, 0, 0 } ;
				for( int j = 0; j < count; ++j ) {
					double eta = 0 ;
					for( int a = 0; a < p; ++a ) {
						eta += x[j][a] * parameters[a] ;
					}
					double const u = s * eta ;
					double z = side( x[j], s ) ;
					z = ( std::abs( z ) <= zero ) ? 0.0 : ( way == 0 ? z : -z ) / highest ;
					L += probabilities[j] * outcome_probability( u ) ;
					for( int k = 0; k < steps && z != 0; ++k ) {
						change[k] += probabilities[j] * outcome_change( u, u + z * double( 1 << k ) ) ;
					}
				}
				for( int k = 0; k < steps; ++k ) {
					on_the_way[k] += ( L > 0 ) ? std::log1p( change[k] / L ) : 0.0 ;
				}
			} ) ;
			for( int k = 0; k < steps; ++k ) {
				if( !( on_the_way[k] <= bound ) ) {
					return false ;
				}
			}
			return true ;
		}

		template< typename Samples >
		bool Check::mixture_rises( Samples const& samples, double const* parameters, double* gain ) {
			double highest = 0, zero = 0 ;
			if( !settle_candidate( samples, &highest, &zero ) ) {
				return false ;
			}
			int const p = m_p ;
			// Fourth pass: per sample its likelihood L at the estimates and
			// the change to its limit either way, each row's probability of
			// its outcome and of the other taken apart so that the small
			// changes are not lost in L.
			double gains[2] = { 0, 0 } ;
			bool possible[2] = { true, true } ;
			samples( [&]( double const* const* x, double const* probabilities, int count, double s ) {
				double L = 0 ;
				double change[2] = { 0, 0 } ;
				double limit[2] = { 0, 0 } ;
				for( int j = 0; j < count; ++j ) {
					double eta = 0 ;
					for( int a = 0; a < p; ++a ) {
						eta += x[j][a] * parameters[a] ;
					}
					double const u = s * eta ;
					// The probability of the sample's outcome, and of the
					// other.
					double const outcome = outcome_probability( u ) ;
					double const other = outcome_probability( -u ) ;
					double const q = probabilities[j] ;
					L += q * outcome ;
					double const z = side( x[j], s ) ;
					for( int w = 0; w < 2; ++w ) {
						double const along = ( w == 0 ) ? z : -z ;
						if( along > zero ) {
							change[w] += q * other ;
							limit[w] += q ;
						} else if( along < -zero ) {
							change[w] -= q * outcome ;
						} else {
							limit[w] += q * outcome ;
						}
					}
				}
				for( int w = 0; w < 2; ++w ) {
					if( !( limit[w] > 0 ) || !( L > 0 ) ) {
						possible[w] = false ;
					} else {
						gains[w] += std::log1p( change[w] / L ) ;
					}
				}
			} ) ;
			int way = -1 ;
			for( int w = 0; w < 2; ++w ) {
				if( possible[w] && gains[w] > 0 && std::isfinite( gains[w] ) ) {
					way = w ;
					break ;
				}
			}
			if( way < 0 ) {
				return false ;
			}
			// Fifth pass: the likelihood on the way there. A finite maximum
			// beyond the estimates (a fit that stopped short of it) lies
			// above the limit, and so does the point after it: the
			// likelihood must not pass its limit anywhere.
			if( !stays_below( samples, parameters, way, highest, zero, gains[ way ] + 1e-9 * gains[ way ] ) ) {
				return false ;
			}
			*gain = gains[ way ] ;
			return true ;
		}

		template< typename Samples, typename Limit, typename Below >
		bool Check::limit_reaches_fit( Samples const& samples, double const* parameters, bool first_suffices, double* gain, Limit const& limit_of, Below const& below ) {
			double highest = 0, zero = 0 ;
			// Where the rows near the candidate's 0 run on in a continuum
			// (a genetic effect's products with a covariate: the possible
			// carriers whose covariate lies near where the candidate
			// changes their side), no direction leaves them all there: the
			// candidate is taken as it is, each row off 0 beyond rounding
			// running to its side, which is its limit along it.
			std::copy( m_direction.begin(), m_direction.begin() + std::max( m_p, 0 ), m_saved.begin() ) ;
			if( !settle_candidate( samples, &highest, &zero ) ) {
				std::copy( m_saved.begin(), m_saved.begin() + std::max( m_p, 0 ), m_direction.begin() ) ;
				if( !settle_candidate( samples, &highest, &zero, 1e-9 ) ) {
					return false ;
				}
			}
			// The way the estimates lie along the candidate first.
			double along = 0 ;
			for( int j = 0; j < m_p; ++j ) {
				along += parameters[j] / m_scale[j] * m_direction[j] ;
			}
			int const first = ( along >= 0 ) ? 0 : 1 ;
			// Each row's side of the candidate, once (settle_candidate
			// has left the rows' values along it).
			m_sides.clear() ;
			for( double const z: m_side_values ) {
				m_sides.push_back( static_cast< signed char >( ( z > zero ) ? 1 : ( z < -zero ? -1 : 0 ) ) ) ;
			}
			// A limit depends on the rows' sides alone (the parameters are
			// the same for every candidate of one search): a candidate that
			// puts every row where an earlier one did, its limit maximised
			// from the same start, takes its limits. Where the limits of
			// either sign are those of the rows' sides times that sign
			// (`m_limits_by_sides`), one that puts every row on the other
			// side of an earlier one's takes them too, the signs swapped:
			// the direction of least information is often the negative of
			// a further direction tried before it.
			std::size_t const rows = m_sides.size() ;
			std::size_t tried = 0 ;
			std::size_t const count = m_tried_limits.size() / 4 ;
			char const started = ( m_starts && std::isnan( m_starts[0] ) && own_start( m_starts ) ) ? 1 : 0 ;
			bool flipped = false ;
			for( ; tried < count; ++tried ) {
				if( m_tried_starts[ tried ] != started ) {
					continue ;
				}
				auto const earlier = m_tried_sides.begin() + std::ptrdiff_t( tried * rows ) ;
				if( std::equal( m_sides.begin(), m_sides.end(), earlier ) ) {
					break ;
				}
				if( m_limits_by_sides && std::equal( m_sides.begin(), m_sides.end(), earlier, []( signed char a, signed char b ) { return a == -b ; } ) ) {
					flipped = true ;
					break ;
				}
			}
			if( tried == count ) {
				m_tried_sides.insert( m_tried_sides.end(), m_sides.begin(), m_sides.end() ) ;
				m_tried_limits.insert( m_tried_limits.end(), 4, std::numeric_limits< double >::quiet_NaN() ) ;
				m_tried_starts.push_back( started ) ;
				m_tried_reached.push_back( 0 ) ;
			} else if( m_tried_reached[ tried ] && !first_suffices ) {
				// Its limits, both taken, reach the fit as they did for
				// the earlier candidate, and to the same supremum, which
				// the search has already: nothing it keeps can change (the
				// likelihood on the way need not be looked at again).
				return false ;
			}
			double* const known = m_tried_limits.data() + 4 * tried ;
			m_highest = highest ;
			double best = -std::numeric_limits< double >::infinity() ;
			double fitted = 0 ;
			int way = -1 ;
			for( int k = 0; k < 2; ++k ) {
				int const w = ( k == 0 ) ? first : 1 - first ;
				int const sign = ( w == 0 ) ? 1 : -1 ;
				// Each sign's limit and the fit's log-likelihood beside it
				// (kept under the sign of the earlier candidate's sides).
				int const slot = flipped ? 1 - w : w ;
				if( std::isnan( known[ 2 * slot + 1 ] ) ) {
					known[ 2 * slot ] = limit_of( sign, &known[ 2 * slot + 1 ] ) ;
				}
				double const limit = known[ 2 * slot ] ;
				fitted = known[ 2 * slot + 1 ] ;
				if( limit > best ) {
					best = limit ;
					way = w ;
				}
				if( first_suffices && best >= -rounding_of( fitted ) ) {
					break ;
				}
			}
			double const rounding = rounding_of( fitted ) ;
			if( way < 0 || !std::isfinite( best ) || !( best >= -rounding ) ) {
				return false ;
			}
			double const supremum = std::max( best, 0.0 ) ;
			if( !below( way, highest, zero, supremum + rounding ) ) {
				return false ;
			}
			*gain = supremum ;
			m_tried_reached[ tried ] = 1 ;
			return true ;
		}

		template< typename Samples >
		double Check::separated_gain( Samples const& samples, double const* parameters, int p, bool* reached, char const* separated_rows ) {
			double const gain = limit_gain( samples, parameters, p, [&]( int row, double const*, double ) {
				return ( separated_rows ? separated_rows[ row ] != 0 : m_cone.separated( row ) ) ? 1 : 0 ;
			}, reached, nullptr ) ;
			return std::isfinite( gain ) ? std::max( gain, 0.0 ) : 0.0 ;
		}

		template< typename Samples >
		double Check::climb_from_limit( Samples const& samples, int sign ) {
			int const p = m_p ;
			m_climb_point.resize( std::size_t( p ) ) ;
			// The limit's maximum with its part along the candidate
			// replaced by climb_start units of the largest row's linear
			// predictor: the rows near the candidate's 0 are still free to
			// turn it there.
			double along = 0 ;
			for( int j = 0; j < p; ++j ) {
				along += m_limit_maximum[ std::size_t( j ) ] / m_scale[ std::size_t( j ) ] * m_direction[ std::size_t( j ) ] ;
			}
			for( int j = 0; j < p; ++j ) {
				m_climb_point[ std::size_t( j ) ] = m_limit_maximum[ std::size_t( j ) ]
					+ ( double( sign ) * climb_start / m_highest - along ) * m_scale[ std::size_t( j ) ] * m_direction[ std::size_t( j ) ] ;
			}
			double at_start = 0 ;
			double const gain = limit_gain( samples, m_climb_point.data(), p, []( int, double const*, double ) { return 0 ; }, nullptr, &at_start, nullptr, sign ) ;
			return at_start + gain ;
		}

		template< typename Samples, typename Toward >
		double Check::limit_gain( Samples const& samples, double const* parameters, int p, Toward const& toward, bool* reached, double* at_fit, double* maximiser, int climb, double const* start, double const* hopeless ) {
			// The rows, read once for every evaluation: their values (one
			// row each), probabilities and ways, each sample's first row
			// and sign.
			// (Within one search the samples are the same for every
			// limit: their rows, read once, are kept, and only the ways
			// are taken anew.)
			std::size_t rows = 0 ;
			if( m_limit_rows_kept ) {
				rows = m_limit_probabilities.size() ;
				for( std::size_t i = 0; i + 1 < m_limit_first.size(); ++i ) {
					for( int r = m_limit_first[i]; r < m_limit_first[ i + 1 ]; ++r ) {
						m_limit_ways[ std::size_t( r ) ] = static_cast< signed char >( toward( r, m_limit_values.data() + std::size_t( r ) * std::size_t( p ), m_limit_signs[i] ) ) ;
					}
				}
			} else {
				m_limit_values.clear() ;
				m_limit_probabilities.clear() ;
				m_limit_ways.clear() ;
				m_limit_first.clear() ;
				m_limit_signs.clear() ;
				samples( [&]( double const* const* x, double const* probabilities, int count, double s ) {
					m_limit_first.push_back( int( rows ) ) ;
					m_limit_signs.push_back( s ) ;
					for( int j = 0; j < count; ++j ) {
						m_limit_values.insert( m_limit_values.end(), x[j], x[j] + p ) ;
						m_limit_probabilities.push_back( probabilities[j] ) ;
						m_limit_ways.push_back( static_cast< signed char >( toward( int( rows ) + j, x[j], s ) ) ) ;
					}
					rows += std::size_t( count ) ;
				} ) ;
				m_limit_first.push_back( int( rows ) ) ;
				m_limit_rows_kept = m_limit_rows_searched ;
			}
			int const samples_count = int( m_limit_signs.size() ) ;
			typedef Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > RowMatrix ;
			Eigen::Map< RowMatrix const > const X( m_limit_values.data(), Eigen::Index( rows ), p ) ;
			Eigen::VectorXd b = Eigen::Map< Eigen::VectorXd const >( parameters, p ) ;
			Eigen::VectorXd gradient( p ) ;
			// Its lower triangle is the one written and read.
			Eigen::MatrixXd hessian = Eigen::MatrixXd::Zero( p, p ) ;
			// Each row's linear predictor and its outcome's probability.
			Eigen::VectorXd& eta = m_limit_eta ;
			Eigen::VectorXd& outcome = m_limit_outcome ;
			eta.resize( Eigen::Index( rows ) ) ;
			outcome.resize( Eigen::Index( rows ) ) ;
			// Each row's weight in the second derivative, and the rows so
			// weighted; each sample's gradient (one row each).
			Eigen::VectorXd& curvature = m_limit_curvature ;
			RowMatrix& weighted = m_limit_weighted ;
			RowMatrix& sample_gradients = m_limit_sample_gradients ;
			Eigen::VectorXd& likelihoods = m_limit_likelihoods ;
			curvature.resize( Eigen::Index( rows ) ) ;
			weighted.resize( Eigen::Index( rows ), p ) ;
			sample_gradients.resize( samples_count, p ) ;
			likelihoods.resize( samples_count ) ;
			// The limit's log at b, with its derivatives where asked (and
			// where it is finite: no step is taken from elsewhere); the
			// fit's own log at b (every row as it is) into *fitted.
			// The point whose value was taken last, and that value: the
			// climbs ask for the derivatives where they have just taken
			// the value (the point they step on to), whose rows'
			// probabilities and samples' likelihoods are those above, so
			// that pass is not made again.
			Eigen::VectorXd last_point ;
			double last_value = std::numeric_limits< double >::quiet_NaN() ;
			auto const evaluate = [&]( Eigen::VectorXd const& at, bool derivatives, double* fitted ) {
				double value = 0, original = 0 ;
				bool const known = derivatives && !fitted && last_point.size() == at.size() && last_point == at ;
				if( known ) {
					value = last_value ;
				} else {
					eta.noalias() = X * at ;
				}
				for( int i = 0; i < samples_count && !known; ++i ) {
					double const s = m_limit_signs[ std::size_t( i ) ] ;
					double floor = 0, moving = 0, whole = 0 ;
					for( int r = m_limit_first[ std::size_t( i ) ]; r < m_limit_first[ std::size_t( i ) + 1 ]; ++r ) {
						double const q = m_limit_probabilities[ std::size_t( r ) ] ;
						int const way = m_limit_ways[ std::size_t( r ) ] ;
						// A row at its limit needs its probability only for
						// the fit's own log (the derivatives read those of
						// the rows that keep their value).
						if( way != 0 && !fitted ) {
							if( way > 0 ) {
								floor += q ;
							}
							continue ;
						}
						outcome( r ) = outcome_probability( s * eta( r ) ) ;
						whole += q * outcome( r ) ;
						if( way > 0 ) {
							floor += q ;
						} else if( way == 0 ) {
							moving += q * outcome( r ) ;
						}
					}
					likelihoods( i ) = floor + moving ;
					// The fit's own log is asked for once, at the start.
					original += fitted ? std::log( whole ) : 0.0 ;
					value += std::log( likelihoods( i ) ) ;
				}
				if( fitted ) {
					*fitted = original ;
				}
				last_point = at ;
				last_value = value ;
				if( !derivatives || !std::isfinite( value ) ) {
					return value ;
				}
				// Each row's share of the second derivative is
				// w ( 1 - 2 sigma ) x x', w = q sigma ( 1 - sigma ) / L, and
				// of its sample's gradient w s x, whose cross products
				// come off: both taken as blocked products over all rows.
				// The gradient gathers each sample's as it is made (a sum
				// down the samples' rows would read them with a stride).
				gradient.setZero() ;
				for( int i = 0; i < samples_count; ++i ) {
					double const s = m_limit_signs[ std::size_t( i ) ] ;
					double const L = likelihoods( i ) ;
					double* const own = sample_gradients.data() + std::size_t( i ) * std::size_t( p ) ;
					std::fill( own, own + p, 0.0 ) ;
					for( int r = m_limit_first[ std::size_t( i ) ]; r < m_limit_first[ std::size_t( i ) + 1 ]; ++r ) {
						curvature( r ) = 0 ;
						if( !( L > 0 ) || m_limit_ways[ std::size_t( r ) ] != 0 ) {
							continue ;
						}
						double const sigma = outcome( r ) ;
						double const w = m_limit_probabilities[ std::size_t( r ) ] * sigma * ( 1.0 - sigma ) / L ;
						double const by = w * s ;
						double const* const x = m_limit_values.data() + std::size_t( r ) * std::size_t( p ) ;
						for( int j = 0; j < p; ++j ) {
							own[j] += by * x[j] ;
						}
						curvature( r ) = w * ( 1.0 - 2.0 * sigma ) ;
					}
					for( int j = 0; j < p; ++j ) {
						gradient( j ) += own[j] ;
					}
				}
				// The rows scaled by their curvature, element by element
				// (the diagonal's product reads them one value at a time).
				for( std::size_t r = 0; r < rows; ++r ) {
					double const c = curvature( Eigen::Index( r ) ) ;
					double const* const x = m_limit_values.data() + r * std::size_t( p ) ;
					double* const to = weighted.data() + r * std::size_t( p ) ;
					for( int j = 0; j < p; ++j ) {
						to[j] = c * x[j] ;
					}
				}
				hessian.triangularView< Eigen::Lower >() = X.transpose() * weighted ;
				hessian.selfadjointView< Eigen::Lower >().rankUpdate( sample_gradients.transpose(), -1.0 ) ;
				return value ;
			} ;
			double fitted = 0 ;
			// (From a start of its own the derivatives at the parameters
			// are never read, nor the value there where the likelihood
			// there is known.)
			double current = std::numeric_limits< double >::quiet_NaN() ;
			if( m_remember_fit && m_fit_known ) {
				fitted = m_known_fit ;
				if( !start ) {
					current = evaluate( b, true, nullptr ) ;
				}
			} else {
				current = evaluate( b, !start, &fitted ) ;
				if( m_remember_fit ) {
					m_known_fit = fitted ;
					m_fit_known = true ;
				}
			}
			if( reached ) {
				*reached = false ;
			}
			if( at_fit ) {
				*at_fit = fitted ;
			}
			if( start && std::isfinite( fitted ) ) {
				b = Eigen::Map< Eigen::VectorXd const >( start, p ) ;
				current = evaluate( b, true, nullptr ) ;
			}
			if( !std::isfinite( current ) || !std::isfinite( fitted ) ) {
				return -std::numeric_limits< double >::infinity() ;
			}
			if( hopeless ) {
				// Each sample's limit is at most its rows at their limit
				// on its outcome's side and those that keep their value,
				// each at its whole probability.
				double bound = 0 ;
				for( int i = 0; i < samples_count; ++i ) {
					double most = 0 ;
					for( int r = m_limit_first[ std::size_t( i ) ]; r < m_limit_first[ std::size_t( i ) + 1 ]; ++r ) {
						most += ( m_limit_ways[ std::size_t( r ) ] >= 0 ) ? m_limit_probabilities[ std::size_t( r ) ] : 0.0 ;
					}
					bound += std::log( most ) ;
				}
				if( bound - fitted <= *hopeless ) {
					if( maximiser ) {
						std::copy( b.data(), b.data() + p, maximiser ) ;
					}
					return bound - fitted ;
				}
			}
			bool rest = false ;
			// Where only whether the limit reaches the fit matters (the
			// search's question, which asks for the fit's value), the
			// climb may stop short of it.
			double const floor = at_fit ? fitted - rounding_of( fitted ) : -std::numeric_limits< double >::infinity() ;
			if( climb != 0 ) {
				// In stages: a guarded climb (which turns the direction and
				// moves the finite parameters as the likelihood rises),
				// then the point's distance from where it started along
				// the candidate doubled, until a stage gains rounding.
				Eigen::VectorXd change( rows ) ;
				auto const reach = [&]( Eigen::VectorXd const& step ) {
					change.noalias() = X * step ;
					return change.cwiseAbs().maxCoeff() ;
				} ;
				auto const value_at = [&]( Eigen::VectorXd const& at, bool derivatives ) {
					return evaluate( at, derivatives, nullptr ) ;
				} ;
				Eigen::VectorXd unit( p ) ;
				for( int j = 0; j < p; ++j ) {
					unit( j ) = m_scale[ std::size_t( j ) ] * m_direction[ std::size_t( j ) ] / m_highest ;
				}
				double const sign = ( climb < 0 ) ? -1.0 : 1.0 ;
				// The finite part the climb starts from, whose distance to
				// the point each stage doubles.
				Eigen::VectorXd const anchor = b - ( sign * climb_start ) * unit ;
				current = climb_in_stages( value_at, reach, &b, anchor, gradient, hessian, current ) ;
			} else {
				current = maximise_limit( [&]( Eigen::VectorXd const& at, bool derivatives ) {
					return evaluate( at, derivatives, nullptr ) ;
				}, &b, gradient, hessian, current, &rest, floor ) ;
			}
			if( reached ) {
				*reached = rest ;
			}
			if( maximiser ) {
				std::copy( b.data(), b.data() + p, maximiser ) ;
			}
			return current - fitted ;
		}
	}
}

#endif

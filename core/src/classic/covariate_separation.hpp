#ifndef CORE_CLASSIC_COVARIATE_SEPARATION_HPP
#define CORE_CLASSIC_COVARIATE_SEPARATION_HPP

// Which samples the covariates alone separate: the rows of the design
// without the genetic columns (the intercept and the covariates, each row
// times its outcome's sign) that some direction puts strictly on their
// outcome's side while it leaves every other row on its side or at 0 (a
// covariate level whose samples are all controls, say). Along that direction
// such a sample's likelihood tends to 1 whatever the genetic effect, in the
// fit with the genetic columns as in the fit without them, and every other
// row keeps its value: both suprema are the maxima over the other samples.
// So the likelihood-ratio test of the genetic effect is that of the samples
// the separation leaves, and a sample so separated tells nothing of the
// genetic effect; the frequentist tests leave it out.
//
// The rows are decided once, by the linear programs of separating_cone.hpp,
// which no coding, scale or order of the covariates changes. A variant whose
// missing genotypes take samples out may leave a separation that the whole
// set does not have (a level whose only case has no genotype there): a
// subset is decided again, but first by a certificate made once. The rows
// the whole set leaves are not separated, so their logistic fit has a
// maximum, at which the weights w_i = |y_i - pi_i| > 0 give sum w_i a_i = 0
// (up to the fit's remainder r, carried along). Rows that are not separated
// are exactly those with such positive weights (no direction has a'd >= 0
// on all and > 0 on some where some y > 0 has sum y_i a_i = 0). Without the
// rows E, the weights y_i = w_i + a_i'u with M u = sum_E w_j a_j - r (M the
// cross products of the rows kept) balance again; where every y_i is above
// 0 no kept row is separated. In coordinates where the cross products of
// all the rows left are the identity, |a_i'u| is at most |a_i| |u|: where
// |u| is below every w_i / |a_i|, even the pass over the rows is spared.
// Only where the certificate fails do the programs decide.

#include <cstddef>
#include <string>
#include <vector>
#include <Eigen/Core>
#include "classic/separating_cone.hpp"
#include "tabulo/Storage.hpp"

namespace core {
	namespace separation {
		// What a run says of the `count` samples it leaves out: that
		// `tests` leave them out, and what keeps them (`kept_by`, such as
		// "the counts").
		// `marks` says which columns separate them (describe_marks).
		std::string left_out_message( int count, std::string const& marks, char const* tests, char const* kept_by ) ;
		// The results' notes (tabulo::Storage::set_note; nothing without a
		// storage): the number of samples left out for the whole run, and
		// the number of variants whose missing genotypes left more samples
		// separated (left out of their tests too), kept up as they come.
		void note_left_out( tabulo::Storage* storage, int count ) ;
		void note_variants_leaving_out_more( tabulo::Storage* storage, int variants ) ;
		// What a run says where the programs could not decide the rows.
		std::string undecided_message() ;

		// What a column of the rows given to CovariateSeparation::start is:
		// its name (a level as "site=rare", a conditioning variant's
		// dosage, a covariate) and kind. Only levels and conditioning
		// variants are named as marking the rows separated.
		struct ColumnName {
			enum Kind { other, level, conditioning } ;
			std::string name ;
			Kind kind ;
		} ;

		class CovariateSeparation {
		public:
			// Decides the rows: n rows of k values (row i at rows + i * stride),
			// outcome[i] 1 for a case and 0 for a control. Returns the
			// number of rows separated: none where all of them are (no
			// sample would be left to test), here as in separated_without.
			int start( double const* rows, std::size_t stride, int n, int k, double const* outcome ) ;

			int rows() const { return m_n ; }
			// Whether the programs decided the rows: false where they
			// failed on every order of the rows tried, and none is
			// counted separated (undecided_message() says so).
			bool decided() const { return m_decided ; }
			// The rows separated among all of them.
			int count() const { return m_count ; }
			std::vector< char > const& separated() const { return m_separated ; }
			// Which columns mark the rows separated among all of them: per
			// column of the rows given, where every row that is not
			// separated has one value there, the number of rows separated
			// that have another (the samples of a covariate level, the
			// carriers of a conditioning variant), else 0.
			std::vector< int > marking_columns() const ;

			// The rows separated among those left where the rows `left_out`
			// (ascending, each below rows()) are taken out: flags of rows()
			// values into *result (0 for the rows left out). Returns their
			// number. Asks the linear programs only where the certificate
			// fails.
			int separated_without( int const* left_out, int left_out_count, std::vector< char >* result ) ;

			// The columns that mark the rows separated (marking_columns()),
			// named from `names` (one per column; the intercept's ignored):
			// "the covariate level site=rare (its 6 samples, all controls)",
			// say; what it says where no column does.
			std::string describe_marks( std::vector< ColumnName > const& names ) const ;

			// How the last call of separated_without decided: by the
			// bound, by the pass over the rows, or by the programs.
			enum class Decided { unchanged, bound, pass, programs } ;
			Decided last_decision() const { return m_last ; }

		private:
			int m_n = 0 ;
			int m_k = 0 ;
			int m_count = 0 ;
			bool m_all_separated = false ;
			// Whether the last programs found every row separated.
			bool m_every_row_separated = false ;
			// Rows times their outcome's sign, row by row (n x k).
			std::vector< double > m_a ;
			std::vector< char > m_case ;
			// Row i's value in column j, as given.
			double value( int i, int j ) const ;
			std::vector< char > m_separated ;
			// The rows that are not separated, in coordinates where their
			// cross products are the identity (n x r, rows separated 0);
			// their weights w_i; the weighted sum's remainder in those
			// coordinates.
			int m_r = 0 ;
			Eigen::MatrixXd m_whitened ;
			Eigen::VectorXd m_weight ;
			Eigen::VectorXd m_remainder ;
			// The rows that are not separated by w_i / |b_i|, least first,
			// and those values.
			std::vector< int > m_order ;
			std::vector< double > m_ratios ;
			Cone m_cone ;
			bool m_decided = true ;
			// The rows handed to the programs, in the order of the last
			// attempt.
			std::vector< int > m_cone_rows ;
			std::vector< int > m_order_of_rows ;
			Decided m_last = Decided::unchanged ;

			// Runs the programs over the rows whose flag in `kept` is set;
			// the separated ones into *result. Returns their number, -1
			// where the programs failed on every order tried.
			int decide( std::vector< char > const& kept, std::vector< char >* result ) ;
			// Flags of the rows, sized once.
			std::vector< char > m_kept ;
		} ;

		// The same for a categorical outcome of K > 2 categories (the
		// multinomial model, each category's coefficients b_c, b_0 = 0):
		// sample i of category y_i and covariates x_i gives K - 1 rows,
		// x_i (e_y_i - e_j) for each other category j, whose value along b
		// is x_i'( b_y_i - b_j ). A direction that puts every row at or
		// above 0 and some above makes the likelihood rise without bound;
		// along it a separated row's category loses all weight against the
		// sample's own, the others keep their odds. A sample all of whose
		// rows are separated has its outcome's probability tend to 1
		// whatever the genetic effect: it tells nothing of it, and the
		// tests leave it out, as the run without it has it. A sample only
		// some of whose rows are separated (its covariate level has no
		// sample of some category) still informs the others' odds: it is
		// kept, and only that category's effect there runs to its limit.
		// The rows' decision is CovariateSeparation's, each row given as a
		// case: its certificate (the logistic fit of the rows not
		// separated) holds for these rows as for any.
		class CategoricalSeparation {
		public:
			// n samples of k values (sample i at rows + i * stride), sample
			// i of category[i] in 0 .. categories - 1. Returns the number
			// of samples separated: none where all of them are.
			int start( double const* rows, std::size_t stride, int n, int k, int const* category, int categories ) ;

			bool decided() const { return m_rows.decided() ; }
			int count() const { return m_count ; }
			// Per sample.
			std::vector< char > const& separated() const { return m_separated ; }

			// The samples separated among those left where the samples
			// `left_out` (ascending) are taken out: flags of the n samples
			// into *result (0 for those left out); returns their number.
			int separated_without( int const* left_out, int left_out_count, std::vector< char >* result ) ;

			// As CovariateSeparation's, the samples' categories named from
			// `category_names`: "the covariate level grp=g08 (its 3
			// samples, all of category hi)".
			std::string describe_marks( std::vector< ColumnName > const& names, std::vector< std::string > const& category_names ) const ;

		private:
			int m_n = 0 ;
			int m_k = 0 ;
			int m_groups = 0 ;
			int m_count = 0 ;
			std::vector< double > m_x ;
			std::vector< int > m_category ;
			std::vector< char > m_separated ;
			CovariateSeparation m_rows ;
			// The rows handed to m_rows (released once it has them); buffers
			// of the per-subset calls, sized once.
			std::vector< double > m_expanded ;
			std::vector< int > m_left_out_rows ;
			std::vector< char > m_row_flags ;
			// Samples all of whose rows are flagged into *result.
			int samples_of_rows( std::vector< char > const& rows, std::vector< char >* result ) const ;
		} ;

		// The samples the frequentist tests of a run leave out, decided
		// here for every method so that each leaves out the same: those the
		// covariates alone separate over the run's samples, and for each
		// variant those its missing genotypes leave separated as well (a
		// level whose only case has no genotype there). A test keeps, of
		// the samples with a genotype, those not flagged; the run's log
		// says what is left out once, and the results file counts the
		// samples and the variants that leave out more.
		class LeftOutSamples {
		public:
			// Decides the run's rows: n rows of k values (row i at rows + i *
			// stride: the intercept, then the covariates' columns), the
			// outcome of `categories` values (2: 1 a case, 0 a control; more:
			// the category's code). Notes their number in `storage` (where
			// given). Returns it.
			int start(
				double const* rows, std::size_t stride, int n, int k, double const* outcome, int categories,
				tabulo::Storage* storage
			) ;
			// What the log says of them: the line naming the samples left
			// out and what separates them (`names` per column,
			// `category_names` per category of an outcome of more than two),
			// that `tests` leave out and `kept_by` keep; the line saying the
			// programs could not decide. Empty where neither applies.
			std::string said(
				std::vector< ColumnName > const& names, std::vector< std::string > const& category_names,
				char const* tests, char const* kept_by
			) const ;
			std::string undecided() const ;

			// Whether start decided rows (so that variants are asked).
			bool active() const { return m_categories >= 2 ; }
			// The rows separated over the run's samples.
			int count() const ;
			std::vector< char > const& separated() const ;

			// The rows left out of the tests of variant `variant`, whose
			// rows `missing` (ascending) have no genotype: flags of every
			// row into *result (a missing row's flag is whatever it is).
			// Returns their number. A variant that leaves out more than
			// the run's samples do is counted in the results file, once
			// however often its rows are asked for.
			int for_variant( long long variant, int const* missing, int missing_count, std::vector< char >* result ) ;

		private:
			int m_categories = 0 ;
			CovariateSeparation m_binary ;
			CategoricalSeparation m_categorical ;
			tabulo::Storage* m_storage = nullptr ;
			int m_variants_leaving_out_more = 0 ;
			long long m_last_variant_counted = -1 ;
			// The missing rows not separated over the run's samples, sized
			// once.
			std::vector< int > m_taken_out ;
		} ;
	}
}

#endif

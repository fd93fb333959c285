#ifndef TABULO_DB_OUTPUTTER_HPP
#define TABULO_DB_OUTPUTTER_HPP

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>
#include "db/Connection.hpp"
#include "db/SQLStatement.hpp"
#include "db/Transaction.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"

namespace tabulo {
	// The refusal of an -analysis_name (and description) that a completed
	// analysis of the database holds: no fault of the command line's form,
	// so its report carries no usage hint. Reported as the BadArgumentError
	// it is.
	struct AnalysisNameTakenError: public ruzerev::BadArgumentError {
		using ruzerev::BadArgumentError::BadArgumentError ;
	} ;

	namespace impl {
		// Reads a comma-separated list of variant fields to match stored
		// variants on; it must name "position" and "alleles" (else
		// ruzerev::BadArgumentError). Returns whether it names "rsid" too.
		bool get_match_rsid( std::string const& spec ) ;

		// The statement that finds a stored variant: ?1 the chromosome name
		// or "." for a missing chromosome, ?2 the position, ?3 and ?4 alleles
		// 0 and 1, and ?5 the rsid when match_rsid is set. At most one row
		// (id, rsid): the earliest stored match. It searches an index, so a
		// lookup grows only with the index's depth as variants accumulate.
		std::string find_variant_sql( bool match_rsid ) ;
		// The statement that finds the stored variants of a name: ?1 to ?4
		// as above, ?5 the rsid. Their ids, earliest first.
		extern std::string const find_named_variants_sql ;
		// The statement that finds an identifier of a variant: ?1 the
		// variant's id, ?2 the identifier.
		extern char const* const find_variant_identifier_sql ;

		// The tables and views that the database holds for all runs, in
		// their declared spelling.
		std::vector< std::string > const& shared_schema_names() ;
	}

	// The results database shared by any number of runs. Opening it creates
	// (if missing) the schema common to all runs:
	//
	//	Variant            one row per distinct variant (rsid, chromosome or
	//	                   NULL, position, alleles 0 and 1)
	//	VariantIdentifier  further identifiers of a variant
	//	Analysis           one row per run (name, description in `chunk`)
	//	AnalysisProperty   the options of each run
	//	AnalysisStatus     start and end time of each run, and its status
	//	Variable           the result columns of each run's results table
	//
	// and the views AnalysisPropertyView, AnalysisStatusView and VariantView.
	// Every run records a new analysis with status "incomplete"; finalise()
	// turns it into "success", so a run that stopped on an error stays
	// recognisable. get_or_create_variant() matches variants on chromosome,
	// position and alleles 0 and 1 (and the rsid, when asked);
	// claim_variant(), which the results table uses, on the rsid too, and
	// never gives two variants of one run the same row.
	//
	// The rollback journal stays on: the file may hold the results of many
	// earlier runs, and a process killed in the middle of a write must not
	// damage them.
	class DBOutputter {
	public:
		typedef std::unique_ptr< DBOutputter > UniquePtr ;
		// Option name -> (its values, where they came from).
		typedef std::map< std::string, std::pair< std::vector< std::string >, std::string > > Metadata ;
		// Gives the current local time as text; the default is the wall clock.
		typedef std::function< std::string() > Clock ;
		typedef db::Connection::RowId AnalysisId ;
		typedef db::Connection::RowId VariantId ;
		// Looks at the database before anything is written to it, and raises
		// to refuse it.
		typedef std::function< void( db::Connection& ) > Check ;
		// Whether a completed analysis of the same name (and, with
		// name_and_description_are_unique, the same description, kept in the
		// column `chunk`) in the database refuses this run: where the name
		// was chosen for the run, a second completed analysis of it would be
		// a rerun of the same job, whose variants the database would then
		// hold twice. Jobs that share a name and tell their parts apart by
		// their descriptions ask for the second.
		enum NameUse { name_may_repeat, name_is_unique, name_and_description_are_unique } ;

		// Opens (creating when missing) the database, creates the schema and
		// records the run as a new analysis with its properties, all in one
		// transaction. snp_match_fields: see impl::get_match_rsid(). The check,
		// when given, runs inside that transaction before anything is written
		// (after the shared objects are checked); what it raises leaves the
		// database as it was. With name_is_unique, an analysis of the same
		// name (and description, as NameUse says) that completed ("success")
		// is refused there too, and again
		// by finalise() (one that completed while this run went on), with
		// ruzerev::BadArgumentError naming it and what to do.
		DBOutputter(
			std::string const& filename,
			std::string const& analysis_name,
			std::string const& analysis_description,
			Metadata const& metadata,
			std::string const& snp_match_fields = "position,alleles",
			Clock clock = Clock(),
			Check const& check_before_writing = Check(),
			NameUse name_use = name_may_repeat
		) ;
		// Writes nothing: an analysis that was not finalised keeps the status
		// "incomplete".
		~DBOutputter() ;

		AnalysisId analysis_id() const { return m_analysis_id ; }
		std::string const& analysis_name() const { return m_analysis_name ; }
		db::Connection& connection() { return *m_connection ; }

		// Begins a transaction, waiting for a lock held by another process
		// (up to the wrapper's limit, which is days); raises db::Error when the
		// lock is still not obtained then. Commit it on the normal path.
		db::Transaction::UniquePtr open_transaction() ;

		// The id of the variant's Variant row, which is created when no
		// stored variant matches. Identifiers that the row does not hold yet
		// are added to VariantIdentifier. Call inside a transaction.
		VariantId get_or_create_variant( ruzerev::VariantIdentifyingData const& variant ) ;
		// The id of the Variant row that holds a variant of this run: the
		// earliest stored row of the same chromosome, position, alleles 0 and
		// 1 and rsid (primary identifier) that no earlier call claimed, or a
		// new row. So no two variants of a run share a row (duplicated
		// records of a file included), a rerun of the same files finds the
		// rows of the run before, and a variant that another run named
		// otherwise gets a row of its own name. Further identifiers are
		// recorded as get_or_create_variant() records them. Call inside a
		// transaction.
		VariantId claim_variant( ruzerev::VariantIdentifyingData const& variant ) ;
		// Records one column of this run's results table. Call inside a transaction.
		void create_variable( std::string const& table_name, std::string const& variable_name ) ;

		// Takes this run's analysis out of the database again (its Analysis,
		// AnalysisStatus, AnalysisProperty and Variable rows), for a run
		// refused before it stored any result. Nothing may be stored after.
		void withdraw_analysis() ;

		// With bit 0 of the options set, creates the indexes on Variant( rsid )
		// and VariantIdentifier( variant_id ); then marks the analysis
		// "success" with its completion time (see NameUse).
		void finalise( int64_t options ) ;

	private:
		std::string const m_analysis_name ;
		std::string const m_analysis_description ;
		Metadata const m_metadata ;
		bool const m_match_rsid ;
		NameUse const m_name_use ;
		Clock const m_clock ;
		// Declared before the statements, so that they are destroyed first.
		db::Connection::UniquePtr m_connection ;
		db::SQLStatement::UniquePtr m_insert_variable_statement ;
		db::SQLStatement::UniquePtr m_insert_analysis_statement ;
		db::SQLStatement::UniquePtr m_insert_analysis_property_statement ;
		db::SQLStatement::UniquePtr m_find_variant_statement ;
		db::SQLStatement::UniquePtr m_find_named_variants_statement ;
		db::SQLStatement::UniquePtr m_insert_variant_statement ;
		db::SQLStatement::UniquePtr m_find_variant_identifier_statement ;
		db::SQLStatement::UniquePtr m_insert_variant_identifier_statement ;
		AnalysisId m_analysis_id ;

		// The Variant rows claimed by this run: a bit per id up to a bound
		// (ids are given out densely from 1), a set beyond it.
		class ClaimedVariants {
		public:
			bool contains( VariantId id ) const ;
			void insert( VariantId id ) ;
		private:
			static VariantId const dense_limit = VariantId( 1 ) << 28 ;
			std::vector< bool > m_dense ;
			std::unordered_set< VariantId > m_sparse ;
		} ;
		ClaimedVariants m_claimed ;

		void set_pragmas() ;
		// Refuses, with a db::Error that says what clashes and what to do, a
		// database in which an object of a shared name is of another kind
		// or a shared table lacks a column this program uses.
		void check_shared_objects() ;
		// Unless names may repeat, raises ruzerev::BadArgumentError when
		// another analysis of this run's name (and description, as NameUse
		// says) has the status "success".
		void check_no_completed_analysis_of_the_name( bool while_running ) ;
		void create_schema() ;
		void construct_statements() ;
		void store_metadata() ;
		AnalysisId create_analysis( std::string const& name, std::string const& description ) ;
		void start_analysis( AnalysisId analysis_id ) ;
		void end_analysis( AnalysisId analysis_id ) ;
		void set_analysis_property(
			AnalysisId analysis_id,
			std::string const& property,
			std::string const& value,
			std::string const& source
		) ;
		void add_variant_identifier( VariantId variant_id, ruzerev::string_utils::slice const& identifier ) ;
		void add_alternative_variant_identifier(
			VariantId variant_id,
			ruzerev::string_utils::slice const& identifier,
			ruzerev::string_utils::slice const& rsid
		) ;
		VariantId insert_variant( ruzerev::VariantIdentifyingData const& variant ) ;
		// Binds ?1 to ?4 of a lookup: the chromosome's name (or "."), the
		// position and alleles 0 and 1.
		void bind_lookup( db::SQLStatement& statement, ruzerev::VariantIdentifyingData const& variant ) const ;
		void bind_alleles( db::SQLStatement& statement, std::size_t first_index, ruzerev::VariantIdentifyingData const& variant ) const ;

		DBOutputter( DBOutputter const& ) = delete ;
		DBOutputter& operator=( DBOutputter const& ) = delete ;
	} ;
}

#endif

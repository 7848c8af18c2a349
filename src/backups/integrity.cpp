#include "backups/integrity.hpp"

namespace vorlane::backups {

Result<sqlite::Connection> check_database_integrity(const std::string& path) {
    if (path.find('\0') != std::string::npos) return Failure{"Base de sauvegarde inaccessible."};
    auto connection = sqlite::Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE);
    if (!connection) return Failure{"Base de sauvegarde inaccessible."};
    if (!connection->set_busy_timeout(5000)) return Failure{"Base occupée."};
    std::optional<std::string> verdict;
    {
        auto check = sqlite::Statement::prepare(*connection, "PRAGMA quick_check(1)");
        if (!check || check->step() != sqlite::Step::row) return Failure{"Base SQLite invalide."};
        verdict = check->text(0);
    }
    if (!verdict) return Failure{"Base SQLite invalide."};
    if (*verdict != "ok") return Failure{"Intégrité SQLite incorrecte."};
    return std::move(*connection);
}

}  // namespace vorlane::backups
